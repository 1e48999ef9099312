// IntegerDivide: the integer division operator "idiv": the quotient truncated toward zero as an xs:integer.
#ifndef VINTREL_OPERATORS_INTEGERDIVIDE_HPP
#define VINTREL_OPERATORS_INTEGERDIVIDE_HPP

#include "ast/ArithmeticOperator.hpp"

class IntegerDivide : public ArithmeticOperator
{
  VINTREL_ARITHMETIC_OPERATOR_MEMBERS(IntegerDivide)
};

#endif
