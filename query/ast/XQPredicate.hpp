// XQPredicate: the filter E[P]. An item of E passes when P, evaluated with
// the item as the focus, is a single number equal to the item's position,
// or otherwise has the effective boolean value true. One of three lazy
// filters is chosen from P's static information: a number computed once
// that selects one position, a boolean computed once or per item, or the
// general per-item test.
#ifndef VINTREL_AST_XQPREDICATE_HPP
#define VINTREL_AST_XQPREDICATE_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "ast/ASTNodeImpl.hpp"
#include "ast/FastXDMPath.hpp"
#include "runtime/ResultImpl.hpp"

class EmptinessFunction;
class FunctionContains;
class And;
class GeneralComp;
class XQPredicate;
struct EqualityJoinCondition;
struct FastXDMPathStep;

// The predicates of one step or filter expression, in source order.
typedef std::vector<XQPredicate *, VintrelAllocator<XQPredicate *> > VectorOfPredicates;

class XQPredicate : public ASTNodeImpl
{
public:
  // The expression is supplied later (setExpression, addPredicates).
  XQPredicate(ASTNode *predicate, XPath2MemoryManager *memMgr);
  XQPredicate(ASTNode *expr, ASTNode *predicate, XPath2MemoryManager *memMgr);
  // `reverse` marks the predicates of a reverse-axis step; positions still
  // count in the order in which the expression yields its items.
  XQPredicate(ASTNode *expr, ASTNode *predicate, bool reverse, XPath2MemoryManager *memMgr);

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  ASTNode *getPredicate() const { return predicate_; }
  void setPredicate(ASTNode *predicate) { predicate_ = predicate; }
  bool getReverse() const { return reverse_; }
  void setReverse(bool value) { reverse_ = value; }

  // Chains the predicates around `expr` in list order; answers the
  // outermost filter, or `expr` for an empty list.
  static ASTNode *addPredicates(ASTNode *expr, VectorOfPredicates *preds);
  // The same, marking each as a reverse-axis predicate.
  static ASTNode *addReversePredicates(ASTNode *expr, VectorOfPredicates *preds);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  // In a path: once over all context items' results when positions do not
  // matter, else per context item.
  virtual Result iterateResult(const Result &contextItems, DynamicContext *context) const;

  // Whether the filter is a step of a record walk (FastXDMPath.hpp): a
  // child step filtered by a constant position or last(), or a child or
  // descendant step filtered by a value test that FastXDM records answer
  // (FastXDMValueTest.hpp), which cannot select a position and, unless
  // `joinToo`, is no join condition (those keep their index). Fills `step`
  // when it is.
  bool recordStep(FastXDMPathStep &step, bool joinToo) const;
  // The position a predicate of a constant whole number from 1 selects,
  // FastXDMPathStep::LAST for last(), 0 for any other.
  unsigned int recordPosition() const;
  // That walk over `contextItems`, or null when the filter is none;
  // `contextItems` is taken over only when a walk is answered.
  Result valueFilter(const Result &contextItems) const;
  // For (P)[n] with P a path walked from its variable's one node (see
  // Plan::pathAt): gives `visitor` P's n-th node, the filter's one item,
  // and answers 1; 0 when P has fewer nodes; -1, having walked nothing,
  // when the filter or the variable's value is of another kind (then its
  // result answers).
  int visitPathNodeAt(FastXDMPathResult::Visitor &visitor, DynamicContext *context) const;
  // The same where the variable holds one node of another model that walks
  // P's steps itself (XQNav::visitFromSoleNode): P's n-th node handed to
  // `visitor`, with the same answers.
  int visitPathNodeAt(Node::StepsVisitor &visitor, DynamicContext *context) const;

private:
  // The predicate may be a single number.
  bool numericPossible() const;
  // The predicate is a single number that ignores the context item and
  // position: it selects one position, computed once.
  bool numericOnly() const;
  // The predicate is an `=` of a key that reads only the context item and
  // a probe that ignores the focus: a join the dynamic context may index.
  bool joinCondition(EqualityJoinCondition &join) const;

