// XQNav: property composition, resolution under the document-order
// wrapper, typing with its rewrites, and the step-by-step lazy evaluation
// with its node checks; the structural passes of the kind at the end.
#include "ast/XQNav.hpp"

#include <typeinfo>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"

#include "context/StaticAnalysis.hpp"
#include "ast/XQContextItem.hpp"
#include "ast/XQDocumentOrder.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQStep.hpp"
#include "ast/XQVariable.hpp"
#include "axis/NodeTest.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableStore.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/FastXDMPath.hpp"
#include "items/Node.hpp"
#include "exceptions/ErrorTable.hpp"

namespace {

// Item kinds that are not nodes: what the node checks look out for.
const StaticType::StaticTypeFlags nonNodeTypes = StaticType::ANY_ATOMIC_TYPE | StaticType::FUNCTION_TYPE;

// Whether `step`, in path position `first` or later, surely yields at least
// one item, only nodes, and raises nothing: then the steps up to it cannot
// change the result of a later step that ignores the focus. A variable
// reference qualifies; so does "." after the first step, whose focus is
// always a node the path set. Anything else may raise or be empty.
bool yieldsNodesSafely(const ASTNode *step, bool first)
{
  const StaticAnalysis &a = step->getStaticAnalysis();
  const StaticType &t = a.getStaticType();
  if(t.getMin() == 0 || t.containsType(nonNodeTypes) || a.isNoFoldingForced() || a.isCreative() ||
     a.isUpdating())
    return false;
  return step->getType() == ASTNode::VARIABLE || (step->getType() == ASTNode::CONTEXT_ITEM && !first);
}

// Appends `step` at `where`; a nested path gives its steps instead and is
// released empty.
void splice(XQNav::Steps &steps, XQNav::Steps::iterator where, ASTNode *step)
{
  if(step->getType() == ASTNode::NAV) {
    XQNav::Steps &inner = static_cast<XQNav *>(step)->getSteps();
    steps.insert(where, inner.begin(), inner.end());
    inner.clear();
    step->release();
  }
  else
    steps.insert(where, step);
}

} // namespace

XQNav::XQNav(XPath2MemoryManager *memMgr)
  : ASTNodeImpl(NAV, memMgr), steps_(VintrelAllocator<StepInfo>(memMgr)), sortAdded_(false), plan_(0),
    planSegments_(0), planLastChecked_(false), planWalksFromSole_(false), planWalksFromFocus_(false), plannedNodes_(0), plannedCount_(0), plannedFilters_(0),
    plannedFilterCount_(0)
{
}

