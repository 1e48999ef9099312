// XQFunctionCall: a static function call as the parser builds it, a written
// name and the argument expressions. Static resolution finds the node that
// implements the call (a built-in function, a function of the context, or
// a constructor function), hands it the arguments and takes its place; no
// call node survives resolution.
#ifndef VINTREL_FUNCTIONS_XQFUNCTIONCALL_HPP
#define VINTREL_FUNCTIONS_XQFUNCTIONCALL_HPP

#include "ast/ASTNodeImpl.hpp"

class XQFunctionCall : public ASTNodeImpl
{
public:
  // Adopts `args` and the arguments; a null `args` is an empty list.
  XQFunctionCall(const XMLCh *qname, VectorOfASTNode *args, XPath2MemoryManager *memMgr);

  // The implementing node, already resolved.
  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  // Empty; a resolved tree holds no call node.
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  const XMLCh *getQName() const { return qname_; }
  const VectorOfASTNode *getArguments() const { return args_; }
  VectorOfASTNode *getArguments() { return args_; }

private:
  const XMLCh *qname_;
  VectorOfASTNode *args_;
};

#endif
