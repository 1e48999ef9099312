// The replace expressions. Replace node yields one replacement of the
// target by the nodes (or, for an attribute target, the attributes) of its
// with expression; replace value of yields one new string value of the
// target (its whole content for an element). Evaluated for their value
// they yield nothing.
#ifndef VINTREL_UPDATE_UREPLACE_HPP
#define VINTREL_UPDATE_UREPLACE_HPP

#include "ast/ASTNodeImpl.hpp"

// The target and with operands both forms have.
class UReplaceBase : public ASTNodeImpl
{
public:
  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getTarget() const { return target_; }
  void setTarget(ASTNode *target) { target_ = target; }
  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }

protected:
  // Adopts `target` and `expr`.
  UReplaceBase(whichType type, ASTNode *target, ASTNode *expr, XPath2MemoryManager *memMgr);

  ASTNode *target_;
  ASTNode *expr_;
};

class UReplace : public UReplaceBase
{
public:
  UReplace(ASTNode *target, ASTNode *expr, XPath2MemoryManager *memMgr);
  virtual ASTNode *copy(DynamicContext *context) const;

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;
};

class UReplaceValueOf : public UReplaceBase
{
public:
  UReplaceValueOf(ASTNode *target, ASTNode *expr, XPath2MemoryManager *memMgr);
  virtual ASTNode *copy(DynamicContext *context) const;

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;
};

#endif
