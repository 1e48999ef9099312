// Range: the lazy integer range.
#include "operators/Range.hpp"
#include "ast/ExpressionDepth.hpp"

#include <climits>
#include <cstdlib>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ErrorTable.hpp"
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
    refuseUpdating(*i, VINTREL_SITE, this);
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

Range::RangeResult::RangeResult(const Range *op, DynamicContext *) : ResultImpl(op), op_(op), started_(false)
{
}

void Range::RangeResult::start(DynamicContext *context)
{
  started_ = true;
  Numeric::Ptr first = as<Numeric>(firstItem(op_->getArgument(0), context));
  Numeric::Ptr last = as<Numeric>(firstItem(op_->getArgument(1), context));
  if(first.isNull() || last.isNull()) {
    next_ = MAPM(1);
    end_ = MAPM(0);
    return;
  }
  next_ = first->asMAPM();
  end_ = last->asMAPM();
}

MAPM Range::RangeResult::left() const
{
  if(next_.compare(end_) > 0) return MAPM(0);
  return end_ - next_ + MAPM(1);
}

Item::Ptr Range::RangeResult::next(DynamicContext *context)
{
  context->testInterrupt();
  if(!started_) start(context);
  if(next_.compare(end_) > 0) return 0;
  Item::Ptr item = context->getItemFactory()->createInteger(next_, context);
  ++next_;
  return item;
}

long long Range::RangeResult::count(DynamicContext *context)
{
  if(!started_) start(context);
  const MAPM n = left();
  if(n.compare(MAPM(LLONG_MAX)) > 0) VINTREL_RAISE(SequenceTooLong, op_);
  next_ = end_ + MAPM(1);
  return std::strtoll(n.toIntegerString().c_str(), 0, 10);
}

Item::Ptr Range::RangeResult::last(DynamicContext *context)
{
  if(!started_) start(context);
  if(next_.compare(end_) > 0) return 0;
  next_ = end_ + MAPM(1);
  return context->getItemFactory()->createInteger(end_, context);
}

long long Range::RangeResult::skip(long long n, DynamicContext *context)
{
  if(!started_) start(context);
  if(n <= 0) return 0;
  MAPM dropped = left();
  if(dropped.compare(MAPM(n)) > 0) dropped = MAPM(n);
  next_ += dropped;
  return std::strtoll(dropped.toIntegerString().c_str(), 0, 10);
}
