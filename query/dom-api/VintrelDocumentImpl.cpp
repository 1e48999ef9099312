// The engine's DOM documents, XPath 2.0 evaluators. Making and evaluating
// their expressions runs the engine over the Xerces-C DOM, so it is defined
// with that binding (xerces/VintrelDocumentExpressions.cpp).
#include "dom-api/VintrelDocumentImpl.hpp"

#include <xercesc/framework/XMLGrammarPool.hpp>

#include "dom-api/VintrelNSResolver.hpp"

XERCES_CPP_NAMESPACE_USE

VintrelDocumentImpl::VintrelDocumentImpl(DOMImplementation *domImpl, MemoryManager *memMgr)
  : DOMDocumentImpl(domImpl, memMgr), memMgr_(memMgr), engineMM_(memMgr), grammarPool_(0), adoptGrammarPool_(false)
{
}

VintrelDocumentImpl::VintrelDocumentImpl(const XMLCh *namespaceURI, const XMLCh *qualifiedName,
                                         DOMDocumentType *doctype, DOMImplementation *domImpl, MemoryManager *memMgr)
  : DOMDocumentImpl(namespaceURI, qualifiedName, doctype, domImpl, memMgr), memMgr_(memMgr), engineMM_(memMgr),
    grammarPool_(0), adoptGrammarPool_(false)
{
}

VintrelDocumentImpl::~VintrelDocumentImpl()
{
  if(adoptGrammarPool_) delete grammarPool_;
}

void VintrelDocumentImpl::setGrammarPool(XMLGrammarPool *pool, bool adopt)
{
  if(adoptGrammarPool_ && pool != grammarPool_) delete grammarPool_;
  grammarPool_ = pool;
  adoptGrammarPool_ = adopt;
}

DOMNode *VintrelDocumentImpl::cloneNode(bool deep) const
{
  MemoryManager *mm = getMemoryManager();
  VintrelDocumentImpl *clone = new(mm) VintrelDocumentImpl(getImplementation(), mm);
  if(getXmlEncoding() != 0 && *getXmlEncoding() != 0) clone->setXmlEncoding(getXmlEncoding());
  if(getXmlVersion() != 0 && *getXmlVersion() != 0) clone->setXmlVersion(getXmlVersion());
  clone->setXmlStandalone(getXmlStandalone());
  if(deep) {
    for(DOMNode *child = getFirstChild(); child != 0; child = child->getNextSibling())
      clone->appendChild(clone->importNode(child, true, true));
  }
  callUserDataHandlers(&fNode, DOMUserDataHandler::NODE_CLONED, this, clone);
  return clone;
}

DOMXPathNSResolver *VintrelDocumentImpl::createNSResolver(const DOMNode *nodeResolver)
{
  return engineMM_.createNSResolver(const_cast<DOMNode *>(nodeResolver));
}
