// Multiply: products of numbers, and of a duration with a number.
#include "ast/Multiply.hpp"

#include <utility>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQNumericLiteral.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "ast/FunctionNumber.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/Numeric.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/FloatingPoint.hpp"
#include "operators/OperatorSupport.hpp"
#include "runtime/ResultImpl.hpp"
#include "exceptions/ErrorTable.hpp"


const XMLCh Multiply::name[] = u"mul";

using namespace OperatorSupport;

namespace {

// The product of a decimal literal and another operand. When the other
// operand's value is an xs:double, the decimal is promoted to xs:double and
// the product is an xs:double: the promoted literal is made on the stack and
// never shared, so no item is built for the literal and no reference count
// is touched; a short literal's digits are read where the literal keeps
// them. An fn:number call whose value needs no item gives none: its number
// is multiplied in its own digits. Any other value takes the general path.
class DecimalLiteralProductResult : public ResultImpl
{
public:
  // `literal` is the index of the decimal literal operand.
  DecimalLiteralProductResult(const Multiply *op, int literal) : ResultImpl(op), op_(op), literal_(literal) {}

  Item::Ptr nextOrTail(Result &tail, DynamicContext *context) override
  {
    Item::Ptr value = op_->decimalLiteralProduct(literal_, context);
    tail = Result(0);
    return value;
  }

private:
  const Multiply *op_;
  const int literal_;
};

// The product of the promoted literal `lit` and an xs:double, when it is a
// new value; null when the general path must answer.
Item::Ptr promotedProduct(const XQNumericLiteral *lit, int literal, const Numeric &number, DynamicContext *context)
{
  ATDoubleOrDerivedImpl promoted(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, xercesc::SchemaSymbols::fgDT_DOUBLE,
                                 lit->getReadOnlyValue(), context);
  FloatingPoint::Outcome outcome =
    literal == 0 ? FloatingPoint::multiply(promoted, number) : FloatingPoint::multiply(number, promoted);
  if(outcome.source != FloatingPoint::NEW_VALUE) return 0;
  return ATDoubleOrDerivedImpl::newValue(std::move(outcome), context);
}

}

// Inline, as timesNumber: a product asks both per call.
inline int Multiply::decimalLiteralOperand() const
{
  if(args_[0] == typedOperands_[0] && args_[1] == typedOperands_[1]) return typedLiteral_;
  return findDecimalLiteralOperand();
}

inline bool Multiply::timesNumber(int literal) const
{
  if(args_[0] == typedOperands_[0] && args_[1] == typedOperands_[1]) return typedTimesNumber_;
  return FunctionNumber::isCall(args_[1 - literal]);
}

Item::Ptr Multiply::decimalLiteralProduct(int literal, DynamicContext *context) const
{
  return stampPosition(this, [&]() -> Item::Ptr {
    if(!timesNumber(literal)) return literalProduct(literal, firstItem(args_[1 - literal], context), context);
    Numeric::State state = Numeric::NUM;
    MAPM number;
    Item::Ptr item;
    if(!productOfNumber(literal, context, state, number, item)) return item;
    // NaN times a finite number is NaN; the new item range-checks an
    // exact product as it would the operator's outcome.
    if(state == Numeric::NaN) return context->getItemFactory()->createDouble(Numeric::NaN_string, context);
    return context->getItemFactory()->createDouble(std::move(number), context);
  });
}

bool Multiply::productNow(DynamicContext *context, Item::Ptr &item) const
{
  const int literal = decimalLiteralOperand();
  if(literal < 0) return false;
  item = decimalLiteralProduct(literal, context);
  return true;
}

int Multiply::findDecimalLiteralOperand() const
{
  for(int i = 0; i < 2; ++i)
    if(args_[i]->getType() == ASTNode::NUMERIC_LITERAL &&
       static_cast<const XQNumericLiteral *>(args_[i])->isBuiltInDecimal())
      return i;
  return -1;
}

bool Multiply::isLiteralTimesNumber() const
{
  const int literal = decimalLiteralOperand();
  return literal >= 0 && timesNumber(literal);
}

