// XQOrderingChange: the ordered { E } and unordered { E } expressions. It sets
// the static context's node-set ordering while its operand is resolved, so
// that document-order nodes inside it record the mode; it does nothing at
// evaluation time.
#ifndef VINTREL_AST_XQORDERINGCHANGE_HPP
#define VINTREL_AST_XQORDERINGCHANGE_HPP

#include "ast/ASTNodeImpl.hpp"
#include "context/StaticContext.hpp"

class XQOrderingChange : public ASTNodeImpl
{
public:
  // Adopts `expr`.
  XQOrderingChange(StaticContext::NodeSetOrdering ordering, ASTNode *expr, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  StaticContext::NodeSetOrdering getOrderingValue() const { return ordering_; }
  ASTNode *getExpr() const { return expr_; }
  void setExpr(ASTNode *expr) { expr_ = expr; }

private:
  StaticContext::NodeSetOrdering ordering_;
  ASTNode *expr_;
};

#endif
