// Minus: the subtraction operator "-" over numbers, and dates, times,
// dateTimes and durations.
#ifndef VINTREL_OPERATORS_MINUS_HPP
#define VINTREL_OPERATORS_MINUS_HPP

#include "ast/ArithmeticOperator.hpp"

class Minus : public ArithmeticOperator
{
  VINTREL_ARITHMETIC_OPERATOR_MEMBERS(Minus)
};

#endif
