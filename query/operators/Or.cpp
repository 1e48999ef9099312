// Or: the short-circuit logical "or".
#include "ast/Or.hpp"
#include "ast/ExpressionDepth.hpp"

#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

const XMLCh Or::name[] = u"or";

Or::Or(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) : XQOperator(name, args, memMgr) {}

ASTNode *Or::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  OperatorSupport::resolveAsBooleans(this, context);
  return this;
}

ASTNode *Or::staticTypingImpl(StaticContext *)
{
  OperatorSupport::typeAsBoolean(this, src_, VINTREL_SITE);
  return this;
}

Result Or::createResult(DynamicContext *, int) const
{
  return OperatorSupport::shortCircuitResult(this, true);
}

XQOperator *Or::rebuild(XPath2MemoryManager *memMgr) const
{
  return new(memMgr) Or(args_, memMgr);
}
