// ASTDebugHook: the expression node that a debug parse wraps round every
// expression. With a debug listener in the context it reports each
// evaluation of the wrapped expression in a frame of its own; without one it
// passes every call on.
#ifndef VINTREL_DEBUG_ASTDEBUGHOOK_HPP
#define VINTREL_DEBUG_ASTDEBUGHOOK_HPP

#include "ast/ASTNodeImpl.hpp"
#include "debug/StackFrame.hpp"
#include "runtime/ResultImpl.hpp"

class ASTDebugHook : public ASTNodeImpl
{
public:
  // Adopts `expr`; takes its location and static analysis.
  ASTDebugHook(ASTNode *expr, XPath2MemoryManager *mm);

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }

  void walkChildren(ASTWalker &walker) override;
  ASTNode *copy(DynamicContext *context) const override;
  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  bool isConstant() const override;
  bool isDateOrTimeAndHasNoTimezone(StaticContext *context) const override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  Result iterateResult(AdoptedResult contextItems, DynamicContext *context) const override;
  RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context, bool preserveNS,
                                                 bool preserveType) const override;
  PendingUpdateList createUpdateList(DynamicContext *context) const override;

private:
  ASTNode *expr_;
};

// The lazy result of a hook: one enter/exit pair per pull, start when made
// and end when dropped.
class ASTDebugHookResult : public ResultImpl
{
public:
  // The expression's result; an error is reported and thrown on.
  ASTDebugHookResult(const ASTNode *expr, DynamicContext *context);
  // The expression over each context item; after an error the listener let
  // pass, the result is empty.
  ASTDebugHookResult(AdoptedResult contextItems, const ASTNode *expr, DynamicContext *context);
  ~ASTDebugHookResult() override;

  Item::Ptr next(DynamicContext *context) override;
  Item::Ptr nextOrTail(Result &tail, DynamicContext *context) override;

private:
  DynamicContext *context_;
  ASTStackFrame frame_;
  Result result_;
};

#endif