bool Multiply::productWithoutItem(DynamicContext *context, Numeric::State &state, MAPM &value,
                                  Item::Ptr &result) const
{
  return productOfNumber(decimalLiteralOperand(), context, state, value, result);
}

// Inline: each product of a number read without an item goes through it.
inline __attribute__((always_inline)) bool Multiply::productOfNumber(int literal, DynamicContext *context,
                                                                    Numeric::State &state, MAPM &value,
                                                                    Item::Ptr &result) const
{
  const XQNumericLiteral *lit = static_cast<const XQNumericLiteral *>(args_[literal]);
  Item::Ptr item;
  if(static_cast<const FunctionNumber *>(args_[1 - literal])->numberWithoutItem(context, state, value, item)) {
    if(state == Numeric::NaN) return true;
    // Two numbers other than zero, the literal within the double range: the
    // exact product in the number's own digits.
    const MAPM factor = lit->getReadOnlyValue();
    if(value.sign() != 0 && factor.sign() != 0 && factor.exponentWithin(-307, 307)) {
      value *= factor;
      state = value.sign() < 0 ? Numeric::NEG_NUM : Numeric::NUM;
      return true;
    }
    ATDoubleOrDerivedImpl operand(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, xercesc::SchemaSymbols::fgDT_DOUBLE,
                                  std::move(value), context);
    result = promotedProduct(lit, literal, operand, context);
    if(result.notNull()) return false;
    item = context->getItemFactory()->createDouble(operand.asMAPM(), context);
  }
  result = literalProduct(literal, item, context);
  return false;
}

Item::Ptr Multiply::literalProduct(int literal, const Item::Ptr &item, DynamicContext *context) const
{
  const XQNumericLiteral *lit = static_cast<const XQNumericLiteral *>(args_[literal]);
  AnyAtomicType::Ptr atom(static_cast<const AnyAtomicType *>(item.get()));
  if(!atom.isNull() && atom->getPrimitiveTypeIndex() == AnyAtomicType::DOUBLE) {
    Item::Ptr result = promotedProduct(lit, literal, *static_cast<const Numeric *>(atom.get()), context);
    if(result.notNull()) return result;
  }
  AnyAtomicType::Ptr value(static_cast<const AnyAtomicType *>(firstItem(lit, context).get()));
  return literal == 0 ? execute(value, atom, context) : execute(atom, value, context);
}

Item::Ptr Multiply::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                            DynamicContext *context) const
{
  if(atom1.isNull() || atom2.isNull()) return 0;
  if(atom1->isNumericValue() && isDuration(atom2))
    return as<ATDurationOrDerived>(atom2)->multiply(as<Numeric>(atom1), context);
  if(atom2->isNumericValue() && isDuration(atom1))
    return as<ATDurationOrDerived>(atom1)->multiply(as<Numeric>(atom2), context);
  if(!atom1->isNumericValue())
    VINTREL_RAISE(MultiplyInvalidOperands, this);
  if(!atom2->isNumericValue())
    VINTREL_RAISE(MultiplyNonNumeric, this);
  return as<Numeric>(atom1)->multiply(as<Numeric>(atom2), context);
}

ASTNode *Multiply::staticTypingImpl(StaticContext *context)
{
  ASTNode *result = ArithmeticOperator::staticTypingImpl(context);
  typedLiteral_ = findDecimalLiteralOperand();
  typedTimesNumber_ = typedLiteral_ >= 0 && FunctionNumber::isCall(args_[1 - typedLiteral_]);
  typedOperands_[0] = args_[0];
  typedOperands_[1] = args_[1];
  return result;
}

Result Multiply::createResult(DynamicContext *context, int flags) const
{
  const int literal = decimalLiteralOperand();
  if(literal >= 0) return new DecimalLiteralProductResult(this, literal);
  return ArithmeticOperator::createResult(context, flags);
}

void Multiply::calculateStaticType()
{
  const StaticType &left = operandType(0), &right = operandType(1);
  calculateStaticTypeForNumerics(left, right);
  if(contains(left, DURATION_FLAGS) && contains(right, NUMBER_FLAGS)) addWithin(left, DURATION_FLAGS);
  if(contains(left, NUMBER_FLAGS) && contains(right, DURATION_FLAGS)) addWithin(right, DURATION_FLAGS);
}
