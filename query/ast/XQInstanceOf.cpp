// XQInstanceOf: the treat-as wrapping and the boolean answer.
#include "ast/XQInstanceOf.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "schema/SequenceType.hpp"
#include "memory/XPath2MemoryManager.hpp"

XQInstanceOf::XQInstanceOf(ASTNode *expr, SequenceType *seqType, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(INSTANCE_OF, memMgr), expr_(expr), seqType_(seqType)
{
}

ASTNode *XQInstanceOf::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  seqType_->staticResolution(context);
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQTreatAs *treat = new(mm) XQTreatAs(expr_, seqType_, mm);
  treat->setLocationInfo(this);
  expr_ = treat;

  AutoNodeSetOrderingReset orderReset(context, StaticContext::ORDERING_UNORDERED);
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *XQInstanceOf::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.add(expr_->getStaticAnalysis());
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
  return this;
}

Result XQInstanceOf::createResult(DynamicContext *, int) const
{
  return new InstanceOfResult(this);
}

XQInstanceOf::InstanceOfResult::InstanceOfResult(const XQInstanceOf *di) : SingleResult(di), di_(di)
{
}

Item::Ptr XQInstanceOf::InstanceOfResult::getSingleResult(DynamicContext *context) const
{
  bool answer = true;
  try {
    // Every item is pulled, so that the lazy checks see the whole value.
    Result value = di_->getExpression()->createResult(context, 0);
    while(value->next(context).notNull()) {
    }
  }
  catch(const XPath2TypeMatchException &) {
    answer = false;
  }
  return context->getItemFactory()->createBoolean(answer, context);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

VINTREL_WALK_EXPRESSION(XQInstanceOf)

ASTNode *XQInstanceOf::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQInstanceOf *result = new(mm) XQInstanceOf(getExpression(), getSequenceType(), mm);
  return finishCopy(result, context);
}

