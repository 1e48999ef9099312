// XQFunctionCall: resolution of a written function name to its
// implementing node.
#include "functions/XQFunctionCall.hpp"

#include <string>

#include "ast/ExpressionDepth.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/XPath2NSUtils.hpp"
#include "optimizer/ASTCopier.hpp"
#include "optimizer/ASTReleaser.hpp"

XQFunctionCall::XQFunctionCall(const XMLCh *qname, VectorOfASTNode *args, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(FUNCTION_CALL, memMgr), qname_(qname), args_(args)
{
  if(args_ == 0)
    args_ = new(memMgr->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(VintrelAllocator<ASTNode *>(memMgr));
}

ASTNode *XQFunctionCall::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  const XMLCh *prefix = XPath2NSUtils::getPrefix(qname_, context->getMemoryManager());
  const XMLCh *name = XPath2NSUtils::getLocalName(qname_);
  const XMLCh *uri = prefix != 0 && *prefix != 0 ? context->getUriBoundToPrefix(prefix, this)
                                                 : context->getDefaultFuncNS();

  ASTNode *result = context->lookUpFunction(uri, name, *args_);
  if(result == 0) {
    std::u16string message = u"A function called {";
    if(uri != 0) message += uri;
    message += u"}";
    message += name;
    message += u" with ";
    for(char c : std::to_string(args_->size())) message += static_cast<char16_t>(c);
    message += u" arguments is not defined [err:XPST0017]";
    throw StaticErrorException(u"XQFunctionCall::staticResolution", message.c_str(), this, __FILE__, __LINE__);
  }

  // The arguments now belong to the implementing node.
  result->setLocationInfo(this);
  for(VectorOfASTNode::iterator i = args_->begin(); i != args_->end(); ++i) *i = 0;
  release();
  return result->staticResolution(context);
}

ASTNode *XQFunctionCall::staticTypingImpl(StaticContext *)
{
  return this;
}

Result XQFunctionCall::createResult(DynamicContext *, int) const
{
  return Result(0);
}

// ------------------------------------------------------------ passes
// The default walk over this kind's children (ASTVisitor), its copy
// (ASTCopier) and its release (ASTReleaser).

ASTNode *ASTVisitor::optimizeFunctionCall(XQFunctionCall *item)
{
  VectorOfASTNode &args = *item->getArguments();
  for(VectorOfASTNode::iterator i = args.begin(); i != args.end(); ++i)
    if(*i != 0) *i = optimize(*i);
  return item;
}

ASTNode *ASTCopier::optimizeFunctionCall(XQFunctionCall *item)
{
  VectorOfASTNode *args = new(mm_->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(*item->getArguments(),
                                                                                     VintrelAllocator<ASTNode *>(mm_));
  XQFunctionCall *result = new(mm_) XQFunctionCall(item->getQName(), args, mm_);
  ASTVisitor::optimizeFunctionCall(result);
  return finish(result, item);
}

ASTNode *ASTReleaser::optimizeFunctionCall(XQFunctionCall *item)
{
  // Arguments handed to the implementing node are null here.
  VectorOfASTNode *args = item->getArguments();
  for(VectorOfASTNode::iterator i = args->begin(); i != args->end(); ++i) optimize(*i);
  VectorOfASTNode(args->get_allocator()).swap(*args);
  item->getMemoryManager()->deallocate(args);
  return releaseNode(item);
}
