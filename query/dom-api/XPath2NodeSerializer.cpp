// The serializer that also writes XPath namespace nodes.
#include "dom-api/XPath2NodeSerializer.hpp"

#include <xercesc/dom/DOMXPathNamespace.hpp>
#include <xercesc/framework/XMLFormatter.hpp>

// Plugs into the Xerces serializer's hook for custom nodes, where returning true means the node
// has been written and false leaves it to Xerces.
XERCES_CPP_NAMESPACE_USE

XPath2NodeSerializer::XPath2NodeSerializer(MemoryManager *manager) : DOMLSSerializerImpl(manager) {}

bool XPath2NodeSerializer::customNodeSerialize(const DOMNode *const nodeToWrite, int)
{
  if(nodeToWrite->getNodeType() != static_cast<DOMNode::NodeType>(DOMXPathNamespace::XPATH_NAMESPACE_NODE))
    return false;
  // Namespace nodes give their prefix as local name. Nulls are written as empty text, so a default
  // namespace u comes out as [="u"].
  const XMLCh *prefix = nodeToWrite->getLocalName();
  const XMLCh *uri = nodeToWrite->getNamespaceURI();
  *fFormatter << XMLFormatter::NoEscapes << u"[" << (prefix != 0 ? prefix : u"") << u"=\""
              << (uri != 0 ? uri : u"") << u"\"]";
  return true;
}
