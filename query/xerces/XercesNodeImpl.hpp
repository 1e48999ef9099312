// XercesNodeImpl: the node item over one Xerces-C DOM node. It keeps no
// copy of the tree; every accessor reads the DOM, the PSVI type
// information of its elements and attributes, and the schema types of the
// context's document cache. Steps, document order and string values use
// the document's node index (XercesNodeIndex.hpp) where its resolver has
// one, and a wrapper remembers its place in it. Wrappers are made freely,
// one per navigation step; two wrappers of one DOM node are equal.
//
// A wrapper made with a resolver counts a reference on its owner document
// in that resolver for its lifetime (XercesURIResolver.hpp).
#ifndef VINTREL_XERCES_XERCESNODEIMPL_HPP
#define VINTREL_XERCES_XERCESNODEIMPL_HPP

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "items/Node.hpp"
#include "memory/SmallObjectPool.hpp"
#include "runtime/Sequence.hpp"
#include "xerces/XercesAxis.hpp"
#include "xerces/XercesNodeIndex.hpp"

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
  // A path makes and drops a wrapper per node it visits.
  VINTREL_SMALL_OBJECT_POOLED

  VINTREL_NODE_OVERRIDES
  bool hasDescendant(const Node *other, const DynamicContext *context) const override;
  // A text node's text, an untyped attribute's value from the node index,
  // or the one text below an element of xs:untyped (the empty text for
  // none).
  const XMLCh *untypedText() const override;
  // Read from the attribute table of the document's node index.
  int untypedAttributeText(const NodeTest *test, const XMLCh *&text) const override;
  // Read from the hashed values of the document's node index.
  Result childrenWithAttributeValue(const NodeTest *test, const NodeTest *attribute, const XMLCh *value,
                                    size_t length, const LocationInfo *info) const override;

  // Searched in the texts the node index places below an untyped element
  // or the document, or in a text node's own text.
  int searchStringValue(const XMLCh *search, size_t length, bool atomized) const override;
  // Read from the document's node index (IndexedStepsResult).
  Result stepsResult(const PlainStep *steps, size_t count, const LocationInfo *info, const PlainStep *ahead = 0,
                     size_t aheadCount = 0) const override;
  // Walked over the document's node index; texts and untyped attribute
  // values are read there, untyped elements of one text in the DOM's
  // text node.
  // The node's entries in the node index, where it has its place.
  void askForChildren() const override;
  int visitSteps(const PlainStep *steps, size_t count, StepsVisitor *visitor,
                 DynamicContext *context) const override;

  Node::Ptr createNode(const xercesc::DOMNode *node, const DynamicContext *context) const override;
  Node::Ptr createIndexedNode(const xercesc::DOMNode *node, uint64_t serial, uint32_t position,
                              const DynamicContext *context) const override;
  Node::Ptr createIndexedAttribute(const xercesc::DOMNode *node, uint64_t serial, uint32_t owner, uint32_t attribute,
                                   const DynamicContext *context) const override;

  const xercesc::DOMNode *getDOMNode() const { return node_; }
  void getTypeUriAndName(const XMLCh *&uri, const XMLCh *&name) const { getTypeUriAndName(node_, uri, name); }
  void getMemberTypeUriAndName(const XMLCh *&uri, const XMLCh *&name) const;

  // The annotation of an element, attribute or text node: its valid PSVI
  // type, a DTD attribute type, or untyped / untypedAtomic.
  static void getTypeUriAndName(const xercesc::DOMNode *node, const XMLCh *&uri, const XMLCh *&name);
  // Whether the typed value of the attribute `node` is its text as
  // xs:untypedAtomic.
  static bool isUntypedAttribute(const xercesc::DOMNode *node);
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

  // Finds the place in `index` of this node, or of the owner element of an
  // attribute or namespace node, unless it is known for that index.
  void place(const XercesNodeIndex *index) const;

  // The place of this node (not an attribute or namespace node) in
  // `index`, or NONE.
  uint32_t placeIn(const XercesNodeIndex *index) const;
  // The place of this node (not an attribute or namespace node) in the
  // current node index, with `index` set to it; NONE without one.
  uint32_t indexedPlace(const XercesNodeIndex *&index) const;
  // Whether this element, at `place` in `index` (NONE: not placed), has
  // its string value as its typed value, as xs:untypedAtomic.
  bool untypedElement(const XercesNodeIndex *index, uint32_t place) const;
  // The node index of the document of this node and `other`, when both
  // are of one document counted by one resolver, or null.
  const XercesNodeIndex *indexWith(const XercesNodeImpl *other) const;
  // The attribute of the element at `p` of `index` that `test`, a name
  // without wildcards, names; NONE for none.
  static XercesNodeIndex::Position attributeNamed(const XercesNodeIndex &index, XercesNodeIndex::Position p,
                                                  const NodeTest *test);
  // The typed value of the element `element` at `p` of `index` when it
  // is one xs:untypedAtomic held by one text node (or none) below, read
  // there; null otherwise.
  static const XMLCh *soleUntypedText(const XercesNodeIndex &index, XercesNodeIndex::Position p,
                                      const xercesc::DOMNode *element);
  // Whether the node stands in the tree of its document's node index and
  // that tree has no namespaces (XercesNodeIndex::namespaced).
  bool namespaceFree() const;
  // The node index of the node's document when the node stands in its
  // tree and the tree's events can be sent from the index
  // (indexedEvents), or null.
  const XercesNodeIndex *plainTree(bool preserveType) const;
  // The events of the subtree of the element at `p` of such an index.
  static void indexedEvents(const XercesNodeIndex &index, XercesNodeIndex::Position p, EventHandler *events,
                            bool preserveType);
  // The text below this element or document node.
  const XMLCh *text(const DynamicContext *context) const;
  // A step of IndexedAxis::Walk `walk` read from the document's node
  // index, or null; `place` is this node's place there when known (~0u:
  // looked up).
  Axis *indexedAxis(int walk, const LocationInfo *info, const NodeTest *test, uint32_t place = ~0u) const;
  // The entry of this attribute in the table of the current node index,
  // or null; `index` is set to that index.
  const XercesNodeIndex::Attribute *indexedAttribute(const XercesNodeIndex *&index) const;
  const XercesNodeIndex::Attribute *indexedAttribute() const
  {
    const XercesNodeIndex *index;
    return indexedAttribute(index);
  }

  const xercesc::DOMNode *node_;
  // The document counted in the resolver (null without one).
  const xercesc::DOMDocument *document_;
  XercesURIResolver *resolver_;
  // The place found by place(), for the index of `placedIn_` (0: none):
  // of the node, or of the owner of an attribute or namespace node
  // (`plain_` false); NONE outside the tree.
  mutable uint64_t placedIn_ = 0;
  mutable uint32_t place_ = 0;
  mutable bool plain_ = true;
  // For an attribute the attribute axis read from the index of
  // `placedIn_`: its place in the index's table of attributes (NONE:
  // none).
  uint32_t attribute_ = ~0u;
};

#endif