XQNav::XQNav(ASTNode *step, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(NAV, memMgr), steps_(VintrelAllocator<StepInfo>(memMgr)), sortAdded_(false), plan_(0),
    planSegments_(0), planLastChecked_(false), planWalksFromSole_(false), planWalksFromFocus_(false), plannedNodes_(0), plannedCount_(0), plannedFilters_(0),
    plannedFilterCount_(0)
{
  addStep(step);
}

XQNav::XQNav(const Steps &steps, bool sortAdded, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(NAV, memMgr), steps_(steps, VintrelAllocator<StepInfo>(memMgr)), sortAdded_(sortAdded), plan_(0),
    planSegments_(0), planLastChecked_(false), planWalksFromSole_(false), planWalksFromFocus_(false), plannedNodes_(0), plannedCount_(0), plannedFilters_(0),
    plannedFilterCount_(0)
{
}

void XQNav::addStep(const StepInfo &step)
{
  splice(steps_, steps_.end(), step.step);
}

void XQNav::addStepFront(ASTNode *step)
{
  splice(steps_, steps_.begin(), step);
}

unsigned int XQNav::combineProperties(unsigned int path, unsigned int step)
{
  unsigned int result = (step & StaticAnalysis::SELF_NODE) ? path : 0;
  if((path & StaticAnalysis::SINGLE_NODE) && (step & StaticAnalysis::IN_DOC_ORDER))
    result |= StaticAnalysis::IN_DOC_ORDER | StaticAnalysis::DOCS_GROUPED;
  // The step runs once, so its nodes are as disjoint as its own.
  if((path & StaticAnalysis::SINGLE_NODE) && (step & StaticAnalysis::DISJOINT)) result |= StaticAnalysis::DISJOINT;
  if((path & StaticAnalysis::IN_DOC_ORDER) && (path & StaticAnalysis::DISJOINT) &&
     (step & StaticAnalysis::IN_DOC_ORDER) && (step & StaticAnalysis::IN_SUBTREE)) {
    result |= StaticAnalysis::IN_DOC_ORDER | StaticAnalysis::IN_SUBTREE | StaticAnalysis::DOCS_GROUPED;
    if(step & StaticAnalysis::DISJOINT) result |= StaticAnalysis::DISJOINT;
  }
  if((path & StaticAnalysis::DOCS_GROUPED) && (step & StaticAnalysis::SAME_DOCUMENT))
    result |= StaticAnalysis::DOCS_GROUPED;
  const unsigned int both = path & step;
  result |= both & (StaticAnalysis::IN_SUBTREE | StaticAnalysis::SAME_DOCUMENT | StaticAnalysis::SINGLE_NODE);
  return result;
}

ASTNode *XQNav::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  if(!sortAdded_) {
    sortAdded_ = true;
    XPath2MemoryManager *mm = context->getMemoryManager();
    ASTNodeImpl *wrapper = new(mm) XQDocumentOrder(this, mm);
    if(!steps_.empty()) wrapper->setLocationInfo(steps_.back().step);
    return wrapper->staticResolution(context);
  }
  for(Steps::iterator i = steps_.begin(); i != steps_.end(); ++i) i->step = i->step->staticResolution(context);
  return this;
}

ASTNode *XQNav::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  unsigned int props = 0x3F;
  uint32_t min = 1, max = 1;
  Steps kept(steps_.get_allocator());
  // Whether the kept steps so far surely yield nodes and raise nothing.
  bool keptAreSafe = true;

  for(Steps::iterator i = steps_.begin(); i != steps_.end(); ++i) {
    const StaticAnalysis &a = i->step->getStaticAnalysis();
    const StaticType &t = a.getStaticType();
    props = combineProperties(props, a.getProperties());

    if(context != 0 && keptAreSafe && !a.areContextFlagsUsed() && !src_.isNoFoldingForced() &&
       !t.containsType(StaticType::ANY_ATOMIC_TYPE) && !a.isCreative()) {
      // The steps before cannot matter: this one yields the same whatever
      // focus they give it, and they give it at least one.
      for(Steps::iterator d = kept.begin(); d != kept.end(); ++d) d->step->release();
      kept.clear();
      src_.add(a);
      min = t.getMin();
      max = t.getMax();
      keptAreSafe = yieldsNodesSafely(i->step, true);
    }
    else {
      if(i == steps_.begin())
        src_.add(a);
      else
        src_.addExceptContextFlags(a);
      min = StaticType::multiplyMin(min, t.getMin());
      max = StaticType::multiplyMax(max, t.getMax());
      keptAreSafe = keptAreSafe && yieldsNodesSafely(i->step, kept.empty());
    }
    if(context != 0) splice(kept, kept.end(), i->step);
  }

  if(context != 0) {
    steps_.swap(kept);
    // The properties follow the steps that are kept and rewritten: a
    // descendant step from one node or from disjoint subtrees in order
    // delivers its nodes in order, so no sort need follow it.
    if(rewriteSteps()) {
      props = 0x3F;
      for(Steps::iterator i = steps_.begin(); i != steps_.end(); ++i)
        props = combineProperties(props, i->step->getStaticAnalysis().getProperties());
    }
  }

  src_.setProperties(props);
  if(!steps_.empty()) {
    StaticType &type = src_.getStaticType();
    type = steps_.back().step->getStaticAnalysis().getStaticType();
    type.setCardinality(min, max);
  }
  if(context != 0) makePlan();
  return this;
}

