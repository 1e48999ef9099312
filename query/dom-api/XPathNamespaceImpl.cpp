// XPathNamespaceImpl: the namespace node as a DOM node.
#include "dom-api/XPathNamespaceImpl.hpp"

#include <cstdint>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/impl/DOMDocumentImpl.hpp>

// Presents an XPath namespace node through the DOM interface, delegating the ordinary node
// behaviour to an embedded fNode. One pair of facts in fNode, its owner link and its owned flag,
// decides the parent, the owner element and the owner document. Nodes come from create, on the
// document's heap, and release tells the user data handlers without giving memory back. The
// helpers at the top serve compareDocumentPosition, which climbs from both nodes to their roots
// and then compares the two paths.
XERCES_CPP_NAMESPACE_USE

namespace {

[[noreturn]] void raise(DOMException::ExceptionCode code)
{
  throw DOMException(code, 0, XMLPlatformUtils::fgMemoryManager);
}

// The element that stands for an attribute or namespace node in the tree.
const DOMNode *referenceOf(const DOMNode *root, const DOMNode *node)
{
  // An attribute has no DOM parent, so a climb from one ends at once with the attribute as its own
  // root, and its owner element has to stand in for it. A node of this class is its own root only
  // when it is free-standing, and then the result is null.
  if(root->getNodeType() == DOMNode::ATTRIBUTE_NODE) return static_cast<const DOMAttr *>(root)->getOwnerElement();
  if(root->getNodeType() == XPathNamespaceImpl::NODE_TYPE)
    return static_cast<const DOMXPathNamespace *>(root)->getOwnerElement();
  return node;
}

bool isAttrOrNs(const DOMNode *n)
{
  return n->getNodeType() == DOMNode::ATTRIBUTE_NODE || n->getNodeType() == XPathNamespaceImpl::NODE_TYPE;
}

// Depth (counting `from`) and topmost node of the chain of parents.
int climb(const DOMNode *from, const DOMNode *&top, const DOMNode *stopAt, bool &met)
{
  // The walk goes on after stopAt is met, because depth and top are needed for the whole chain. A
  // namespace node on a document's root element has depth 3: the node, the element and the
  // document. `from` itself never counts as met.
  int depth = 0;
  met = false;
  for(const DOMNode *n = from; n != 0; n = n->getParentNode()) {
    if(n == stopAt && n != from) met = true;
    ++depth;
    top = n;
  }
  return depth;
}

bool lowerAddress(const void *a, const void *b)
{
  // C++ leaves the order of unrelated pointers unspecified; as integers they have one order that
  // stays the same for the whole run.
  return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

} // namespace

XPathNamespaceImpl::XPathNamespaceImpl(const XMLCh *prefix, const XMLCh *uri, DOMElement *owner,
                                       DOMDocument *document)
  : fNode(this, document)
{
  // The document must be a Xerces DOMDocumentImpl and not null, since its string pool is used
  // straight away.
  DOMDocumentImpl *doc = static_cast<DOMDocumentImpl *>(document);
  uri_ = doc->getPooledString(uri);
  prefix_ = doc->getPooledString(prefix);
  if(owner != 0) {
    // The flag and the link are set together: owned means that fOwnerNode is the element, not
    // owned that it is the document. The getters below cast the link according to this flag.
    fNode.fOwnerNode = owner;
    fNode.isOwned(true);
  }
  else {
    fNode.fOwnerNode = document;
    fNode.isOwned(false);
  }
  // Xerces expects a node that is not a leaf to carry a child list, which this class does not
  // have.
  fNode.setIsLeafNode(true);
}

XPathNamespaceImpl::~XPathNamespaceImpl() {}

XPathNamespaceImpl *XPathNamespaceImpl::create(const XMLCh *prefix, const XMLCh *uri, DOMElement *owner,
                                               DOMDocument *document)
{
  // Namespace nodes have no object kind of the document's heap; their
  // blocks are never recycled and go when the document is released.
  void *mem = static_cast<DOMDocumentImpl *>(document)->allocate(sizeof(XPathNamespaceImpl));
  // The block belongs to the document's heap, so the result must not be passed to delete.
  return new(mem) XPathNamespaceImpl(prefix, uri, owner, document);
}

DOMDocument *XPathNamespaceImpl::getOwnerDocument() const
{
  // An owned node has no direct link to its document and reaches it through the element.
  if(fNode.isOwned()) return fNode.fOwnerNode->getOwnerDocument();
  return static_cast<DOMDocument *>(fNode.fOwnerNode);
}

DOMElement *XPathNamespaceImpl::getOwnerElement() const
{
  return fNode.isOwned() ? static_cast<DOMElement *>(fNode.fOwnerNode) : 0;
}

DOMNode *XPathNamespaceImpl::cloneNode(bool) const { raise(DOMException::NOT_SUPPORTED_ERR); }

void XPathNamespaceImpl::setNodeValue(const XMLCh *) { raise(DOMException::NO_MODIFICATION_ALLOWED_ERR); }

void XPathNamespaceImpl::setPrefix(const XMLCh *) { raise(DOMException::NO_MODIFICATION_ALLOWED_ERR); }

void *XPathNamespaceImpl::setUserData(const XMLCh *, void *, DOMUserDataHandler *)
{
  raise(DOMException::NO_MODIFICATION_ALLOWED_ERR);
}

void XPathNamespaceImpl::release()
{
  // An owned node goes only once it has been marked for release, as Xerces does while releasing a
  // parent. A free-standing one can be released directly.
  if(fNode.isOwned() && !fNode.isToBeReleased()) raise(DOMException::INVALID_ACCESS_ERR);
  if(getOwnerDocument() == 0) raise(DOMException::INVALID_ACCESS_ERR);
  fNode.callUserDataHandlers(DOMUserDataHandler::NODE_DELETED, 0, 0);
  // The block stays on the document's heap until the document goes.
}

// The result tells where `other` stands as seen from this node: PRECEDING means that `other` comes
// first.
short XPathNamespaceImpl::compareDocumentPosition(const DOMNode *other) const
{
  if(other == this) return 0;
  if(other->getNodeType() == DOMNode::ENTITY_NODE || other->getNodeType() == DOMNode::NOTATION_NODE)
    return DOMNode::DOCUMENT_POSITION_DISCONNECTED;
  // Node types above this one are unknown here, so the other node is asked instead. Its answer is
  // from the opposite side and has to be reversed.
  if(other->getNodeType() > XPathNamespaceImpl::NODE_TYPE)
    return fNode.reverseTreeOrderBitPattern(other->compareDocumentPosition(this));

  const DOMNode *thisRoot = 0, *otherRoot = 0;
  bool met;
  int thisDepth = climb(this, thisRoot, other, met);
  // For an owned node the climb passes through its owner element, so a comparison with that
  // element ends here.
  if(met) return DOMNode::DOCUMENT_POSITION_CONTAINS | DOMNode::DOCUMENT_POSITION_PRECEDING;
  int otherDepth = climb(other, otherRoot, this, met);
  if(met) return DOMNode::DOCUMENT_POSITION_CONTAINED_BY | DOMNode::DOCUMENT_POSITION_FOLLOWING;

  const DOMNode *thisRef = referenceOf(thisRoot, this);
  const DOMNode *otherRef = referenceOf(otherRoot, other);
  const short specific = DOMNode::DOCUMENT_POSITION_IMPLEMENTATION_SPECIFIC;
  if(isAttrOrNs(thisRoot) && isAttrOrNs(otherRoot) && thisRef == otherRef) {
    // Two free-standing namespace nodes both have a null reference and come here. The lower
    // address counts as earlier, so swapping the operands gives the opposite answer.
    if(thisRoot->getNodeType() == otherRoot->getNodeType())
      return specific | (lowerAddress(thisRoot, otherRoot) ? DOMNode::DOCUMENT_POSITION_FOLLOWING
                                                           : DOMNode::DOCUMENT_POSITION_PRECEDING);
    return thisRoot->getNodeType() == XPathNamespaceImpl::NODE_TYPE ? DOMNode::DOCUMENT_POSITION_FOLLOWING
                                                                     : DOMNode::DOCUMENT_POSITION_PRECEDING;
  }
  // A side without an owner element belongs to no tree. The DOM still wants a consistent order for
  // disconnected nodes, and the address supplies it.
  if(thisRef == 0 || otherRef == 0)
    return DOMNode::DOCUMENT_POSITION_DISCONNECTED | specific |
           (lowerAddress(thisRoot, otherRoot) ? DOMNode::DOCUMENT_POSITION_PRECEDING
                                              : DOMNode::DOCUMENT_POSITION_FOLLOWING);
  if(isAttrOrNs(thisRoot)) {
    thisDepth = climb(thisRef, thisRoot, otherRef, met);
    if(met || thisRef == otherRef) return DOMNode::DOCUMENT_POSITION_PRECEDING;
    const DOMNode *ignored;
    climb(otherRef, ignored, thisRef, met);
    if(met) return DOMNode::DOCUMENT_POSITION_FOLLOWING;
  }
  if(isAttrOrNs(otherRoot)) {
    // The first climb stopped at the attribute itself. This one starts at its owner element, so
    // that depth and root are those of the tree.
    otherDepth = climb(otherRef, otherRoot, thisRef, met);
    if(met || thisRef == otherRef) return DOMNode::DOCUMENT_POSITION_FOLLOWING;
    const DOMNode *ignored;
    climb(thisRef, ignored, otherRef, met);
    if(met) return DOMNode::DOCUMENT_POSITION_PRECEDING;
  }
  if(thisRoot != otherRoot)
    return DOMNode::DOCUMENT_POSITION_DISCONNECTED | specific |
           (lowerAddress(thisRoot, otherRoot) ? DOMNode::DOCUMENT_POSITION_PRECEDING
                                              : DOMNode::DOCUMENT_POSITION_FOLLOWING);
  // Both sides now share a root and neither contains the other. The deeper side first climbs to
  // the level of the other, two steps for depths 5 and 3, and then both climb together until they
  // have the same parent, which happens before either runs out of parents.
  const DOMNode *a = thisRef, *b = otherRef;
  for(; thisDepth > otherDepth; --thisDepth) a = a->getParentNode();
  for(; otherDepth > thisDepth; --otherDepth) b = b->getParentNode();
  while(a->getParentNode() != b->getParentNode()) {
    a = a->getParentNode();
    b = b->getParentNode();
  }
  // When both branches are children of that parent, the one the scan reaches first is the earlier.
  // For a node on the first of two sibling elements and `other` inside the second, the scan meets
  // a first and returns FOLLOWING.
  for(const DOMNode *k = a->getParentNode()->getFirstChild(); k != 0; k = k->getNextSibling()) {
    if(k == b) return DOMNode::DOCUMENT_POSITION_PRECEDING;
    if(k == a) return DOMNode::DOCUMENT_POSITION_FOLLOWING;
  }
  return 0;
}

// This link is what lets climb go from an owned namespace node up into the tree.
DOMNode *XPathNamespaceImpl::getParentNode() const { return getOwnerElement(); }
