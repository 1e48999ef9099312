// StaticTyper: the pass that computes every expression's StaticAnalysis.
// The node classes own the typing rules (staticTypingImpl); the typer owns
// the order (children first, then the node) and the static context each
// node is typed in: the variables in scope with their types, the node-set
// ordering and the context item type. A node whose per-kind method already
// answered a replacement is not typed again.
//
// FLWOR and quantified expressions are typed in two walks over their clause
// chain: a set-up walk that types each clause's expression, declares its
// variables and runs the clause's own set-up, then the owner's expression,
// then a tear-down walk that closes the scopes.
#ifndef VINTREL_OPTIMIZER_STATICTYPER_HPP
#define VINTREL_OPTIMIZER_STATICTYPER_HPP

#include "ast/ASTVisitor.hpp"

class StaticContext;

class StaticTyper : public ASTVisitor
{
public:
  StaticTyper() : ASTVisitor(0), context_(0), setupPhase_(false), openScopes_(0) {}
  // Borrows `context`; adopts `parent`.
  StaticTyper(StaticContext *context, Optimizer *parent)
    : ASTVisitor(parent), context_(context), setupPhase_(false), openScopes_(0)
  {
  }

  // Types `item` in `context` (may be null: the rules run without one and
  // no scope is opened); answers the node that stands in its place.
  ASTNode *run(ASTNode *item, StaticContext *context);

protected:
  virtual ASTNode *optimize(ASTNode *item);
  // The query's own staticTyping with this typer.
  virtual void optimizeQuery(XQQuery *query);
  virtual TupleNode *optimizeTupleNode(TupleNode *item);

  virtual ASTNode *optimizeReturn(XQReturn *item);
  virtual ASTNode *optimizeQuantified(XQQuantified *item);
  virtual ASTNode *optimizeEffectiveBooleanValue(XQEffectiveBooleanValue *item);
  virtual TupleNode *optimizeForTuple(ForTuple *item);
  virtual TupleNode *optimizeLetTuple(LetTuple *item);
  virtual ASTNode *optimizeInstanceOf(XQInstanceOf *item);
  virtual ASTNode *optimizeTreatAs(XQTreatAs *item);
  virtual ASTNode *optimizeMap(XQMap *item);
  virtual ASTNode *optimizeTypeswitch(XQTypeswitch *item);
  virtual ASTNode *optimizeFunctionRef(XQFunctionRef *item);
  virtual ASTNode *optimizeInlineFunction(XQInlineFunction *item);
  virtual TupleNode *optimizeWhereTuple(WhereTuple *item);
  virtual TupleNode *optimizeOrderByTuple(OrderByTuple *item);
  // Defined with their kinds (ast/XQNav.cpp, ast/XQPredicate.cpp,
  // ast/XQAnalyzeString.cpp): steps, predicates and the analyze-string
  // bodies are typed in a focus of their own.
  virtual ASTNode *optimizeNav(XQNav *item);
  virtual ASTNode *optimizePredicate(XQPredicate *item);
  virtual ASTNode *optimizeAnalyzeString(XQAnalyzeString *item);
  // Types the selection and, with a static context, optimises it once for
  // what is constant; an absent selection stays absent.
  virtual ASTNode *optimizeFTContains(FTContains *item);
  // Each copy variable is declared, with its clause's type, for the later
  // clauses, the modify and the return clause.
  virtual ASTNode *optimizeUTransform(UTransform *item);

  StaticContext *context_;
  bool setupPhase_;
  // The clause scopes open between a chain's set-up and tear-down walks.
  unsigned int openScopes_;
};

#endif
