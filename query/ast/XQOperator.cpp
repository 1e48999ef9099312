// XQOperator: the operand list of operator nodes.
#include "ast/XQOperator.hpp"

#include <cassert>

XQOperator::XQOperator(const XMLCh *opName, const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(OPERATOR, memMgr), _args(args.begin(), args.end(), VintrelAllocator<ASTNode *>(memMgr)),
    _opName(opName)
{
}

ASTNode *XQOperator::getArgument(unsigned int index) const
{
  assert(index < _args.size());
  return _args[index];
}

void XQOperator::setArgument(unsigned int index, ASTNode *arg)
{
  assert(index < _args.size());
  _args[index] = arg;
}

void XQOperator::removeArgument(unsigned int index)
{
  assert(index < _args.size());
  _args.erase(_args.begin() + index);
}
