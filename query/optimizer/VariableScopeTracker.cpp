// VariableScopeTracker, InlineVar and CountVarUse: scope following,
// substitution and weighted counting of a variable's uses.
#include "optimizer/VariableScopeTracker.hpp"

#include <string>

#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/OrderByTuple.hpp"
#include "context/StaticAnalysis.hpp"
#include "schema/StaticType.hpp"
#include "ast/TupleNode.hpp"
#include "ast/WhereTuple.hpp"
#include "ast/XQAnalyzeString.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQInlineFunction.hpp"
#include "ast/XQMap.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQTreatAs.hpp"
#include "ast/XQTypeswitch.hpp"
#include "ast/XQVariable.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTSelection.hpp"
#include "ast/XQUserFunction.hpp"
#include "optimizer/ASTCounter.hpp"
#include "update/UTransform.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

// The name is bound around a treat's function conversion, so a tracked variable or a replacement
// using this name is not confused with the treat's own.
const XMLCh FUNC_VAR[] = u"#funcVar";

// Saves both scope flags and puts them back when the construct's scope
// ends, also when an exception passes.
struct ScopeFlags
{
  // The flags are saved here, and reset() puts the saved values back while the scope stays open,
  // so that sibling branches can each start afresh. Since bind() and changeFocus() only ever clear
  // the flags, these restores are what makes a variable visible again after an inner scope.
  ScopeFlags(bool &visible, bool &safe) : visible_(visible), safe_(safe) {}
  void reset()
  {
    visible_.reset();
    safe_.reset();
  }
  AutoReset<bool> visible_;
  AutoReset<bool> safe_;
};

// The static upper bound on the item count, which may be StaticType::UNLIMITED; the counting walk
// uses it as a weight.
uint32_t staticMax(const ASTNode *item)
{
  return item->getStaticAnalysis().getStaticType().getMax();
}

} // namespace

// ------------------------------------------------------------ tracker

ASTNode *VariableScopeTracker::walk(const XMLCh *uri, const XMLCh *name, ASTNode *root,
                                    const StaticAnalysis *replacement)
{
  // Only the pointers are kept, so the names and the analysis must outlive the walk. Every field
  // the scope rules read is set here, which lets inlineLet() walk the same tree twice from the
  // same starting state.
  trackedURI_ = uri;
  trackedName_ = name;
  replacementAnalysis_ = replacement;
  trackedVisible_ = true;
  replacementSafe_ = true;
  return optimize(root);
}

void VariableScopeTracker::bind(const XMLCh *uri, const XMLCh *name)
{
  // Optional variables, such as a missing positional variable, arrive as a null name and bind
  // nothing.
  if(name == 0) return;
  // The two tests are independent. Tracking $x with the replacement $y + 1, an inner binding of $x
  // ends the visible uses, while an inner binding of $y leaves $x visible but would capture the $y
  // of a moved copy.
  if(trackedName_ != 0 && XPath2Utils::equals(name, trackedName_) && XPath2Utils::equals(uri, trackedURI_))
    trackedVisible_ = false;
  if(replacementAnalysis_ != 0 && replacementAnalysis_->isVariableUsed(uri, name)) replacementSafe_ = false;
}

void VariableScopeTracker::changeFocus()
{
  // A replacement that reads the focus would see the new focus after a move, even where the
  // tracked variable is still visible.
  if(replacementAnalysis_ != 0 && replacementAnalysis_->areContextFlagsUsed()) replacementSafe_ = false;
  if(trackedName_ == 0) trackedVisible_ = false;
}

bool VariableScopeTracker::isVisibleUse(const XMLCh *uri, const XMLCh *name) const
{
  // A null tracked name means the focus is tracked, so no variable reference matches then.
  return trackedVisible_ && trackedName_ != 0 && XPath2Utils::equals(name, trackedName_) &&
         XPath2Utils::equals(uri, trackedURI_);
}

