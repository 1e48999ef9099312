// XQInlineFunction: an inline function expression. It evaluates to a
// function item that runs the function's body, with the values of the
// enclosing variables the body reads captured when the item is made.
#ifndef VINTREL_AST_XQINLINEFUNCTION_HPP
#define VINTREL_AST_XQINLINEFUNCTION_HPP

#include "ast/ASTNodeImpl.hpp"

class XQUserFunction;

class XQInlineFunction : public ASTNodeImpl
{
public:
  // Borrows `func` (it lives in the memory manager).
  XQInlineFunction(XQUserFunction *func, XPath2MemoryManager *memMgr);
  // An already resolved node; adopts `instance`.
  XQInlineFunction(XQUserFunction *func, unsigned int numArgs, ASTNode *instance, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  XQUserFunction *getUserFunction() const { return func_; }
  void setUserFunction(XQUserFunction *func) { func_ = func; }
  unsigned int getNumArgs() const { return numArgs_; }
  ASTNode *getInstance() const { return instance_; }
  void setInstance(ASTNode *instance) { instance_ = instance; }

private:
  XQUserFunction *func_;
  unsigned int numArgs_;
  ASTNode *instance_;
};

#endif
