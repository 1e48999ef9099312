// XPathDocumentImpl: child-list changes without the one-element rule.
#include "dom-api/XPathDocumentImpl.hpp"

#include <xercesc/dom/DOMDocumentType.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/impl/DOMCasts.hpp>
#include <xercesc/dom/impl/DOMDocumentTypeImpl.hpp>
#include <xercesc/dom/impl/DOMRangeImpl.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

// Maintains a document's child list by writing the sibling links directly, which lets it hold
// content that the base class would refuse. Insertions run through insertBefore, which checks and
// then calls linkChild, while removals use the Xerces parent part, fParent. The fields fDocElement
// and fDocType sit beside the list and answer the getters, so code that changes the list has to
// update them too. replaceChild builds on both paths, inserting the new child before it removes
// the old one.
XERCES_CPP_NAMESPACE_USE

namespace {

[[noreturn]] void raise(DOMException::ExceptionCode code, MemoryManager *mm) { throw DOMException(code, 0, mm); }

} // namespace

XPathDocumentImpl::XPathDocumentImpl(DOMImplementation *domImpl, MemoryManager *memMgr)
  : DOMDocumentImpl(domImpl, memMgr)
{
  fDocType = 0;
  fDocElement = 0;
  // Xerces checks names against the document's version, so names created in this document follow
  // the XML 1.1 rules.
  setXmlVersion(XMLUni::fgVersion1_1);
}

void XPathDocumentImpl::release()
{
  if(fUserDataTable != 0 || fDocType != 0) {
    // The base release deletes the object, so nothing may touch it after this call.
    DOMDocumentImpl::release();
    return;
  }
  delete this;
}

// Keeps the Xerces list layout: the first child's previousSibling points to the last child, the
// last child's nextSibling is null, and a flag marks the first child. With A and B in the list,
// appending C sets B's next to C, C's previous to B and A's previous to C. The caller has already
// made sure that refChild is null or a child of this document, and is not newChild.
void XPathDocumentImpl::linkChild(DOMNode *newChild, DOMNode *refChild)
{
  // Must come before the first child is read below, since newChild may itself be the first child
  // of this document.
  if(newChild->getParentNode() != 0) newChild->getParentNode()->removeChild(newChild);
  DOMNodeImpl *newImpl = castToNodeImpl(newChild);
  DOMChildNode *newKid = castToChildImpl(newChild);
  newImpl->fOwnerNode = this;
  newImpl->isOwned(true);
  DOMNode *first = fParent.fFirstChild;
  if(first == 0) {
    fParent.fFirstChild = newChild;
    newImpl->isFirstChild(true);
    // An only child is also the last one, so it points back to itself.
    newKid->previousSibling = newChild;
    newKid->nextSibling = 0;
  }
  else if(refChild == 0) {
    DOMNode *last = castToChildImpl(first)->previousSibling;
    castToChildImpl(last)->nextSibling = newChild;
    newKid->previousSibling = last;
    newKid->nextSibling = 0;
    castToChildImpl(first)->previousSibling = newChild;
  }
  else if(refChild == first) {
    castToNodeImpl(first)->isFirstChild(false);
    newKid->nextSibling = first;
    // Takes over the pointer to the last child before the next line overwrites it.
    newKid->previousSibling = castToChildImpl(first)->previousSibling;
    castToChildImpl(first)->previousSibling = newChild;
    fParent.fFirstChild = newChild;
    newImpl->isFirstChild(true);
  }
  else {
    DOMNode *prev = castToChildImpl(refChild)->previousSibling;
    newKid->nextSibling = refChild;
    castToChildImpl(prev)->nextSibling = newChild;
    castToChildImpl(refChild)->previousSibling = newChild;
    newKid->previousSibling = prev;
  }
}

DOMNode *XPathDocumentImpl::insertBefore(DOMNode *newChild, DOMNode *refChild)
{
  MemoryManager *mm = getMemoryManager();
  if(newChild == 0) raise(DOMException::HIERARCHY_REQUEST_ERR, mm);
  // A document type made by a DOM implementation has no owner document until it is used. It is
  // adopted here, or the owner test below would refuse it.
  if(newChild->getNodeType() == DOCUMENT_TYPE_NODE && newChild->getOwnerDocument() == 0)
    if(DOMDocumentTypeImpl *type = dynamic_cast<DOMDocumentTypeImpl *>(newChild)) type->setOwnerDocument(this);
  if(fNode.isReadOnly()) raise(DOMException::NO_MODIFICATION_ALLOWED_ERR, mm);
  if(newChild->getOwnerDocument() != this) raise(DOMException::WRONG_DOCUMENT_ERR, mm);
  if(refChild != 0 && refChild->getParentNode() != this) raise(DOMException::NOT_FOUND_ERR, mm);
  // Inserting a node before itself changes nothing. linkChild would otherwise unlink it and then
  // use it as its own reference point.
  if(refChild != 0 && refChild->isSameNode(newChild)) return newChild;

  // Linking a child takes it out of the fragment, so the loop ends when the fragment is empty.
  // Each child goes in front of the same refChild, which keeps their order.
  if(newChild->getNodeType() == DOCUMENT_FRAGMENT_NODE) {
    while(newChild->getFirstChild() != 0) insertBefore(newChild->getFirstChild(), refChild);
  }
  else {
    linkChild(newChild, refChild);
  }
  // Advances the document's change count, by which live node lists notice that they are stale.
  changed();
  // Ranges work out the new node's index within its parent, so this has to follow the linking.
  if(Ranges *ranges = getRanges()) {
    for(XMLSize_t i = 0; i < ranges->size(); ++i) ranges->elementAt(i)->updateRangeForInsertedNode(newChild);
  }
  if(newChild->getNodeType() == ELEMENT_NODE) fDocElement = static_cast<DOMElement *>(newChild);
  else if(newChild->getNodeType() == DOCUMENT_TYPE_NODE) fDocType = static_cast<DOMDocumentType *>(newChild);
  return newChild;
}

DOMNode *XPathDocumentImpl::removeChild(DOMNode *oldChild)
{
  // Raises for a node that is not a child of this document, so the fields below change only after
  // a real removal.
  DOMNode *removed = fParent.removeChild(oldChild);
  if(oldChild->getNodeType() == ELEMENT_NODE && oldChild == fDocElement) fDocElement = 0;
  else if(oldChild->getNodeType() == DOCUMENT_TYPE_NODE && oldChild == fDocType) fDocType = 0;
  return removed;
}

DOMNode *XPathDocumentImpl::replaceChild(DOMNode *newChild, DOMNode *oldChild)
{
  DOMDocumentType *savedType = fDocType;
  DOMElement *savedElement = fDocElement;
  try {
    bool structural = false;
    if(oldChild != 0 && oldChild->getNodeType() == DOCUMENT_TYPE_NODE) {
      fDocType = 0;
      structural = true;
    }
    else if(oldChild != 0 && oldChild->getNodeType() == ELEMENT_NODE) {
      fDocElement = 0;
      structural = true;
    }
    insertBefore(newChild, oldChild);
    // In the structural case the field was cleared before the insertion, so fParent is called
    // directly and whatever insertBefore recorded stays in place.
    return structural ? fParent.removeChild(oldChild) : removeChild(oldChild);
  }
  catch(const OutOfMemoryException &) {
    throw;
  }
  catch(...) {
    // insertBefore can still refuse the new child, for example with WRONG_DOCUMENT_ERR, after a
    // field was cleared. The old child is then still in the list, so both fields get their former
    // values back.
    fDocType = savedType;
    fDocElement = savedElement;
    throw;
  }
}
