// XQUserFunctionInstance: argument conversion, the analysis of a call and
// the evaluation of the body with the parameters bound.
#include "functions/XQUserFunctionInstance.hpp"

#include "ast/ExpressionDepth.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/VarStoreImpl.hpp"
#include "functions/XQUserFunction.hpp"
#include "runtime/ClosureResult.hpp"
#include "runtime/ResultBufferImpl.hpp"
#include "schema/SequenceType.hpp"
#include "optimizer/ASTCopier.hpp"
#include "optimizer/ASTReleaser.hpp"
#include "memory/XPath2MemoryManager.hpp"

XQUserFunctionInstance::XQUserFunctionInstance(const XQUserFunction *func, const VectorOfASTNode &args,
                                               XPath2MemoryManager *memMgr)
  : XQFunction(func->getName() == 0 ? u"" : func->getName(), args.size(), args.size(), "item()*", args, memMgr),
    func_(func)
{
  setType(USER_FUNCTION);
  fURI_ = func->getURI();
}

ASTNode *XQUserFunctionInstance::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  const XQUserFunction::ArgumentSpecs *specs = func_->getArgumentSpecs();
  for(size_t i = 0; i < _args.size(); ++i) {
    SequenceType *type = specs == 0 ? 0 : (*specs)[i]->getType();
    if(type != 0) _args[i] = type->convertFunctionArg(_args[i], context, false, this);
    _args[i] = _args[i]->staticResolution(context);
  }
  return this;
}

ASTNode *XQUserFunctionInstance::staticTypingImpl(StaticContext *context)
{
  const_cast<XQUserFunction *>(func_)->staticTypeBody(context);
  _src.clear();
  const StaticAnalysis &body = func_->getFunctionBody()->getStaticAnalysis();
  _src.addExceptContextFlags(body);
  _src.getStaticType() = body.getStaticType();
  _src.setProperties(body.getProperties());
  // The parameters are bound by this call, not read from outside.
  const XQUserFunction::ArgumentSpecs *specs = func_->getArgumentSpecs();
  if(specs != 0)
    for(size_t i = 0; i < specs->size(); ++i) _src.removeVariable((*specs)[i]->getURI(), (*specs)[i]->getName());
  return calculateSRCForArguments(context);
}

Result XQUserFunctionInstance::createResult(DynamicContext *context, int) const
{
  // The parameters, each a closure over the caller's context, in front of
  // the caller's variables; the body's closure copies what it reads.
  VarStoreImpl scope(context->getMemoryManager(), context->getVariableStore());
  const XQUserFunction::ArgumentSpecs *specs = func_->getArgumentSpecs();
  if(specs != 0)
    for(size_t i = 0; i < specs->size(); ++i)
      scope.setVar((*specs)[i]->getURI(), (*specs)[i]->getName(), ClosureResult::create(_args[i], context, 0),
                   ResultBufferImpl::UNLIMITED_COUNT);
  return ClosureResult::create(func_->getFunctionBody(), context, &scope);
}

// ------------------------------------------------------------ passes
// The default walk over this kind's children (ASTVisitor), its copy
// (ASTCopier) and its release (ASTReleaser).

ASTNode *ASTVisitor::optimizeUserFunction(XQUserFunctionInstance *item)
{
  return ASTVisitor::optimizeFunction(item);
}

ASTNode *ASTCopier::optimizeUserFunction(XQUserFunctionInstance *item)
{
  XQUserFunctionInstance *result = new(mm_) XQUserFunctionInstance(item->getFunctionDefinition(),
                                                                   item->getArguments(), mm_);
  ASTVisitor::optimizeUserFunction(result);
  return finish(result, item);
}

ASTNode *ASTReleaser::optimizeUserFunction(XQUserFunctionInstance *item)
{
  return optimizeFunction(item);
}
