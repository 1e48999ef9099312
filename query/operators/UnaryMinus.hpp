// UnaryMinus: the unary signs. A unary minus negates a number; a unary plus
// over an operand that is statically numeric leaves the tree at static
// typing, and otherwise stays to check its operand at run time.
#ifndef VINTREL_OPERATORS_UNARYMINUS_HPP
#define VINTREL_OPERATORS_UNARYMINUS_HPP

#include "ast/ArithmeticOperator.hpp"

class UnaryMinus : public ArithmeticOperator
{
public:
  static const XMLCh name[];

  // `positive` for a unary plus; exactly one operand.
  UnaryMinus(bool positive, const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  bool getIsPositive() const { return positive_; }

  ASTNode *staticTypingImpl(StaticContext *context) override;
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override;
  void calculateStaticType() override;
  Item::Ptr execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                    DynamicContext *context) const override;

private:
  bool positive_;
};

#endif
