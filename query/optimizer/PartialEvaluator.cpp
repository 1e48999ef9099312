// PartialEvaluator: constant folding within the node budget, the
// rewrites of conditions, quantifiers, predicates, effective boolean
// values, and/or and arithmetic, and the inlining of function calls with
// the pruning of functions no longer called.
#include "optimizer/PartialEvaluator.hpp"

#include <string>
#include <utility>
#include <vector>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/OrderByTuple.hpp"
#include "context/StaticAnalysis.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQContextItem.hpp"
#include "ast/XQDocumentOrder.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQFunctionDeref.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQInlineFunction.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNamespaceBinding.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQOperator.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQStep.hpp"
#include "ast/XQVariable.hpp"
#include "ast/WhereTuple.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTSelection.hpp"
#include "ast/FunctionCardinality.hpp"
#include "ast/XQUserFunction.hpp"
#include "functions/XQUserFunctionInstance.hpp"
#include "items/Numeric.hpp"
#include "m_apm.h"
#include "memory/XPath2MemoryManager.hpp"
#include "ast/And.hpp"
#include "operators/Divide.hpp"
#include "operators/IntegerDivide.hpp"
#include "operators/Minus.hpp"
#include "operators/Mod.hpp"
#include "ast/Multiply.hpp"
#include "ast/Or.hpp"
#include "operators/Plus.hpp"
#include "operators/UnaryMinus.hpp"
#include "optimizer/ASTCounter.hpp"
#include "optimizer/FunctionReferenceFinder.hpp"
#include "optimizer/VariableScopeTracker.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

const StaticType &typeOf(const ASTNode *item)
{
  return item->getStaticAnalysis().getStaticType();
}

bool onlyNodes(const StaticType &type)
{
  return type.isType(StaticType(StaticType::NODE_TYPE, 1, 1));
}

} // namespace

ASTNode *PartialEvaluator::optimize(ASTNode *item)
{
  AutoReset<bool> walking(walking_);
  if(!walking_) {
    walking_ = true;
    nodeBudget_ = budgetFactor * ASTCounter::countNodes(item);
  }

  bool retype = false;
  {
    AutoReset<bool> saved(retypeNeeded_);
    retypeNeeded_ = false;
    item = ASTVisitor::optimize(item);
    retype = retypeNeeded_;
  }
  if(retype) {
    item = item->staticTypingImpl(0);
    retypeNeeded_ = true;
  }
  return fold(item);
}

ASTNode *PartialEvaluator::fold(ASTNode *item)
{
  if(item->getType() <= ASTNode::SEQUENCE) return item;
  const StaticAnalysis &src = item->getStaticAnalysis();
  if(src.isUsed() || src.isUpdating() || src.isPossiblyUpdating()) return item;
  if(onlyNodes(src.getStaticType()) || src.getStaticType().isType(StaticType(StaticType::FUNCTION_TYPE, 1, 1)))
    return item;

  XQSequence *folded = 0;
  try {
    Result result = item->createResult(dynamicContext_, 0);
    folded = XQSequence::constantFold(result, dynamicContext_, dynamicContext_->getMemoryManager(), item);
  }
  catch(const XQException &) {
    // Left in place: the error is raised if the expression runs.
    folded = 0;
  }
  dynamicContext_->clearDynamicContext();
  if(folded == 0) return item;
  if(!checkSizeLimit(item, folded)) {
    folded->release();
    return item;
  }
  item->release();
  return folded;
}

bool PartialEvaluator::checkSizeLimit(const ASTNode *oldTree, const ASTNode *newTree)
{
  const uint64_t oldCount = ASTCounter::countNodes(oldTree);
  const uint64_t newCount = ASTCounter::countNodes(newTree);
  if(nodeBudget_ + oldCount < newCount) return false;
  nodeBudget_ = nodeBudget_ + oldCount - newCount;
  return true;
}

void PartialEvaluator::evaluateFirstTwo(const ASTNode *item, Item::Ptr &first, Item::Ptr &second)
{
  {
    Result result = item->createResult(dynamicContext_, 0);
    first = result->next(dynamicContext_);
    if(!first.isNull()) second = result->next(dynamicContext_);
  }
  dynamicContext_->clearDynamicContext();
}

bool PartialEvaluator::evaluateBoolean(const ASTNode *item)
{
  Item::Ptr first, second;
  evaluateFirstTwo(item, first, second);
  return XQEffectiveBooleanValue::get(first, second, dynamicContext_, item);
}

const Numeric *PartialEvaluator::constantNumber(const ASTNode *item, Item::Ptr &holder)
{
  if(!item->isConstant()) return 0;
  {
    Result result = item->createResult(dynamicContext_, 0);
    holder = result->next(dynamicContext_);
  }
  dynamicContext_->clearDynamicContext();
  if(holder.isNull() || !holder->isAtomicValue()) return 0;
  const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(holder.get());
  return atom->isNumericValue() ? static_cast<const Numeric *>(atom) : 0;
}

ASTNode *PartialEvaluator::replace(ASTNode *item, ASTNode *replacement)
{
  const uint64_t oldCount = ASTCounter::countNodes(item);
  const uint64_t newCount = ASTCounter::countNodes(replacement);
  if(oldCount > newCount) nodeBudget_ += oldCount - newCount;
  item->release();
  return replacement;
}

template <class Node, class Get, class Set>
ASTNode *PartialEvaluator::keepChild(Node *item, Get get, Set set)
{
  ASTNode *child = (item->*get)();
  (item->*set)(emptySequence(child));
  replace(item, child);
  return child;
}

ASTNode *PartialEvaluator::emptySequence(const LocationInfo *location)
{
  XPath2MemoryManager *mm = dynamicContext_->getMemoryManager();
  XQSequence *result = new(mm) XQSequence(mm);
  result->setLocationInfo(location);
  result->staticTypingImpl(0);
  return result;
}