  // The filter createResult builds, worked out from the static information.
  enum Filter { NON_NUMERIC, NUMERIC_POSSIBLE, NUMERIC_ONLY, JOIN, LAST_ITEM };
  // What createResult needs, worked out when typed and read-only after (a
  // compiled query is shared by threads); it holds only while the children
  // are those it was worked out for.
  struct Plan
  {
    const ASTNode *expr = 0;
    const ASTNode *predicate = 0;
    Filter filter = NON_NUMERIC;
    // The filter can be a record walk (recordStep), or is to be tried as one.
    bool recordable = false;
    // The operands of a join condition.
    const ASTNode *joinKey = 0;
    const ASTNode *joinProbe = 0;
    // For (V/S)[n], V a variable and S a child step the records answer:
    // S with the position n, walked straight from V's value when that is
    // one FastXDM node (the first child of one node that S selects is the
    // first of the path); the path's two steps it was made for.
    const FastXDMPathStep *childAt = 0;
    const ASTNode *childAtVariable = 0;
    const ASTNode *childAtStep = 0;
    // For (P)[n], P a path of a variable and steps walked from one node
    // (XQNav::visitFromSoleItem), n a whole literal: the position, the
    // path's n-th node taken from the walk when the variable holds one
    // FastXDM node (before childAt, which a path without a plan keeps).
    unsigned int pathAt = 0;
  };
  // Fills `plan` for the present children; without `record`, a record
  // walk is left to be tried when the filter is built.
  void makePlan(Plan &plan, bool record) const;
  // Fills the plan's childAt where the filter is one.
  void makeChildAtPlan(Plan &plan) const;

  ASTNode *expr_;
  ASTNode *predicate_;
  bool reverse_;
  Plan plan_;
};

// The general filter: per item, position comparison for a single number,
// effective boolean value otherwise.
class PredicateFilterResult : public ResultImpl
{
public:
  // Takes over `input`; borrows `pred`.
  PredicateFilterResult(const Result &input, const ASTNode *pred, uint64_t contextSize);

  virtual Item::Ptr next(DynamicContext *context);
  std::string asString(DynamicContext *context, int indent) const;

private:
  bool first_;
  Result input_;
  const ASTNode *pred_;
  uint64_t contextPos_;
  uint64_t contextSize_;
  Item::Ptr value1_;
  Item::Ptr value2_;
};

// The filter for a predicate that cannot be a number.
class NonNumericPredicateFilterResult : public ResultImpl
{
public:
  NonNumericPredicateFilterResult(const Result &input, const ASTNode *pred, uint64_t contextSize);

  virtual Item::Ptr next(DynamicContext *context);
  std::string asString(DynamicContext *context, int indent) const;

private:
  bool first_;
  Result input_;
  const ASTNode *pred_;
  // A general comparison, a call of fn:empty, fn:exists or fn:contains,
  // or an "and", as the predicate, whose answer is read without its
  // boolean item (as a where clause reads it); null for another predicate.
  const GeneralComp *comparison_;
  const EmptinessFunction *emptiness_;
  const FunctionContains *contains_;
  const And *and_;
  uint64_t contextPos_;
  uint64_t contextSize_;
};

// The filter for a number computed once: the item at that position, if
// any, and nothing more is read of the input.
class NumericPredicateFilterResult : public ResultImpl
{
public:
  NumericPredicateFilterResult(const Result &input, const ASTNode *pred, uint64_t contextSize);

  virtual Item::Ptr next(DynamicContext *context);
  std::string asString(DynamicContext *context, int indent) const;

private:
  // The position the predicate's value selects, 0 for none, computed with
  // `first` (unless null) as the focus.
  uint64_t computePosition(const Item::Ptr &first, DynamicContext *context) const;

  bool first_;
  Result input_;
  const ASTNode *pred_;
  uint64_t contextSize_;
};

// The filter for last(): the input read through once, its last item kept,
// so no sequence is held to learn the size first.
class LastItemFilterResult : public ResultImpl
{
public:
  LastItemFilterResult(const Result &input, const ASTNode *pred);

  virtual Item::Ptr next(DynamicContext *context);
  std::string asString(DynamicContext *context, int indent) const;

private:
  Result input_;
};

#endif
