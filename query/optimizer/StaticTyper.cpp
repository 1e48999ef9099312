// StaticTyper: bottom-up typing with variable scopes and the two-walk typing
// of clause chains.
#include "optimizer/StaticTyper.hpp"

#include <functional>
#include <string>
#include <vector>

#include "ast/ASTNodeImpl.hpp"
#include "ast/ForTuple.hpp"
#include "ast/XQAnalyzeString.hpp"
#include "ast/LetTuple.hpp"
#include "ast/OrderByTuple.hpp"
#include "ast/WhereTuple.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQGlobalVariable.hpp"
#include "ast/XQInlineFunction.hpp"
#include "ast/XQInstanceOf.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQMap.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQTreatAs.hpp"
#include "ast/XQTypeswitch.hpp"
#include "context/ContextHelpers.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableTypeStore.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/XQUserFunction.hpp"
#include "simple-api/XQQuery.hpp"
#include "ast/FunctionRefImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/SequenceType.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTSelection.hpp"
#include "fulltext/Tokenizer.hpp"
#include "update/UTransform.hpp"

#include <memory>

ASTNode *StaticTyper::run(ASTNode *item, StaticContext *context)
{
  context_ = context;
  return optimize(item);
}

void StaticTyper::optimizeQuery(XQQuery *query)
{
  query->staticTyping(this);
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

namespace {

// The variable scopes that a chain's set-up walk opens are closed by its
// tear-down walk; when an error ends the typing between the two, this guard
// closes the ones still open.
class ChainScopes
{
public:
  ChainScopes(StaticContext *context, unsigned int &open)
    : store_(context != 0 ? context->getVariableTypeStore() : 0), open_(open), before_(open)
  {
  }
  ~ChainScopes()
  {
    for(; open_ > before_; --open_) store_->removeScope();
  }

private:
  ChainScopes(const ChainScopes &);
  ChainScopes &operator=(const ChainScopes &);

  VariableTypeStore *store_;
  unsigned int &open_;
  const unsigned int before_;
};

} // namespace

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

// Each step is typed in the focus of the one before: one item of its kinds.
ASTNode *StaticTyper::optimizeNav(XQNav *item)
{
  AutoContextItemTypeReset typeReset(context_);
  XQNav::Steps &steps = item->getSteps();
  for(XQNav::Steps::iterator i = steps.begin(); i != steps.end(); ++i) {
    i->step = optimize(i->step);
    if(context_ == 0) continue;
    StaticType focus = i->step->getStaticAnalysis().getStaticType();
    // After a step that is statically empty nothing is evaluated; the later
    // steps are typed as if nodes came, instead of as if no focus existed.
    if(focus.getFlags() == 0) focus = StaticType(StaticType::NODE_TYPE, 1, 1);
    focus.setCardinality(1, 1);
    context_->setContextItemType(focus);
  }
  return item;
}

// The predicate is typed with one item of the expression as its focus.
ASTNode *StaticTyper::optimizePredicate(XQPredicate *item)
{
  item->setExpression(optimize(item->getExpression()));
  StaticType focus = item->getExpression()->getStaticAnalysis().getStaticType();
  // A statically empty expression gives the predicate no item to see.
  if(focus.getFlags() == 0) focus = StaticType(StaticType::ITEM_TYPE, 1, 1);
  focus.setCardinality(1, 1);
  AutoContextItemTypeReset typeReset(context_, focus);
  item->setPredicate(optimize(item->getPredicate()));
  return item;
}

// The bodies see each piece, one xs:string, as their focus.
ASTNode *StaticTyper::optimizeAnalyzeString(XQAnalyzeString *item)
{
  item->setExpression(optimize(item->getExpression()));
  item->setRegex(optimize(item->getRegex()));
  if(item->getFlags() != 0) item->setFlags(optimize(item->getFlags()));
  AutoContextItemTypeReset typeReset(context_, StaticType(StaticType::STRING_TYPE, 1, 1));
  item->setMatch(optimize(item->getMatch()));
  item->setNonMatch(optimize(item->getNonMatch()));
  return item;
}

// A node's typing entry runs this pass; it is defined here, with the pass,
// so that the expression nodes need not include the optimiser.
ASTNode *ASTNodeImpl::staticTyping(StaticContext *context, StaticTyper *styper)
{
  if(styper == 0) {
    StaticTyper defaultTyper;
    return defaultTyper.run(this, context);
  }
  return styper->run(this, context);
}

ASTNode *StaticTyper::optimizeReturn(XQReturn *item)
{
  ChainScopes scopes(context_, openScopes_);
  typeChain(item, setupPhase_, &StaticTyper::optimizeTupleNode, &StaticTyper::optimize, this);
  return item;
}

ASTNode *StaticTyper::optimizeQuantified(XQQuantified *item)
{
  ChainScopes scopes(context_, openScopes_);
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
    --openScopes_;
    return item;
  }

  varStore->addLogicalBlockScope();
  ++openScopes_;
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
    --openScopes_;
    return item;
  }

  varStore->addLogicalBlockScope();
  ++openScopes_;
  const StaticAnalysis &exprSrc = item->getExpression()->getStaticAnalysis();
  StaticAnalysis &varSrc = item->getVarSRC();
  varSrc.getStaticType() = exprSrc.getStaticType();
  varSrc.setProperties(exprSrc.getProperties());
  varStore->declareVar(item->getVarURI(), item->getVarName(), varSrc);
  return item;
}

