// FunctionReferenceFinder: the user functions that a query can still reach:
// those called from the imported modules' and the query's global
// variables, from the XSLT templates (which apply-templates may run) and
// from the body, and, in turn, from the bodies of every function so
// reached. Functions reached only through inline function items and
// function references are found by the default walk of those nodes. The
// partial evaluator drops the functions it does not find.
#ifndef VINTREL_OPTIMIZER_FUNCTIONREFERENCEFINDER_HPP
#define VINTREL_OPTIMIZER_FUNCTIONREFERENCEFINDER_HPP

#include <set>

#include "ast/ASTVisitor.hpp"

class FunctionReferenceFinder : public ASTVisitor
{
public:
  typedef std::set<const XQUserFunction *> FunctionSet;

  FunctionReferenceFinder() : ASTVisitor(0) {}

  // The functions `query` reaches; valid while the finder lives.
  const FunctionSet &collect(XQQuery *query);

protected:
  virtual void optimizeQuery(XQQuery *query);
  virtual ASTNode *optimizeUserFunction(XQUserFunctionInstance *item);
  // The calls in a full-text selection's expressions reach functions too.
  virtual ASTNode *optimizeFTContains(FTContains *item);

private:
  void reach(const XQUserFunction *func);

  FunctionSet found_;
  // Reached functions whose bodies are still to be searched.
  FunctionSet pending_;
};

#endif
