// ArithmeticOperator: operand preparation, static typing and the lazy
// results of the arithmetic operators.
#include "ast/ArithmeticOperator.hpp"
#include "ast/ExpressionDepth.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/XPath2ErrorException.hpp"
#include "operators/OperatorSupport.hpp"
#include "runtime/ResultImpl.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

namespace {

// Prepares and types the operands of an arithmetic operator and computes its value lazily.
// staticResolution readies the arguments, staticTypingImpl merges their analysis and lets the
// subclass's calculateStaticType add the possible result types, and createResult hands out a
// one-shot result that calls the subclass's execute. The cast in firstAtom is unchecked, so
// evaluation relies on staticResolution having prepared atomic operands.
AnyAtomicType::Ptr firstAtom(const ASTNode *operand, DynamicContext *context)
{
  Item::Ptr item = OperatorSupport::firstItem(operand, context);
  return AnyAtomicType::Ptr(static_cast<const AnyAtomicType *>(item.get()));
}

// Both kinds of lazy result run once: they compute the value, end the result
// and answer the value.
class ArithmeticResult : public ResultImpl
{
public:
  explicit ArithmeticResult(const ArithmeticOperator *op) : ResultImpl(op), op_(op) {}

  Item::Ptr nextOrTail(Result &tail, DynamicContext *context) override
  {
    const ArithmeticOperator *op = op_;
    Item::Ptr value = OperatorSupport::stampPosition(this, [&]() {
      // The right operand is evaluated first.
      AnyAtomicType::Ptr right = firstAtom(op->getArgument(1), context);
      AnyAtomicType::Ptr left = firstAtom(op->getArgument(0), context);
      return op->execute(left, right, context);
    });
    // The null tail ends the sequence after one item. The value is already in a local, so
    // returning it needs nothing more from this object.
    tail = Result(0);
    return value;
  }

private:
  const ArithmeticOperator *op_;
};

class UnaryArithmeticResult : public ResultImpl
{
public:
  explicit UnaryArithmeticResult(const ArithmeticOperator *op) : ResultImpl(op), op_(op) {}

  Item::Ptr nextOrTail(Result &tail, DynamicContext *context) override
  {
    const ArithmeticOperator *op = op_;
    Item::Ptr value = OperatorSupport::stampPosition(this, [&]() {
      // Unary and binary forms share one execute signature, so the missing right operand is passed
      // as a null atom.
      return op->execute(firstAtom(op->getArgument(0), context), AnyAtomicType::Ptr(), context);
    });
    tail = Result(0);
    return value;
  }

private:
  const ArithmeticOperator *op_;
};

}

ArithmeticOperator::ArithmeticOperator(const XMLCh *opName, const VectorOfASTNode &args,
                                       XPath2MemoryManager *memMgr)
  : XQOperator(opName, args, memMgr)
{
}

ASTNode *ArithmeticOperator::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  // XPath 1.0 compatibility uses the first item of a longer operand instead of raising an error,
  // so the cardinality check is dropped there.
  const bool checkCardinality = !context->getXPath1CompatibilityMode();
  for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i)
    *i = OperatorSupport::prepareAtomicOperand(*i, checkCardinality, xercesc::SchemaSymbols::fgDT_DOUBLE, this,
                                               context);
  return this;
}

ASTNode *ArithmeticOperator::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  bool mayBeEmpty = false;
  for(VectorOfASTNode::iterator i = args_.begin(); i != args_.end(); ++i) {
    OperatorSupport::refuseUpdating(*i, VINTREL_SITE, this);
    if((*i)->getStaticAnalysis().getStaticType().getMin() == 0) mayBeEmpty = true;
    src_.add((*i)->getStaticAnalysis());
    if((*i)->isDateOrTimeAndHasNoTimezone(context)) src_.implicitTimezoneUsed(true);
  }

  // The merged analysis stays but the type restarts empty: the add helpers only union into it, so
  // operand types left here would show up as result types.
  src_.getStaticType() = StaticType();
  calculateStaticType();

  // A type still empty means that no pairing of the operand types has a result. That is an error
  // only if both operands must have an item: xs:decimal div xs:string is refused, while
  // xs:decimal? div xs:string passes with cardinality 0 to 1, as it may yield the empty sequence.
  if(mayBeEmpty || src_.getStaticType().getMax() != 0) {
    src_.getStaticType().setCardinality(mayBeEmpty ? 0 : 1, 1);
    return this;
  }
  const XMLCh *msg = XPath2Utils::concatStrings(u"The operator ", getOperatorName(), getMemoryManager());
  VINTREL_RAISE_TEXT(InvalidOperandTypes, msg, this);
}

Result ArithmeticOperator::createResult(DynamicContext *, int) const
{
  if(getNumArgs() == 1) return new UnaryArithmeticResult(this);
  return new ArithmeticResult(this);
}

void ArithmeticOperator::addType(uint32_t flags)
{
  src_.getStaticType() |= StaticType(flags, 1, 1);
}

// Adds the part of the operand's own type that lies within flags: for an operand that is a date or
// a string, the date flag adds the date alone.
void ArithmeticOperator::addWithin(const StaticType &operand, uint32_t flags)
{
  src_.getStaticType() |= operand & StaticType(flags, 1, 1);
}

// A duration shifts a value without changing its type. TIME_TYPE appears only in the day-time
// list, so a time paired with a year-month duration adds nothing.
void ArithmeticOperator::addDurationShifts(const StaticType &shifted, const StaticType &duration)
{
  if(duration.containsType(StaticType::DAY_TIME_DURATION_TYPE))
    addWithin(shifted, StaticType::DATE_TYPE | StaticType::DATE_TIME_TYPE | StaticType::TIME_TYPE |
                         StaticType::DAY_TIME_DURATION_TYPE);
  if(duration.containsType(StaticType::YEAR_MONTH_DURATION_TYPE))
    addWithin(shifted, StaticType::DATE_TYPE | StaticType::DATE_TIME_TYPE | StaticType::YEAR_MONTH_DURATION_TYPE);
}

// Adds the wider type of each possible pairing, with untyped counted as double. The tests are
// independent because an operand may have several types: decimal or float on the left with decimal
// on the right adds both decimal and float.
void ArithmeticOperator::calculateStaticTypeForNumerics(const StaticType &left, const StaticType &right)
{
  const StaticType::StaticTypeFlags DEC = StaticType::DECIMAL_TYPE, FLT = StaticType::FLOAT_TYPE,
                                    DBL = StaticType::DOUBLE_TYPE, UNT = StaticType::UNTYPED_ATOMIC_TYPE;
  auto has = [](const StaticType &t, uint32_t flags) {
    return t.containsType(static_cast<StaticType::StaticTypeFlags>(flags));
  };
  if(has(left, DEC)) {
    if(has(right, DEC)) addType(DEC);
    if(has(right, FLT)) addType(FLT);
    if(has(right, DBL | UNT)) addType(DBL);
  }
  if(has(left, FLT)) {
    if(has(right, DEC | FLT)) addType(FLT);
    if(has(right, DBL | UNT)) addType(DBL);
  }
  if(has(left, DBL | UNT) && has(right, DEC | FLT | DBL | UNT)) addType(DBL);
}
