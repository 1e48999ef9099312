// XercesConfiguration: binds contexts to the Xerces-C DOM document model:
// documents are parsed into DOM trees, constructed nodes are built as DOM
// nodes, updates change the DOM and updated documents are written back to
// files.
#ifndef VINTREL_XERCES_XERCESCONFIGURATION_HPP
#define VINTREL_XERCES_XERCESCONFIGURATION_HPP

#include <xercesc/dom/DOMNode.hpp>

#include "context/VintrelConfiguration.hpp"
#include "items/Node.hpp"
#include "utils/VintrelExport.h"

class VINTREL_EXPORT XercesConfiguration : public VintrelConfiguration
{
public:
  // The interface key that gives a Xerces node item's DOM node.
  static const XMLCh gXerces[];

  DocumentCache *createDocumentCache(xercesc::MemoryManager *memMgr) override;
  SequenceBuilder *createSequenceBuilder(const DynamicContext *context) override;
  ItemFactory *createItemFactory(DocumentCache *cache, xercesc::MemoryManager *memMgr) override;
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *memMgr) override;
  URIResolver *createDefaultURIResolver(xercesc::MemoryManager *memMgr) override;

  // An item over a caller's DOM node; the caller keeps owning its document.
  virtual Node::Ptr createNode(const xercesc::DOMNode *node, const DynamicContext *context) const;
};

#endif
