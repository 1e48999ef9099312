// XQPredicate: resolution under unordered node sets, typing, the choice of
// filter and the three lazy filters; the structural passes of the kind at
// the end.
#include "ast/XQPredicate.hpp"
#include "ast/And.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"

#include <climits>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "m_apm.h"

#include "ast/XQContextItem.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQStep.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableStore.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/Numeric.hpp"
#include "exceptions/XQException.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQVariable.hpp"
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "ast/FastXDMPath.hpp"
#include "ast/FunctionCardinality.hpp"
#include "ast/FunctionContains.hpp"
#include "ast/FunctionPosition.hpp"
#include "items/Node.hpp"
#include "ast/EqualityJoin.hpp"
#include "ast/Equals.hpp"
#include "ast/GeneralComp.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/SequenceResult.hpp"

namespace {

// A position as an xs:integer; positions are 64-bit counts.
AnyAtomicType::Ptr positionItem(uint64_t position, DynamicContext *context)
{
  if(position <= static_cast<uint64_t>(INT_MAX))
    return context->getItemFactory()->createInteger(static_cast<int>(position), context);
  return context->getItemFactory()->createInteger(MAPM(static_cast<unsigned long long>(position)), context);
}

bool isNumber(const Item::Ptr &item)
{
  return item->isAtomicValue() && static_cast<const AnyAtomicType *>(item.get())->isNumericValue();
}

// The predicate's value depends on the item or its position.
bool focusDependent(const ASTNode *pred)
{
  const StaticAnalysis &a = pred->getStaticAnalysis();
  return a.isContextItemUsed() || a.isContextPositionUsed();
}

ASTNode *chain(ASTNode *expr, VectorOfPredicates *preds, bool reverse)
{
  for(VectorOfPredicates::iterator i = preds->begin(); i != preds->end(); ++i) {
    (*i)->setExpression(expr);
    if(reverse) (*i)->setReverse(true);
    expr = *i;
  }
  return expr;
}

// The items read of a failed input, then its error again.
class ReplayResult : public ResultImpl
{
public:
  ReplayResult(const LocationInfo *location, const Sequence &items, std::exception_ptr error)
    : ResultImpl(location), items_(items), next_(0), error_(error)
  {
  }

  Item::Ptr next(DynamicContext *) override
  {
    if(next_ < items_.getLength()) return items_.item(next_++);
    if(error_) {
      std::exception_ptr error = error_;
      error_ = nullptr;
      std::rethrow_exception(error);
    }
    return 0;
  }

private:
  Sequence items_;
  uint64_t next_;
  std::exception_ptr error_;
};

// A filter S[K = P] answered from the dynamic context's index over S (see
// EqualityJoin.hpp), or, where the index cannot answer, the plain filter.
// Everything is decided at the first item asked for, where the plain
// filter would begin its work.
class JoinFilterResult : public ResultImpl
{
public:
  // `iterate`: the filter is a path step over `contextItems`, not over the
  // expression evaluated in the current focus.
  JoinFilterResult(const XQPredicate *ast, const EqualityJoinCondition &join, int flags, bool iterate,
                   const Result &contextItems)
    : ResultImpl(ast), ast_(ast), join_(join), flags_(flags), iterate_(iterate), contextItems_(contextItems),
      started_(false), next_(0)
  {
  }