ASTNode *PartialEvaluator::literal(bool value, const LocationInfo *location)
{
  ASTNode *result = XQLiteral::create(value, dynamicContext_->getMemoryManager(), location);
  return result->staticTypingImpl(0);
}

// Conditions, quantifiers, predicates and effective boolean values.

ASTNode *PartialEvaluator::optimizeIf(XQIf *item)
{
  item->setTest(optimize(item->getTest()));
  if(item->getTest()->isConstant()) {
    ASTNode *branch = evaluateBoolean(item->getTest()) ? keepChild(item, &XQIf::getWhenTrue, &XQIf::setWhenTrue)
                                                       : keepChild(item, &XQIf::getWhenFalse, &XQIf::setWhenFalse);
    return optimize(branch);
  }
  item->setWhenTrue(optimize(item->getWhenTrue()));
  item->setWhenFalse(optimize(item->getWhenFalse()));
  return item;
}

namespace {

// Whether a clause of the chain still checks its binding against a declared
// type. Such a chain can have no tuples in its static type (`$a as
// xs:anyURI in (1 to 5)`: no integer passes) while binding it raises the
// type error, so the quantifier is not folded away.
bool checksBindingType(const TupleNode *tuple)
{
  for(; tuple != 0; tuple = tuple->getParent())
    if(tuple->getType() == TupleNode::FOR &&
       static_cast<const ForTuple *>(tuple)->getExpression()->getType() == ASTNode::TREAT_AS)
      return true;
  return false;
}

} // namespace

ASTNode *PartialEvaluator::optimizeQuantified(XQQuantified *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  if(item->getParent()->getMax() == 0 && !checksBindingType(item->getParent()))
    return replace(item, literal(item->getQuantifierType() == XQQuantified::EVERY, item));

  item->setExpression(optimize(item->getExpression()));
  if(!item->getExpression()->isConstant() || item->getParent()->getMin() == 0) return item;
  return replace(item, literal(evaluateBoolean(item->getExpression()), item));
}

ASTNode *PartialEvaluator::optimizePredicate(XQPredicate *item)
{
  item->setPredicate(optimize(item->getPredicate()));
  const ASTNode *predicate = item->getPredicate();
  if(predicate->isConstant()) {
    Item::Ptr first, second;
    evaluateFirstTwo(predicate, first, second);
    const bool positional = !first.isNull() && second.isNull() && first->isAtomicValue() &&
                            static_cast<const AnyAtomicType *>(first.get())->isNumericValue();
    if(!positional) {
      if(!XQEffectiveBooleanValue::get(first, second, dynamicContext_, item))
        return optimize(replace(item, emptySequence(item->getExpression())));
      return optimize(keepChild(item, &XQPredicate::getExpression, &XQPredicate::setExpression));
    }
  }
  else {
    const StaticType &type = typeOf(predicate);
    if(type.getMax() == 0) return optimize(replace(item, emptySequence(item->getExpression())));
    if(type.getMin() >= 1 && onlyNodes(type))
      return optimize(keepChild(item, &XQPredicate::getExpression, &XQPredicate::setExpression));
  }

  item->setExpression(optimize(item->getExpression()));
  if(typeOf(item->getExpression()).getMax() == 0)
    return keepChild(item, &XQPredicate::getExpression, &XQPredicate::setExpression);
  return item;
}

ASTNode *PartialEvaluator::optimizeEffectiveBooleanValue(XQEffectiveBooleanValue *item)
{
  item->setExpression(optimize(item->getExpression()));
  const StaticType &type = typeOf(item->getExpression());
  if(type.getMax() == 0) return replace(item, literal(false, item));
  if(type.getMin() >= 1 && onlyNodes(type)) return replace(item, literal(true, item));
  if(type.getMin() == 1 && type.getMax() == 1 && type.isType(StaticType(StaticType::BOOLEAN_TYPE, 1, 1)))
    return keepChild(item, &XQEffectiveBooleanValue::getExpression, &XQEffectiveBooleanValue::setExpression);
  return item;
}

// FLWOR expressions.

namespace {

// The clause of `chain` right below its ContextTuple; null when the chain
// has no clause, or holds an order by (whose sort would then take in the
// outer clauses' tuples) or a clause kind this pass does not know.
TupleNode *mergeableTop(TupleNode *chain)
{
  if(chain->getType() == TupleNode::CONTEXT_TUPLE) return 0;
  for(TupleNode *clause = chain;; clause = clause->getParent()) {
    const TupleNode::Type type = clause->getType();
    if(type != TupleNode::FOR && type != TupleNode::LET && type != TupleNode::WHERE) return 0;
    if(clause->getParent()->getType() == TupleNode::CONTEXT_TUPLE) return clause;
  }
}

// The expression of a clause of a known kind; null for the others.
const ASTNode *clauseExpression(const TupleNode *clause)
{
  switch(clause->getType()) {
  case TupleNode::FOR: return static_cast<const ForTuple *>(clause)->getExpression();
  case TupleNode::LET: return static_cast<const LetTuple *>(clause)->getExpression();
  case TupleNode::WHERE: return static_cast<const WhereTuple *>(clause)->getExpression();
  case TupleNode::ORDER_BY: return static_cast<const OrderByTuple *>(clause)->getExpression();
  default: return 0;
  }
}

} // namespace