// For two arguments this binds #arg0 and #arg1. bind() only compares the name, so the temporary
// string may go after each call.
void VariableScopeTracker::bindArguments(unsigned int numArgs)
{
  for(unsigned int i = 0; i < numArgs; ++i) {
    std::u16string name = u"#arg";
    for(char c : std::to_string(i)) name += static_cast<char16_t>(c);
    bind(0, name.c_str());
  }
}

XQUserFunction *VariableScopeTracker::optimizeFunctionDef(XQUserFunction *item)
{
  // A definition without a body has nothing to walk and is left as it is.
  if(item->getFunctionBody() == 0) return item;
  ScopeFlags scope(trackedVisible_, replacementSafe_);
  if(item->getArgumentSpecs() != 0) {
    for(const XQUserFunction::ArgumentSpec *spec : *item->getArgumentSpecs()) bind(spec->getURI(), spec->getName());
  }
  item->setFunctionBody(optimize(item->getFunctionBody()));
  return item;
}

// Each step after the first is evaluated with the previous step's items
// as its focus.
ASTNode *VariableScopeTracker::optimizeNav(XQNav *item)
{
  ScopeFlags scope(trackedVisible_, replacementSafe_);
  XQNav::Steps &steps = item->getSteps();
  for(XQNav::Steps::iterator i = steps.begin(); i != steps.end(); ++i) {
    // The first step is walked in the outer focus. The flags stay cleared after it, so all later
    // steps are treated as having a new focus.
    i->step = optimize(i->step);
    changeFocus();
  }
  return item;
}

ASTNode *VariableScopeTracker::optimizeTreatAs(XQTreatAs *item)
{
  // The operand is walked before #funcVar is bound, because that variable is in scope in the
  // conversion only.
  item->setExpression(optimize(item->getExpression()));
  if(item->getFuncConvert() != 0) {
    ScopeFlags scope(trackedVisible_, replacementSafe_);
    bind(0, FUNC_VAR);
    item->setFuncConvert(optimize(item->getFuncConvert()));
  }
  return item;
}

// The clauses bind for the clauses after them and the return expression.
ASTNode *VariableScopeTracker::optimizeReturn(XQReturn *item)
{
  // The flags are saved here and not in the clause methods: a clause that restored them itself
  // would end its binding before the return expression.
  ScopeFlags scope(trackedVisible_, replacementSafe_);
  return ASTVisitor::optimizeReturn(item);
}

ASTNode *VariableScopeTracker::optimizeQuantified(XQQuantified *item)
{
  ScopeFlags scope(trackedVisible_, replacementSafe_);
  return ASTVisitor::optimizeQuantified(item);
}

ASTNode *VariableScopeTracker::optimizeTypeswitch(XQTypeswitch *item)
{
  item->setExpression(optimize(item->getExpression()));
  ScopeFlags scope(trackedVisible_, replacementSafe_);
  XQTypeswitch::Cases *cases = item->getCases();
  for(XQTypeswitch::Cases::iterator i = cases->begin(); i != cases->end(); ++i) {
    // Each branch starts from the flags as they were after the operand. Without this, the variable
    // of one case would seem to hide the tracked variable in the next.
    scope.reset();
    bind((*i)->getURI(), (*i)->getName());
    (*i)->setExpression(optimize((*i)->getExpression()));
  }
  scope.reset();
  XQTypeswitch::Case *otherwise = item->getDefaultCase();
  bind(otherwise->getURI(), otherwise->getName());
  otherwise->setExpression(optimize(otherwise->getExpression()));
  return item;
}

ASTNode *VariableScopeTracker::optimizePredicate(XQPredicate *item)
{
  // The filtered expression keeps the outer focus; only the predicate sees the new one.
  item->setExpression(optimize(item->getExpression()));
  ScopeFlags scope(trackedVisible_, replacementSafe_);
  changeFocus();
  item->setPredicate(optimize(item->getPredicate()));
  return item;
}

