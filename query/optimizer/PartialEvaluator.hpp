// PartialEvaluator: rewrites a resolved and typed tree into a cheaper one
// with the same value. Constant sub-expressions are evaluated at compile
// time (a value of 32 items or more, or of nodes or function items only, is
// left in place; an evaluation error leaves the node to fail at run time);
// conditions, quantifiers, predicates, effective boolean values, and/or and
// arithmetic with operands that decide them are simplified. Every rewrite
// that can grow the tree is paid from a node budget; a shrinking rewrite
// gives its saving back. Dropped subtrees are released.
//
// Arithmetic identities are applied only where the kept operand has
// exactly the operator's result type and value: an addition or subtraction
// of zero and a subtraction from zero only on exact (decimal and integer)
// operands, since with doubles and floats they change the sign of a zero;
// a division by one
// never on decimals, whose quotient is an xs:decimal even for integers.
// With a static context the test of an if, quantifier, and, or is
// evaluated when constant; its errors fail the compilation.
//
// Over a whole query, calls of user functions, of inline function items
// and dynamic calls of a known function are inlined, to at most 100
// nested levels: a recursive function only where an argument is constant
// (or there is none), so that the recursion unfolds. A global function
// whose body reads variables other than its parameters, or the focus, is
// not inlined: the copy would see the bindings around the call instead.
// Functions that nothing calls any longer are dropped from the query and
// their bodies released. The budget is six times the query's size, and
// twice a function body's size while that body is optimised.
#ifndef VINTREL_OPTIMIZER_PARTIALEVALUATOR_HPP
#define VINTREL_OPTIMIZER_PARTIALEVALUATOR_HPP

#include <cstdint>

#include "items/Item.hpp"
#include "simple-api/XQQuery.hpp"
#include "ast/ASTVisitor.hpp"

class DynamicContext;
class Numeric;
class XQUserFunctionInstance;

class PartialEvaluator : public ASTVisitor
{
public:
  // Borrows `context`; adopts `parent`. The budget is `budgetFactor` times
  // the size of each tree the pass is started on.
  PartialEvaluator(DynamicContext *context, Optimizer *parent = 0)
    : ASTVisitor(parent), dynamicContext_(context), inlineDepthLeft_(0), nodeBudget_(0), retypeNeeded_(false),
      walking_(false)
  {
  }

  static const uint64_t budgetFactor = 6;
  static const uint64_t functionBudgetFactor = 2;
  static const uint64_t maxInlineDepth = 100;

  // The inlined form of a user-function call: a FLWOR binding each
  // argument (copied) to a fresh variable and returning a copy of the body
  // that reads those variables for the parameters. `call` is not changed;
  // the caller owns the result, in `context`'s memory manager.
  static ASTNode *inlineFunction(const XQUserFunctionInstance *call, DynamicContext *context);

protected:
  // The first call (from the chain) sets the budget from the tree's size;
  // every call rewrites one subtree and answers its replacement.
  virtual ASTNode *optimize(ASTNode *item);
  // Prunes the uncalled functions, sets the budget and the inlining depth,
  // walks the query, and prunes again.
  virtual void optimizeQuery(XQQuery *query);
  virtual XQUserFunction *optimizeFunctionDef(XQUserFunction *item);
  virtual ASTNode *optimizeUserFunction(XQUserFunctionInstance *item);
  virtual ASTNode *optimizeNamespaceBinding(XQNamespaceBinding *item);
  virtual ASTNode *optimizeInlineFunction(XQInlineFunction *item);
  virtual ASTNode *optimizeFunctionDeref(XQFunctionDeref *item);
  // fn:count of `for $v in P where C return $v/s1/.../sn` (no other clause,
  // C a single boolean read with $v as its only focus, child and attribute
  // steps): counts the path P[C']/s1/.../sn instead, C' being C with `.`
  // for $v.
  virtual ASTNode *optimizeFunction(XQFunction *item);

  virtual ASTNode *optimizeIf(XQIf *item);
  virtual ASTNode *optimizeQuantified(XQQuantified *item);
  virtual ASTNode *optimizePredicate(XQPredicate *item);
  virtual ASTNode *optimizeEffectiveBooleanValue(XQEffectiveBooleanValue *item);
  virtual ASTNode *optimizeOperator(XQOperator *item);
  // Substitutes let variables whose value is trivial or used at most once
  // and removes the clauses left unused, merges a FLWOR whose return
  // expression is a FLWOR into one, and replaces a FLWOR without clauses
  // by its return expression.
  virtual ASTNode *optimizeReturn(XQReturn *item);

  // Charges the growth from `oldTree` to `newTree` to the budget; false,
  // with the budget unchanged, when it does not allow it.
  bool checkSizeLimit(const ASTNode *oldTree, const ASTNode *newTree);

private:
  ASTNode *fold(ASTNode *item);
  ASTNode *optimizeAndOr(XQOperator *item, bool decider);
  ASTNode *optimizeArithmetic(XQOperator *item);
  ASTNode *regroup(XQOperator *item, char kind);
  ASTNode *inlineLetClauses(XQReturn *item);
  // The path whose count is that of `flwor`'s items, or null (`flwor`
  // unchanged) when the FLWOR is not of the form optimizeFunction takes.
  ASTNode *countedPath(XQReturn *flwor);
  // A typed '+', '-' or '*' over `left` and `right`.
  ASTNode *makeOperator(char kind, ASTNode *left, ASTNode *right, const LocationInfo *location);
  // Evaluates a constant expression for its first two items (null where
  // the value ends).
  void evaluateFirstTwo(const ASTNode *item, Item::Ptr &first, Item::Ptr &second);
  // Evaluates a constant expression and answers its effective boolean
  // value.
  bool evaluateBoolean(const ASTNode *item);
  // The number a constant operand evaluates to, or null.
  const Numeric *constantNumber(const ASTNode *item, Item::Ptr &holder);
  // Releases `item` in favour of `replacement` and credits the budget.
  ASTNode *replace(ASTNode *item, ASTNode *replacement);
  // Detaches the child that `get` answers (putting an empty sequence in its
  // place), releases `item` and credits the budget; answers the child.
  template <class Node, class Get, class Set>
  ASTNode *keepChild(Node *item, Get get, Set set);
  ASTNode *emptySequence(const LocationInfo *location);
  ASTNode *literal(bool value, const LocationInfo *location);

  // Types and optimises an inlined tree that replaces `old` when the
  // budget allows its growth; otherwise releases it and answers `old`.
  ASTNode *acceptInlined(ASTNode *old, ASTNode *inlined);

  DynamicContext *dynamicContext_;
  uint64_t inlineDepthLeft_;
  uint64_t nodeBudget_;
  bool retypeNeeded_;
  bool walking_;
};

#endif
