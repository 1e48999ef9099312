// Multiply: the multiplication operator "*" over numbers, and a duration times a number.
#ifndef VINTREL_OPERATORS_MULTIPLY_HPP
#define VINTREL_OPERATORS_MULTIPLY_HPP

#include "operators/ArithmeticOperator.hpp"

class Multiply : public ArithmeticOperator
{
  VINTREL_ARITHMETIC_OPERATOR_MEMBERS(Multiply)

public:
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;

  // The index of the operand that is an xs:decimal or xs:integer literal
  // (the first if both are), or -1.
  int getDecimalLiteral() const { return decimalLiteral_; }

private:
  int decimalLiteral_ = -1;
};

#endif