// Kinds whose operands are typed in a scope of their own: treat as with a
// function conversion, instance of, map, typeswitch, the function items,
// where and order by.

ASTNode *StaticTyper::optimizeInstanceOf(XQInstanceOf *item)
{
  try {
    item->setExpression(optimize(item->getExpression()));
  }
  catch(const XPath2TypeMatchException &) {
    // The treat-as check can never pass: the answer is false, unless the
    // operand must be evaluated all the same.
    const StaticAnalysis &operand = item->getExpression()->getStaticAnalysis();
    if(context_ == 0 || operand.isNoFoldingForced()) return item;
    XPath2MemoryManager *mm = context_->getMemoryManager();
    ASTNode *result = XQLiteral::create(false, mm, item);
    item->release();
    result = result->staticResolution(context_);
    return optimize(result);
  }
  return item;
}

ASTNode *StaticTyper::optimizeTreatAs(XQTreatAs *item)
{
  item->setExpression(optimize(item->getExpression()));
  if(item->getFuncConvert() != 0) {
    if(context_ != 0) {
      AutoMessageListenerReset listenerReset(context_, 0);
      AutoVarTypeScope scope(context_);
      StaticAnalysis funcVar(context_->getMemoryManager());
      funcVar.getStaticType() = StaticType(StaticType::FUNCTION_TYPE, 1, 1);
      scope.store()->declareVar(0, XQTreatAs::funcVarName, funcVar);
      item->setFuncConvert(optimize(item->getFuncConvert()));
    }
    else {
      item->setFuncConvert(optimize(item->getFuncConvert()));
    }
  }
  return item;
}

ASTNode *StaticTyper::optimizeMap(XQMap *item)
{
  item->setArg1(optimize(item->getArg1()));
  StaticAnalysis &varSrc = item->getVarSRC();
  varSrc.clear();
  // The mapped item: one item of the first operand's kinds.
  varSrc.getStaticType() = item->getArg1()->getStaticAnalysis().getStaticType();
  varSrc.getStaticType().setCardinality(1, 1);
  varSrc.setProperties(0x7F);

  if(context_ == 0) {
    item->setArg2(optimize(item->getArg2()));
    return item;
  }
  if(item->getName() != 0) {
    AutoVarTypeScope scope(context_);
    scope.store()->declareVar(item->getURI(), item->getName(), varSrc);
    item->setArg2(optimize(item->getArg2()));
  }
  else {
    AutoContextItemTypeReset typeReset(context_, varSrc.getStaticType());
    item->setArg2(optimize(item->getArg2()));
  }
  return item;
}

ASTNode *StaticTyper::optimizeTypeswitch(XQTypeswitch *item)
{
  item->setExpression(optimize(item->getExpression()));
  const StaticAnalysis &operand = item->getExpression()->getStaticAnalysis();

  XQTypeswitch::Cases *cases = item->getCases();
  for(size_t i = 0; i <= cases->size(); ++i) {
    XQTypeswitch::Case *c = i < cases->size() ? (*cases)[i] : item->getDefaultCase();
    if(context_ == 0 || !c->isVariableUsed()) {
      c->setExpression(optimize(c->getExpression()));
      continue;
    }
    // The variable holds the operand's value, narrowed by the case's type.
    StaticAnalysis varSrc(operand, context_->getMemoryManager());
    if(c->getSequenceType() != 0) {
      StaticType caseType;
      bool isExact = false;
      c->getSequenceType()->getStaticType(caseType, context_, isExact, c);
      varSrc.getStaticType() &= caseType;
    }
    AutoVarTypeScope scope(context_);
    scope.store()->declareVar(c->getURI(), c->getName(), varSrc);
    c->setExpression(optimize(c->getExpression()));
  }
  return item;
}

