// XPath2NSUtils: lexical QName and DOM parent helpers (XPath2NSUtils.hpp).

#include "memory/XPath2NSUtils.hpp"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

using namespace xercesc;

const XMLCh *XPath2NSUtils::getLocalName(const XMLCh *qname) {
  if (qname == nullptr) return nullptr;
  int colon = XMLString::indexOf(qname, chColon);
  return colon == -1 ? qname : qname + colon + 1;
}

const XMLCh *XPath2NSUtils::getPrefix(const XMLCh *qname, XPath2MemoryManager *memMgr) {
  if (qname == nullptr) return XMLUni::fgZeroLenString;
  int colon = XMLString::indexOf(qname, chColon);
  if (colon == -1) return XMLUni::fgZeroLenString;
  return memMgr->getPooledString(qname, static_cast<unsigned int>(colon));
}

const XMLCh *XPath2NSUtils::qualifyName(const XMLCh *prefix, const XMLCh *localName,
                                        XPath2MemoryManager *memMgr) {
  if (prefix == nullptr) return localName;
  return XPath2Utils::concatStrings(prefix, u":", localName, memMgr);
}

DOMNode *XPath2NSUtils::getParent(const DOMNode *node) {
  if (node->getNodeType() == DOMNode::ATTRIBUTE_NODE)
    return static_cast<const DOMAttr *>(node)->getOwnerElement();
  return node->getParentNode();
}
