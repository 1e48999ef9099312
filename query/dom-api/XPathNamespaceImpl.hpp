// XPathNamespaceImpl: a namespace node as a DOM node (node type 13) of the
// Xerces document model. Its strings are pooled in the owner document and
// its memory is taken from that document's heap, so it lives until the
// document is released. It is a leaf and cannot be changed or copied.
#ifndef VINTREL_DOMAPI_XPATHNAMESPACEIMPL_HPP
#define VINTREL_DOMAPI_XPATHNAMESPACEIMPL_HPP

#include <xercesc/dom/DOMXPathNamespace.hpp>
#include <xercesc/dom/impl/DOMNodeBase.hpp>
#include <xercesc/dom/impl/DOMNodeImpl.hpp>

class XPathNamespaceImpl : public xercesc::DOMXPathNamespace, public xercesc::HasDOMNodeImpl
{
public:
  // The DOM node type of namespace nodes.
  static const xercesc::DOMNode::NodeType NODE_TYPE =
    static_cast<xercesc::DOMNode::NodeType>(xercesc::DOMXPathNamespace::XPATH_NAMESPACE_NODE);

  // `document` is required; `owner` may be null (a free-standing node).
  XPathNamespaceImpl(const XMLCh *prefix, const XMLCh *uri, xercesc::DOMElement *owner,
                     xercesc::DOMDocument *document);
  ~XPathNamespaceImpl() override;

  // A new node on the heap of `document`.
  static XPathNamespaceImpl *create(const XMLCh *prefix, const XMLCh *uri, xercesc::DOMElement *owner,
                                    xercesc::DOMDocument *document);

  xercesc::DOMNodeImpl *getNodeImpl() override { return &fNode; }
  const xercesc::DOMNodeImpl *getNodeImpl() const override { return &fNode; }

  const XMLCh *getNodeName() const override { return prefix_; }
  const XMLCh *getNodeValue() const override { return 0; }
  NodeType getNodeType() const override { return NODE_TYPE; }
  // The owner element, or null.
  xercesc::DOMNode *getParentNode() const override;
  xercesc::DOMNodeList *getChildNodes() const override { return fNode.getChildNodes(); }
  xercesc::DOMNode *getFirstChild() const override { return fNode.getFirstChild(); }
  xercesc::DOMNode *getLastChild() const override { return fNode.getLastChild(); }
  xercesc::DOMNode *getPreviousSibling() const override { return fNode.getPreviousSibling(); }
  xercesc::DOMNode *getNextSibling() const override { return fNode.getNextSibling(); }
  xercesc::DOMNamedNodeMap *getAttributes() const override { return fNode.getAttributes(); }
  xercesc::DOMDocument *getOwnerDocument() const override;
  // Always raises DOMException NOT_SUPPORTED_ERR.
  xercesc::DOMNode *cloneNode(bool deep) const override;
  xercesc::DOMNode *insertBefore(xercesc::DOMNode *n, xercesc::DOMNode *r) override { return fNode.insertBefore(n, r); }
  xercesc::DOMNode *replaceChild(xercesc::DOMNode *n, xercesc::DOMNode *o) override { return fNode.replaceChild(n, o); }
  xercesc::DOMNode *removeChild(xercesc::DOMNode *o) override { return fNode.removeChild(o); }
  xercesc::DOMNode *appendChild(xercesc::DOMNode *n) override { return fNode.appendChild(n); }
  bool hasChildNodes() const override { return fNode.hasChildNodes(); }
  void setNodeValue(const XMLCh *) override;
  void normalize() override { fNode.normalize(); }
  bool isSupported(const XMLCh *f, const XMLCh *v) const override { return fNode.isSupported(f, v); }
  const XMLCh *getNamespaceURI() const override { return uri_; }
  const XMLCh *getPrefix() const override { return prefix_; }
  const XMLCh *getLocalName() const override { return getPrefix(); }
  void setPrefix(const XMLCh *) override;
  bool hasAttributes() const override { return fNode.hasAttributes(); }
  bool isSameNode(const xercesc::DOMNode *o) const override { return fNode.isSameNode(o); }
  bool isEqualNode(const xercesc::DOMNode *o) const override { return fNode.isEqualNode(o); }
  void *setUserData(const XMLCh *, void *, xercesc::DOMUserDataHandler *) override;
  void *getUserData(const XMLCh *key) const override { return fNode.getUserData(key); }
  const XMLCh *getBaseURI() const override { return fNode.getBaseURI(); }
  short compareDocumentPosition(const xercesc::DOMNode *other) const override;
  const XMLCh *getTextContent() const override { return getNamespaceURI(); }
  void setTextContent(const XMLCh *t) override { fNode.setTextContent(t); }
  const XMLCh *lookupPrefix(const XMLCh *u) const override { return fNode.lookupPrefix(u); }
  bool isDefaultNamespace(const XMLCh *u) const override { return fNode.isDefaultNamespace(u); }
  const XMLCh *lookupNamespaceURI(const XMLCh *p) const override { return fNode.lookupNamespaceURI(p); }
  void *getFeature(const XMLCh *f, const XMLCh *v) const override { return fNode.getFeature(f, v); }
  void release() override;
  xercesc::DOMElement *getOwnerElement() const override;

private:
  xercesc::DOMNodeImpl fNode;
  const XMLCh *uri_;
  const XMLCh *prefix_;
};

#endif