ASTNode *VariableScopeTracker::optimizeAnalyzeString(XQAnalyzeString *item)
{
  item->setExpression(optimize(item->getExpression()));
  item->setRegex(optimize(item->getRegex()));
  if(item->getFlags() != 0) item->setFlags(optimize(item->getFlags()));
  // The input, regex and flags have been walked in the outer focus; the match and non-match bodies
  // share the new one.
  ScopeFlags scope(trackedVisible_, replacementSafe_);
  changeFocus();
  item->setMatch(optimize(item->getMatch()));
  item->setNonMatch(optimize(item->getNonMatch()));
  return item;
}

ASTNode *VariableScopeTracker::optimizeInlineFunction(XQInlineFunction *item)
{
  if(item->getUserFunction() != 0) item->setUserFunction(optimizeFunctionDef(item->getUserFunction()));
  if(item->getInstance() != 0) {
    ScopeFlags scope(trackedVisible_, replacementSafe_);
    // The instance refers to its arguments by these generated names, so they hide outer variables
    // of the same name inside it.
    bindArguments(item->getNumArgs());
    item->setInstance(optimize(item->getInstance()));
  }
  return item;
}

ASTNode *VariableScopeTracker::optimizeFunctionRef(XQFunctionRef *item)
{
  if(item->getInstance() != 0) {
    ScopeFlags scope(trackedVisible_, replacementSafe_);
    bindArguments(item->getNumArgs());
    item->setInstance(optimize(item->getInstance()));
  }
  return item;
}

ASTNode *VariableScopeTracker::optimizeMap(XQMap *item)
{
  item->setArg1(optimize(item->getArg1()));
  ScopeFlags scope(trackedVisible_, replacementSafe_);
  // With a name, the items of the first argument are bound to that variable and the focus stays;
  // without one, each item becomes the context item.
  if(item->getName() != 0)
    bind(item->getURI(), item->getName());
  else
    changeFocus();
  item->setArg2(optimize(item->getArg2()));
  return item;
}

ASTNode *VariableScopeTracker::optimizeUTransform(UTransform *item)
{
  ScopeFlags scope(trackedVisible_, replacementSafe_);
  for(CopyBinding *binding : *item->getBindings()) {
    binding->expr_ = optimize(binding->expr_);
    // Binding after the walk lets a copy expression see earlier copies but not itself. In copy $a
    // := $x, $b := $a, the second expression sees the first variable.
    bind(binding->uri_, binding->name_);
  }
  item->setModifyExpr(optimize(item->getModifyExpr()));
  item->setReturnExpr(optimize(item->getReturnExpr()));
  return item;
}

// The searched nodes and the ignored ones are walked; the selection's
// expressions are read in the same focus and scope, but are no nodes of
// the tree, so a use there is only noted.
ASTNode *VariableScopeTracker::optimizeFTContains(FTContains *item)
{
  ASTVisitor::optimizeFTContains(item);
  // Once the tracked binding is hidden, a use in the selection refers to another binding and need
  // not be reported.
  if(item->getSelection() == 0 || !trackedVisible_) return item;
  const StaticAnalysis &src = item->getSelection()->getStaticAnalysis();
  if(trackedName_ == 0 ? src.areContextFlagsUsed() : src.isVariableUsed(trackedURI_, trackedName_)) unreachableUse();
  return item;
}

// A clause's expression sees the bindings of the clauses before it; its
// own variables bind for what follows. The enclosing FLWOR or quantifier
// saves the flags.
TupleNode *VariableScopeTracker::optimizeForTuple(ForTuple *item)
{
  // The parent chain goes first so that earlier clauses bind first. In for $x in $x, the second $x
  // is still the outer one, because the clause binds only after its expression.
  item->setParent(optimizeTupleNode(item->getParent()));
  item->setExpression(optimize(item->getExpression()));
  bind(item->getVarURI(), item->getVarName());
  bind(item->getPosURI(), item->getPosName());
  return item;
}