// "descendant-or-self::node()/child::x" becomes "descendant::x" when no
// predicate of the second step counts positions; a node() step before a
// child or descendant step only needs nodes with children, and one before
// an attribute step only elements. Answers whether a step became a
// descendant step.
bool XQNav::rewriteSteps()
{
  bool rewritten = false;
  Steps fresh(steps_.get_allocator());
  for(size_t i = 0; i < steps_.size(); ++i) {
    ASTNode *step = steps_[i].step;
    if(step->getType() == STEP && i + 1 < steps_.size()) {
      XQStep *current = static_cast<XQStep *>(step);
      NodeTest *test = current->getNodeTest();
      if(test->getTypeWildcard()) {
        ASTNode *inner = steps_[i + 1].step;
        bool positional = false;
        while(inner->getType() == PREDICATE) {
          const XQPredicate *pred = static_cast<const XQPredicate *>(inner);
          const StaticAnalysis &pa = pred->getPredicate()->getStaticAnalysis();
          if(pa.isContextPositionUsed() || pa.isContextSizeUsed() ||
             pa.getStaticType().containsType(StaticType::NUMERIC_TYPE))
            positional = true;
          inner = pred->getExpression();
        }
        if(inner->getType() == STEP) {
          XQStep *next = static_cast<XQStep *>(inner);
          if(next->getAxis() == XQStep::CHILD || next->getAxis() == XQStep::DESCENDANT) {
            if(current->getAxis() == XQStep::DESCENDANT_OR_SELF && !positional) {
              next->setAxis(XQStep::DESCENDANT);
              // The predicates keep a subset of the step's nodes, so they
              // take the new step's properties.
              const unsigned int descendant = XQStep::getAxisProperties(XQStep::DESCENDANT);
              for(ASTNode *p = steps_[i + 1].step; p != next;) {
                XQPredicate *pred = static_cast<XQPredicate *>(p);
                pred->getStaticAnalysis().setProperties(descendant);
                p = pred->getExpression();
              }
              next->getStaticAnalysis().setProperties(descendant);
              rewritten = true;
              current->release();
              fresh.push_back(steps_[++i]);
              continue;
            }
            test->setHasChildren(true);
          }
          else if(next->getAxis() == XQStep::ATTRIBUTE) {
            test->setTypeWildcard(false);
            test->setNodeType(Node::element_string);
          }
        }
      }
    }
    fresh.push_back(steps_[i]);
  }
  steps_.swap(fresh);
  return rewritten;
}

size_t XQNav::collectRun(Steps::const_iterator i, Steps::const_iterator end, std::vector<FastXDMPathStep> &run)
{
  // A run of child and descendant steps, maybe filtered by value tests or
  // positions and maybe ended by an attribute step, is one walk over
  // FastXDM records.
  const Steps::const_iterator start = i;
  for(; i != end; ++i) {
    FastXDMPathResult::Step step;
    if(FastXDMPathResult::walks(i->step))
      step.step = static_cast<const XQStep *>(i->step);
    else if(i->step->getType() != PREDICATE || !static_cast<const XQPredicate *>(i->step)->recordStep(step, false))
      break;
    if(run.empty()) run.reserve(static_cast<size_t>(end - i));
    run.push_back(std::move(step));
  }
  if(i != end && FastXDMPathResult::endsWalk(i->step)) {
    FastXDMPathResult::Step step;
    step.step = static_cast<const XQStep *>(i->step);
    run.push_back(std::move(step));
    ++i;
  }
  return run.empty() ? 0 : static_cast<size_t>(i - start);
}

XQNav::PlannedFilter XQNav::plannedFilter(size_t index) const
{
  const XQPredicate *filter = static_cast<const XQPredicate *>(steps_[index].step);
  PlannedFilter planned = {index, filter->getExpression(), filter->getPredicate()};
  return planned;
}

XQNav::Segment XQNav::collectSegment(Steps::const_iterator i, Steps::const_iterator end, const ASTNode *previous,
                                     std::vector<FastXDMPathStep> &run)
{
  Segment segment;
  const size_t n = collectRun(i, end, run);
  segment.walk = n == 0 ? 0 : run.data();
  segment.length = n == 0 ? 1 : n;
  segment.first = i->step;
  segment.last = (i + static_cast<std::ptrdiff_t>(segment.length - 1))->step;
  segment.checkAfter =
    previous != 0 && previous->getStaticAnalysis().getStaticType().containsType(nonNodeTypes) ? previous : 0;
  return segment;
}

