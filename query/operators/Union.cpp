// Union: the streamed set union.
#include "operators/Union.hpp"
#include "ast/ExpressionDepth.hpp"

#include <algorithm>

#include "operators/OperatorSupport.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace OperatorSupport;

const XMLCh Union::name[] = u"union";

Union::Union(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) : XQOperator(name, args, memMgr), wrapped_(false)
{
}

ASTNode *Union::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  return resolveSetOperator(this, wrapped_, context);
}

ASTNode *Union::staticTypingImpl(StaticContext *)
{
  const StaticType &left = args_[0]->getStaticAnalysis().getStaticType();
  const StaticType &right = args_[1]->getStaticAnalysis().getStaticType();
  src_.clear();
  src_.add(args_[0]->getStaticAnalysis());
  StaticType &type = src_.getStaticType();
  type = left;
  refuseUpdating(args_[0], VINTREL_SITE, this);
  src_.add(args_[1]->getStaticAnalysis());
  type.typeConcat(right);
  // The minimum counts distinct nodes: ($a, $a) union $a is one node.
  type.setCardinality(std::min<uint32_t>(1, std::min(left.getMin(), right.getMin())), type.getMax());
  refuseUpdating(args_[1], VINTREL_SITE, this);
  return this;
}

Result Union::createResult(DynamicContext *, int flags) const
{
  return new UnionResult(this, flags);
}

XQOperator *Union::rebuild(XPath2MemoryManager *memMgr) const
{
  Union *copy = new(memMgr) Union(args_, memMgr);
  copy->wrapped_ = wrapped_;
  return copy;
}

Item::Ptr Union::UnionResult::next(DynamicContext *context)
{
  for(;;) {
    if(!current_.isNull()) {
      Item::Ptr item = current_->next(context);
      if(item.notNull()) return item;
    }
    if(started_ == 2) return 0;
    current_ = op_->getArgument(started_++)->createResult(context, flags_);
  }
}
