// XQReturn: resolution and typing of the chain around the return expression,
// and the three ways of evaluating it (items, events, updates).
#include "ast/XQReturn.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQDOMConstructor.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQVariable.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "ast/FastXDMPath.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "ast/Multiply.hpp"
#include "memory/XPath2MemoryManager.hpp"

XQReturn::XQReturn(TupleNode *parent, ASTNode *expr, XPath2MemoryManager *mm)
  : ASTNodeImpl(RETURN, mm), parent_(parent), expr_(expr)
{
}

ASTNode *XQReturn::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  parent_ = parent_->staticResolution(context);
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *XQReturn::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.add(expr_->getStaticAnalysis());
  src_.getStaticType() = expr_->getStaticAnalysis().getStaticType();
  src_.getStaticType().multiply(parent_->getMin(), parent_->getMax());
  parent_ = parent_->staticTypingTeardown(context, src_);
  return this;
}

Result XQReturn::createResult(DynamicContext *context, int) const
{
  return new ReturnResult(this, parent_->createResult(context));
}

RefCountPointer<EventGenerator> XQReturn::generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const
{
  AutoVariableStoreReset reset(context);
  TupleResult::Ptr tuples = parent_->createResult(context);
  while(tuples->next(context)) {
    context->setVariableStore(tuples.get());
    expr_->generateAndTailCall(events, context, preserveNS, preserveType);
    reset.reset();
  }
  return RefCountPointer<EventGenerator>();
}

PendingUpdateList XQReturn::createUpdateList(DynamicContext *context) const
{
  AutoVariableStoreReset reset(context);
  PendingUpdateList result;
  TupleResult::Ptr tuples = parent_->createResult(context);
  while(tuples->next(context)) {
    context->setVariableStore(tuples.get());
    result.mergeUpdates(expr_->createUpdateList(context));
    reset.reset();
  }
  return result;
}

ReturnResult::ReturnResult(const XQReturn *ast, const TupleResult::Ptr &parent)
  : ResultImpl(ast), ast_(ast), parent_(parent), constructor_(0), product_(0), navigation_(0)
{
  const ASTNode *expression = ast->getExpression();
  switch(expression->getType()) {
  case ASTNode::DOM_CONSTRUCTOR: constructor_ = static_cast<const XQDOMConstructor *>(expression); break;
  case ASTNode::OPERATOR:
    if(static_cast<const XQOperator *>(expression)->getOperatorName() == Multiply::name)
      product_ = static_cast<const Multiply *>(expression);
    break;
  case ASTNode::NAV:
    navigation_ = static_cast<const XQNav *>(expression);
    walked_.reset(new Walked);
    break;
  default: break;
  }
}

namespace {

// Keeps the nodes of a walk in a ReturnResult's room; stops the walk at
// the node past the room, whose tuple then takes the path's result.
class WalkKeeper : public FastXDMPathResult::Visitor
{
public:
  explicit WalkKeeper(ReturnResult::Walked &walked) : walked_(walked) {}

  bool visit(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *record,
             const FastXDMDocument::Attribute *attribute, DynamicContext *) override
  {
    if(found_ == ReturnResult::Walked::ROOM) return true;
    document_ = &document;
    walked_.attributes = record == 0;
    walked_.nodes[found_++] = record != 0 ? static_cast<const void *>(record) : static_cast<const void *>(attribute);
    return false;
  }

  unsigned int found() const { return found_; }
  const FastXDMDocument::Ptr &document() const { return *document_; }

private:
  ReturnResult::Walked &walked_;
  unsigned int found_ = 0;
  const FastXDMDocument::Ptr *document_ = 0;
};

} // namespace

Item::Ptr ReturnResult::nextWalked()
{
  const Walked &walked = *walked_;
  const void *node = walked.nodes[walkedNext_++];
  if(walked.attributes)
    return new FastXDMAttributeNodeImpl(walked.document, static_cast<const FastXDMDocument::Attribute *>(node));
  return new FastXDMNodeImpl(walked.document, static_cast<const FastXDMDocument::Node *>(node));
}

