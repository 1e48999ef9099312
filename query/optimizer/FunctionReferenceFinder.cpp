// FunctionReferenceFinder: the walk of the query and of every reached
// function body.
#include "optimizer/FunctionReferenceFinder.hpp"

#include "ast/XQGlobalVariable.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTSelection.hpp"
#include "ast/XQUserFunction.hpp"
#include "functions/XQUserFunctionInstance.hpp"
#include "simple-api/XQQuery.hpp"

// Finds reachable functions with a worklist: walking the query seeds pending_, and walking each
// pending body can add more until none is left. found_ keeps the whole result, while pending_
// shrinks. Both are cleared first, so a second collect changes the set an earlier call returned.
const FunctionReferenceFinder::FunctionSet &FunctionReferenceFinder::collect(XQQuery *query)
{
  found_.clear();
  pending_.clear();
  optimizeQuery(query);
  while(!pending_.empty()) {
    const XQUserFunction *func = *pending_.begin();
    if(func->getFunctionBody() != 0) {
      XQUserFunction *def = const_cast<XQUserFunction *>(func);
      def->setFunctionBody(optimize(def->getFunctionBody()));
    }
    // Erased by key after the walk, since reach may have inserted other functions meanwhile.
    pending_.erase(func);
  }
  return found_;
}

void FunctionReferenceFinder::reach(const XQUserFunction *func)
{
  // If f calls g and g calls f, the second insert of f fails, so each body is queued once and the
  // loop ends.
  if(func != 0 && found_.insert(func).second) pending_.insert(func);
}

void FunctionReferenceFinder::optimizeQuery(XQQuery *query)
{
  for(XQQuery *module : query->getImportedModules()) optimizeQuery(module);
  for(XQGlobalVariable *var : query->getVariables()) {
    if(var->getVariableExpr() != 0) var->setVariableExpr(optimize(const_cast<ASTNode *>(var->getVariableExpr())));
  }
  for(XQUserFunction *func : query->getFunctions()) {
    // Other functions count only once a call reaches them.
    if(func->isTemplate()) reach(func);
  }
  if(query->getQueryBody() != 0) query->setQueryBody(optimize(const_cast<ASTNode *>(query->getQueryBody())));
}

ASTNode *FunctionReferenceFinder::optimizeFTContains(FTContains *item)
{
  ASTVisitor::optimizeFTContains(item);
  // The returned node is dropped: this walk only gathers calls.
  if(item->getSelection() != 0) item->getSelection()->walkExpressions([this](ASTNode *expr) { optimize(expr); });
  return item;
}

ASTNode *FunctionReferenceFinder::optimizeUserFunction(XQUserFunctionInstance *item)
{
  reach(item->getFunctionDefinition());
  return ASTVisitor::optimizeUserFunction(item);
}