ASTNode *PartialEvaluator::optimizeReturn(XQReturn *item)
{
  ASTNode *result = inlineLetClauses(item);
  if(result != item) return optimize(result);
  result = ASTVisitor::optimizeReturn(item);
  if(result != item) return result;

  // for $a in X return for $b in Y return Z is for $a in X, $b in Y return Z.
  // An inner return without a clause is left as it is.
  bool merged = false;
  while(item->getExpression()->getType() == ASTNode::RETURN) {
    XQReturn *inner = static_cast<XQReturn *>(item->getExpression());
    TupleNode *top = mergeableTop(inner->getParent());
    if(top == 0) break;
    TupleNode *innerContext = top->getParent();
    top->setParent(item->getParent());
    item->setParent(innerContext);
    item->setExpression(emptySequence(item));
    replace(item, inner);
    item = inner;
    merged = true;
  }
  result = inlineLetClauses(item);
  if(result != item) return result;
  if(item->getParent()->getType() == TupleNode::CONTEXT_TUPLE) {
    return keepChild(item, &XQReturn::getExpression, &XQReturn::setExpression);
  }
  if(!merged) return item;
  // The clauses' tuple counts and the variables used from outside change.
  retypeNeeded_ = true;
  return item->staticTyping(0, 0);
}

namespace {

typedef std::vector<std::pair<LetTuple *, uint32_t> > LetUseCounts;

// Adds to each let variable's count its uses in `item`, times `m`.
void countLetUses(ASTNode *item, LetUseCounts &counts, uint32_t m)
{
  for(LetUseCounts::value_type &entry : counts) {
    const uint32_t uses = CountVarUse().countUses(entry.first->getVarURI(), entry.first->getVarName(), item);
    entry.second = CountVarUse::addCount(entry.second, CountVarUse::mulCount(m, uses));
  }
}

// Walks the chain from its outermost clause down: each clause's expression
// adds to the counts of the lets above it, then a let is recorded, as
// trivial when its value is a constant, a variable or the context item.
// False when the chain holds a clause kind whose expressions are unknown.
bool collectLetClauses(TupleNode *clause, std::vector<LetTuple *> &trivial, LetUseCounts &counts)
{
  if(clause->getType() == TupleNode::CONTEXT_TUPLE) return true;
  ASTNode *expr = const_cast<ASTNode *>(clauseExpression(clause));
  if(expr == 0 || !collectLetClauses(clause->getParent(), trivial, counts)) return false;
  countLetUses(expr, counts, clause->getParent()->getMax());
  if(clause->getType() == TupleNode::LET) {
    LetTuple *let = static_cast<LetTuple *>(clause);
    if(expr->isConstant() || expr->getType() == ASTNode::VARIABLE || expr->getType() == ASTNode::CONTEXT_ITEM)
      trivial.push_back(let);
    else
      counts.push_back(std::make_pair(let, 0u));
  }
  return true;
}

} // namespace

// Substitutes the lets whose value is trivial, or whose variable is used
// at most once (weighted by how often the use runs), into their uses; a
// clause left unused is removed. Growth is paid from the budget.
ASTNode *PartialEvaluator::inlineLetClauses(XQReturn *item)
{
  std::vector<LetTuple *> trivial;
  LetUseCounts counts;
  if(!collectLetClauses(item->getParent(), trivial, counts)) return item;
  countLetUses(item->getExpression(), counts, item->getParent()->getMax());

  std::vector<LetTuple *> chosen(trivial);
  for(const LetUseCounts::value_type &entry : counts)
    if(entry.second <= 1) chosen.push_back(entry.first);
  if(chosen.empty()) return item;
  for(LetTuple *let : chosen) InlineVar().inlineLet(item, let, dynamicContext_, nodeBudget_);
  retypeNeeded_ = true;
  return item->staticTyping(0, 0);
}

// Counts of FLWOR expressions as counts of paths.

namespace {

bool sameVariable(const XQVariable *var, const ForTuple *clause)
{
  return XPath2Utils::equals(var->getURI(), clause->getVarURI()) &&
         XPath2Utils::equals(var->getName(), clause->getVarName());
}

// Puts the context item in place of the for clause's variable in a where
// condition, or (checking) finds whether that is sound: every use of the
// variable must be read in the condition's own focus, i.e. reached from
// the top only through kinds that evaluate their operands in the focus
// they are given (and only through the first step of a path, the filtered
// expression of a filter). A use anywhere else (a later step, a predicate,
// a nested FLWOR or function item that may bind a variable of that name)
// makes the condition unsound to rewrite.
class FocusSubstitution : public ASTVisitor
{
public:
  FocusSubstitution(const ForTuple *clause, XPath2MemoryManager *mm)
    : ASTVisitor(0), clause_(clause), mm_(mm), apply_(false), top_(true), unsound_(false), replaced_(0)
  {
  }

