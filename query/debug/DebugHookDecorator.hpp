// DebugHookDecorator: the last pass of a debug parse. Wraps every expression
// in an ASTDebugHook and every FLWOR clause in a TupleDebugHook, children
// before their parents, so that each evaluation step can be reported to a
// debug listener.
#ifndef VINTREL_DEBUG_DEBUGHOOKDECORATOR_HPP
#define VINTREL_DEBUG_DEBUGHOOKDECORATOR_HPP

#include "ast/ASTVisitor.hpp"

class DynamicContext;
class XPath2MemoryManager;

class DebugHookDecorator : public ASTVisitor
{
public:
  // The hooks are allocated from the context's memory manager.
  DebugHookDecorator(DynamicContext *context, Optimizer *parent = 0);

  // One node or clause, decorated; for callers outside the optimiser chain.
  ASTNode *decorate(ASTNode *item) { return optimize(item); }
  TupleNode *decorate(TupleNode *item) { return optimizeTupleNode(item); }

protected:
  ASTNode *optimize(ASTNode *item) override;
  TupleNode *optimizeTupleNode(TupleNode *item) override;

private:
  XPath2MemoryManager *mm_;
};

#endif
