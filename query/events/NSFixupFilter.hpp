// NSFixupFilter: makes an event stream namespace-well-formed before it
// reaches a serialiser or another handler that needs that.
//
// It declares every namespace that an element or attribute name uses and that
// is not in scope with that URI, undeclares the default namespace for an
// unprefixed element in no namespace, drops redundant or conflicting
// declarations, and gives an attribute a fresh prefix (p_1, p_2, ..., or
// ns_1, ... without a prefix) when its own prefix is bound to another URI on
// the same element. The prefix "xml" is never declared.
//
// The filter keeps the bindings of the output in scope as a list, newest
// first; an element's bindings go out of scope at its end.

#ifndef NSFIXUPFILTER_HPP
#define NSFIXUPFILTER_HPP

#include "events/EventHandler.hpp"

class XPath2MemoryManager;

class NSFixupFilter : public EventFilter
{
public:
  // `mm` interns the names and holds the scope entries; both pointers are
  // borrowed.
  NSFixupFilter(EventHandler *next, XPath2MemoryManager *mm);
  ~NSFixupFilter() override;

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  void endDocumentEvent() override;
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                       const XMLCh *typeURI, const XMLCh *typeName) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                      const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;

private:
  NSFixupFilter(const NSFixupFilter &);
  NSFixupFilter &operator=(const NSFixupFilter &);

  struct ElemEntry {
    const XMLCh *prefix;   // the prefix under which the element was passed on
    ElemEntry *prev;
  };

  struct NSEntry {
    const XMLCh *prefix;   // null for the default namespace
    const XMLCh *uri;      // null when the prefix is unbound
    unsigned int level;    // the level at which the binding was made
    NSEntry *prev;
  };

  // The newest binding of `prefix` (null equals empty), or null.
  const NSEntry *findPrefix(const XMLCh *prefix) const;
  // Records the binding that a name or declaration needs; may replace
  // `prefix` with a fresh one. Returns whether a declaration must be sent.
  bool definePrefix(const XMLCh *&prefix, const XMLCh *uri, bool attr, bool allowRename);
  const XMLCh *freshPrefix(const XMLCh *prefix) const;
  const XMLCh *intern(const XMLCh *s) const;

  XPath2MemoryManager *mm_;
  unsigned int level_;
  ElemEntry *elements_;
  NSEntry *scope_;
};

#endif
