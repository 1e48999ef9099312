// And: the short-circuit logical "and".
#include "ast/And.hpp"
#include "ast/ExpressionDepth.hpp"

#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

// Makes the "and" node a thin layer over OperatorSupport, which resolves and types the arguments
// as booleans; the false passed at evaluation is the argument value that settles the answer.
const XMLCh And::name[] = u"and";

And::And(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) : XQOperator(name, args, memMgr) {}

ASTNode *And::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  OperatorSupport::resolveAsBooleans(this, context);
  return this;
}

ASTNode *And::staticTypingImpl(StaticContext *)
{
  OperatorSupport::typeAsBoolean(this, src_, VINTREL_SITE);
  return this;
}

Result And::createResult(DynamicContext *, int) const
{
  return OperatorSupport::shortCircuitResult(this, false);
}

// Answers without building a Result. Its false has to match the one in createResult, or the two
// routes would disagree.
bool And::isTrue(DynamicContext *context) const { return OperatorSupport::shortCircuitHolds(this, false, context); }

XQOperator *And::rebuild(XPath2MemoryManager *memMgr) const
{
  return new(memMgr) And(args_, memMgr);
}
