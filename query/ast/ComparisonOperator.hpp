// ComparisonOperator: the base of the value comparisons eq, ne, lt, le, gt
// and ge. At static resolution each operand is atomised, checked to be at
// most one item and its xs:untypedAtomic value cast to xs:string; static
// typing replaces the comparison by the empty sequence when an operand is
// always empty; evaluation compares the two values with the operator's
// static comparison function under the default collation in force then.
#ifndef VINTREL_AST_COMPARISONOPERATOR_HPP
#define VINTREL_AST_COMPARISONOPERATOR_HPP

#include "ast/XQOperator.hpp"
#include "items/AnyAtomicType.hpp"

class Collation;

class ComparisonOperator : public XQOperator
{
public:
  ComparisonOperator(const XMLCh *opName, const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;

  // atom1 compared with atom2, both present.
  virtual bool execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,
                       DynamicContext *context) const = 0;

protected:
  // The context's default collation, looked up for this node.
  Collation *collation(DynamicContext *context) const;
};

// The members of each value comparison class: its operator name, its
// constructor over the two operands, its copy, its execute, and the static comparison
// function `Function` that execute calls and other callers share.
#define VINTREL_COMPARISON_OPERATOR_MEMBERS(Class, Function)                                                 \
public:                                                                                                      \
  static const XMLCh name[];                                                                                 \
  Class(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) : ComparisonOperator(name, args, memMgr) \
  {                                                                                                          \
  }                                                                                                          \
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override                                            \
  {                                                                                                          \
    return new(memMgr) Class(args_, memMgr);                                                                 \
  }                                                                                                          \
  bool execute(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2,                             \
               DynamicContext *context) const override                                                       \
  {                                                                                                          \
    return Function(atom1, atom2, collation(context), context, this);                                        \
  }                                                                                                          \
  static bool Function(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2, Collation *collation, \
                       DynamicContext *context, const LocationInfo *info);

#endif
