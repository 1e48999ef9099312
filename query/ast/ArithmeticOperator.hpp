// ArithmeticOperator: the base of the arithmetic operator nodes (+, -, *,
// div, idiv, mod and the unary signs). At static resolution each operand is
// atomised, checked to be at most one item (not in XPath 1.0 compatibility
// mode) and its xs:untypedAtomic values promoted to xs:double; static typing
// asks the operator for its possible result types and refuses operands that
// can never give one; evaluation takes the first value of each operand and
// hands the pair to the operator's execute.
#ifndef VINTREL_AST_ARITHMETICOPERATOR_HPP
#define VINTREL_AST_ARITHMETICOPERATOR_HPP

#include "ast/XQOperator.hpp"
#include "items/AnyAtomicType.hpp"

class ArithmeticOperator : public XQOperator
{
public:
  ArithmeticOperator(const XMLCh *opName, const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  // Adds the possible result types to the node's (emptied) static type.
  virtual void calculateStaticType() = 0;
  // The value for the left operand's value atom1 and the right's atom2
  // (null for an empty operand; atom2 is always null for a unary operator);
  // null for the empty sequence.
  virtual Item::Ptr execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                            DynamicContext *context) const = 0;

protected:
  // The numeric result types of a left operand typed `left` and a right
  // operand typed `right`.
  void calculateStaticTypeForNumerics(const StaticType &left, const StaticType &right);
  // Unions into the node's type the kinds of `operand` among `flags`, one item.
  void addWithin(const StaticType &operand, uint32_t flags);
  // The kinds of `shifted` that a duration typed `duration` can be added to
  // or subtracted from, united into the node's type.
  void addDurationShifts(const StaticType &shifted, const StaticType &duration);
  // Unions one item of the kinds `flags` into the node's type.
  void addType(uint32_t flags);
  const StaticType &operandType(unsigned int index) const
  {
    return args_[index]->getStaticAnalysis().getStaticType();
  }
};

// The members every binary arithmetic operator class declares: its operator
// name, its constructor over the two operands, its copy and its two rules.
#define VINTREL_ARITHMETIC_OPERATOR_MEMBERS(Class)                                                     \
public:                                                                                                \
  static const XMLCh name[];                                                                           \
  Class(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) : ArithmeticOperator(name, args, memMgr) \
  {                                                                                                    \
  }                                                                                                    \
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override                                      \
  {                                                                                                    \
    return new(memMgr) Class(args_, memMgr);                                                           \
  }                                                                                                    \
  void calculateStaticType() override;                                                                 \
  Item::Ptr execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,                  \
                    DynamicContext *context) const override;

#endif
