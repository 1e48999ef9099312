// XQCastAs: E cast as T. The operand is atomised, must be at most one atomic
// value, and is cast to the named atomic type (the empty sequence passes an
// optional target). Static resolution folds a string literal cast to a
// QName or NOTATION-derived type into a literal, since that cast depends on
// the namespaces in scope.
#ifndef VINTREL_AST_XQCASTAS_HPP
#define VINTREL_AST_XQCASTAS_HPP

#include "ast/ASTNodeImpl.hpp"
#include "items/AnyAtomicType.hpp"
#include "runtime/SingleResult.hpp"

class SequenceType;

class XQCastAs : public ASTNodeImpl
{
public:
  // Adopts `expr`; borrows `seqType`.
  XQCastAs(ASTNode *expr, SequenceType *seqType, XPath2MemoryManager *memMgr);
  // An already resolved node.
  XQCastAs(ASTNode *expr, SequenceType *seqType, bool isPrimitive, AnyAtomicType::AtomicObjectType typeIndex,
           XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  // The value cast to the target type.
  AnyAtomicType::Ptr cast(const AnyAtomicType::Ptr &input, DynamicContext *context) const;
  // A value of the target type made from a lexical form.
  AnyAtomicType::Ptr cast(const XMLCh *value, DynamicContext *context) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  SequenceType *getSequenceType() const { return seqType_; }
  bool getIsPrimitive() const { return isPrimitive_; }
  AnyAtomicType::AtomicObjectType getTypeIndex() const { return typeIndex_; }

  class CastAsResult : public SingleResult
  {
  public:
    CastAsResult(const XQCastAs *di);
    virtual Item::Ptr getSingleResult(DynamicContext *context) const;

  private:
    const XQCastAs *di_;
  };

private:
  ASTNode *expr_;
  SequenceType *seqType_;
  bool isPrimitive_;
  AnyAtomicType::AtomicObjectType typeIndex_;
};

#endif
