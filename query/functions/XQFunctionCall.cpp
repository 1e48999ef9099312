// XQFunctionCall: resolution of a written function name to its
// implementing node.
#include "functions/XQFunctionCall.hpp"

#include <string>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "exceptions/ErrorTable.hpp"

// Turns a call written by name into the node that implements it. Static resolution works out the
// namespace, looks the function up by URI, local name and arguments, gives the arguments away,
// releases the call node and carries on with the node it found, so the caller must store the
// returned pointer. The constructor replaces a null argument list by an empty one, which lets the
// other methods use args_ without a test.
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
  // An unprefixed function name takes the default function namespace: f(1) is looked up there,
  // p:f(1) under the URI bound to p.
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
    VINTREL_RAISE_TEXT(FunctionNotDefined, message.c_str(), this);
  }

  // The arguments now belong to the implementing node.
  result->setLocationInfo(this);
  for(VectorOfASTNode::iterator i = args_->begin(); i != args_->end(); ++i) *i = 0;
  // This node is gone after release(), so what follows may use only the local result and the
  // context.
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
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQFunctionCall::walkChildren(ASTWalker &walker)
{
  VectorOfASTNode &args = *getArguments();
  for(VectorOfASTNode::iterator i = args.begin(); i != args.end(); ++i)
    if(*i != 0) *i = walker.walk(*i);
}

ASTNode *XQFunctionCall::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  VectorOfASTNode *args = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(*getArguments(),
                                                                                     VintrelAllocator<ASTNode *>(mm));
  XQFunctionCall *result = new(mm) XQFunctionCall(getQName(), args, mm);
  return finishCopy(result, context);
}

void XQFunctionCall::release()
{
  // Arguments handed to the implementing node are null here.
  releaseOperands();
  VectorOfASTNode *args = getArguments();
  // deallocate runs no destructor, so swapping with an empty temporary frees the element storage
  // first. The temporary takes the vector's own allocator because a swap needs matching ones.
  VectorOfASTNode(args->get_allocator()).swap(*args);
  getMemoryManager()->deallocate(args);
  releaseNode();
}
