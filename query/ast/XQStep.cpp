// XQStep: resolution, typing and lazy evaluation of an axis step; the
// structural passes of the kind at the end.
#include "ast/XQStep.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/XQContextItem.hpp"
#include "axis/NodeTest.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/Node.hpp"
#include "exceptions/ErrorTable.hpp"

// Types an axis step and evaluates it lazily. Typing narrows the node test's type to the kinds of
// node the axis can reach and publishes the axis's order properties. createResult and
// iterateResult both return a StepResult, the first over the context item, the second over a given
// sequence. StepResult::next empties the axis result of one context node before it pulls the next
// one from its parent.
XQStep::XQStep(Axis axis, NodeTest *nodeTest, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(STEP, memMgr), axis_(axis), nodeTest_(nodeTest)
{
}

// PARENT counts as a reverse axis here although it yields at most one node; getAxisProperties adds
// the document order back for it.
bool XQStep::isForwardAxis(Axis axis)
{
  switch(axis) {
  case ANCESTOR:
  case ANCESTOR_OR_SELF:
  case PARENT:
  case PRECEDING:
  case PRECEDING_SIBLING: return false;
  default: return true;
  }
}

// For example, CHILD gets DISJOINT and IN_SUBTREE from the switch, then the two document bits,
// then IN_DOC_ORDER as a forward axis. PRECEDING_SIBLING gets DISJOINT and the document bits but
// no IN_DOC_ORDER, since its nodes come nearest first. A bit set wrongly here could make a path
// leave out a sort it needs.
unsigned int XQStep::getAxisProperties(Axis axis)
{
  unsigned int props = 0;
  switch(axis) {
  case ATTRIBUTE:
  case CHILD:
  case NAMESPACE: props = StaticAnalysis::DISJOINT | StaticAnalysis::IN_SUBTREE; break;
  case DESCENDANT:
  case DESCENDANT_OR_SELF: props = StaticAnalysis::IN_SUBTREE; break;
  case FOLLOWING_SIBLING:
  case PRECEDING_SIBLING: props = StaticAnalysis::DISJOINT; break;
  case PARENT: props = StaticAnalysis::DISJOINT | StaticAnalysis::SINGLE_NODE; break;
  case SELF:
    props = StaticAnalysis::DISJOINT | StaticAnalysis::IN_SUBTREE | StaticAnalysis::SINGLE_NODE |
            StaticAnalysis::SELF_NODE;
    break;
  default: break;
  }
  // One context node's axis never leaves its document.
  props |= StaticAnalysis::DOCS_GROUPED | StaticAnalysis::SAME_DOCUMENT;
  // A parent is one node, so it is in order too.
  if(isForwardAxis(axis) || axis == PARENT) props |= StaticAnalysis::IN_DOC_ORDER;
  return props;
}

ASTNode *XQStep::staticResolution(StaticContext *context)
{
  nodeTest_->staticResolution(context, this);
  return this;
}

ASTNode *XQStep::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  XQContextItem::checkContextItemType(context, this);

  src_.setProperties(getAxisProperties(axis_));
  src_.contextItemUsed(true);

  bool isExact = false;
  StaticType &type = src_.getStaticType();
  nodeTest_->getStaticType(type, context, isExact, this);
  // An axis may yield nothing or many nodes, so the lower bound drops to zero. The intersections
  // below use the same open range and so narrow the kind alone.
  type.multiply(0, StaticType::UNLIMITED);

  // The kinds of node each axis can reach.
  const uint32_t children =
    StaticType::ELEMENT_TYPE | StaticType::TEXT_TYPE | StaticType::PI_TYPE | StaticType::COMMENT_TYPE;
  switch(axis_) {
  case ANCESTOR:
  case PARENT:
    type.typeNodeIntersect(StaticType(StaticType::DOCUMENT_TYPE | StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED));
    break;
  case ATTRIBUTE: type.typeNodeIntersect(StaticType(StaticType::ATTRIBUTE_TYPE, 0, StaticType::UNLIMITED)); break;
  case NAMESPACE: type.typeNodeIntersect(StaticType(StaticType::NAMESPACE_TYPE, 0, StaticType::UNLIMITED)); break;
  case CHILD:
  case DESCENDANT:
  case FOLLOWING:
  case FOLLOWING_SIBLING:
  case PRECEDING:
  case PRECEDING_SIBLING: type.typeNodeIntersect(StaticType(children, 0, StaticType::UNLIMITED)); break;
  case SELF:
    // Without a context the type of the context item is unknown and the node test's type stays as
    // it is.
    if(context != 0) {
      StaticType self = context->getContextItemType();
      self.setCardinality(0, StaticType::UNLIMITED);
      type.typeNodeIntersect(self);
    }
    break;
  // The starting node itself may be of any kind, an attribute for instance, so no fixed set of
  // kinds can be applied.
  case ANCESTOR_OR_SELF:
  case DESCENDANT_OR_SELF: break;
  }
  return this;
}

Result XQStep::createResult(DynamicContext *, int) const
{
  return new StepResult(new ContextItemResult(this), this);
}

Result XQStep::iterateResult(const Result &contextItems, DynamicContext *) const
{
  return new StepResult(contextItems, this);
}

StepResult::StepResult(const Result &parent, const XQStep *step) : ResultImpl(step), parent_(parent), step_(step)
{
}

StepResult::~StepResult() {}

Item::Ptr StepResult::next(DynamicContext *context)
{
  while(true) {
    Item::Ptr result = current_->next(context);
    if(result.notNull()) return result;

    // Reached once per context node, so a long run of context nodes that yield nothing still comes
    // past the interrupt test.
    context->testInterrupt();
    Item::Ptr item = parent_->next(context);
    if(item.isNull()) {
      // Lets go of the context sequence as soon as it has ended.
      parent_ = Result(0);
      return 0;
    }
    const Node *node = contextNode(item, this);
    const XQStep::Axis axis = step_->getAxis();
    if(axis == XQStep::DESCENDANT || axis == XQStep::DESCENDANT_OR_SELF) {
      // With a containing b and b containing c, all three as context nodes, a is walked while b
      // and c are skipped; walked_ stays at a throughout. After a skip the loop calls next again
      // on the finished current_, which must go on returning null.
      if(walked_.notNull() && walked_->hasDescendant(node, context)) continue;
      walked_ = node;
    }
    if(lookUpAttribute_ != 0) {
      current_ = node->childrenWithAttributeValue(step_->getNodeTest(), lookUpAttribute_,
                                                  reinterpret_cast<const XMLCh *>(lookUpValue_.data()),
                                                  lookUpValue_.size(), this);
      // A null result means this node's model cannot answer the lookup, and the full axis below is
      // used instead. The lookup reads children whatever the axis is, so it may be requested for
      // child steps alone.
      if(!current_.isNull()) continue;
    }
    current_ = node->getAxisResult(axis, step_->getNodeTest(), context, this);
  }
}

const Node *StepResult::contextNode(const Item::Ptr &item, const LocationInfo *location)
{
  if(!item->isNode())
    VINTREL_RAISE(AxisStepOnNonNode, location);
  // The cast is unchecked and relies on the isNode test above.
  return static_cast<const Node *>(item.get());
}

// ------------------------------------------------------- structural passes

void XQStep::walkChildren(ASTWalker &walker)
{
}

ASTNode *XQStep::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Path typing rewrites node tests in place: the copy needs its own.
  XQStep *result = new(mm) XQStep(getAxis(), new(mm) NodeTest(getNodeTest()), mm);
  return finishCopy(result, context);
}
