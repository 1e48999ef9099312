// NavStepResult: per-item evaluation of an expression with the item as focus;
// the caller's focus is restored between pulls.
#include "ast/NavStepResult.hpp"

#include "ast/ASTNode.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"

NavStepResult::NavStepResult(AdoptedResult parent, const ASTNode *step, uint64_t contextSize)
  : ResultImpl(step), parent_(parent), step_(step), contextPos_(0), contextSize_(contextSize)
{
}

NavStepResult::~NavStepResult()
{
}

Item::Ptr NavStepResult::next(DynamicContext *context)
{
  AutoContextInfoReset autoReset(context);
  context->setContextSize(contextSize_);
  context->setContextPosition(contextPos_);
  context->setContextItem(contextItem_);

  Item::Ptr result = stepResult_->next(context);
  while(result.isNull()) {
    // The input is read in the caller's focus.
    autoReset.resetContextInfo();
    contextItem_ = parent_->next(context);
    if(contextItem_.isNull()) {
      parent_ = Result(0);
      return 0;
    }
    ++contextPos_;
    context->setContextSize(contextSize_);
    context->setContextItem(contextItem_);
    context->setContextPosition(contextPos_);
    context->testInterrupt();
    stepResult_ = step_->createResult(context, 0);
    result = stepResult_->next(context);
  }
  return result;
}
