// NoPreserveFilter: copy-namespaces no-preserve for the nodes copied into a
// constructed node. A copied element keeps only the namespaces that its own
// name and its attributes' names use: the filter drops every namespace
// declaration inside a copied element and declares, through the namespace
// fix-up, the bindings those names need where they are not already in scope
// in the copy. Namespace nodes given as content of the node being built
// (outside any element) pass unchanged.

#ifndef NOPRESERVEFILTER_HPP
#define NOPRESERVEFILTER_HPP

#include "events/NSFixupFilter.hpp"

class NoPreserveFilter : public NSFixupFilter
{
public:
  // Both pointers are borrowed, as by NSFixupFilter.
  NoPreserveFilter(EventHandler *next, XPath2MemoryManager *mm);

  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                       const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;

private:
  // Open elements of the copies.
  unsigned int depth_;
};

#endif