void XQNav::makePlan()
{
  plan_ = 0;
  planWalksFromSole_ = false;
  planWalksFromFocus_ = false;
  if(steps_.empty()) return;
  std::vector<Segment> segments;
  // The runs are kept here until every one is known to have no value test.
  std::vector<std::vector<FastXDMPathStep>> runs;
  const ASTNode *previous = 0;
  for(Steps::const_iterator i = steps_.begin(); i != steps_.end();) {
    runs.emplace_back();
    segments.push_back(collectSegment(i, steps_.end(), previous, runs.back()));
    for(const FastXDMPathStep &step : runs.back())
      if(step.test) return;
    i += static_cast<std::ptrdiff_t>(segments.back().length);
    previous = segments.back().last;
  }
  // The blocks live as long as the node, in its memory manager; the steps
  // in them hold no value test, so they need no destructor.
  XPath2MemoryManager *mm = getMemoryManager();
  Segment *plan = static_cast<Segment *>(mm->allocate(segments.size() * sizeof(Segment)));
  for(size_t k = 0; k < segments.size(); ++k) {
    plan[k] = segments[k];
    if(runs[k].empty()) continue;
    FastXDMPathStep *walk = static_cast<FastXDMPathStep *>(mm->allocate(runs[k].size() * sizeof(FastXDMPathStep)));
    for(size_t n = 0; n < runs[k].size(); ++n) {
      new(walk + n) FastXDMPathStep(std::move(runs[k][n]));
      FastXDMPathResult::keepLearned(walk[n]);
    }
    plan[k].walk = walk;
  }
  StepInfo *nodes = static_cast<StepInfo *>(mm->allocate(steps_.size() * sizeof(StepInfo)));
  size_t filters = 0;
  for(size_t k = 0; k < steps_.size(); ++k) {
    nodes[k] = steps_[k];
    if(steps_[k].step->getType() == PREDICATE) ++filters;
  }
  PlannedFilter *planned =
    static_cast<PlannedFilter *>(mm->allocate((filters == 0 ? 1 : filters) * sizeof(PlannedFilter)));
  filters = 0;
  for(size_t k = 0; k < steps_.size(); ++k)
    if(steps_[k].step->getType() == PREDICATE) planned[filters++] = plannedFilter(k);
  plannedNodes_ = nodes;
  plannedCount_ = steps_.size();
  plannedFilters_ = planned;
  plannedFilterCount_ = filters;
  planSegments_ = segments.size();
  planLastChecked_ = lastStepChecked(previous);
  plan_ = plan;
  planWalksFromSole_ = planSegments_ == 2 && !planLastChecked_ && plan[1].walk != 0 &&
                       plan[0].first->getType() == VARIABLE &&
                       FastXDMPathResult::walksOnStack(plan[1].walk, plan[1].length);
  planWalksFromFocus_ = planSegments_ == 1 && !planLastChecked_ && plan[0].walk != 0 &&
                       FastXDMPathResult::walksOnStack(plan[0].walk, plan[0].length);
}

// Inline: every walk from a variable's node asks it first.
inline __attribute__((always_inline)) const XQNav::Segment *XQNav::plan() const
{
  if(plan_ == 0 || plannedCount_ != steps_.size()) return 0;
  // The steps (the same node is of the same kind), then the parts of each
  // filter among them.
  const StepInfo *now = steps_.data();
  for(size_t k = 0; k < plannedCount_; ++k)
    if(now[k].step != plannedNodes_[k].step) return 0;
  for(size_t k = 0; k < plannedFilterCount_; ++k) {
    const PlannedFilter &then = plannedFilters_[k];
    const XQPredicate *filter = static_cast<const XQPredicate *>(steps_[then.index].step);
    if(filter->getExpression() != then.expression || filter->getPredicate() != then.predicate) return 0;
  }
  return plan_;
}

bool XQNav::lastStepChecked(const ASTNode *last)
{
  const StaticType &type = last->getStaticAnalysis().getStaticType();
  return type.containsType(StaticType::NODE_TYPE) && type.containsType(nonNodeTypes);
}

bool XQNav::startsFromOne(const Segment &start)
{
  return start.walk == 0 && start.first->getStaticAnalysis().getStaticType().getMax() <= 1;
}

