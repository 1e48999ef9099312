// XercesNodeImpl: the node item over one Xerces-C DOM node. It keeps no
// copy of the tree and caches nothing; every accessor reads the DOM, the
// PSVI type information of its elements and attributes, and the schema
// types of the context's document cache. Wrappers are made freely, one per
// navigation step; two wrappers of one DOM node are equal.
//
// A wrapper made with a resolver counts a reference on its owner document
// in that resolver for its lifetime (XercesURIResolver.hpp).
#ifndef VINTREL_XERCES_XERCESNODEIMPL_HPP
#define VINTREL_XERCES_XERCESNODEIMPL_HPP

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "items/Node.hpp"
#include "runtime/Sequence.hpp"
#include "xerces/XercesAxis.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DatatypeValidator;
XERCES_CPP_NAMESPACE_END

class EventHandler;
class XercesNodeIndex;
class XercesURIResolver;

class XercesNodeImpl : public Node, public AxisNodeFactory
{
public:
  // `node` must not be null; `resolver` may be.
  XercesNodeImpl(const xercesc::DOMNode *node, XercesURIResolver *resolver);
  ~XercesNodeImpl() override;

  VINTREL_NODE_OVERRIDES
  bool hasDescendant(const Node *other, const DynamicContext *context) const override;

  Node::Ptr createNode(const xercesc::DOMNode *node, const DynamicContext *context) const override;

  const xercesc::DOMNode *getDOMNode() const { return node_; }
  void getTypeUriAndName(const XMLCh *&uri, const XMLCh *&name) const { getTypeUriAndName(node_, uri, name); }
  void getMemberTypeUriAndName(const XMLCh *&uri, const XMLCh *&name) const;

  // The annotation of an element, attribute or text node: its valid PSVI
  // type, a DTD attribute type, or untyped / untypedAtomic.
  static void getTypeUriAndName(const xercesc::DOMNode *node, const XMLCh *&uri, const XMLCh *&name);
  // The events of `node`; with `inScopeNamespaces` an element also sends
  // every binding in scope at it.
  static void generateEvents(const xercesc::DOMNode *node, EventHandler *events, bool preserveNS, bool preserveType)
  {
    generateEvents(node, events, preserveNS, preserveType, preserveNS);
  }
  static void generateEvents(const xercesc::DOMNode *node, EventHandler *events, bool preserveNS, bool preserveType,
                             bool inScopeNamespaces);

private:
  // A wrapper of a node of `document`, the document `node` is owned by.
  XercesNodeImpl(const xercesc::DOMNode *node, const xercesc::DOMDocument *document, XercesURIResolver *resolver);

  // The node index of the document of this node and `other`, when both
  // are of one document counted by one resolver, or null.
  const XercesNodeIndex *indexWith(const XercesNodeImpl *other) const;
  // The text below this element or document node.
  const XMLCh *text(const DynamicContext *context) const;
  // A step of IndexedAxis::Walk `walk` read from the document's node
  // index, or null.
  Axis *indexedAxis(int walk, const LocationInfo *info, const NodeTest *test) const;

  const xercesc::DOMNode *node_;
  // The document counted in the resolver (null without one).
  const xercesc::DOMDocument *document_;
  XercesURIResolver *resolver_;
};

#endif
