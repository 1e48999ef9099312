// Multiply: products of numbers, and of a duration with a number.
#include "operators/Multiply.hpp"

#include <utility>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQNumericLiteral.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "functions/FunctionNumber.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/Numeric.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/FloatingPoint.hpp"
#include "operators/OperatorSupport.hpp"
#include "runtime/ResultImpl.hpp"


const XMLCh Multiply::name[] = u"mul";

using namespace OperatorSupport;

namespace {

// A decimal literal times another operand. When the other operand's value
// is an xs:double, the decimal is promoted to xs:double and the product is
// an xs:double: the promoted literal is made on the stack and never shared,
// so no item is built for the literal and no reference count is touched;
// a short literal's digits are read where the literal keeps them. An
// fn:number call whose value needs no item gives none: its number is
// multiplied in its own digits (a zero, from the stack as above). Any
// other value takes the general path.
class DecimalLiteralProductResult : public ResultImpl
{
public:
  // `literal` is the index of the decimal literal operand.
  DecimalLiteralProductResult(const Multiply *op, int literal) : ResultImpl(op), op_(op), literal_(literal) {}

  Item::Ptr nextOrTail(Result &tail, DynamicContext *context) override
  {
    const Multiply *op = op_;
    Item::Ptr value = stampPosition(this, [&]() -> Item::Ptr {
      const int literal = literal_, other = 1 - literal;
      const ASTNode *arg = op->getArgument(other);
      Item::Ptr item;
      if(arg->getType() == ASTNode::FUNCTION &&
         static_cast<const XQFunction *>(arg)->getFunctionName() == FunctionNumber::name) {
        Numeric::State state = Numeric::NUM;
        MAPM number;
        if(static_cast<const FunctionNumber *>(arg)->numberWithoutItem(context, state, number, item)) {
          // NaN times a finite number is NaN.
          if(state == Numeric::NaN) return context->getItemFactory()->createDouble(Numeric::NaN_string, context);
          // Two numbers other than zero, the literal within the double
          // range: the exact product in the number's own digits, which the
          // new item range-checks as it would the operator's outcome.
          const MAPM factor = static_cast<const XQNumericLiteral *>(op->getArgument(literal))->getReadOnlyValue();
          if(number.sign() != 0 && factor.sign() != 0 && factor.exponentWithin(-307, 307)) {
            number *= factor;
            return context->getItemFactory()->createDouble(std::move(number), context);
          }
          ATDoubleOrDerivedImpl operand(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                        xercesc::SchemaSymbols::fgDT_DOUBLE, std::move(number), context);
          Item::Ptr result = product(operand, context);
          if(result.notNull()) return result;
          item = context->getItemFactory()->createDouble(operand.asMAPM(), context);
        }
      }
      else
        item = firstItem(arg, context);
      AnyAtomicType::Ptr atom(static_cast<const AnyAtomicType *>(item.get()));
      if(!atom.isNull() && atom->getPrimitiveTypeIndex() == AnyAtomicType::DOUBLE) {
        Item::Ptr result = product(*static_cast<const Numeric *>(atom.get()), context);
        if(result.notNull()) return result;
      }
      AnyAtomicType::Ptr lit(static_cast<const AnyAtomicType *>(firstItem(op->getArgument(literal), context).get()));
      return literal == 0 ? op->execute(lit, atom, context) : op->execute(atom, lit, context);
    });
    tail = Result(0);
    return value;
  }

private:
  // The product of the promoted literal and an xs:double, when it is a new
  // value; null when the general path must answer.
  Item::Ptr product(const Numeric &number, DynamicContext *context) const
  {
    const XQNumericLiteral *lit = static_cast<const XQNumericLiteral *>(op_->getArgument(literal_));
    ATDoubleOrDerivedImpl promoted(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                   xercesc::SchemaSymbols::fgDT_DOUBLE, lit->getReadOnlyValue(), context);
    FloatingPoint::Outcome outcome =
      literal_ == 0 ? FloatingPoint::multiply(promoted, number) : FloatingPoint::multiply(number, promoted);
    if(outcome.source != FloatingPoint::NEW_VALUE) return 0;
    return ATDoubleOrDerivedImpl::newValue(std::move(outcome), context);
  }

private:
  const Multiply *op_;
  const int literal_;
};

}

Item::Ptr Multiply::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                            DynamicContext *context) const
{
  static const XMLCh *const function = u"Multiply::createSequence";
  if(atom1.isNull() || atom2.isNull()) return 0;
  if(atom1->isNumericValue() && isDuration(atom2))
    return as<ATDurationOrDerived>(atom2)->multiply(as<Numeric>(atom1), context);
  if(atom2->isNumericValue() && isDuration(atom1))
    return as<ATDurationOrDerived>(atom1)->multiply(as<Numeric>(atom2), context);
  if(!atom1->isNumericValue())
    fail(function, u"The operator * has been called on invalid operand types [err:XPTY0004]");
  if(!atom2->isNumericValue())
    fail(function, u"An attempt to multiply a non numeric type to a numeric type has occurred [err:XPTY0004]");
  return as<Numeric>(atom1)->multiply(as<Numeric>(atom2), context);
}

Result Multiply::createResult(DynamicContext *context, int flags) const
{
  for(int i = 0; i < 2; ++i)
    if(args_[i]->getType() == ASTNode::NUMERIC_LITERAL &&
       static_cast<const XQNumericLiteral *>(args_[i])->isBuiltInDecimal())
      return new DecimalLiteralProductResult(this, i);
  return ArithmeticOperator::createResult(context, flags);
}

void Multiply::calculateStaticType()
{
  const StaticType &left = operandType(0), &right = operandType(1);
  calculateStaticTypeForNumerics(left, right);
  if(contains(left, DURATION_FLAGS) && contains(right, NUMBER_FLAGS)) addWithin(left, DURATION_FLAGS);
  if(contains(left, NUMBER_FLAGS) && contains(right, DURATION_FLAGS)) addWithin(right, DURATION_FLAGS);
}
