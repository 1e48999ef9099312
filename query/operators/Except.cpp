// Except: the streamed set difference.
#include "operators/Except.hpp"
#include "ast/ExpressionDepth.hpp"

#include <algorithm>

#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;

const XMLCh Except::name[] = u"except";

Except::Except(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) : XQOperator(name, args, memMgr), wrapped_(false)
{
}

ASTNode *Except::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  return resolveSetOperator(this, wrapped_, context);
}

ASTNode *Except::staticTypingImpl(StaticContext *)
{
  const uint32_t leftMin = args_[0]->getStaticAnalysis().getStaticType().getMin();
  const uint32_t rightMax = args_[1]->getStaticAnalysis().getStaticType().getMax();
  src_.clear();
  src_.copy(args_[0]->getStaticAnalysis());
  refuseUpdating(args_[0], VINTREL_SITE, this);
  src_.add(args_[1]->getStaticAnalysis());
  // Any right node may be every left one: ($a, $a) except $a is empty. Only
  // an always empty right operand keeps a node, and duplicates count once.
  StaticType &type = src_.getStaticType();
  // With a right operand that is always empty, a left minimum of 3 gives 1, since all three items
  // may be the same node, and a left minimum of 0 stays 0.
  type.setCardinality(rightMax == 0 ? std::min<uint32_t>(1, leftMin) : 0, type.getMax());
  refuseUpdating(args_[1], VINTREL_SITE, this);
  return this;
}

Result Except::createResult(DynamicContext *, int flags) const
{
  return new ExceptResult(this, flags);
}

XQOperator *Except::rebuild(XPath2MemoryManager *memMgr) const
{
  Except *copy = new(memMgr) Except(args_, memMgr);
  // The constructor clears the flag, so without this line resolving the copy would put a second
  // document-order node above it.
  copy->wrapped_ = wrapped_;
  return copy;
}

Item::Ptr Except::ExceptResult::next(DynamicContext *context)
{
  if(first_) {
    first_ = false;
    left_ = op_->getArgument(0)->createResult(context, flags_);
    // Each left node reads the buffer again from its start, so the number of readers is not known
    // here.
    right_ = ResultBuffer(op_->getArgument(1)->createResult(context, 0), ResultBufferImpl::UNLIMITED_COUNT);
  }
  // Once the left operand has run out, further calls end here, as first_ stays false and the
  // operands are not evaluated again.
  if(left_.isNull()) return 0;

  for(Item::Ptr item = left_->next(context); item.notNull(); item = left_->next(context)) {
    const Node::Ptr node = as<Node>(item);
    Result reader = right_.createResult();
    Item::Ptr other = reader->next(context);
    while(other.notNull() && !node->equals(as<Node>(other))) other = reader->next(context);
    // A null here means the whole right operand held no equal node. For left (a, b, a) and right
    // (b), both a's are returned: this loop removes no duplicates.
    if(other.isNull()) return item;
  }
  left_ = Result(0);
  right_ = ResultBuffer(static_cast<ResultBufferImpl *>(0));
  return 0;
}
