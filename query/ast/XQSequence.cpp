// XQSequence: typing with the update rules and flattening, lazy evaluation
// with the last child as a tail, events, update lists and constant folding.
#include "ast/XQSequence.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQLiteral.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "events/EventGenerator.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/ClosureResult.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"

// Strings together the items, events or updates of its children in order. Typing checks that
// updating and ordinary children are not mixed, then flattens nested sequences and may replace the
// node by its only child. Evaluation is lazy: XQSequenceResult opens one child at a time and hands
// the last one over as a tail, and generateEvents treats the last child in a similar way.
// constantFold goes the other way and builds a sequence of literals from a computed result.
XQSequence::XQSequence(XPath2MemoryManager *memMgr)
  : ASTNodeImpl(SEQUENCE, memMgr), children_(VintrelAllocator<ASTNode *>(memMgr))
{
}

XQSequence::XQSequence(const VectorOfASTNode &children, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(SEQUENCE, memMgr), children_(children.begin(), children.end(), VintrelAllocator<ASTNode *>(memMgr))
{
}

ASTNode *XQSequence::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  for(VectorOfASTNode::iterator i = children_.begin(); i != children_.end(); ++i)
    *i = (*i)->staticResolution(context);
  return this;
}

ASTNode *XQSequence::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  bool typed = false;
  bool allPossiblyUpdating = true;
  bool nestedSequence = false;

  if(children_.empty()) src_.possiblyUpdating(true);

  for(VectorOfASTNode::iterator i = children_.begin(); i != children_.end(); ++i) {
    const StaticAnalysis &child = (*i)->getStaticAnalysis();
    // Once one child updates, each later one must be updating or vacuous; before that, an updating
    // child is accepted only if all earlier ones were vacuous. So ((), delete) and (delete, ())
    // pass, while (1, delete) and (delete, 1) raise the error.
    if(src_.isUpdating()) {
      if(!child.isUpdating() && !child.isPossiblyUpdating())
        VINTREL_RAISE(MixedUpdatingOperands, this);
    }
    else if(child.isUpdating() && !allPossiblyUpdating) {
      VINTREL_RAISE(MixedUpdatingOperands, this);
    }
    if(allPossiblyUpdating) allPossiblyUpdating = child.isPossiblyUpdating();

    if(!typed) {
      src_.getStaticType() = child.getStaticType();
      typed = true;
    }
    else {
      src_.getStaticType().typeConcat(child.getStaticType());
    }
    if((*i)->getType() == SEQUENCE) nestedSequence = true;
    src_.add(child);
  }
  // A sequence of vacuous operands, such as ((), ()), is vacuous itself: it
  // may stand beside an updating expression as () does.
  if(allPossiblyUpdating && !src_.isUpdating()) src_.possiblyUpdating(true);

  // Only pointers move up: (a, (b, c), d) becomes (a, b, c, d), and an empty inner sequence
  // vanishes. The types were joined in the loop above, so src_ stays right.
  if(context != 0 && nestedSequence) {
    // One level is enough: nested sequences were flattened when typed.
    VectorOfASTNode flat(VintrelAllocator<ASTNode *>(context->getMemoryManager()));
    for(VectorOfASTNode::iterator i = children_.begin(); i != children_.end(); ++i) {
      if((*i)->getType() == SEQUENCE) {
        const VectorOfASTNode &inner = static_cast<XQSequence *>(*i)->getChildren();
        flat.insert(flat.end(), inner.begin(), inner.end());
      }
      else {
        flat.push_back(*i);
      }
    }
    children_.assign(flat.begin(), flat.end());
  }

  // After flattening, ((), a) is just a, and the node gives way to it. A null context turns off
  // this step and the flattening.
  if(context != 0 && children_.size() == 1) return children_[0];
  return this;
}

Result XQSequence::createResult(DynamicContext *, int) const
{
  // XQSequenceResult reads its first child without testing for the end, so an empty sequence must
  // not reach it.
  if(children_.empty()) return Result(0);
  return new XQSequenceResult(this);
}

RefCountPointer<EventGenerator> XQSequence::generateEvents(EventHandler *events, DynamicContext *context,
                                                           bool preserveNS, bool preserveType) const
{
  if(children_.empty()) return RefCountPointer<EventGenerator>();
  // Both i + 1 and back() need at least one child, which the test above ensures. All children but
  // the last send their events now.
  for(VectorOfASTNode::const_iterator i = children_.begin(); i + 1 != children_.end(); ++i)
    (*i)->generateAndTailCall(events, context, preserveNS, preserveType);
  return new ClosureEventGenerator(children_.back(), context, preserveNS, preserveType);
}

PendingUpdateList XQSequence::createUpdateList(DynamicContext *context) const
{
  PendingUpdateList result;
  for(VectorOfASTNode::const_iterator i = children_.begin(); i != children_.end(); ++i)
    result.mergeUpdates((*i)->createUpdateList(context));
  return result;
}

// Turns each item of the result into a literal child. A null return means there were too many
// items, and the result has then been partly read.
XQSequence *XQSequence::constantFold(Result &result, DynamicContext *context, XPath2MemoryManager *memMgr,
                                     const LocationInfo *location)
{
  XQSequence *seq = new(memMgr) XQSequence(memMgr);
  seq->setLocationInfo(location);
  try {
    Item::Ptr item;
    while((item = result->next(context)).notNull()) {
      // Tested before adding, so 31 literals fit and a 32nd item makes the fold give up.
      if(seq->children_.size() > 30) {
        seq->release();
        return 0;
      }
      seq->addItem(XQLiteral::create(item, context, memMgr, location));
    }
  }
  catch(...) {
    seq->release();
    throw;
  }
  // With a null context this returns seq itself even for a single literal, so the returned pointer
  // can be ignored.
  seq->staticTypingImpl(0);
  return seq;
}

XQSequenceResult::XQSequenceResult(const XQSequence *seq)
  : ResultImpl(seq), seq_(seq), it_(seq->getChildren().begin())
{
}

Item::Ptr XQSequenceResult::nextOrTail(Result &tail, DynamicContext *context)
{
  // currentResult_ starts out empty and yields null, so the first call enters the loop and opens
  // the first child.
  Item::Ptr item = currentResult_->next(context);
  while(item.isNull()) {
    const ASTNode *child = *it_;
    ++it_;
    // The iterator is already past child, so this holds for the last one. With (a, b), a is read
    // through currentResult_ and b becomes the tail; a lone child becomes the tail at once.
    if(it_ == seq_->getChildren().end()) {
      // The last child carries on in our place; this result is gone after
      // the assignment.
      tail = ClosureResult::create(child, context);
      return 0;
    }
    currentResult_ = child->createResult(context, 0);
    item = currentResult_->next(context);
  }
  return item;
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQSequence::walkChildren(ASTWalker &walker)
{
  VectorOfASTNode &children = const_cast<VectorOfASTNode &>(getChildren());
  for(VectorOfASTNode::iterator i = children.begin(); i != children.end(); ++i) *i = walker.walk(*i);
}

ASTNode *XQSequence::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQSequence *result = new(mm) XQSequence(getChildren(), mm);
  return finishCopy(result, context);
}

void XQSequence::release()
{
  // The order matters: the operands are reached through the vector, and the vector lives inside
  // the node, so the node goes last.
  releaseOperands();
  releaseVector(getChildren());
  releaseNode();
}