  // Whether the substitution in `condition` is sound; nothing is changed.
  bool check(ASTNode *condition)
  {
    apply_ = false;
    top_ = true;
    unsound_ = false;
    optimize(condition);
    return !unsound_;
  }
  // The condition with the substitution made; run after check().
  ASTNode *apply(ASTNode *condition)
  {
    apply_ = true;
    top_ = true;
    return optimize(condition);
  }

protected:
  ASTNode *optimize(ASTNode *item) override
  {
    const unsigned int before = replaced_;
    ASTNode *result = visit(item);
    // Each node above a substitution takes in its operands' new analysis
    // (the variable no longer read, the focus read instead).
    if(apply_ && replaced_ != before && result->getType() != ASTNode::CONTEXT_ITEM)
      result = result->staticTypingImpl(0);
    return result;
  }

private:
  ASTNode *visit(ASTNode *item)
  {
    switch(item->getType()) {
    case ASTNode::VARIABLE: {
      XQVariable *var = static_cast<XQVariable *>(item);
      if(!sameVariable(var, clause_)) return item;
      if(!top_) unsound_ = true;
      if(!apply_) return item;
      ++replaced_;
      XQContextItem *dot = new(mm_) XQContextItem(mm_);
      dot->setLocationInfo(var);
      StaticAnalysis &src = dot->getStaticAnalysis();
      src.getStaticType() = var->getStaticAnalysis().getStaticType();
      src.setProperties(var->getStaticAnalysis().getProperties());
      src.contextItemUsed(true);
      var->release();
      return dot;
    }
    case ASTNode::NAV: {
      XQNav *nav = static_cast<XQNav *>(item);
      XQNav::Steps &steps = nav->getSteps();
      AutoReset<bool> focus(top_);
      for(XQNav::Steps::iterator i = steps.begin(); i != steps.end(); ++i) {
        if(i != steps.begin()) top_ = false;
        i->step = optimize(i->step);
      }
      // "./a" is "a" when the context item is a node.
      if(apply_ && steps.size() > 1 && steps[0].step->getType() == ASTNode::CONTEXT_ITEM &&
         steps[1].step->getType() == ASTNode::STEP) {
        steps[0].step->release();
        steps.erase(steps.begin());
      }
      return item;
    }
    case ASTNode::PREDICATE: {
      XQPredicate *filter = static_cast<XQPredicate *>(item);
      AutoReset<bool> focus(top_);
      filter->setExpression(optimize(filter->getExpression()));
      top_ = false;
      filter->setPredicate(optimize(filter->getPredicate()));
      return item;
    }
    case ASTNode::FT_CONTAINS: {
      // The selection's expressions are no nodes of the tree: a use of the
      // variable there cannot be replaced.
      const FTSelection *selection = static_cast<FTContains *>(item)->getSelection();
      if(selection != 0 &&
         selection->getStaticAnalysis().isVariableUsed(clause_->getVarURI(), clause_->getVarName()))
        unsound_ = true;
      AutoReset<bool> focus(top_);
      top_ = false;
      return ASTVisitor::optimize(item);
    }
    case ASTNode::LITERAL:
    case ASTNode::NUMERIC_LITERAL:
    case ASTNode::SEQUENCE:
    case ASTNode::FUNCTION:
    case ASTNode::IF:
    case ASTNode::INSTANCE_OF:
    case ASTNode::CASTABLE_AS:
    case ASTNode::CAST_AS:
    case ASTNode::TREAT_AS:
    case ASTNode::OPERATOR:
    case ASTNode::PROMOTE_UNTYPED:
    case ASTNode::PROMOTE_NUMERIC:
    case ASTNode::PROMOTE_ANY_URI:
    case ASTNode::DOCUMENT_ORDER:
    case ASTNode::ATOMIZE:
    case ASTNode::EFFECTIVE_BOOLEAN_VALUE: return ASTVisitor::optimize(item);
    default: {
      AutoReset<bool> focus(top_);
      top_ = false;
      return ASTVisitor::optimize(item);
    }
    }
  }

  const ForTuple *clause_;
  XPath2MemoryManager *mm_;
  bool apply_;
  // Whether the node visited is evaluated in the condition's own focus.
  bool top_;
  bool unsound_;
  // The variables replaced so far.
  unsigned int replaced_;
};

bool readsNothingUnsafe(const StaticAnalysis &src)
{
  return !src.isUpdating() && !src.isPossiblyUpdating();
}

// The path when `item` is `$v/s1/.../sn` of child and attribute steps
// without predicates (maybe in its document-order node); null otherwise.
XQNav *stepsFromVariable(ASTNode *item, const ForTuple *clause)
{
  if(item->getType() == ASTNode::DOCUMENT_ORDER) item = static_cast<XQDocumentOrder *>(item)->getExpression();
  if(item->getType() != ASTNode::NAV) return 0;
  XQNav *nav = static_cast<XQNav *>(item);
  const XQNav::Steps &steps = nav->getSteps();
  if(steps.size() < 2 || steps[0].step->getType() != ASTNode::VARIABLE ||
     !sameVariable(static_cast<const XQVariable *>(steps[0].step), clause))
    return 0;
  for(size_t i = 1; i < steps.size(); ++i) {
    if(steps[i].step->getType() != ASTNode::STEP) return 0;
    const XQStep::Axis axis = static_cast<const XQStep *>(steps[i].step)->getAxis();
    if(axis != XQStep::CHILD && axis != XQStep::ATTRIBUTE) return 0;
  }
  return nav;
}

} // namespace

ASTNode *PartialEvaluator::optimizeFunction(XQFunction *item)
{
  ASTNode *result = ASTVisitor::optimizeFunction(item);
  if(result != item) return result;
  VectorOfASTNode &args = item->getArguments();
  if(dynamic_cast<FunctionCount *>(item) == 0 || args.size() != 1 || args[0]->getType() != ASTNode::RETURN)
    return item;
  ASTNode *path = countedPath(static_cast<XQReturn *>(args[0]));
  if(path == 0) return item;
  args[0] = path;
  retypeNeeded_ = true;
  return item->staticTypingImpl(0);
}

