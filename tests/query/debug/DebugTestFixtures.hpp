// What the debugger tests over hand-built trees share: a configuration with
// the least a context needs, and a leaf whose evaluation fails.
#ifndef TESTS_QUERY_DEBUG_DEBUGTESTFIXTURES_HPP
#define TESTS_QUERY_DEBUG_DEBUGTESTFIXTURES_HPP

#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/XQFunction.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"

namespace debugtest {

const XMLCh XS[] = u"http://www.w3.org/2001/XMLSchema";

class Configuration : public VintrelConfiguration
{
public:
  DocumentCache *createDocumentCache(xercesc::MemoryManager *mm) override
  {
    return new(mm) SimpleTypeDocumentCache(mm);
  }
  SequenceBuilder *createSequenceBuilder(const DynamicContext *) override { return nullptr; }
  ItemFactory *createItemFactory(DocumentCache *cache, xercesc::MemoryManager *mm) override
  {
    return new(mm) ItemFactoryImpl(cache, mm);
  }
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *) override { return nullptr; }
  URIResolver *createDefaultURIResolver(xercesc::MemoryManager *) override { return nullptr; }
};

// A leaf at `line`, `column` of "q.xq" that raises a type error.
class FailingExpr : public XQFunction
{
public:
  FailingExpr(XPath2MemoryManager *mm, unsigned int line, unsigned int column)
    : XQFunction(u"fail", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm)
  {
    setLocationInfo(u"q.xq", line, column);
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override { return this; }
  Result createResult(DynamicContext *, int) const override
  {
    throw XPath2TypeMatchException(u"FailingExpr::createResult", u"wrong type [err:XPTY0004]", this, __FILE__,
                                   __LINE__);
  }
};

} // namespace debugtest

#endif