Item::Ptr ReturnResult::next(DynamicContext *context)
{
  if(walkedNext_ != walkedCount_) return nextWalked();
  AutoVariableStoreReset reset(context, parent_.get());
  Item::Ptr item = returnResult_->next(context);
  while(item.isNull()) {
    context->testInterrupt();
    reset.reset();
    if(parent_.isNull() || !parent_->next(context)) {
      // Ends the chain of streams; every later call answers null at once.
      parent_ = 0;
      return 0;
    }
    context->setVariableStore(parent_.get());
    // A constructed node is built at once: its lazy result would only be
    // pulled here and now. An element built straight into its document
    // needs no result around it.
    if(constructor_ != 0 && (item = constructor_->constructElement(context)).notNull()) {
      if(!returnResult_.isNull()) returnResult_ = Result(0);
      break;
    }
    // A product of a literal is one item or none, made without a result.
    // After an error the tuple's result is left as a lazy one would be,
    // so that another pull asks the product again.
    if(product_ != 0) {
      try {
        if(product_->productNow(context, item)) {
          if(!returnResult_.isNull()) returnResult_ = Result(0);
          continue;
        }
      }
      catch(...) {
        returnResult_ = product_->createResult(context, 0);
        throw;
      }
    }
    // The nodes of a path walked from the tuple's node, when they fit the
    // room; the walk hands them in the order of the path's result.
    if(navigation_ != 0) {
      walkedCount_ = walkedNext_ = 0;
      WalkKeeper keeper(*walked_);
      if(navigation_->visitFromSoleItem(keeper, context) == 0) {
        if(!returnResult_.isNull()) returnResult_ = Result(0);
        if(keeper.found() == 0) continue;
        if(walked_->document.get() != keeper.document().get()) walked_->document = keeper.document();
        walkedCount_ = keeper.found();
        item = nextWalked();
        break;
      }
    }
    returnResult_ =
      constructor_ != 0 ? constructor_->construct(context) : ast_->getExpression()->createResult(context, 0);
    item = returnResult_->next(context);
  }
  return item;
}

long long ReturnResult::count(DynamicContext *context)
{
  // The steps of next(), with each tuple's items counted at once.
  AutoVariableStoreReset reset(context, parent_.get());
  long long n = walkedCount_ - walkedNext_;
  walkedCount_ = walkedNext_ = 0;
  if(!returnResult_.isNull()) n += returnResult_->count(context);
  returnResult_ = Result(0);
  const ASTNode *expression = ast_->getExpression();
  const XQNav *navigation =
    expression->getType() == ASTNode::NAV ? static_cast<const XQNav *>(expression) : 0;
  const XQVariable *variable =
    expression->getType() == ASTNode::VARIABLE ? static_cast<const XQVariable *>(expression) : 0;
  for(;;) {
    context->testInterrupt();
    reset.reset();
    if(parent_.isNull() || !parent_->next(context)) {
      parent_ = 0;
      return n;
    }
    context->setVariableStore(parent_.get());
    if(navigation != 0) {
      // A path from the tuple's node counted without a result.
      const long long walked = navigation->countFromSoleItem(context);
      if(walked >= 0) {
        n += walked;
        continue;
      }
    }
    // A variable the tuple holds as one item (a for clause's) counts one,
    // without a result.
    if(variable != 0 &&
       context->getVariableStore()->getSoleItem(variable->getURI(), variable->getName()).notNull()) {
      ++n;
      continue;
    }
    returnResult_ = ast_->getExpression()->createResult(context, 0);
    n += returnResult_->count(context);
  }
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQReturn::walkChildren(ASTWalker &walker)
{
  setParent(walker.walkClause(const_cast<TupleNode *>(getParent())));
  setExpression(walker.walk(const_cast<ASTNode *>(getExpression())));
}

ASTNode *XQReturn::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQReturn *result = new(mm) XQReturn(getParent(), getExpression(), mm);
  return finishCopy(result, context);
}

