// Mod: the modulus operator "mod" over numbers.
#ifndef VINTREL_OPERATORS_MOD_HPP
#define VINTREL_OPERATORS_MOD_HPP

#include "ast/ArithmeticOperator.hpp"

class Mod : public ArithmeticOperator
{
  VINTREL_ARITHMETIC_OPERATOR_MEMBERS(Mod)
};

#endif