// count(for $v in P where C return R): a for clause right below the
// chain's context (no positional variable), then only where clauses, each
// a single boolean (never a position) that reads $v and no focus. P must
// yield nodes only, so that filtering it and stepping from it raise nothing
// new; R is $v, or $v/s1/.../sn of child and attribute steps over a P of
// distinct nodes, so that the nodes reached from distinct items of P are
// distinct and a path's removal of duplicates changes no count. Count ignores the order, so the path's
// document order may differ from the FLWOR's.
ASTNode *PartialEvaluator::countedPath(XQReturn *flwor)
{
  std::vector<WhereTuple *> wheres;
  TupleNode *clause = flwor->getParent();
  for(; clause->getType() == TupleNode::WHERE; clause = clause->getParent())
    wheres.insert(wheres.begin(), static_cast<WhereTuple *>(clause));
  if(clause->getType() != TupleNode::FOR || clause->getParent()->getType() != TupleNode::CONTEXT_TUPLE) return 0;
  ForTuple *binding = static_cast<ForTuple *>(clause);
  if(binding->getPosName() != 0 && *binding->getPosName() != 0) return 0;
  if(binding->getVarName() == 0) return 0;

  ASTNode *source = binding->getExpression();
  const StaticAnalysis &sourceSrc = source->getStaticAnalysis();
  if(!readsNothingUnsafe(sourceSrc) ||
     !sourceSrc.getStaticType().isType(StaticType(StaticType::NODE_TYPE, 0, StaticType::UNLIMITED)))
    return 0;

  ASTNode *ret = flwor->getExpression();
  XQNav *retSteps = 0;
  if(ret->getType() != ASTNode::VARIABLE || !sameVariable(static_cast<XQVariable *>(ret), binding)) {
    retSteps = stepsFromVariable(ret, binding);
    // The path form counts each node once: P's items must be distinct.
    if(retSteps == 0 ||
       (source->getType() != ASTNode::DOCUMENT_ORDER && !(sourceSrc.getProperties() & StaticAnalysis::IN_DOC_ORDER)))
      return 0;
  }

  XPath2MemoryManager *mm = dynamicContext_->getMemoryManager();
  FocusSubstitution substitution(binding, mm);
  for(WhereTuple *where : wheres) {
    // A test that is an effective boolean value (of a number, say) is left
    // to the where clause.
    const ASTNode *test = where->getExpression();
    const StaticAnalysis &src = test->getStaticAnalysis();
    const StaticType &type = src.getStaticType();
    if(test->getType() == ASTNode::EFFECTIVE_BOOLEAN_VALUE || type.getMin() != 1 || type.getMax() != 1 ||
       !type.isType(StaticType(StaticType::BOOLEAN_TYPE, 1, 1)) ||
       src.areContextFlagsUsed() || !readsNothingUnsafe(src) ||
       !src.isVariableUsed(binding->getVarURI(), binding->getVarName()) ||
       !substitution.check(where->getExpression()))
      return 0;
  }

  // The filters go on P's last step when P is a path ending in a forward
  // step, so that a walk over records can test them; else around P.
  binding->setExpression(emptySequence(source));
  ASTNode *outer = source;
  XQNav *nav = 0;
  if(outer->getType() == ASTNode::DOCUMENT_ORDER) {
    ASTNode *inner = static_cast<XQDocumentOrder *>(outer)->getExpression();
    if(inner->getType() == ASTNode::NAV) nav = static_cast<XQNav *>(inner);
  }
  else if(outer->getType() == ASTNode::NAV)
    nav = static_cast<XQNav *>(outer);
  ASTNode **filtered = &outer;
  if(nav != 0 && !nav->getSteps().empty() && nav->getSteps().back().step->getType() == ASTNode::STEP) {
    const XQStep::Axis axis = static_cast<const XQStep *>(nav->getSteps().back().step)->getAxis();
    if(axis == XQStep::CHILD || axis == XQStep::DESCENDANT || axis == XQStep::DESCENDANT_OR_SELF ||
       axis == XQStep::ATTRIBUTE || axis == XQStep::SELF)
      filtered = &nav->getSteps().back().step;
    else
      nav = 0;
  }
  else
    nav = 0;
  for(WhereTuple *where : wheres) {
    ASTNode *condition = substitution.apply(where->getExpression());
    where->setExpression(emptySequence(condition));
    XQPredicate *filter = new(mm) XQPredicate(*filtered, condition, mm);
    filter->setLocationInfo(condition);
    *filtered = filter->staticTypingImpl(0);
  }

  if(retSteps != 0) {
    XQNav::Steps &steps = retSteps->getSteps();
    if(nav == 0) {
      nav = new(mm) XQNav(outer, mm);
      nav->setLocationInfo(retSteps);
      nav->setSortAdded(true);
      outer = nav;
    }
    for(size_t i = 1; i < steps.size(); ++i) nav->addStep(steps[i]);
    steps.resize(1);
  }
  if(nav != 0) nav->staticTypingImpl(0);
  if(outer != nav) outer = outer->staticTypingImpl(0);
  replace(flwor, outer);
  return outer;
}

// Operators.

ASTNode *PartialEvaluator::optimizeOperator(XQOperator *item)
{
  ASTNode *result = ASTVisitor::optimizeOperator(item);
  if(result != item) return result;
  const XMLCh *name = item->getOperatorName();
  if(name == And::name) return optimizeAndOr(item, false);
  if(name == Or::name) return optimizeAndOr(item, true);
  if(name == Plus::name || name == Minus::name || name == Multiply::name || name == Divide::name ||
     name == Mod::name || name == IntegerDivide::name || name == UnaryMinus::name)
    return optimizeArithmetic(item);
  return item;
}

// The first operand that uses nothing dynamic and evaluates to `decider`
// decides the whole and/or.
ASTNode *PartialEvaluator::optimizeAndOr(XQOperator *item, bool decider)
{
  for(const ASTNode *arg : item->getArguments()) {
    if(arg->getStaticAnalysis().isUsed()) continue;
    if(evaluateBoolean(arg) == decider) return replace(item, literal(decider, item));
  }
  return item;
}

namespace {

// The rule an identity depends on: the operand that stays must have the
// operator's own result type and cardinality, or dropping the operator
// would change the type of the value (or drop a type error).
bool keepsType(const ASTNode *kept, const ASTNode *op)
{
  const StaticType &k = typeOf(kept);
  const StaticType &o = typeOf(op);
  return k.getFlags() == o.getFlags() && k.getMax() <= 1 && k.getMin() == o.getMin() && k.getMax() == o.getMax();
}

bool isInteger(const Numeric *number, const DynamicContext *context)
{
  return number->isInstanceOfType(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, u"integer", context);
}

bool isZero(const Numeric *number)
{
  return number != 0 && (number->getState() == Numeric::NUM || number->getState() == Numeric::NEG_NUM) &&
         number->isZero();
}

bool isOne(const Numeric *number)
{
  return number != 0 && number->getState() == Numeric::NUM && number->asMAPM() == MAPM(1);
}

} // namespace

