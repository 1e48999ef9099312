// XQOperator: the operand list of operator nodes.
#include "ast/XQOperator.hpp"
#include "optimizer/ASTCopier.hpp"
#include "optimizer/ASTReleaser.hpp"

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
// The default walk over this kind's children (ASTVisitor), its copy
// (ASTCopier) and its release (ASTReleaser).

ASTNode *ASTVisitor::optimizeOperator(XQOperator *item)
{
  VectorOfASTNode &args = const_cast<VectorOfASTNode &>(item->getArguments());
  for(VectorOfASTNode::iterator i = args.begin(); i != args.end(); ++i) *i = optimize(*i);
  return item;
}

ASTNode *ASTCopier::optimizeOperator(XQOperator *item)
{
  // Each operator class rebuilds itself with its own fields.
  XQOperator *result = item->rebuild(mm_);
  if(result == 0) cannotCopy(item);
  ASTVisitor::optimizeOperator(result);
  return finish(result, item);
}

ASTNode *ASTReleaser::optimizeOperator(XQOperator *item)
{
  ASTVisitor::optimizeOperator(item);
  releaseVector(item->getArguments());
  return releaseNode(item);
}