TupleNode *VariableScopeTracker::optimizeLetTuple(LetTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  item->setExpression(optimize(item->getExpression()));
  bind(item->getVarURI(), item->getVarName());
  return item;
}

// ------------------------------------------------------------ InlineVar

ASTNode *InlineVar::replaceUses(const XMLCh *uri, const XMLCh *name, ASTNode *replacement, ASTNode *root,
                                DynamicContext *context)
{
  // With no removed let, optimizeLetTuple() treats every let as an ordinary clause. The caller
  // must take the returned node, since a root that is itself a matching variable is replaced.
  removedLet_ = 0;
  removeLet_ = false;
  dryRun_ = false;
  replacement_ = replacement;
  copyContext_ = context;
  allReplaced_ = true;
  return walk(uri, name, root, &replacement->getStaticAnalysis());
}

// Works in two walks: a dry one that measures the growth and finds uses that must stay, then one
// that substitutes. Both start from the same flags and make the same choices, so the measured size
// holds for the second walk.
void InlineVar::inlineLet(XQReturn *item, LetTuple *let, DynamicContext *context, uint64_t &budget)
{
  removedLet_ = let;
  copyContext_ = context;
  replacement_ = let->getExpression();
  dryRun_ = true;
  allReplaced_ = true;
  sizeDelta_ = 0;
  const XMLCh *uri = let->getVarURI(), *name = let->getVarName();
  const StaticAnalysis *analysis = &replacement_->getStaticAnalysis();

  walk(uri, name, item, analysis);
  // A let without any visible use also counts as fully replaced and is cut out.
  removeLet_ = allReplaced_;
  // An expression that reads an outer variable of the same name can move
  // only where the let no longer hides that variable, that is once the
  // clause is gone.
  if(analysis->isVariableUsed(uri, name) && !removeLet_) return;
  // Cutting the clause saves its expression and the clause node. For a 5-node expression used
  // once, the copy adds 4 and the cut takes 6, giving -2.
  if(removeLet_) sizeDelta_ -= static_cast<int64_t>(ASTCounter::countNodes(replacement_) + 1);
  if(sizeDelta_ > 0 && static_cast<uint64_t>(sizeDelta_) > budget) return;
  // A negative delta wraps in the unsigned conversion, and the subtraction then adds it back: a
  // budget of 10 with a delta of -2 becomes 12.
  budget -= static_cast<uint64_t>(sizeDelta_);

  dryRun_ = false;
  walk(uri, name, item, analysis);
  if(removeLet_) {
    // The releaser follows the parent chain: give the clause a chain of
    // its own to take with it.
    XPath2MemoryManager *mm = let->getMemoryManager();
    let->setParent(new(mm) ContextTuple(mm));
    // The clause goes last, because its expression is the source of every copy made in the second
    // walk.
    let->release();
  }
}

ASTNode *InlineVar::optimizeVariable(XQVariable *item)
{
  if(!isVisibleUse(item->getURI(), item->getName())) return item;
  if(!replacementSafe_) {
    // The variable stays here, so its let must stay too.
    allReplaced_ = false;
    return item;
  }
  if(dryRun_) {
    // The copy takes the place of the variable node, hence the minus one: a 4-node expression
    // grows the tree by 3.
    sizeDelta_ += static_cast<int64_t>(ASTCounter::countNodes(replacement_)) - 1;
    return item;
  }
  item->release();
  // Each use gets a copy of its own, so no two places in the tree share nodes.
  return replacement_->copy(copyContext_);
}

// The substituted clause: its variable is not in scope in its own
// expression nor above it, so neither is walked.
TupleNode *InlineVar::optimizeLetTuple(LetTuple *item)
{
  if(item != removedLet_) return VariableScopeTracker::optimizeLetTuple(item);
  if(dryRun_ || !removeLet_) return item;
  // The clause after this one, or the return, takes the answered parent as its own, which unlinks
  // the let from the chain.
  return item->getParent();
}

// ------------------------------------------------------------ CountVarUse

