// The expressions of the engine's DOM documents: compiled and evaluated over
// the Xerces-C DOM binding, so defined here rather than with the documents
// (dom-api/VintrelDocumentImpl.cpp).
#include "dom-api/VintrelDocumentImpl.hpp"

#include <new>

#include "xerces/VintrelExpressionImpl.hpp"

XERCES_CPP_NAMESPACE_USE

DOMXPathExpression *VintrelDocumentImpl::createExpression(const XMLCh *expression, const DOMXPathNSResolver *resolver)
{
  void *memory = memMgr_->allocate(sizeof(VintrelExpressionImpl));
  try {
    return new(memory) VintrelExpressionImpl(expression, memMgr_, resolver, grammarPool_);
  }
  catch(...) {
    memMgr_->deallocate(memory);
    throw;
  }
}

DOMXPathResult *VintrelDocumentImpl::evaluate(const XMLCh *expression, const DOMNode *contextNode,
                                              const DOMXPathNSResolver *resolver, DOMXPathResult::ResultType type,
                                              DOMXPathResult *)
{
  VintrelExpressionImpl *compiled = static_cast<VintrelExpressionImpl *>(createExpression(expression, resolver));
  return compiled->evaluateOnce(contextNode, type);
}
