// Divide: the division operator "div" over numbers, a duration by a number and a duration by a duration.
#ifndef VINTREL_OPERATORS_DIVIDE_HPP
#define VINTREL_OPERATORS_DIVIDE_HPP

#include "ast/ArithmeticOperator.hpp"

class Divide : public ArithmeticOperator
{
  VINTREL_ARITHMETIC_OPERATOR_MEMBERS(Divide)
};

#endif
