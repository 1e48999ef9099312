// XQInlineFunction: resolution of the function and its call over the
// placeholders, the closure's analysis, and the capturing function item.
#include "ast/XQInlineFunction.hpp"

#include <string>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "ast/XQUserFunction.hpp"
#include "ast/FunctionRefImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"

XQInlineFunction::XQInlineFunction(XQUserFunction *func, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(INLINE_FUNCTION, memMgr), func_(func),
    numArgs_(func->getArgumentSpecs() == 0 ? 0 : static_cast<unsigned int>(func->getArgumentSpecs()->size())),
    instance_(0)
{
}

XQInlineFunction::XQInlineFunction(XQUserFunction *func, unsigned int numArgs, ASTNode *instance,
                                   XPath2MemoryManager *memMgr)
  : ASTNodeImpl(INLINE_FUNCTION, memMgr), func_(func), numArgs_(numArgs), instance_(instance)
{
}

ASTNode *XQInlineFunction::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  func_->staticResolutionStage1(context);
  instance_ = FunctionRefImpl::createInstance(func_, numArgs_, context->getMemoryManager(), this);
  instance_ = instance_->staticResolution(context);
  func_->staticResolutionStage2(context);
  return this;
}

ASTNode *XQInlineFunction::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.addExceptContextFlags(instance_->getStaticAnalysis());
  XPath2MemoryManager *mm = getMemoryManager();
  for(unsigned int i = 0; i < numArgs_; ++i) {
    std::u16string name = FunctionRefImpl::argVarPrefix;
    for(char c : std::to_string(i)) name += static_cast<char16_t>(c);
    src_.removeVariable(0, mm->getPooledString(name.c_str()));
  }
  src_.getStaticType() = StaticType(mm, numArgs_, instance_->getStaticAnalysis().getStaticType(), 1, 1);
  return this;
}

Result XQInlineFunction::createResult(DynamicContext *context, int) const
{
  return Result(Item::Ptr(new FunctionRefImpl(instance_, numArgs_, src_, context)));
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQInlineFunction::walkChildren(ASTWalker &walker)
{
  if(getInstance() != 0) setInstance(walker.walk(getInstance()));
}

ASTNode *XQInlineFunction::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQInlineFunction *result =
    new(mm) XQInlineFunction(getUserFunction(), getNumArgs(), getInstance(), mm);
  return finishCopy(result, context);
}