  Item::Ptr next(DynamicContext *context) override
  {
    if(!started_) start(context);
    if(!plain_.isNull()) return plain_->next(context);
    if(next_ < positions_.size()) return index_->item(positions_[next_++]);
    index_.reset();
    return 0;
  }

private:
  void start(DynamicContext *context)
  {
    started_ = true;
    std::vector<Item::Ptr> inputs;
    Sequence steps(context->getMemoryManager());
    if(iterate_) {
      // The step's context items are inputs of S as its variables are.
      try {
        for(Item::Ptr item = contextItems_->next(context); item.notNull(); item = contextItems_->next(context)) {
          steps.addItem(item);
          inputs.push_back(item);
        }
      }
      catch(const XQException &) {
        // The plain filter reads them again and meets the error where it
        // would have.
        fallBack(new ReplayResult(ast_, steps, std::current_exception()), context);
        return;
      }
      contextItems_ = Result(0);
      inputs.push_back(Item::Ptr());
    }
    const ASTNode *expr = ast_->getExpression();
    auto s = [&]() -> Result {
      if(iterate_) return expr->iterateResult(Result(steps), context);
      return expr->createResult(context, flags_);
    };
    auto keyOf = [&](const Item::Ptr &item) -> Sequence {
      AutoContextInfoReset focus(context);
      context->setContextItem(item);
      return join_.key->createResult(context, 0)->toSequence(context);
    };
    auto probe = [&]() -> Result { return join_.probe->createResult(context, 0); };
    if(!equalityJoin(ast_, std::move(inputs), expr, !iterate_, s, keyOf, probe, context, index_, positions_,
                     join_.probe, join_.key)) {
      index_.reset();
      fallBack(iterate_ ? Result(steps) : Result(0), context);
    }
  }

  // The filter as XQPredicate builds it without an index.
  void fallBack(const Result &contextItems, DynamicContext *context)
  {
    // (A Result moves when copied: contextItems is handed on only once.)
    plain_ = iterate_ ? ast_->valueFilter(contextItems) : ast_->valueFilter(new ContextItemResult(ast_));
    if(!plain_.isNull()) return;
    const ASTNode *expr = ast_->getExpression();
    Result input = iterate_ ? expr->iterateResult(contextItems, context) : expr->createResult(context, flags_);
    plain_ = new NonNumericPredicateFilterResult(input, ast_->getPredicate(), 0);
  }

  const XQPredicate *ast_;
  const EqualityJoinCondition join_;
  const int flags_;
  const bool iterate_;
  Result contextItems_;
  bool started_;
  Result plain_;
  std::shared_ptr<const EqualityJoinIndex> index_;
  std::vector<uint32_t> positions_;
  size_t next_;
};

} // namespace

