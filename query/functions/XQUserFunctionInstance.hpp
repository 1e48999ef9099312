// XQUserFunctionInstance: the call of a user-defined function with its
// argument expressions. The arguments are converted to the declared
// parameter types; evaluation binds the parameters, lazily, in front of the
// caller's variables and evaluates the body.
#ifndef VINTREL_FUNCTIONS_XQUSERFUNCTIONINSTANCE_HPP
#define VINTREL_FUNCTIONS_XQUSERFUNCTIONINSTANCE_HPP

#include "functions/XQFunction.hpp"

class XQUserFunction;

class XQUserFunctionInstance : public XQFunction
{
public:
  // Borrows `func`; copies `args` (adopting the arguments).
  XQUserFunctionInstance(const XQUserFunction *func, const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  const XQUserFunction *getFunctionDefinition() const { return func_; }

private:
  const XQUserFunction *func_;
};

#endif