void XQNav::segmentResult(const Segment &segment, bool first, bool oneItem, Result &result,
                          std::vector<FastXDMPathStep> *run, DynamicContext *context, int flags)
{
  if(segment.checkAfter != 0) result = new IntermediateStepCheckResult(segment.checkAfter, result);
  if(segment.walk == 0)
    result = first ? segment.first->createResult(context, flags) : segment.first->iterateResult(result, context);
  else {
    if(first) result = new ContextItemResult(segment.walk->step);
    FastXDMPathResult *walk = run != 0 ? new FastXDMPathResult(segment.last, std::move(*run), result)
                                       : new FastXDMPathResult(segment.last, segment.walk, segment.length, result);
    if(first || oneItem) walk->fromOneItemAtMost();
    result = walk;
  }
}

inline __attribute__((always_inline)) bool XQNav::soleWalkItem(DynamicContext *context, const Segment *&walk,
                                                                 Item::Ptr &item) const
{
  // planWalksFromSole_ and planWalksFromFocus_ are of plan_, which plan()
  // answers while it is the steps' plan.
  const Segment *segment = planWalksFromSole_ || planWalksFromFocus_ ? plan() : 0;
  if(segment == 0) return false;
  if(planWalksFromSole_) {
    const XQVariable *variable = static_cast<const XQVariable *>(segment[0].first);
    item = context->getVariableStore()->getSoleItem(variable->getURI(), variable->getName());
    walk = segment + 1;
  }
  else {
    // A relative path of one walk starts from the focus (a filter's
    // predicate); without a node there, the general path raises the
    // error.
    item = context->getContextItem();
    walk = segment;
  }
  return item.notNull();
}

inline __attribute__((always_inline)) const FastXDMNodeImpl *
XQNav::soleWalkStart(DynamicContext *context, const Segment *&walk, Item::Ptr &item) const
{
  if(!soleWalkItem(context, walk, item)) return 0;
  // A FastXDM element or text item is known by its class without asking
  // it; any other item is asked whether it is a FastXDM node. The classes'
  // type information is compared by address: the library has one of each,
  // and an item of another class then costs no comparison of their names.
  const Item *held = item.get();
  if(&typeid(*held) == &typeid(FastXDMNodeImpl)) return static_cast<const FastXDMNodeImpl *>(held);
  if(!held->isNode()) return 0;
  const Node *node = static_cast<const Node *>(held);
  return static_cast<const FastXDMNodeImpl *>(node->getInterface(FastXDMNodeImpl::fastxdm_string));
}

long long XQNav::countFromSoleItem(DynamicContext *context) const
{
  const Segment *walk;
  Item::Ptr item;
  const FastXDMNodeImpl *from = soleWalkStart(context, walk, item);
  return from == 0 ? -1 : FastXDMPathResult::countFromNode(walk->walk, walk->length, *from, context);
}

int XQNav::visitFromSoleItem(FastXDMPathResult::Visitor &visitor, DynamicContext *context) const
{
  const Segment *walk;
  Item::Ptr item;
  const FastXDMNodeImpl *from = soleWalkStart(context, walk, item);
  return from == 0 ? -1 : FastXDMPathResult::visitFromNode(walk->walk, walk->length, *from, visitor, context);
}

namespace {

// Stops at the first node.
class FirstNode : public FastXDMPathResult::Visitor
{
public:
  bool visit(const FastXDMDocument::Ptr &, const FastXDMDocument::Node *, const FastXDMDocument::Attribute *,
             DynamicContext *) override
  {
    return true;
  }
};

} // namespace

int XQNav::visitFromSoleNode(Node::StepsVisitor *visitor, DynamicContext *context) const
{
  const Segment *walk;
  Item::Ptr item;
  if(!soleWalkItem(context, walk, item)) return -1;
  return FastXDMPathResult::visitFromOtherModel(walk->walk, walk->length, item, visitor, context);
}

int XQNav::hasItemFromSoleItem(DynamicContext *context) const
{
  FirstNode first;
  const int found = visitFromSoleItem(first, context);
  return found >= 0 ? found : visitFromSoleNode(0, context);
}

bool XQNav::walkFromFocus(const FastXDMPathStep *&steps, size_t &count) const
{
  const Segment *segment = planWalksFromFocus_ ? plan() : 0;
  if(segment == 0) return false;
  steps = segment->walk;
  count = segment->length;
  return true;
}