XQPredicate::XQPredicate(ASTNode *predicate, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(PREDICATE, memMgr), expr_(0), predicate_(predicate), reverse_(false)
{
}

XQPredicate::XQPredicate(ASTNode *expr, ASTNode *predicate, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(PREDICATE, memMgr), expr_(expr), predicate_(predicate), reverse_(false)
{
}

XQPredicate::XQPredicate(ASTNode *expr, ASTNode *predicate, bool reverse, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(PREDICATE, memMgr), expr_(expr), predicate_(predicate), reverse_(reverse)
{
}

ASTNode *XQPredicate::addPredicates(ASTNode *expr, VectorOfPredicates *preds)
{
  return chain(expr, preds, false);
}

ASTNode *XQPredicate::addReversePredicates(ASTNode *expr, VectorOfPredicates *preds)
{
  return chain(expr, preds, true);
}

bool XQPredicate::numericPossible() const
{
  const StaticType &t = predicate_->getStaticAnalysis().getStaticType();
  return t.containsType(StaticType::NUMERIC_TYPE) && t.getMin() <= 1 && t.getMax() >= 1;
}

bool XQPredicate::numericOnly() const
{
  const StaticType &t = predicate_->getStaticAnalysis().getStaticType();
  return t.isType(StaticType(StaticType::NUMERIC_TYPE, 1, 1)) && t.getMin() <= 1 && t.getMax() >= 1 &&
         !focusDependent(predicate_);
}

ASTNode *XQPredicate::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  expr_ = expr_->staticResolution(context);
  // Whether a boolean predicate holds does not depend on node order.
  AutoNodeSetOrderingReset orderReset(context, StaticContext::ORDERING_UNORDERED);
  predicate_ = predicate_->staticResolution(context);
  return this;
}

ASTNode *XQPredicate::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.copy(expr_->getStaticAnalysis());
  src_.getStaticType().multiply(0, 1);
  src_.addExceptContextFlags(predicate_->getStaticAnalysis());
  makePlan(plan_, true);
  return this;
}

namespace {

// Gives `inner` the n-th node a walk reaches, and ends the walk there.
class PathNodeAt : public FastXDMPathResult::Visitor
{
public:
  PathNodeAt(unsigned int position, FastXDMPathResult::Visitor &inner) : left_(position), inner_(inner) {}

  bool visit(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
             const FastXDMDocument::Attribute *attribute, DynamicContext *context) override
  {
    if(--left_ != 0) return false;
    inner_.visit(document, record, attribute, context);
    return true;
  }

private:
  unsigned int left_;
  FastXDMPathResult::Visitor &inner_;
};

// The same for a walk of another model (Node::visitSteps).
class OtherModelNodeAt : public Node::StepsVisitor
{
public:
  OtherModelNodeAt(unsigned int position, Node::StepsVisitor &inner) : left_(position), inner_(inner) {}

  bool visitText(const XMLCh *text, DynamicContext *context) override
  {
    if(--left_ != 0) return false;
    inner_.visitText(text, context);
    return true;
  }
  bool visitNode(const Node::Ptr &node, DynamicContext *context) override
  {
    if(--left_ != 0) return false;
    inner_.visitNode(node, context);
    return true;
  }

private:
  unsigned int left_;
  Node::StepsVisitor &inner_;
};

// The node a walk gives, made the item the path would give.
class PathItem : public FastXDMPathResult::Visitor
{
public:
  bool visit(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
             const FastXDMDocument::Attribute *attribute, DynamicContext *) override
  {
    if(record != 0)
      item_ = new FastXDMNodeImpl(document, record);
    else
      item_ = new FastXDMAttributeNodeImpl(document, attribute);
    return true;
  }
  // The node, or null when the walk ended first.
  const Item::Ptr &item() const { return item_; }

private:
  Item::Ptr item_;
};

} // namespace

// Whether `predicate` compares position() with last() for equality ("=" or
// "eq", either way round): it keeps the last item only, as last() does.
static bool positionIsLast(const ASTNode *predicate)
{
  const XQOperator *comparison = 0;
  if(const GeneralComp *general = dynamic_cast<const GeneralComp *>(predicate)) {
    if(general->getOperation() == GeneralComp::EQUAL) comparison = general;
  }
  else if(const Equals *equals = dynamic_cast<const Equals *>(predicate))
    comparison = equals;
  if(comparison == 0 || comparison->getNumArgs() != 2) return false;
  const ASTNode *left = comparison->getArgument(0), *right = comparison->getArgument(1);
  return (dynamic_cast<const FunctionPosition *>(left) != 0 && dynamic_cast<const FunctionLast *>(right) != 0) ||
         (dynamic_cast<const FunctionLast *>(left) != 0 && dynamic_cast<const FunctionPosition *>(right) != 0);
}

void XQPredicate::makePlan(Plan &plan, bool record) const
{
  plan = Plan();
  plan.expr = expr_;
  plan.predicate = predicate_;
  EqualityJoinCondition join;
  if(dynamic_cast<const FunctionLast *>(predicate_) != 0 || positionIsLast(predicate_))
    plan.filter = LAST_ITEM;
  else if(joinCondition(join)) {
    plan.filter = JOIN;
    plan.joinKey = join.key;
    plan.joinProbe = join.probe;
  }
  else if(numericOnly())
    plan.filter = NUMERIC_ONLY;
  else if(numericPossible())
    plan.filter = NUMERIC_POSSIBLE;
  FastXDMPathResult::Step step;
  plan.recordable = !record || recordStep(step, true);
  if(record && plan.filter == NUMERIC_ONLY) makeChildAtPlan(plan);
}

void XQPredicate::makeChildAtPlan(Plan &plan) const
{
  if(expr_->getType() != NAV) return;
  const XQNav::Steps &steps = static_cast<const XQNav *>(expr_)->getSteps();
  const unsigned int position = recordPosition();
  if(position == 0 || position == FastXDMPathStep::LAST) return;
  // A path from a variable: its walk from the variable's node, when the
  // path has one, stops at the n-th node.
  if(steps.size() > 1 && steps[0].step->getType() == VARIABLE && !reverse_) plan.pathAt = position;
  if(steps.size() != 2 || steps[0].step->getType() != VARIABLE || !FastXDMPathResult::walks(steps[1].step) ||
     static_cast<const XQStep *>(steps[1].step)->getAxis() != XQStep::CHILD)
    return;
  // Lives as long as the node, in its memory manager; it holds no value
  // test, so it needs no destructor.
  FastXDMPathStep *walk = static_cast<FastXDMPathStep *>(getMemoryManager()->allocate(sizeof(FastXDMPathStep)));
  new(walk) FastXDMPathStep();
  walk->step = static_cast<const XQStep *>(steps[1].step);
  walk->node = this;
  walk->position = position;
  FastXDMPathResult::keepLearned(*walk);
  plan.childAt = walk;
  plan.childAtVariable = steps[0].step;
  plan.childAtStep = steps[1].step;
}

bool XQPredicate::joinCondition(EqualityJoinCondition &join) const
{
  // A number could select a position; a comparison is a boolean.
  if(numericPossible()) return false;
  return join.recognise(
    predicate_,
    [](const StaticAnalysis &a) {
      return a.isContextItemUsed() && !a.isContextPositionUsed() && !a.isContextSizeUsed() &&
             a.variablesUsed() == 0;
    },
    [](const StaticAnalysis &a) { return !a.areContextFlagsUsed(); });
}

unsigned int XQPredicate::recordPosition() const
{
  if(predicate_->getType() == FUNCTION)
    return dynamic_cast<const FunctionLast *>(predicate_) != 0 ? FastXDMPathStep::LAST : 0;
  if(predicate_->getType() != NUMERIC_LITERAL || !numericOnly()) return 0;
  const XQNumericLiteral *literal = static_cast<const XQNumericLiteral *>(predicate_);
  if(literal->getPrimitiveType() != AnyAtomicType::DECIMAL) return 0;
  if(literal->isBuiltInDecimal()) {
    const uint64_t position = literal->getPosition();
    return position <= 1000000 ? static_cast<unsigned int>(position) : 0;
  }
  MAPM value = literal->getValue();
  if(!value.is_integer() || value.sign() < 1 || value.compare(MAPM(1000000)) > 0) return 0;
  return static_cast<unsigned int>(std::strtoul(value.toIntegerString().c_str(), 0, 10));
}

bool XQPredicate::recordStep(FastXDMPathStep &step, bool joinToo) const
{
  if(!FastXDMPathResult::walks(expr_)) return false;
  const unsigned int position = recordPosition();
  if(position != 0) {
    if(static_cast<const XQStep *>(expr_)->getAxis() != XQStep::CHILD) return false;
    step.step = static_cast<const XQStep *>(expr_);
    step.node = this;
    step.position = position;
    return true;
  }
  const StaticAnalysis &a = predicate_->getStaticAnalysis();
  if(numericPossible() || a.isContextPositionUsed() || a.isContextSizeUsed()) return false;
  EqualityJoinCondition join;
  if(!joinToo && joinCondition(join)) return false;
  std::unique_ptr<FastXDMValueTest> test(new FastXDMValueTest);
  if(!test->compile(predicate_)) return false;
  step.step = static_cast<const XQStep *>(expr_);
  step.node = this;
  step.predicate = predicate_;
  step.test = std::move(test);
  return true;
}

Result XQPredicate::valueFilter(const Result &contextItems) const
{
  // The step is worked out first: a filter that is no record walk makes
  // no vector.
  FastXDMPathResult::Step step;
  if(!recordStep(step, true)) return Result(0);
  std::vector<FastXDMPathResult::Step> steps;
  steps.push_back(std::move(step));
  return new FastXDMPathResult(this, std::move(steps), contextItems);
}

Result XQPredicate::createResult(DynamicContext *context, int flags) const
{
  // A node whose children were replaced since it was typed works its plan
  // out anew (the record walk only where its focus can take one).
  Plan fresh;
  const Plan *plan = &plan_;
  if(plan_.expr != expr_ || plan_.predicate != predicate_) {
    makePlan(fresh, false);
    plan = &fresh;
  }
  if(plan->pathAt != 0) {
    PathItem item;
    PathNodeAt nth(plan->pathAt, item);
    if(static_cast<const XQNav *>(expr_)->visitFromSoleItem(nth, context) >= 0) return Result(item.item());
  }
  if(plan->childAt != 0) {
    const XQNav::Steps &steps = static_cast<const XQNav *>(expr_)->getSteps();
    if(steps.size() == 2 && steps[0].step == plan->childAtVariable && steps[1].step == plan->childAtStep) {
      const XQVariable *variable = static_cast<const XQVariable *>(plan->childAtVariable);
      Item::Ptr item = context->getVariableStore()->getSoleItem(variable->getURI(), variable->getName());
      if(item.notNull() && item->isNode() &&
         static_cast<const Node *>(item.get())->getInterface(FastXDMNodeImpl::fastxdm_string) != 0)
        return new FastXDMPathResult(this, plan->childAt, 1, item);
    }
  }
  if(plan->filter == JOIN) {
    EqualityJoinCondition join;
    join.key = plan->joinKey;
    join.probe = plan->joinProbe;
    return new JoinFilterResult(this, join, flags, false, Result(0));
  }
  // A record walk from a FastXDM context node (one of another model, or
  // none, takes the filters below).
  if(plan->recordable) {
    const Item::Ptr &focus = context->getContextItem();
    if(focus.notNull() && focus->isNode() &&
       static_cast<const Node *>(focus.get())->getInterface(FastXDMNodeImpl::fastxdm_string) != 0) {
      Result filtered = valueFilter(new ContextItemResult(this));
      if(!filtered.isNull()) return filtered;
    }
  }
  Result input = expr_->createResult(context, flags);
  if(plan->filter == LAST_ITEM) return new LastItemFilterResult(input, predicate_);
  uint64_t contextSize = 0;
  if(predicate_->getStaticAnalysis().isContextSizeUsed()) {
    // last() needs the size before the first item is tested.
    Sequence seq = input->toSequence(context);
    contextSize = seq.getLength();
    input = new SequenceResult(this, seq);
  }
  if(plan->filter == NUMERIC_ONLY) return new NumericPredicateFilterResult(input, predicate_, contextSize);
  if(plan->filter == NUMERIC_POSSIBLE) return new PredicateFilterResult(input, predicate_, contextSize);
  return new NonNumericPredicateFilterResult(input, predicate_, contextSize);
}

int XQPredicate::visitPathNodeAt(FastXDMPathResult::Visitor &visitor, DynamicContext *context) const
{
  // Only the plan worked out for the present children has the position.
  if(plan_.pathAt == 0 || plan_.expr != expr_ || plan_.predicate != predicate_) return -1;
  PathNodeAt nth(plan_.pathAt, visitor);
  return static_cast<const XQNav *>(expr_)->visitFromSoleItem(nth, context);
}

int XQPredicate::visitPathNodeAt(Node::StepsVisitor &visitor, DynamicContext *context) const
{
  if(plan_.pathAt == 0 || plan_.expr != expr_ || plan_.predicate != predicate_) return -1;
  OtherModelNodeAt nth(plan_.pathAt, visitor);
  return static_cast<const XQNav *>(expr_)->visitFromSoleNode(&nth, context);
}

Result XQPredicate::iterateResult(const Result &contextItems, DynamicContext *context) const
{
  const StaticAnalysis &a = predicate_->getStaticAnalysis();
  if(numericPossible() || a.isContextPositionUsed() || a.isContextSizeUsed())
    return ASTNodeImpl::iterateResult(contextItems, context);
  EqualityJoinCondition join;
  if(joinCondition(join)) return new JoinFilterResult(this, join, 0, true, contextItems);
  Result filtered = valueFilter(contextItems);
  if(!filtered.isNull()) return filtered;
  return new NonNumericPredicateFilterResult(expr_->iterateResult(contextItems, context), predicate_, 0);
}

PredicateFilterResult::PredicateFilterResult(const Result &input, const ASTNode *pred, uint64_t contextSize)
  : ResultImpl(pred), first_(true), input_(input), pred_(pred), contextPos_(0), contextSize_(contextSize)
{
}

Item::Ptr PredicateFilterResult::next(DynamicContext *context)
{
  AutoContextInfoReset focus(context);
  const bool dependent = focusDependent(pred_);
  while(true) {
    Item::Ptr item = input_->next(context);
    if(item.isNull()) {
      input_ = Result(0);
      return 0;
    }
    ++contextPos_;

    if(first_ || dependent) {
      first_ = false;
      context->setContextSize(contextSize_);
      context->setContextPosition(contextPos_);
      context->setContextItem(item);
      Result value = pred_->createResult(context, 0);
      value1_ = value->next(context);
      value2_ = value1_.notNull() ? value->next(context) : Item::Ptr();
      focus.resetContextInfo();
    }

    if(value1_.notNull() && value2_.isNull() && isNumber(value1_)) {
      const AnyAtomicType *number = static_cast<const AnyAtomicType *>(value1_.get());
      if(number->equals(positionItem(contextPos_, context), context)) {
        // A number that ignores the focus selects this one item.
        if(!dependent) input_ = Result(0);
        return item;
      }
    }
    else if(XQEffectiveBooleanValue::get(value1_, value2_, context, this))
      return item;
  }
}

std::string PredicateFilterResult::asString(DynamicContext *, int) const
{
  return "predicatefilterresult";
}

NonNumericPredicateFilterResult::NonNumericPredicateFilterResult(const Result &input, const ASTNode *pred,
                                                                 uint64_t contextSize)
  : ResultImpl(pred), first_(true), input_(input), pred_(pred),
    comparison_(pred->getType() == ASTNode::OPERATOR &&
                    static_cast<const XQOperator *>(pred)->getOperatorName() == GeneralComp::name
                  ? static_cast<const GeneralComp *>(pred)
                  : 0),
    emptiness_(pred->getType() == ASTNode::FUNCTION ? dynamic_cast<const EmptinessFunction *>(pred) : 0),
    // fn:contains is made with its own name array: a comparison of addresses.
    contains_(pred->getType() == ASTNode::FUNCTION &&
                  static_cast<const XQFunction *>(pred)->getFunctionName() == FunctionContains::name
                ? static_cast<const FunctionContains *>(pred)
                : 0),
    and_(pred->getType() == ASTNode::OPERATOR && static_cast<const XQOperator *>(pred)->getOperatorName() == And::name
           ? static_cast<const And *>(pred)
           : 0),
    contextPos_(0), contextSize_(contextSize)
{
  // A child step filtered by "the node's own attribute of a name equals a
  // string" reads only the children of that value where the context
  // node's model keeps the values hashed; the filter still tests them.
  if(comparison_ == 0 || comparison_->getOperation() != GeneralComp::EQUAL || input_.isNull() ||
     typeid(*input_.get()) != typeid(StepResult))
    return;
  StepResult *step = static_cast<StepResult *>(input_.get());
  if(step->getStep()->getAxis() != XQStep::CHILD) return;
  FastXDMValueTest test;
  const NodeTest *attribute;
  const std::u16string *text;
  if(test.compile(pred) && test.ownAttributeEquals(attribute, text)) step->lookUpAttributeValue(attribute, *text);
}

Item::Ptr NonNumericPredicateFilterResult::next(DynamicContext *context)
{
  AutoContextInfoReset focus(context);
  const bool dependent = focusDependent(pred_);
  while(true) {
    Item::Ptr item = input_->next(context);
    if(item.isNull()) {
      input_ = Result(0);
      return 0;
    }
    ++contextPos_;
    if(!first_ && !dependent) return item;

    first_ = false;
    context->setContextSize(contextSize_);
    context->setContextPosition(contextPos_);
    context->setContextItem(item);
    bool passes;
    if(emptiness_ != 0)
      passes = emptiness_->isTrue(context);
    else if(comparison_ != 0)
      passes = comparison_->isTrue(context);
    else if(contains_ != 0)
      passes = contains_->isTrue(context);
    else if(and_ != 0)
      passes = and_->isTrue(context);
    else {
      Result ebv(new EffectiveBooleanValueResult(this, pred_->createResult(context, 0)));
      passes = static_cast<const ATBooleanOrDerived *>(ebv->next(context).get())->isTrue();
    }
    focus.resetContextInfo();
    if(passes) return item;
    // A predicate that ignores the focus is false for every item.
    if(!dependent) input_ = Result(0);
  }
}

std::string NonNumericPredicateFilterResult::asString(DynamicContext *, int) const
{
  return "nonnumericpredicatefilterresult";
}

NumericPredicateFilterResult::NumericPredicateFilterResult(const Result &input, const ASTNode *pred,
                                                           uint64_t contextSize)
  : ResultImpl(pred), first_(true), input_(input), pred_(pred), contextSize_(contextSize)
{
}

Item::Ptr NumericPredicateFilterResult::next(DynamicContext *context)
{
  if(!first_) return 0;
  first_ = false;

  // A plain decimal literal knows its position (0 for none) since it was
  // made; any other number is computed and converted here. The predicate
  // ignores the context item and position. One that asks for the size
  // (fn:last() wants a whole focus) is computed with the first item as the
  // focus, so an empty input computes nothing; any other is computed
  // before an item is read.
  const bool sized = pred_->getStaticAnalysis().isContextSizeUsed();
  Item::Ptr result;
  if(sized) {
    result = input_->next(context);
    if(result.isNull()) {
      input_ = Result(0);
      return 0;
    }
  }
  uint64_t target = 0;
  if(pred_->getType() == ASTNode::NUMERIC_LITERAL &&
     static_cast<const XQNumericLiteral *>(pred_)->isBuiltInDecimal())
    target = static_cast<const XQNumericLiteral *>(pred_)->getPosition();
  else
    target = computePosition(result, context);
  if(target == 0) {
    input_ = Result(0);
    return 0;
  }

  // The items before the target are stepped over in one skip, which a
  // range does by arithmetic; a sized predicate has read the first already.
  uint64_t toSkip = target - 1;
  if(sized) {
    if(target == 1) {
      input_ = Result(0);
      return result;
    }
    --toSkip;
  }
  const long long before =
    toSkip > static_cast<uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(toSkip);
  if(input_->skip(before, context) < before) {
    input_ = Result(0);
    return 0;
  }
  result = input_->next(context);
  input_ = Result(0);
  return result;
}

uint64_t NumericPredicateFilterResult::computePosition(const Item::Ptr &first, DynamicContext *context) const
{
  Item::Ptr number;
  {
    AutoContextInfoReset focus(context);
    context->setContextSize(contextSize_);
    if(first.notNull()) {
      context->setContextPosition(1);
      context->setContextItem(first);
    }
    Result value = pred_->createResult(context, 0);
    number = value->next(context);
    Item::Ptr second = number.notNull() ? value->next(context) : Item::Ptr();
    if(number.isNull() || second.notNull()) {
      // Several numbers have no effective boolean value: [err:FORG0006].
      if(second.notNull()) XQEffectiveBooleanValue::get(number, second, context, this);
      return 0;
    }
  }

  // Only a whole number from 1 up names a position; nothing is read for
  // any other (2.5, 0, -1, NaN, INF).
  const Numeric *n = isNumber(number) ? static_cast<const Numeric *>(number.get()) : 0;
  if(n == 0 || n->isNaN() || n->isInfinite() || !n->asMAPM().is_integer() || n->asMAPM().sign() < 1) return 0;
  uint64_t target = UINT64_MAX;
  if(n->asMAPM().compare(MAPM(static_cast<unsigned long long>(UINT64_MAX))) < 0)
    target = std::strtoull(n->asMAPM().toIntegerString().c_str(), 0, 10);
  return target;
}

std::string NumericPredicateFilterResult::asString(DynamicContext *, int) const
{
  return "numericpredicatefilterresult";
}

LastItemFilterResult::LastItemFilterResult(const Result &input, const ASTNode *pred)
  : ResultImpl(pred), input_(input)
{
}

Item::Ptr LastItemFilterResult::next(DynamicContext *context)
{
  if(input_.isNull()) return 0;
  // A range knows its last item without making the others.
  Item::Ptr last = input_->last(context);
  input_ = Result(0);
  return last;
}

std::string LastItemFilterResult::asString(DynamicContext *, int) const
{
  return "lastitemfilterresult";
}

// ------------------------------------------------------- structural passes

void XQPredicate::walkChildren(ASTWalker &walker)
{
  setExpression(walker.walk(getExpression()));
  setPredicate(walker.walk(getPredicate()));
}

ASTNode *XQPredicate::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQPredicate *result =
    new(mm) XQPredicate(getExpression(), getPredicate(), getReverse(), mm);
  return finishCopy(result, context);
}
