// StaticTyper: bottom-up typing with variable scopes and the two-walk typing
// of clause chains.
#include "optimizer/StaticTyper.hpp"

#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/XQReturn.hpp"
#include "context/ContextHelpers.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableTypeStore.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTSelection.hpp"
#include "fulltext/Tokenizer.hpp"

#include <memory>

ASTNode *StaticTyper::run(ASTNode *item, StaticContext *context)
{
  context_ = context;
  return optimize(item);
}

ASTNode *StaticTyper::optimize(ASTNode *item)
{
  ASTNode *result = ASTVisitor::optimize(item);
  if(result != item) return result;
  return item->staticTypingImpl(context_);
}

TupleNode *StaticTyper::optimizeTupleNode(TupleNode *item)
{
  TupleNode *result = ASTVisitor::optimizeTupleNode(item);
  if(result != item) return result;
  if(setupPhase_) return item->staticTypingImpl(context_);
  return item;
}

// Both owners of a clause chain: set-up walk, the owner's expression, then
// the tear-down walk.
template <class Owner>
static void typeChain(Owner *item, bool &setupPhase, TupleNode *(StaticTyper::*visitChain)(TupleNode *),
                      ASTNode *(StaticTyper::*visit)(ASTNode *), StaticTyper *typer)
{
  AutoReset<bool> reset(setupPhase);
  setupPhase = true;
  item->setParent((typer->*visitChain)(item->getParent()));
  item->setExpression((typer->*visit)(item->getExpression()));
  setupPhase = false;
  item->setParent((typer->*visitChain)(item->getParent()));
}

ASTNode *StaticTyper::optimizeReturn(XQReturn *item)
{
  typeChain(item, setupPhase_, &StaticTyper::optimizeTupleNode, &StaticTyper::optimize, this);
  return item;
}

ASTNode *StaticTyper::optimizeQuantified(XQQuantified *item)
{
  typeChain(item, setupPhase_, &StaticTyper::optimizeTupleNode, &StaticTyper::optimize, this);
  return item;
}

ASTNode *StaticTyper::optimizeEffectiveBooleanValue(XQEffectiveBooleanValue *item)
{
  AutoNodeSetOrderingReset orderReset(context_, StaticContext::ORDERING_UNORDERED);
  item->setExpression(optimize(item->getExpression()));
  return item;
}

TupleNode *StaticTyper::optimizeForTuple(ForTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  if(setupPhase_) item->setExpression(optimize(item->getExpression()));
  if(context_ == 0) return item;

  VariableTypeStore *varStore = context_->getVariableTypeStore();
  if(!setupPhase_) {
    varStore->removeScope();
    return item;
  }

  varStore->addLogicalBlockScope();
  if(item->getVarName() != 0) {
    StaticAnalysis &varSrc = item->getVarSRC();
    varSrc.getStaticType() = item->getExpression()->getStaticAnalysis().getStaticType();
    varSrc.getStaticType().setCardinality(1, 1);
    varSrc.setProperties(0x7F);
    varStore->declareVar(item->getVarURI(), item->getVarName(), varSrc);
  }
  if(item->getPosName() != 0) {
    StaticAnalysis &posSrc = item->getPosSRC();
    posSrc.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, 1);
    varStore->declareVar(item->getPosURI(), item->getPosName(), posSrc);
  }
  return item;
}

TupleNode *StaticTyper::optimizeLetTuple(LetTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  if(setupPhase_) item->setExpression(optimize(item->getExpression()));
  if(context_ == 0) return item;

  VariableTypeStore *varStore = context_->getVariableTypeStore();
  if(!setupPhase_) {
    varStore->removeScope();
    return item;
  }

  varStore->addLogicalBlockScope();
  const StaticAnalysis &exprSrc = item->getExpression()->getStaticAnalysis();
  StaticAnalysis &varSrc = item->getVarSRC();
  varSrc.getStaticType() = exprSrc.getStaticType();
  varSrc.setProperties(exprSrc.getProperties());
  varStore->declareVar(item->getVarURI(), item->getVarName(), varSrc);
  return item;
}

ASTNode *StaticTyper::optimizeFTContains(FTContains *item)
{
  item->setArgument(optimize(item->getArgument()));
  if(item->getSelection() != 0) {
    item->setSelection(item->getSelection()->staticTyping(context_, this));
    if(context_ != 0) {
      std::unique_ptr<DynamicContext> dContext(
        context_->createDynamicContext(xercesc::XMLPlatformUtils::fgMemoryManager));
      dContext->setMemoryManager(context_->getMemoryManager());
      DefaultTokenizer tokenizer;
      FTContext ftcontext(&tokenizer, TokenStore::Ptr(), dContext.get());
      item->setSelection(item->getSelection()->optimize(&ftcontext, false));
    }
  }
  if(item->getIgnore() != 0) item->setIgnore(optimize(item->getIgnore()));
  return item;
}
