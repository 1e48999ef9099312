// Range: the lazy integer range.
#include "operators/Range.hpp"
#include "ast/ExpressionDepth.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "operators/OperatorSupport.hpp"
#include "schema/SequenceType.hpp"

using namespace OperatorSupport;

const XMLCh Range::name[] = u"to";

Range::Range(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) : XQOperator(name, args, memMgr) {}

ASTNode *Range::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i) {
    SequenceType *optionalInteger = new(mm) SequenceType(
      xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, xercesc::SchemaSymbols::fgDT_INTEGER, SequenceType::ZERO_OR_ONE, mm);
    optionalInteger->setLocationInfo(this);
    *i = optionalInteger->convertFunctionArg(*i, context, false, *i);
    *i = (*i)->staticResolution(context);
  }
  return this;
}

ASTNode *Range::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
  for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i) {
    src_.add((*i)->getStaticAnalysis());
    refuseUpdating(*i, u"Range::staticTyping", this);
    if((*i)->isDateOrTimeAndHasNoTimezone(context)) src_.implicitTimezoneUsed(true);
  }
  return this;
}

Result Range::createResult(DynamicContext *context, int) const
{
  return new RangeResult(this, context);
}

XQOperator *Range::rebuild(XPath2MemoryManager *memMgr) const
{
  return new(memMgr) Range(args_, memMgr);
}

Range::RangeResult::RangeResult(const Range *op, DynamicContext *context)
  : ResultImpl(op), op_(op), step_(context->getItemFactory()->createInteger(1, context))
{
}

Item::Ptr Range::RangeResult::next(DynamicContext *context)
{
  context->testInterrupt();
  if(end_.isNull()) {
    current_ = as<Numeric>(firstItem(op_->getArgument(0), context));
    end_ = as<Numeric>(firstItem(op_->getArgument(1), context));
    if(current_.isNull() || end_.isNull() || current_->greaterThan(end_, context)) {
      current_ = 0;
      // An empty right operand leaves end_ null; later pulls must not
      // evaluate the operands again.
      if(end_.isNull()) end_ = step_;
      return 0;
    }
    return current_;
  }
  if(current_.isNull()) return 0;
  if(current_->equals(end_, context)) {
    current_ = 0;
    return 0;
  }
  current_ = current_->add(step_, context);
  return current_;
}
