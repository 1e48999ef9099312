// The rename expression: one rename of an element, attribute or processing
// instruction to the xs:QName its name expression gives, checked against
// the namespace bindings the target (or the attribute's parent) already
// has. Evaluated for its value it yields nothing.
#ifndef VINTREL_UPDATE_URENAME_HPP
#define VINTREL_UPDATE_URENAME_HPP

#include "ast/ASTNodeImpl.hpp"

class URename : public ASTNodeImpl
{
public:
  // Adopts `target` and `name`.
  URename(ASTNode *target, ASTNode *name, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;
  virtual PendingUpdateList createUpdateList(DynamicContext *context) const;

  ASTNode *getTarget() const { return target_; }
  void setTarget(ASTNode *target) { target_ = target; }
  ASTNode *getName() const { return name_; }
  void setName(ASTNode *name) { name_ = name; }

private:
  ASTNode *target_;
  ASTNode *name_;
};

#endif
