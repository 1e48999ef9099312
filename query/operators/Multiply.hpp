// Multiply: the multiplication operator "*" over numbers, and a duration times a number.
#ifndef VINTREL_OPERATORS_MULTIPLY_HPP
#define VINTREL_OPERATORS_MULTIPLY_HPP

#include "operators/ArithmeticOperator.hpp"

class Multiply : public ArithmeticOperator
{
  VINTREL_ARITHMETIC_OPERATOR_MEMBERS(Multiply)

public:
  Result createResult(DynamicContext *context, int flags = 0) const override;
};

#endif