uint32_t CountVarUse::mulCount(uint32_t a, uint32_t b)
{
  // Zero is tested before UNLIMITED, so code that never runs counts nothing even when its uses are
  // unbounded.
  if(a == 0 || b == 0) return 0;
  if(a == StaticType::UNLIMITED || b == StaticType::UNLIMITED) return StaticType::UNLIMITED;
  return a * b;
}

uint32_t CountVarUse::addCount(uint32_t a, uint32_t b)
{
  if(a == StaticType::UNLIMITED || b == StaticType::UNLIMITED) return StaticType::UNLIMITED;
  return a + b;
}

uint32_t CountVarUse::countUses(const XMLCh *uri, const XMLCh *name, ASTNode *root)
{
  useCount_ = 0;
  // No replacement is given, so only visibility matters in this walk.
  walk(uri, name, root, 0);
  return useCount_;
}

// The count is set aside so that the factor applies to this subtree alone. With 1 use so far, a
// factor of 3 and 2 uses inside, the result is 1 + 3 * 2 = 7. Nested calls multiply their factors.
ASTNode *CountVarUse::weighted(ASTNode *item, uint32_t factor)
{
  const uint32_t before = useCount_;
  useCount_ = 0;
  ASTNode *result = optimize(item);
  useCount_ = addCount(before, mulCount(factor, useCount_));
  return result;
}

ASTNode *CountVarUse::optimizeVariable(XQVariable *item)
{
  if(isVisibleUse(item->getURI(), item->getName())) useCount_ = addCount(useCount_, 1);
  return item;
}

void CountVarUse::unreachableUse()
{
  // addCount() keeps the count unbounded from here on, though an enclosing factor of 0 still makes
  // it 0.
  useCount_ = StaticType::UNLIMITED;
}

ASTNode *CountVarUse::optimizeNav(XQNav *item)
{
  uint32_t factor = 1;
  XQNav::Steps &steps = item->getSteps();
  for(XQNav::Steps::iterator i = steps.begin(); i != steps.end(); ++i) {
    i->step = weighted(i->step, factor);
    // A step runs once per item of the steps before it. With maxima 1, 5 and 2, the three steps
    // are weighted 1, 1 and 5.
    factor = mulCount(factor, staticMax(i->step));
  }
  return item;
}

// A clause's expression, and the return or test expression after the
// clauses, runs once per tuple of the clauses before it.
template <class T> T *CountVarUse::weightedByTuples(T *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  // The parent is walked and stored first, so the maximum is that of the chain now in place. With
  // at most 4 tuples, one use in the expression counts as 4.
  item->setExpression(weighted(item->getExpression(), item->getParent()->getMax()));
  return item;
}

ASTNode *CountVarUse::optimizeReturn(XQReturn *item) { return weightedByTuples(item); }

ASTNode *CountVarUse::optimizeQuantified(XQQuantified *item) { return weightedByTuples(item); }

ASTNode *CountVarUse::optimizePredicate(XQPredicate *item)
{
  item->setExpression(optimize(item->getExpression()));
  // The predicate runs once per filtered item: over at most 5 items, one use in it counts as 5.
  item->setPredicate(weighted(item->getPredicate(), staticMax(item->getExpression())));
  return item;
}

ASTNode *CountVarUse::optimizeMap(XQMap *item)
{
  item->setArg1(optimize(item->getArg1()));
  // The second argument is weighted by the largest item count of the first, which itself is
  // counted once.
  item->setArg2(weighted(item->getArg2(), staticMax(item->getArg1())));
  return item;
}

TupleNode *CountVarUse::optimizeForTuple(ForTuple *item) { return weightedByTuples(item); }

TupleNode *CountVarUse::optimizeLetTuple(LetTuple *item) { return weightedByTuples(item); }

TupleNode *CountVarUse::optimizeWhereTuple(WhereTuple *item) { return weightedByTuples(item); }

TupleNode *CountVarUse::optimizeOrderByTuple(OrderByTuple *item) { return weightedByTuples(item); }