namespace {

// Types `instance`, a call over the placeholder parameters, with the
// placeholders declared as any value.
template <class Owner>
void typePlaceholderCall(Owner *item, StaticContext *context, const std::function<ASTNode *(ASTNode *)> &visit)
{
  if(item->getInstance() == 0) return;
  if(context == 0) {
    item->setInstance(visit(item->getInstance()));
    return;
  }
  XPath2MemoryManager *mm = context->getMemoryManager();
  AutoVarTypeScope scope(context);
  StaticAnalysis param(mm);
  param.getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
  for(unsigned int i = 0; i < item->getNumArgs(); ++i) {
    std::u16string name = FunctionRefImpl::argVarPrefix;
    for(char c : std::to_string(i)) name += static_cast<char16_t>(c);
    scope.store()->declareVar(0, mm->getPooledString(name.c_str()), param);
  }
  item->setInstance(visit(item->getInstance()));
}

}

ASTNode *StaticTyper::optimizeInlineFunction(XQInlineFunction *item)
{
  // The function's body first, in the scope the function is written in;
  // then its call over the placeholders reads the body's analysis.
  if(item->getUserFunction() != 0) item->getUserFunction()->staticTyping(context_, this);
  typePlaceholderCall(item, context_, [this](ASTNode *n) { return optimize(n); });
  return item;
}

ASTNode *StaticTyper::optimizeFunctionRef(XQFunctionRef *item)
{
  typePlaceholderCall(item, context_, [this](ASTNode *n) { return optimize(n); });
  return item;
}

TupleNode *StaticTyper::optimizeWhereTuple(WhereTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  if(setupPhase_) item->setExpression(optimize(item->getExpression()));
  return item;
}

TupleNode *StaticTyper::optimizeOrderByTuple(OrderByTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  if(setupPhase_) {
    AutoNodeSetOrderingReset orderReset(context_, (item->getModifiers() & OrderByTuple::UNSTABLE)
                                                    ? StaticContext::ORDERING_UNORDERED
                                                    : StaticContext::ORDERING_ORDERED);
    item->setExpression(optimize(item->getExpression()));
  }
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
      FTSelection *optimized = item->getSelection()->optimize(&ftcontext, false);
      // The nodes optimisation makes have no analysis yet; typing them gives
      // the tree back what its expressions read, which the passes that do
      // not walk a selection go by.
      if(optimized != 0 && optimized != item->getSelection()) optimized = optimized->staticTyping(context_, this);
      item->setSelection(optimized);
    }
  }
  if(item->getIgnore() != 0) item->setIgnore(optimize(item->getIgnore()));
  return item;
}

ASTNode *StaticTyper::optimizeUTransform(UTransform *item)
{
  std::vector<std::unique_ptr<AutoVarTypeScope> > scopes;
  for(CopyBinding *binding : *item->getBindings()) {
    binding->expr_ = optimize(binding->expr_);
    const StaticAnalysis &exprSrc = binding->expr_->getStaticAnalysis();
    binding->src_.getStaticType() = exprSrc.getStaticType();
    binding->src_.setProperties(exprSrc.getProperties());
    scopes.emplace_back(new AutoVarTypeScope(context_));
    if(scopes.back()->store() != 0) scopes.back()->store()->declareVar(binding->uri_, binding->name_, binding->src_);
  }
  item->setModifyExpr(optimize(item->getModifyExpr()));
  item->setReturnExpr(optimize(item->getReturnExpr()));
  // Innermost scope first.
  while(!scopes.empty()) scopes.pop_back();
  return item;
}

// Static typing of a whole query: its imported modules, its global variables
// (each seeing those declared before it), its functions and its body. It
// belongs to the typer, which is why it is defined here and not with the
// query class.
void XQQuery::staticTyping(StaticTyper *styper)
{
  StaticTyper defaultTyper;
  if(styper == 0) styper = &defaultTyper;
  StaticContext *context = context_;
  VariableTypeStore *store = context_->getVariableTypeStore();

  for(ImportedModules::iterator it = importedModules_.begin(); it != importedModules_.end(); ++it)
    (*it)->staticTyping(styper);

  declareModuleVariables();

  if(!variables_.empty()) {
    makePlaceholders();
    for(GlobalVariables::iterator it = variables_.begin(); it != variables_.end(); ++it)
      store->declareGlobalVar((*it)->getVariableURI(), (*it)->getVariableLocalName(), *placeholderLater_);

    for(size_t i = 0; i < variables_.size(); ++i) {
      store->addLogicalBlockScope();
      try {
        declareLaterVariables(i, true);
        variables_[i]->staticTyping(context, styper);
      }
      catch(...) {
        store->removeScope();
        throw;
      }
      store->removeScope();
    }
  }

  for(UserFunctions::iterator it = functions_.begin(); it != functions_.end(); ++it) {
    for(UserFunctions::iterator r = functions_.begin(); r != functions_.end(); ++r) (*r)->resetStaticTypingOnce();
    (*it)->staticTypingOnce(context, styper);
  }

  if(body_ != 0) body_ = body_->staticTyping(context, styper);
}