namespace {

// A single integer or decimal: the values on which + - and * are exact.
bool isExact(const ASTNode *item)
{
  const StaticType &type = typeOf(item);
  return type.getFlags() == StaticType::DECIMAL_TYPE && type.getMax() <= 1;
}

// '+', '-' or '*' for a binary operator of those kinds whose operands and
// value are all exact; 0 otherwise.
char exactKind(const ASTNode *item)
{
  if(item->getType() != ASTNode::OPERATOR) return 0;
  const XQOperator *op = static_cast<const XQOperator *>(item);
  if(op->getArguments().size() != 2 || !isExact(op) || !isExact(op->getArguments()[0]) ||
     !isExact(op->getArguments()[1]))
    return 0;
  const XMLCh *name = op->getOperatorName();
  return name == Plus::name ? '+' : name == Minus::name ? '-' : name == Multiply::name ? '*' : 0;
}

char opposite(char kind)
{
  return kind == '+' ? '-' : '+';
}

} // namespace

ASTNode *PartialEvaluator::makeOperator(char kind, ASTNode *left, ASTNode *right, const LocationInfo *location)
{
  XPath2MemoryManager *mm = dynamicContext_->getMemoryManager();
  VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
  args.push_back(left);
  args.push_back(right);
  XQOperator *result = kind == '+'   ? static_cast<XQOperator *>(new(mm) Plus(args, mm))
                       : kind == '-' ? static_cast<XQOperator *>(new(mm) Minus(args, mm))
                                     : static_cast<XQOperator *>(new(mm) Multiply(args, mm));
  result->setLocationInfo(location);
  return result->staticTypingImpl(0);
}

// Regroups an exact sum, difference or product with a constant operand and
// a constant inner operand so that the two constants meet in one operator,
// which folding then evaluates. Answers null when nothing matches. With
// doubles and floats the order of the operations changes the rounding, so
// only exact operands are regrouped.
ASTNode *PartialEvaluator::regroup(XQOperator *item, char kind)
{
  ASTNode *a = item->getArguments()[0];
  ASTNode *b = item->getArguments()[1];
  const char family = kind == '*' ? '*' : 0;
  const char kindA = exactKind(a), kindB = exactKind(b);
  const bool matchA = kindA != 0 && (family == '*' ? kindA == '*' : kindA != '*');
  const bool matchB = kindB != 0 && (family == '*' ? kindB == '*' : kindB != '*');

  ASTNode *result = 0;
  XQOperator *inner = 0;
  if(b->isConstant() && matchA) {
    inner = static_cast<XQOperator *>(a);
    ASTNode *x = inner->getArguments()[0], *y = inner->getArguments()[1];
    if(x->isConstant())
      result = makeOperator(kindA, makeOperator(kind, x, b, item), y, inner);
    else if(y->isConstant()) {
      const char joined = kind == '+' ? kindA : kind == '-' ? opposite(kindA) : '*';
      result = makeOperator(kindA, x, makeOperator(joined, y, b, inner), item);
    }
  }
  else if(a->isConstant() && matchB) {
    inner = static_cast<XQOperator *>(b);
    ASTNode *x = inner->getArguments()[0], *y = inner->getArguments()[1];
    const char turned = kind == '-' ? opposite(kindB) : kindB;
    if(x->isConstant())
      result = makeOperator(turned, makeOperator(kind, a, x, item), y, inner);
    else if(y->isConstant())
      result = makeOperator(kind, makeOperator(turned, a, y, inner), x, item);
  }
  if(result == 0) return 0;

  // Every operand now hangs in the new operators; the old two go.
  inner->setArgument(0, emptySequence(inner));
  inner->setArgument(1, emptySequence(inner));
  item->setArgument(inner == a ? 1 : 0, emptySequence(item));
  item->release();
  retypeNeeded_ = true;
  return optimize(result);
}

ASTNode *PartialEvaluator::optimizeArithmetic(XQOperator *item)
{
  for(const ASTNode *arg : item->getArguments())
    if(typeOf(arg).getMax() == 0) return replace(item, emptySequence(item));

  const XMLCh *name = item->getOperatorName();
  if(item->getArguments().size() != 2 || name == Mod::name || name == IntegerDivide::name) return item;
  const StaticType &type = typeOf(item);
  if(!type.isType(StaticType(StaticType::NUMERIC_TYPE, 1, 1))) return item;
  // Integers and decimals: exact arithmetic, no signed zero.
  const bool exact = type.getFlags() == StaticType::DECIMAL_TYPE;
  const char kind = exactKind(item);
  if(kind != 0) {
    ASTNode *regrouped = regroup(item, kind);
    if(regrouped != 0) return regrouped;
  }

  ASTNode *a = item->getArguments()[0];
  ASTNode *b = item->getArguments()[1];
  Item::Ptr holdA, holdB;
  const Numeric *numA = constantNumber(a, holdA);
  const Numeric *numB = constantNumber(b, holdB);
  // An integer constant keeps an exact operand's own type (integer or
  // decimal) through + - and *.
  const bool intB = numB != 0 && isInteger(numB, dynamicContext_);
  const bool intA = numA != 0 && isInteger(numA, dynamicContext_);

  int keep = -1;
  if(name == Plus::name) {
    if(exact && intB && isZero(numB)) keep = 0;
    else if(exact && intA && isZero(numA)) keep = 1;
  }
  else if(name == Minus::name) {
    if(exact && intB && isZero(numB)) keep = 0;
    else if(exact && intA && isZero(numA) && keepsType(b, item)) {
      XPath2MemoryManager *mm = dynamicContext_->getMemoryManager();
      VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
      args.push_back(b);
      UnaryMinus *negation = new(mm) UnaryMinus(false, args, mm);
      negation->setLocationInfo(item);
      item->setArgument(1, emptySequence(b));
      replace(item, negation);
      retypeNeeded_ = true;
      return negation->staticTypingImpl(0);
    }
  }
  else if(name == Multiply::name) {
    if((!exact || intB) && isOne(numB)) keep = 0;
    else if((!exact || intA) && isOne(numA)) keep = 1;
  }
  else if(name == Divide::name) {
    if(!exact && isOne(numB)) keep = 0;
  }
  if(keep < 0 || !keepsType(item->getArguments()[keep], item)) return item;

  ASTNode *kept = item->getArguments()[keep];
  item->setArgument(keep, emptySequence(kept));
  replace(item, kept);
  return kept;
}

