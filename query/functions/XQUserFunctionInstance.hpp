// XQUserFunctionInstance: the call of a user-defined function, a template or
// an external function declared in the query. The arguments are converted
// to the declared parameter types; evaluation binds the parameters that the
// body reads, lazily, in a fresh scope and continues with the body's result
// as a tail step, so a chain of calls in tail position runs in constant
// stack. An external function reads its arguments through Arguments.
#ifndef VINTREL_FUNCTIONS_XQUSERFUNCTIONINSTANCE_HPP
#define VINTREL_FUNCTIONS_XQUSERFUNCTIONINSTANCE_HPP

#include "functions/ExternalFunction.hpp"
#include "ast/XQFunction.hpp"

class VarStoreImpl;
class VariableStore;
class XQUserFunction;

class XQUserFunctionInstance : public XQFunction, public ExternalFunction::Arguments
{
public:
  // Borrows `func`; copies `args` (adopting the arguments). The result is
  // checked against the declared return type when `func` is external (a
  // body was converted by the declaration itself).
  XQUserFunctionInstance(const XQUserFunction *func, const VectorOfASTNode &args, XPath2MemoryManager *memMgr);
  XQUserFunctionInstance(const XQUserFunction *func, const VectorOfASTNode &args, bool addReturnCheck,
                         XPath2MemoryManager *memMgr);

  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context,
                                                         bool preserveNS, bool preserveType) const;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;

  // Argument `index` of an external call, evaluated anew; empty beyond the
  // arity.
  virtual Result getArgument(size_t index, DynamicContext *context) const;

  // Binds each parameter that the body reads to a closure over its
  // argument in `store`. In a call in tail position (`tailCall`) an
  // argument of a few items is read at once: a closure would keep the
  // caller's scope, and through it every earlier call's, alive until the
  // recursion ends, and reading it then would recurse through them all.
  void evaluateArguments(VarStoreImpl &store, DynamicContext *context, bool tailCall = false) const;

  // The most items of an argument read at once in a tail call.
  static const unsigned int TAIL_ARGUMENT_ITEMS = 64;

  const XQUserFunction *getFunctionDefinition() const { return func_; }
  void setFunctionDefinition(const XQUserFunction *func) { func_ = func; }
  bool getAddReturnCheck() const { return addReturnCheck_; }

  // The parameters' scope: global functions and templates see only the
  // global variables.
  const VariableStore *parentScope(DynamicContext *context) const;

private:
  bool addReturnCheck_;
  const XQUserFunction *func_;
};

#endif