bool XQNav::mappedWalk(MappedWalk &parts) const
{
  const Segment *segment = steps_.empty() ? 0 : plan();
  if(segment == 0 || planSegments_ != 3 || planLastChecked_ || segment[0].walk != 0 || segment[1].walk == 0 ||
     segment[2].walk != 0 || segment[2].checkAfter != 0)
    return false;
  parts.first = segment[0].first;
  parts.steps = segment[1].walk;
  parts.count = segment[1].length;
  parts.walkLast = segment[1].last;
  parts.map = segment[2].first;
  return true;
}

Result XQNav::createResult(DynamicContext *context, int flags) const
{
  if(steps_.empty()) return Result(0);

  // The segments and their checks worked out when the path was typed, or
  // else as it goes.
  Result result(0);
  if(const Segment *segment = plan()) {
    size_t k = 0;
    if(planSegments_ > 1 && segment[1].walk != 0 && segment[0].first->getType() == VARIABLE) {
      // A walk from a variable bound to one node starts from that node.
      const XQVariable *variable = static_cast<const XQVariable *>(segment[0].first);
      Item::Ptr item = context->getVariableStore()->getSoleItem(variable->getURI(), variable->getName());
      if(item.notNull() && item->isNode()) {
        // A walk of a few nodes is made at once, without cursors of its
        // own; a longer one, or one of another kind, as it is read.
        // A node of another model reads plain steps itself, asked first:
        // a FastXDM node is told from it by its class alone.
        result = FastXDMPathResult::otherModelSteps(segment[1].last, segment[1].walk, segment[1].length, item);
        if(result.isNull() && !FastXDMPathResult::walkedFrom(segment[1].walk, segment[1].length, item, context, result))
          result = new FastXDMPathResult(segment[1].last, segment[1].walk, segment[1].length, item);
        k = 2;
      }
    }
    for(; k < planSegments_; ++k)
      segmentResult(segment[k], k == 0, k == 1 && startsFromOne(segment[0]), result, 0, context, flags);
    if(planLastChecked_) result = new LastStepCheckResult(segment[planSegments_ - 1].last, result);
    return result;
  }
  const ASTNode *previous = 0;
  bool oneItem = false;
  for(Steps::const_iterator i = steps_.begin(); i != steps_.end();) {
    std::vector<FastXDMPathStep> run;
    const Segment segment = collectSegment(i, steps_.end(), previous, run);
    segmentResult(segment, previous == 0, oneItem, result, run.empty() ? 0 : &run, context, flags);
    // Only the first segment's value is the whole of what its type says.
    oneItem = previous == 0 && startsFromOne(segment);
    i += static_cast<std::ptrdiff_t>(segment.length);
    previous = segment.last;
  }
  if(lastStepChecked(previous)) result = new LastStepCheckResult(previous, result);
  return result;
}

IntermediateStepCheckResult::IntermediateStepCheckResult(const LocationInfo *location, const Result &parent)
  : ResultImpl(location), parent_(parent)
{
}

Item::Ptr IntermediateStepCheckResult::next(DynamicContext *context)
{
  Item::Ptr result = parent_->next(context);
  if(result.notNull() && !result->isNode())
    VINTREL_RAISE(StepResultNotNodes, this);
  return result;
}

LastStepCheckResult::LastStepCheckResult(const LocationInfo *location, const Result &parent)
  : ResultImpl(location), parent_(parent), state_(0)
{
}

Item::Ptr LastStepCheckResult::next(DynamicContext *context)
{
  Item::Ptr result = parent_->next(context);
  if(result.notNull()) {
    const int kind = result->isNode() ? 1 : 2;
    if(state_ == 0)
      state_ = kind;
    else if(state_ != kind)
      VINTREL_RAISE(PathResultMixed, this);
  }
  return result;
}

// ------------------------------------------------------- structural passes

void XQNav::walkChildren(ASTWalker &walker)
{
  XQNav::Steps &steps = getSteps();
  for(XQNav::Steps::iterator i = steps.begin(); i != steps.end(); ++i) i->step = walker.walk(i->step);
}

void XQNav::release()
{
  releaseOperands();
  XQNav::Steps &steps = getSteps();
  XQNav::Steps(steps.get_allocator()).swap(steps);
  releaseNode();
}

ASTNode *XQNav::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQNav *result = new(mm) XQNav(getSteps(), getSortAdded(), mm);
  return finishCopy(result, context);
}
