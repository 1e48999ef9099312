// QueryPathTreeFilter: document projection. It sits between the event source
// of a document (the parser, a JSON or HTML reader, a node constructor) and
// the tree builder, and passes on only the events that the query's path tree
// (QueryPathNode) can reach, so the builder never allocates the rest.
//
// One stack entry per open document or element (plus a bottom entry) holds
// the path steps that apply to its children and attributes. An element that
// no step selects is held back with its name; it is sent after all if a
// namespace event, a selected attribute or (for the nearest dropped ancestor
// of a selected element, when a child step could be mistaken for the
// element's own) the structure below it requires it.
//
// The path tree is borrowed and must outlive the filter; the filter never
// changes it.

#ifndef QUERYPATHTREEFILTER_HPP
#define QUERYPATHTREEFILTER_HPP

#include <vector>

#include <xercesc/framework/XMLBuffer.hpp>

#include "events/EventHandler.hpp"

class QueryPathNode;

class QueryPathTreeFilter : public EventFilter
{
public:
  // `root` may be null: then only documents and the elements that namespace
  // events bring along pass.
  QueryPathTreeFilter(const QueryPathNode *root, EventHandler *next);
  QueryPathTreeFilter(const std::vector<const QueryPathNode *> &roots, EventHandler *next);
  ~QueryPathTreeFilter() override;

  // Whether a filter over `tree` would pass every event of one element's
  // stream unchanged: a child step that selects any element, with the
  // whole subtree and every attribute below it wanted. A constructor whose
  // element is used whole then skips the filter.
  static bool passesWholeElement(const QueryPathNode *tree);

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

protected:
  struct StackEntry {
    StackEntry();

    void addPath(const QueryPathNode *step);
    void addChildren(const QueryPathNode *step);
    // Sends the held-back start of this element to `next`.
    void sendStart(EventHandler *next);

    xercesc::XMLBuffer prefix;     // the held-back name; empty stands for null
    xercesc::XMLBuffer uri;
    xercesc::XMLBuffer localname;

    bool sent;            // the start has been passed on
    bool wantsContent;    // text, comments and PIs directly inside pass
    bool wantsAttributes; // attributes are looked at
    std::vector<const QueryPathNode *> steps;
  };
  typedef std::vector<StackEntry *> Stack;

  // Restores held-back ancestors between the nearest sent ancestor and the
  // entry at `s`, where the path steps require it.
  void checkAncestors(Stack::reverse_iterator s);

  Stack stack_;

private:
  QueryPathTreeFilter(const QueryPathTreeFilter &);
  QueryPathTreeFilter &operator=(const QueryPathTreeFilter &);

  // Whether content directly inside the top entry passes; restores its
  // held-back ancestors first when it does.
  bool contentPasses();
};

#endif
