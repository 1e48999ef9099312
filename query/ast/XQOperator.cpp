// XQOperator: the operand list of operator nodes.
#include "ast/XQOperator.hpp"

#include "ast/ASTWalker.hpp"
#include "context/DynamicContext.hpp"

#include <cassert>

XQOperator::XQOperator(const XMLCh *opName, const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(OPERATOR, memMgr), args_(args.begin(), args.end(), VintrelAllocator<ASTNode *>(memMgr)),
    opName_(opName)
{
}

ASTNode *XQOperator::getArgument(unsigned int index) const
{
  assert(index < args_.size());
  return args_[index];
}

void XQOperator::setArgument(unsigned int index, ASTNode *arg)
{
  assert(index < args_.size());
  args_[index] = arg;
}

void XQOperator::removeArgument(unsigned int index)
{
  assert(index < args_.size());
  args_.erase(args_.begin() + index);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQOperator::walkChildren(ASTWalker &walker)
{
  VectorOfASTNode &args = const_cast<VectorOfASTNode &>(getArguments());
  for(VectorOfASTNode::iterator i = args.begin(); i != args.end(); ++i) *i = walker.walk(*i);
}

ASTNode *XQOperator::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Each operator class rebuilds itself with its own fields.
  XQOperator *result = rebuild(mm);
  if(result == 0) cannotCopy(this);
  return finishCopy(result, context);
}

void XQOperator::release()
{
  releaseOperands();
  releaseVector(getArguments());
  releaseNode();
}
