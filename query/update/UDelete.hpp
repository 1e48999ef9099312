// The delete expression: one deletion per node of its expression, none for
// an empty one. Evaluated for its value it yields nothing.
#ifndef VINTREL_UPDATE_UDELETE_HPP
#define VINTREL_UPDATE_UDELETE_HPP

#include "ast/ASTNodeImpl.hpp"

class UDelete : public ASTNodeImpl
{
public:
  // Adopts `expr`.
  UDelete(ASTNode *expr, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }

private:
  ASTNode *expr_;
};

#endif
