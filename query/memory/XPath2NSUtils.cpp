// XPath2NSUtils: lexical QName and DOM parent helpers (XPath2NSUtils.hpp).

#include "memory/XPath2NSUtils.hpp"

#include <typeinfo>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/dom/impl/DOMElementNSImpl.hpp>
#include <xercesc/dom/impl/DOMTextImpl.hpp>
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

namespace {

// The parent an element or text node of the DOM's own classes keeps in
// its fields, as the DOM's getParentNode answers it: the owner when the
// node is owned. That call finds the fields by a cross-cast, a walk of the
// class's bases that costs more than most steps; the exact class, checked
// first, makes the static casts sound.
bool ownFieldsParent(const DOMNode *node, DOMNode *&parent) {
  const std::type_info &type = typeid(*node);
  const DOMNodeImpl *impl;
  if (type == typeid(DOMElementNSImpl) || type == typeid(DOMElementImpl))
    impl = &static_cast<const DOMElementImpl *>(static_cast<const DOMElement *>(node))->fNode;
  else if (type == typeid(DOMTextImpl))
    impl = &static_cast<const DOMTextImpl *>(static_cast<const DOMText *>(node))->fNode;
  else
    return false;
  parent = impl->isOwned() ? impl->fOwnerNode : nullptr;
  return true;
}

} // namespace

DOMNode *XPath2NSUtils::getParent(const DOMNode *node) {
  if (node->getNodeType() == DOMNode::ATTRIBUTE_NODE)
    return static_cast<const DOMAttr *>(node)->getOwnerElement();
  DOMNode *parent;
  if (ownFieldsParent(node, parent)) return parent;
  return node->getParentNode();
}
