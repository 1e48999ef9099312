// Multiply: the multiplication operator "*" over numbers, and a duration times a number.
#ifndef VINTREL_AST_MULTIPLY_HPP
#define VINTREL_AST_MULTIPLY_HPP

#include "items/Numeric.hpp"
#include "ast/ArithmeticOperator.hpp"

class Multiply : public ArithmeticOperator
{
  VINTREL_ARITHMETIC_OPERATOR_MEMBERS(Multiply)

public:
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;

  // Whether the product is a plain xs:decimal or xs:integer literal times
  // an fn:number call, the form productWithoutItem reads.
  bool isLiteralTimesNumber() const;
  // For that form, the product without an item where it needs none: true
  // with `state` NaN, or with `state` and `value` for the exact product of
  // two numbers other than zero (its double range not yet checked, as the
  // double made of it checks it); false with the product in `result`.
  bool productWithoutItem(DynamicContext *context, Numeric::State &state, MAPM &value, Item::Ptr &result) const;
  // The product of the literal at `literal` and the other operand's value
  // `item`, by the general rules where no shorter way gives it.
  Item::Ptr literalProduct(int literal, const Item::Ptr &item, DynamicContext *context) const;
  // For a product with a plain decimal or integer literal operand, its one
  // item (or null for none) made now, with the result's errors: true. A
  // caller that would read the result at once (a return clause, per tuple)
  // takes this and makes no result. False, with nothing done, for a
  // product of another form.
  bool productNow(DynamicContext *context, Item::Ptr &item) const;

  // The same item where `literal` indexes the literal operand.
  Item::Ptr decimalLiteralProduct(int literal, DynamicContext *context) const;

private:
  // The index of the plain decimal or integer literal operand; -1 for none.
  int decimalLiteralOperand() const;
  // The same, looked for among the operands.
  int findDecimalLiteralOperand() const;
  // Whether the operand other than the literal at `literal` is an
  // fn:number call.
  bool timesNumber(int literal) const;
  // productWithoutItem with the literal at `literal`.
  bool productOfNumber(int literal, DynamicContext *context, Numeric::State &state, MAPM &value,
                       Item::Ptr &result) const;

  // The operands the last typing found, and the index of the literal among
  // them, so that a call compares two pointers instead of asking both
  // operands; other operands (a replaced one) are asked again.
  const ASTNode *typedOperands_[2] = {0, 0};
  int typedLiteral_ = -1;
  // Whether the other typed operand was an fn:number call.
  bool typedTimesNumber_ = false;
};

#endif
