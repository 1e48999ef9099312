// And: the short-circuit logical "and".
#include "operators/And.hpp"

#include "operators/OperatorSupport.hpp"

const XMLCh And::name[] = u"and";

And::And(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) : XQOperator(name, args, memMgr) {}

ASTNode *And::staticResolution(StaticContext *context)
{
  OperatorSupport::resolveAsBooleans(this, context);
  return this;
}

ASTNode *And::staticTypingImpl(StaticContext *)
{
  OperatorSupport::typeAsBoolean(this, _src, u"And::staticTyping");
  return this;
}

Result And::createResult(DynamicContext *, int) const
{
  return OperatorSupport::shortCircuitResult(this, false);
}
