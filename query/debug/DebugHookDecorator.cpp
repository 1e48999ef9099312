// DebugHookDecorator: the hooks round every node and clause.
#include "debug/DebugHookDecorator.hpp"

#include "context/DynamicContext.hpp"
#include "debug/ASTDebugHook.hpp"
#include "debug/TupleDebugHook.hpp"

// Puts a debug hook round each node or clause that the visitor passes through it, using the
// context's memory manager.
DebugHookDecorator::DebugHookDecorator(DynamicContext *context, Optimizer *parent)
  : ASTVisitor(parent), mm_(context->getMemoryManager())
{
}

ASTNode *DebugHookDecorator::optimize(ASTNode *item)
{
  // The hook goes round the base call's result, not item itself.
  return new(mm_) ASTDebugHook(ASTVisitor::optimize(item), mm_);
}

TupleNode *DebugHookDecorator::optimizeTupleNode(TupleNode *item)
{
  return new(mm_) TupleDebugHook(ASTVisitor::optimizeTupleNode(item), mm_);
}
