// XQFunctionDeref: a dynamic call, an expression yielding a function item
// applied to argument expressions. The arguments are evaluated only as far
// as the called function reads them, in the caller's context.
#ifndef VINTREL_AST_XQFUNCTIONDEREF_HPP
#define VINTREL_AST_XQFUNCTIONDEREF_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"

class XQFunctionDeref : public ASTNodeImpl
{
public:
  // Adopts `expr` and `args` (null: no arguments).
  XQFunctionDeref(ASTNode *expr, VectorOfASTNode *args, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  VectorOfASTNode *getArguments() const { return args_; }

private:
  ASTNode *expr_;
  VectorOfASTNode *args_;
};

// Calls the function item on its first pull and hands the rest of the work
// to the call's result.
class FunctionDerefResult : public ResultImpl
{
public:
  FunctionDerefResult(const XQFunctionDeref *di);
  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

private:
  const XQFunctionDeref *di_;
};

#endif
