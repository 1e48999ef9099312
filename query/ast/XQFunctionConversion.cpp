// XQFunctionConversion: replaced by the conversion chain at resolution.
#include "ast/XQFunctionConversion.hpp"

#include "ast/ExpressionDepth.hpp"
#include "schema/SequenceType.hpp"
#include "optimizer/ASTCopier.hpp"
#include "optimizer/ASTReleaser.hpp"
#include "memory/XPath2MemoryManager.hpp"

XQFunctionConversion::XQFunctionConversion(ASTNode *expr, SequenceType *seqType, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(FUNCTION_CONVERSION, memMgr), expr_(expr), seqType_(seqType)
{
}

ASTNode *XQFunctionConversion::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  seqType_->staticResolution(context);
  ASTNode *chain = seqType_->convertFunctionArg(expr_, context, false, seqType_);
  // The expression now belongs to the chain.
  expr_ = 0;
  release();
  return chain->staticResolution(context);
}

ASTNode *XQFunctionConversion::staticTypingImpl(StaticContext *)
{
  return this;
}

Result XQFunctionConversion::createResult(DynamicContext *, int) const
{
  return Result(0);
}

// ------------------------------------------------------------ passes
// The default walk over this kind's children (ASTVisitor), its copy
// (ASTCopier) and its release (ASTReleaser).

ASTNode *ASTVisitor::optimizeFunctionConversion(XQFunctionConversion *item)
{
  if(item->getExpression() != 0) item->setExpression(optimize(item->getExpression()));
  return item;
}

ASTNode *ASTCopier::optimizeFunctionConversion(XQFunctionConversion *item)
{
  XQFunctionConversion *result = new(mm_) XQFunctionConversion(item->getExpression(), item->getSequenceType(), mm_);
  ASTVisitor::optimizeFunctionConversion(result);
  return finish(result, item);
}

VINTREL_RELEASE_PLAIN(FunctionConversion, XQFunctionConversion)
