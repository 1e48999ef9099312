// NoInheritFilter: copy-namespaces no-inherit for constructed and copied
// elements. The children of the element being built (depth 2) undeclare the
// namespace prefixes that the element itself (depth 1) used or declared,
// unless the child uses or declares them itself. The undeclarations are sent
// after the child's own attribute and namespace events and before its first
// content event or its end, so a serialiser still writes them into the
// child's start tag.

#ifndef NOINHERITFILTER_HPP
#define NOINHERITFILTER_HPP

#include <xercesc/util/RefHashTableOf.hpp>

#include "events/EventHandler.hpp"

class XPath2MemoryManager;

class NoInheritFilter : public EventFilter
{
public:
  // `mm` interns the prefixes recorded; both pointers are borrowed.
  NoInheritFilter(EventHandler *next, XPath2MemoryManager *mm);

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  void endDocumentEvent() override;
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                       const XMLCh *typeURI, const XMLCh *typeName) override;
  void piEvent(const XMLCh *target, const XMLCh *value) override;
  void textEvent(const XMLCh *value, unsigned int length) override;
  void textEvent(const XMLCh *value) override;
  void commentEvent(const XMLCh *value) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                      const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;
  void endEvent() override;

private:
  typedef xercesc::RefHashTableOf<XMLCh> PrefixSet;

  void flush();
  void record(PrefixSet &set, const XMLCh *prefix);

  XPath2MemoryManager *mm_;
  PrefixSet outer_;   // prefixes used or declared by the depth-1 element
  PrefixSet inner_;   // prefixes used or declared by the current depth-2 element
  int depth_;
  bool pending_;      // undeclarations are due for the current depth-2 element
};

#endif
