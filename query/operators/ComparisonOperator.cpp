// ComparisonOperator: operand preparation, static typing and the lazy
// result of the value comparisons.
#include "ast/ComparisonOperator.hpp"
#include "ast/ExpressionDepth.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQSequence.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "context/StaticContext.hpp"
#include "operators/OperatorSupport.hpp"
#include "runtime/ResultImpl.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;

namespace {

// Evaluates value comparisons lazily and types them as an optional boolean. staticResolution
// prepares atomic operands, staticTypingImpl either types the node or replaces it by an empty
// sequence, and the one-shot result made by createResult passes two non-null atoms to the
// subclass's execute.
class ComparisonResult : public ResultImpl
{
public:
  explicit ComparisonResult(const ComparisonOperator *op) : ResultImpl(op), op_(op) {}

  Item::Ptr nextOrTail(Result &tail, DynamicContext *context) override
  {
    const ComparisonOperator *op = op_;
    Item::Ptr value = stampPosition(this, [&]() -> Item::Ptr {
      AnyAtomicType::Ptr left = as<AnyAtomicType>(firstItem(op->getArgument(0), context));
      // An empty operand makes the answer the empty sequence, not false. With an empty left
      // operand the right one is not evaluated at all.
      if(left.isNull()) return 0;
      AnyAtomicType::Ptr right = as<AnyAtomicType>(firstItem(op->getArgument(1), context));
      if(right.isNull()) return 0;
      return context->getItemFactory()->createBoolean(op->execute(left, right, context), context);
    });
    tail = Result(0);
    return value;
  }

private:
  const ComparisonOperator *op_;
};

}

ComparisonOperator::ComparisonOperator(const XMLCh *opName, const VectorOfASTNode &args,
                                       XPath2MemoryManager *memMgr)
  : XQOperator(opName, args, memMgr)
{
}

ASTNode *ComparisonOperator::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i)
    *i = prepareAtomicOperand(*i, true, xercesc::SchemaSymbols::fgDT_STRING, this, context);
  return this;
}

ASTNode *ComparisonOperator::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  bool mayBeEmpty = false;
  for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i) {
    const StaticAnalysis &operand = (*i)->getStaticAnalysis();
    src_.add(operand);
    // An operand that can have no item fixes the answer as the empty sequence, so the whole
    // comparison is replaced. Without a context there is no memory manager to build the
    // replacement from, and the node stays.
    if(context != 0 && operand.getStaticType().getMax() == 0) {
      XQSequence *empty = new(context->getMemoryManager()) XQSequence(context->getMemoryManager());
      empty->setLocationInfo(this);
      ASTNode *replacement = empty->staticTypingImpl(context);
      // This has to follow setLocationInfo, which reads this node's position for the replacement.
      release();
      return replacement;
    }
    if(operand.getStaticType().getMin() == 0) mayBeEmpty = true;
    refuseUpdating(*i, VINTREL_SITE, this);
    if((*i)->isDateOrTimeAndHasNoTimezone(context)) src_.implicitTimezoneUsed(true);
  }
  // One possibly empty operand is enough to make the boolean optional.
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, mayBeEmpty ? 0 : 1, 1);
  return this;
}

Result ComparisonOperator::createResult(DynamicContext *, int) const
{
  return new ComparisonResult(this);
}

Collation *ComparisonOperator::collation(DynamicContext *context) const
{
  return context->getDefaultCollation(this);
}
