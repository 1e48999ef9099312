// IntegerDivide: the quotient of two numbers truncated toward zero, as an
// xs:integer.
#include "operators/IntegerDivide.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/Numeric.hpp"
#include "m_apm.h"
#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;

const XMLCh IntegerDivide::name[] = u"idiv";

Item::Ptr IntegerDivide::execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                                 DynamicContext *context) const
{
  if(atom1.isNull() || atom2.isNull()) return 0;
  if(!atom1->isNumericValue() || !atom2->isNumericValue())
    VINTREL_RAISE(IntegerDivideNonNumeric, this);
  Numeric::Ptr dividend = as<Numeric>(atom1), divisor = as<Numeric>(atom2);
  if(divisor->isZero()) VINTREL_RAISE(DivisionByZero, this);
  if(dividend->isNaN() || dividend->isInfinite() || divisor->isNaN())
    VINTREL_RAISE(IntegerDivideNaNOrInfinity, this);

  // Two decimals (integers among them) divide exactly: decimal division
  // keeps only a limited number of digits, which would lose the low digits
  // of a long quotient.
  if(dividend->getPrimitiveTypeIndex() == AnyAtomicType::DECIMAL &&
     divisor->getPrimitiveTypeIndex() == AnyAtomicType::DECIMAL)
    return context->getItemFactory()->createInteger(dividend->asMAPM().integer_divide(divisor->asMAPM()), context);

  Numeric::Ptr q = dividend->divide(divisor, context);
  if(q->isPositive()) q = q->floor(context);
  else if(q->isNegative()) q = q->ceiling(context);
  return q->castAs(AnyAtomicType::DECIMAL, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                   xercesc::SchemaSymbols::fgDT_INTEGER, context);
}

void IntegerDivide::calculateStaticType()
{
  if(contains(operandType(0), NUMBER_FLAGS | StaticType::UNTYPED_ATOMIC_TYPE))
    src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, 1);
}
