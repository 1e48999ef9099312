// A compiled DOM XPath expression.
#include "xerces/VintrelExpressionImpl.hpp"

#include <memory>
#include <new>

#include <xercesc/dom/DOMXPathNSResolver.hpp>

#include "context/DynamicContext.hpp"
#include "xerces/XPath2ResultImpl.hpp"
#include "exceptions/VintrelException.hpp"
#include "exceptions/XQException.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/DocumentCacheImpl.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

// Compiles an XPath 2.0 text into a query, kept together with the static context it was parsed in.
// An evaluation builds a result object, which runs the query itself in a context derived from that
// one. The two evaluation calls differ in the owner given to makeResult: null leaves the
// expression with the caller, `this` hands it to the result.
XERCES_CPP_NAMESPACE_USE

VintrelExpressionImpl::VintrelExpressionImpl(const XMLCh *expression, MemoryManager *memMgr,
                                             const DOMXPathNSResolver *resolver, XMLGrammarPool *grammarPool)
  : memMgr_(memMgr), grammarPool_(grammarPool), context_(0), query_(0)
{
  try {
    // `this` goes out while still under construction, but the initializer list has already set
    // grammarPool_, so createDocumentCache would read the right pool even during compilation.
    context_ = Vintrel::createContext(Vintrel::XPATH2, this, memMgr);
    if(resolver != 0) {
      // The resolver and the default namespace must be in place before the parse below, which
      // resolves the names in the expression.
      context_->setNSResolver(resolver);
      context_->setDefaultElementAndTypeNS(
        context_->getMemoryManager()->getPooledString(resolver->lookupNamespaceURI(XMLUni::fgZeroLenString)));
    }
    query_ = Vintrel::parse(expression, context_, 0, Vintrel::CONTEXT_BORROWED, memMgr);
  }
  catch(const XQException &e) {
    // The destructor does not run for a failed constructor, so the context is freed here. query_
    // is still null, as the parse is the last step.
    delete context_;
    if(VintrelException::getDebug()) e.printDebug(u"Caught exception at Interface");
    throw VintrelException(e);
  }
  catch(...) {
    delete context_;
    throw;
  }
}

VintrelExpressionImpl::~VintrelExpressionImpl()
{
  // The query was parsed without owning the context.
  delete context_;
  delete query_;
}

namespace {

// A result of kind `Kind` in memory of `memMgr`; a failed construction
// gives the memory back (the result has released `owner` by then).
template <class Kind>
DOMXPathResult *construct(const XQQuery *query, const DOMNode *contextNode, DynamicContext *context,
                          MemoryManager *memMgr, VintrelExpressionImpl *owner)
{
  void *memory = memMgr->allocate(sizeof(Kind));
  try {
    return new(memory) Kind(query, contextNode, context, memMgr, owner);
  }
  catch(...) {
    memMgr->deallocate(memory);
    throw;
  }
}

} // namespace

// The tests depend on their order: 4 and 5 must be caught before the range 0 to 9. So 5 gives an
// iterator, 6 or 0 a snapshot, 100 the first item, and 42 null.
DOMXPathResult *VintrelExpressionImpl::makeResult(const DOMNode *contextNode, DOMXPathResult::ResultType type,
                                                  VintrelExpressionImpl *owner) const
{
  const int code = type;
  if(code == XPath2ResultImpl::FIRST_RESULT_TYPE)
    return construct<XPath2FirstResultImpl>(query_, contextNode, context_, memMgr_, owner);
  if(code == 4 || code == 5 || code == XPath2ResultImpl::ITERATOR_RESULT_TYPE)
    return construct<XPath2IteratorResultImpl>(query_, contextNode, context_, memMgr_, owner);
  if((code >= 0 && code <= 9) || code == XPath2ResultImpl::SNAPSHOT_RESULT_TYPE)
    return construct<XPath2SnapshotResultImpl>(query_, contextNode, context_, memMgr_, owner);
  // No result was built to take the expression over, so it is released here.
  if(owner != 0) owner->release();
  return 0;
}

DOMXPathResult *VintrelExpressionImpl::evaluate(const DOMNode *contextNode, DOMXPathResult::ResultType type,
                                                DOMXPathResult *) const
{
  return makeResult(contextNode, type, 0);
}

DOMXPathResult *VintrelExpressionImpl::evaluateOnce(const DOMNode *contextNode, DOMXPathResult::ResultType type)
{
  return makeResult(contextNode, type, this);
}

void VintrelExpressionImpl::release()
{
  // Copied out first, as the member is gone once the destructor has run.
  MemoryManager *memMgr = memMgr_;
  this->~VintrelExpressionImpl();
  memMgr->deallocate(this);
}

DocumentCache *VintrelExpressionImpl::createDocumentCache(MemoryManager *memMgr)
{
  return new(memMgr) DocumentCacheImpl(memMgr, grammarPool_, true);
}
