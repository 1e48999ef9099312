// The node accessor steps both document models share.
#include "items/NodeSteps.hpp"

#include <xercesc/util/XMLUni.hpp>

#include "items/ItemFactory.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Gives the base URI and type name answers of nodes as values built by the context's item factory.
// A missing base URI or a missing parent ends in an empty sequence, not an error.
XERCES_CPP_NAMESPACE_USE

namespace NodeSteps {

Sequence baseURISequence(const XMLCh *base, const DynamicContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  if(base == 0 || *base == 0) return Sequence(mm);
  return Sequence(context->getItemFactory()->createAnyURI(base, context), mm);
}

Sequence parentBaseURI(const Node *node, const DynamicContext *context)
{
  Node::Ptr parent = node->dmParent(context);
  return parent.isNull() ? Sequence(context->getMemoryManager()) : parent->dmBaseURI(context);
}

RefCountPointer<const ATQNameOrDerived> typeQName(const XMLCh *uri, const XMLCh *name,
                                                  const DynamicContext *context)
{
  // The prefix is left zero-length, since an annotation brings just a URI and a local name.
  return context->getItemFactory()->createQName(uri, XMLUni::fgZeroLenString, name, context);
}

} // namespace NodeSteps
