// Intersect: the materialised set intersection.
#include "operators/Intersect.hpp"
#include "ast/ExpressionDepth.hpp"

#include "context/DynamicContext.hpp"
#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;

const XMLCh Intersect::name[] = u"intersect";

Intersect::Intersect(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQOperator(name, args, memMgr), wrapped_(false)
{
}

ASTNode *Intersect::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  return resolveSetOperator(this, wrapped_, context);
}

ASTNode *Intersect::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.copy(args_[0]->getStaticAnalysis());
  refuseUpdating(args_[0], VINTREL_SITE, this);
  src_.add(args_[1]->getStaticAnalysis());
  src_.getStaticType().typeNodeIntersect(args_[1]->getStaticAnalysis().getStaticType());
  src_.getStaticType().multiply(0, 1);
  refuseUpdating(args_[1], VINTREL_SITE, this);
  return this;
}

Result Intersect::createResult(DynamicContext *, int) const
{
  return new IntersectResult(this);
}

XQOperator *Intersect::rebuild(XPath2MemoryManager *memMgr) const
{
  Intersect *copy = new(memMgr) Intersect(args_, memMgr);
  copy->wrapped_ = wrapped_;
  return copy;
}

Item::Ptr Intersect::IntersectResult::nextOrTail(Result &tail, DynamicContext *context)
{
  const Sequence left = op_->getArgument(0)->createResult(context, 0)->toSequence(context);
  const Sequence right = op_->getArgument(1)->createResult(context, 0)->toSequence(context);
  Sequence out(left.getLength(), context->getMemoryManager());
  // Each left node is kept once however many right nodes it is: the
  // document-order node above removes itself when the left operand is
  // already in order, and would then leave duplicates in place.
  for(Sequence::const_iterator l = left.begin(); l != left.end(); ++l) {
    const Node::Ptr node = as<Node>(*l);
    for(Sequence::const_iterator r = right.begin(); r != right.end(); ++r)
      if(node->equals(as<Node>(*r))) {
        out.addItem(*l);
        break;
      }
  }
  tail = out;
  return 0;
}
