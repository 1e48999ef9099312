// VariableScopeTracker: a walk that follows, at every point of a tree,
// whether a tracked variable (or, with a null name, the context item) is
// still the one bound outside the tree, and whether an expression moved
// into that point would still see the variables and focus it uses.
// InlineVar replaces the visible uses of a variable by copies of another
// expression, and can cut out the let clause that bound it; CountVarUse
// counts the uses, weighted by how often the code around them runs. Each
// is made for one task, used once by one thread, and discarded.
#ifndef VINTREL_OPTIMIZER_VARIABLESCOPETRACKER_HPP
#define VINTREL_OPTIMIZER_VARIABLESCOPETRACKER_HPP

#include <cstdint>

#include "ast/ASTVisitor.hpp"

class DynamicContext;
class StaticAnalysis;

class VariableScopeTracker : public ASTVisitor
{
public:
  VariableScopeTracker()
    : trackedURI_(0), trackedName_(0), replacementAnalysis_(0), trackedVisible_(false), replacementSafe_(true)
  {
  }

  // Walks `root` tracking {uri}name; `replacement`, when given, is the
  // analysis of the expression to be moved to the uses. Answers the node
  // that replaces the root.
  ASTNode *walk(const XMLCh *uri, const XMLCh *name, ASTNode *root, const StaticAnalysis *replacement);

protected:
  // A binding of {uri}name from here on: it hides the tracked variable of
  // that name, and makes a replacement that uses that name unsafe.
  void bind(const XMLCh *uri, const XMLCh *name);
  // A new context item from here on.
  void changeFocus();
  // A reference to {uri}name that the tracked binding still reaches.
  bool isVisibleUse(const XMLCh *uri, const XMLCh *name) const;

  XQUserFunction *optimizeFunctionDef(XQUserFunction *item) override;
  ASTNode *optimizeNav(XQNav *item) override;
  ASTNode *optimizeTreatAs(XQTreatAs *item) override;
  ASTNode *optimizeReturn(XQReturn *item) override;
  ASTNode *optimizeQuantified(XQQuantified *item) override;
  ASTNode *optimizeTypeswitch(XQTypeswitch *item) override;
  ASTNode *optimizePredicate(XQPredicate *item) override;
  ASTNode *optimizeAnalyzeString(XQAnalyzeString *item) override;
  ASTNode *optimizeInlineFunction(XQInlineFunction *item) override;
  ASTNode *optimizeFunctionRef(XQFunctionRef *item) override;
  ASTNode *optimizeMap(XQMap *item) override;
  ASTNode *optimizeUTransform(UTransform *item) override;
  ASTNode *optimizeFTContains(FTContains *item) override;
  TupleNode *optimizeForTuple(ForTuple *item) override;
  TupleNode *optimizeLetTuple(LetTuple *item) override;

  // A use of the tracked variable (or focus) that the walk cannot reach:
  // inside a full-text selection, whose expressions are not nodes of the
  // tree. It can be neither replaced nor weighted.
  virtual void unreachableUse() {}

  const XMLCh *trackedURI_;
  const XMLCh *trackedName_;
  const StaticAnalysis *replacementAnalysis_;
  bool trackedVisible_;
  bool replacementSafe_;

private:
  // Binds the argument variables "#arg0" ... of a function item's instance.
  void bindArguments(unsigned int numArgs);
};

class InlineVar : public VariableScopeTracker
{
public:
  InlineVar()
    : removedLet_(0), removeLet_(false), dryRun_(true), replacement_(0), copyContext_(0), allReplaced_(false),
      sizeDelta_(0)
  {
  }

  // Replaces every visible and safe use of {uri}name under `root` by a
  // copy of `replacement` (which itself stays out of the tree); answers
  // the new root.
  ASTNode *replaceUses(const XMLCh *uri, const XMLCh *name, ASTNode *replacement, ASTNode *root,
                       DynamicContext *context);
  // After replaceUses: whether every use was replaced (a use the walk
  // cannot reach, or one where the replacement is not safe, stays).
  bool allReplaced() const { return allReplaced_; }
  // Substitutes the variable of `let`, one of the clauses of `item`, when
  // the budget allows the growth, and cuts the clause out when every use
  // was replaced. The budget is charged or credited.
  void inlineLet(XQReturn *item, LetTuple *let, DynamicContext *context, uint64_t &budget);

protected:
  ASTNode *optimizeVariable(XQVariable *item) override;
  TupleNode *optimizeLetTuple(LetTuple *item) override;
  void unreachableUse() override { allReplaced_ = false; }

private:
  LetTuple *removedLet_;
  bool removeLet_;
  bool dryRun_;
  ASTNode *replacement_;
  DynamicContext *copyContext_;
  bool allReplaced_;
  int64_t sizeDelta_;
};

class CountVarUse : public VariableScopeTracker
{
public:
  CountVarUse() : useCount_(0) {}

  // The uses of {uri}name under `root`, each weighted by how often its
  // code runs; StaticType::UNLIMITED when unbounded.
  uint32_t countUses(const XMLCh *uri, const XMLCh *name, ASTNode *root);

  // Count arithmetic in which StaticType::UNLIMITED stands for unbounded.
  static uint32_t mulCount(uint32_t a, uint32_t b);
  static uint32_t addCount(uint32_t a, uint32_t b);

protected:
  ASTNode *optimizeNav(XQNav *item) override;
  ASTNode *optimizeVariable(XQVariable *item) override;
  ASTNode *optimizeReturn(XQReturn *item) override;
  ASTNode *optimizeQuantified(XQQuantified *item) override;
  ASTNode *optimizePredicate(XQPredicate *item) override;
  ASTNode *optimizeMap(XQMap *item) override;
  TupleNode *optimizeForTuple(ForTuple *item) override;
  TupleNode *optimizeLetTuple(LetTuple *item) override;
  TupleNode *optimizeWhereTuple(WhereTuple *item) override;
  TupleNode *optimizeOrderByTuple(OrderByTuple *item) override;
  void unreachableUse() override;

private:
  // Walks `item` and adds its uses, times `factor`, to the count so far.
  ASTNode *weighted(ASTNode *item, uint32_t factor);
  // Walks the clauses before `item`, then its expression weighted by their
  // tuple count.
  template <class T> T *weightedByTuples(T *item);

  uint32_t useCount_;
};

#endif
