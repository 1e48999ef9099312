// XQFunctionConversion: replaced by the conversion chain at resolution.
#include "ast/XQFunctionConversion.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "schema/SequenceType.hpp"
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
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQFunctionConversion::walkChildren(ASTWalker &walker)
{
  if(getExpression() != 0) setExpression(walker.walk(getExpression()));
}

ASTNode *XQFunctionConversion::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQFunctionConversion *result = new(mm) XQFunctionConversion(getExpression(), getSequenceType(), mm);
  return finishCopy(result, context);
}