// ------------------------------------------------------------ inlining

namespace {

// Rebuilds the function lists of `query` and its imported modules keeping,
// in order, the functions in `reached`; the bodies of the others are
// released. The new list comes from the old one's manager, so that the
// query can free it.
void pruneUnusedFunctions(XQQuery *query, const FunctionReferenceFinder::FunctionSet &reached)
{
  for(XQQuery *module : query->getImportedModules()) pruneUnusedFunctions(module, reached);
  XQQuery::UserFunctions kept(query->getFunctions().get_allocator());
  for(XQUserFunction *func : query->getFunctions()) {
    if(reached.count(func) != 0) {
      kept.push_back(func);
    }
    else if(func->getFunctionBody() != 0) {
      func->getFunctionBody()->release();
      func->setFunctionBody(0);
    }
  }
  query->getFunctions().swap(kept);
}

void pruneUnusedFunctions(XQQuery *query)
{
  FunctionReferenceFinder finder;
  pruneUnusedFunctions(query, finder.collect(query));
}

struct Parameter
{
  const XMLCh *uri;
  const XMLCh *name;
};

// The FLWOR that binds each argument, copied, to a fresh variable (named
// after `freshName`, or after the parameter when it is null) and returns a
// copy of `body` in which the parameters read those variables. A parameter
// with a use the renaming cannot reach (in a full-text selection) is also
// bound by its own name to its fresh variable, after every argument is
// bound, so that no argument sees another parameter. The clauses and the
// return take `location`.
XQReturn *bindArguments(const ASTNode *body, const std::vector<Parameter> &params, const VectorOfASTNode &args,
                        const XMLCh *freshName, const LocationInfo *location, DynamicContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  TupleNode *clauses = new(mm) ContextTuple(mm);
  clauses->setLocationInfo(location);
  ASTNode *result = body->copy(context);
  // A read of the fresh variable, with the argument's type and node
  // properties.
  auto readOf = [&](const XMLCh *uri, const XMLCh *fresh, const ASTNode *arg) {
    XQVariable *use = new(mm) XQVariable(uri, fresh, mm);
    use->setLocationInfo(arg);
    StaticAnalysis &src = use->getStaticAnalysis();
    src.getStaticType() = arg->getStaticAnalysis().getStaticType();
    src.setProperties(arg->getStaticAnalysis().getProperties() &
                      ~(StaticAnalysis::IN_SUBTREE | StaticAnalysis::SAME_DOCUMENT));
    src.variableUsed(uri, fresh);
    return use;
  };
  std::vector<std::pair<size_t, const XMLCh *> > unreached;
  for(size_t i = 0; i < params.size() && i < args.size(); ++i) {
    const ASTNode *arg = args[i];
    const XMLCh *uri = freshName == 0 ? params[i].uri : 0;
    const XMLCh *fresh = context->allocateTempVarName(freshName == 0 ? params[i].name : freshName);
    clauses = new(mm) LetTuple(clauses, uri, fresh, arg->copy(context), mm);
    clauses->setLocationInfo(location);

    // Every use of the parameter becomes a read of the fresh variable.
    XQVariable *use = readOf(uri, fresh, arg);
    InlineVar rename;
    result = rename.replaceUses(params[i].uri, params[i].name, use, result, context);
    use->release();
    if(!rename.allReplaced()) unreached.push_back(std::make_pair(i, fresh));
  }
  for(const std::pair<size_t, const XMLCh *> &p : unreached) {
    const size_t i = p.first;
    const XMLCh *uri = freshName == 0 ? params[i].uri : 0;
    clauses = new(mm) LetTuple(clauses, params[i].uri, params[i].name, readOf(uri, p.second, args[i]), mm);
    clauses->setLocationInfo(location);
  }
  XQReturn *flwor = new(mm) XQReturn(clauses, result, mm);
  flwor->setLocationInfo(location);
  return flwor;
}

// A global function's body sees only the global variables and has no
// focus; moved to a call site it would see the bindings and the focus
// there, so it is inlined only when it reads neither.
bool bodyIsClosed(const XQUserFunction *func)
{
  const StaticAnalysis &src = func->getBodyStaticAnalysis();
  if(!func->isGlobal()) return true;
  if(src.areContextFlagsUsed()) return false;
  for(const StaticAnalysis::VarEntry *v = src.variablesUsed(); v != 0; v = v->prev) {
    bool parameter = false;
    if(func->getArgumentSpecs() != 0) {
      for(const XQUserFunction::ArgumentSpec *spec : *func->getArgumentSpecs())
        parameter = parameter || (XPath2Utils::equals(spec->getURI(), v->uri) &&
                                  XPath2Utils::equals(spec->getName(), v->name));
    }
    if(!parameter) return false;
  }
  return true;
}

const XMLCh ARG_PREFIX[] = u"#arg";
const XMLCh INLINE_ARG[] = u"inline_arg";

} // namespace

