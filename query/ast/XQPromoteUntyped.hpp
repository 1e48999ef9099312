// XQPromoteUntyped: casts every xs:untypedAtomic item of an atomised value to
// the expected atomic type; other items pass unchanged. The node removes
// itself when the expected type is xs:anyAtomicType or the operand cannot
// hold an untyped value.
#ifndef VINTREL_AST_XQPROMOTEUNTYPED_HPP
#define VINTREL_AST_XQPROMOTEUNTYPED_HPP

#include "ast/ASTNodeImpl.hpp"
#include "items/AnyAtomicType.hpp"
#include "runtime/ResultImpl.hpp"

class XQPromoteUntyped : public ASTNodeImpl
{
public:
  // Adopts `expr`; borrows the type names (schema constants or pooled).
  XQPromoteUntyped(ASTNode *expr, const XMLCh *uri, const XMLCh *name, XPath2MemoryManager *memMgr);
  // An already resolved node.
  XQPromoteUntyped(ASTNode *expr, const XMLCh *uri, const XMLCh *name, bool isPrimitive,
                   AnyAtomicType::AtomicObjectType typeIndex, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  const XMLCh *getTypeURI() const { return uri_; }
  const XMLCh *getTypeName() const { return name_; }
  bool getIsPrimitive() const { return isPrimitive_; }
  AnyAtomicType::AtomicObjectType getTypeIndex() const { return typeIndex_; }

private:
  ASTNode *expr_;
  const XMLCh *uri_;
  const XMLCh *name_;
  bool isPrimitive_;
  AnyAtomicType::AtomicObjectType typeIndex_;
};

class PromoteUntypedResult : public ResultImpl
{
public:
  // Both take over `parent`.
  PromoteUntypedResult(const XQPromoteUntyped *node, AdoptedResult parent);
  PromoteUntypedResult(const LocationInfo *location, AdoptedResult parent, bool isPrimitive,
                       AnyAtomicType::AtomicObjectType typeIndex, const XMLCh *uri, const XMLCh *name);

  virtual Item::Ptr next(DynamicContext *context);

private:
  Result parent_;
  bool isPrimitive_;
  AnyAtomicType::AtomicObjectType typeIndex_;
  const XMLCh *uri_;
  const XMLCh *name_;
};

#endif
