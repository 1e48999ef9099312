// XercesConfiguration: the factories of the Xerces DOM binding.
#include "xerces/XercesConfiguration.hpp"

#include "context/DynamicContext.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "schema/DocumentCacheImpl.hpp"
#include "xerces/XercesNodeImpl.hpp"
#include "xerces/XercesSequenceBuilder.hpp"
#include "xerces/XercesURIResolver.hpp"
#include "xerces/XercesUpdateFactory.hpp"

// Supplies the objects a context needs to work on Xerces DOM trees; each factory except createNode
// places its result in the given memory manager or the context's.
XERCES_CPP_NAMESPACE_USE

const XMLCh XercesConfiguration::gXerces[] = u"Xerces";

DocumentCache *XercesConfiguration::createDocumentCache(MemoryManager *memMgr)
{
  return new(memMgr) DocumentCacheImpl(memMgr, 0, true);
}

SequenceBuilder *XercesConfiguration::createSequenceBuilder(const DynamicContext *context)
{
  // The builder lies in the context's memory, so it must not be used once that manager is gone.
  return new(context->getMemoryManager()) XercesSequenceBuilder(context);
}

ItemFactory *XercesConfiguration::createItemFactory(DocumentCache *cache, MemoryManager *memMgr)
{
  return new(memMgr) ItemFactoryImpl(cache, memMgr);
}

UpdateFactory *XercesConfiguration::createUpdateFactory(MemoryManager *memMgr)
{
  return new(memMgr) XercesUpdateFactory();
}

URIResolver *XercesConfiguration::createDefaultURIResolver(MemoryManager *memMgr)
{
  return new(memMgr) XercesURIResolver(memMgr);
}

Node::Ptr XercesConfiguration::createNode(const DOMNode *node, const DynamicContext *) const
{
  // With a null resolver the item holds no reference count on the document and finds no node
  // index, so it and the nodes reached from it read the DOM directly.
  return new XercesNodeImpl(node, 0);
}