void PartialEvaluator::optimizeQuery(XQQuery *query)
{
  retypeNeeded_ = false;
  if(query->getQueryBody() == 0) {
    // A library module: walked, never pruned.
    ASTVisitor::optimizeQuery(query);
    return;
  }
  AutoReset<bool> walking(walking_);
  walking_ = true;
  pruneUnusedFunctions(query);
  nodeBudget_ = budgetFactor * ASTCounter::countQuery(query);
  inlineDepthLeft_ = maxInlineDepth;
  ASTVisitor::optimizeQuery(query);
  // Inlining can leave functions without callers.
  pruneUnusedFunctions(query);
}

XQUserFunction *PartialEvaluator::optimizeFunctionDef(XQUserFunction *item)
{
  AutoReset<uint64_t> budget(nodeBudget_);
  AutoReset<bool> walking(walking_);
  walking_ = true;
  nodeBudget_ = functionBudgetFactor * ASTCounter::countNodes(item->getFunctionBody());
  return ASTVisitor::optimizeFunctionDef(item);
}

ASTNode *PartialEvaluator::inlineFunction(const XQUserFunctionInstance *call, DynamicContext *context)
{
  const XQUserFunction *func = call->getFunctionDefinition();
  std::vector<Parameter> params;
  if(func->getArgumentSpecs() != 0) {
    for(const XQUserFunction::ArgumentSpec *spec : *func->getArgumentSpecs())
      params.push_back(Parameter{spec->getURI(), spec->getName()});
  }
  XQReturn *result = bindArguments(func->getFunctionBody(), params, call->getArguments(), 0, call, context);
  result->getStaticAnalysis().copy(func->getBodyStaticAnalysis());
  for(const ASTNode *arg : call->getArguments()) result->getStaticAnalysis().add(arg->getStaticAnalysis());
  return result;
}

ASTNode *PartialEvaluator::acceptInlined(ASTNode *old, ASTNode *inlined)
{
  if(!checkSizeLimit(old, inlined)) {
    inlined->release();
    return old;
  }
  retypeNeeded_ = true;
  ASTNode *result = optimize(inlined->staticTyping(0, 0));
  old->release();
  return result;
}

ASTNode *PartialEvaluator::optimizeUserFunction(XQUserFunctionInstance *item)
{
  VectorOfASTNode &args = item->getArguments();
  bool constantArg = args.empty();
  for(ASTNode *&arg : args) {
    arg = optimize(arg);
    constantArg = constantArg || arg->isConstant();
  }
  const XQUserFunction *func = item->getFunctionDefinition();
  if(func->getFunctionBody() == 0 || inlineDepthLeft_ == 0 || (func->isRecursive() && !constantArg) ||
     !bodyIsClosed(func))
    return item;

  AutoReset<uint64_t> depth(inlineDepthLeft_);
  --inlineDepthLeft_;
  return acceptInlined(item, inlineFunction(item, dynamicContext_));
}

ASTNode *PartialEvaluator::optimizeNamespaceBinding(XQNamespaceBinding *item)
{
  AutoNsScopeReset scope(dynamicContext_, item->getNamespaces());
  if(dynamicContext_ != 0) {
    const XMLCh *ns = item->getNamespaces()->lookupNamespaceURI(u"");
    dynamicContext_->setDefaultElementAndTypeNS(dynamicContext_->getMemoryManager()->getPooledString(ns));
  }
  item->setExpression(optimize(item->getExpression()));
  return item;
}

ASTNode *PartialEvaluator::optimizeInlineFunction(XQInlineFunction *item)
{
  if(item->getUserFunction() != 0 && item->getInstance() != 0 &&
     item->getInstance()->getType() == ASTNode::USER_FUNCTION) {
    ASTNode *inlined =
      inlineFunction(static_cast<const XQUserFunctionInstance *>(item->getInstance()), dynamicContext_);
    // The definition stays with the memory manager: copies of this item
    // made before share it.
    item->getInstance()->release();
    item->setUserFunction(0);
    retypeNeeded_ = true;
    item->setInstance(inlined->staticTyping(0, 0));
  }
  if(item->getInstance() != 0) item->setInstance(optimize(item->getInstance()));
  return item;
}

ASTNode *PartialEvaluator::optimizeFunctionDeref(XQFunctionDeref *item)
{
  ASTVisitor::optimizeFunctionDeref(item);
  const ASTNode *callee = item->getExpression();
  unsigned int arity = 0;
  const ASTNode *instance = 0;
  if(callee->getType() == ASTNode::INLINE_FUNCTION) {
    arity = static_cast<const XQInlineFunction *>(callee)->getNumArgs();
    instance = static_cast<const XQInlineFunction *>(callee)->getInstance();
  }
  else if(callee->getType() == ASTNode::FUNCTION_REF) {
    arity = static_cast<const XQFunctionRef *>(callee)->getNumArgs();
    instance = static_cast<const XQFunctionRef *>(callee)->getInstance();
  }
  XPath2MemoryManager *mm = dynamicContext_->getMemoryManager();
  VectorOfASTNode none{VintrelAllocator<ASTNode *>(mm)};
  const VectorOfASTNode &args = item->getArguments() != 0 ? *item->getArguments() : none;
  if(instance == 0 || args.size() != arity || inlineDepthLeft_ == 0) return item;

  // The instance reads the arguments as "#arg0", "#arg1", ...
  std::vector<Parameter> params;
  for(unsigned int i = 0; i < arity; ++i) {
    std::u16string name = ARG_PREFIX;
    for(char c : std::to_string(i)) name += static_cast<char16_t>(c);
    params.push_back(Parameter{0, mm->getPooledString(name.c_str())});
  }
  AutoReset<uint64_t> depth(inlineDepthLeft_);
  --inlineDepthLeft_;
  return acceptInlined(item, bindArguments(instance, params, args, INLINE_ARG, item, dynamicContext_));
}
