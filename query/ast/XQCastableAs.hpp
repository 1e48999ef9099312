// XQCastableAs: E castable as T, as an xs:boolean: whether the atomised
// operand could be cast to the named atomic type. Inputs the cast would
// reject with an error answer false; errors of the operand itself pass.
#ifndef VINTREL_AST_XQCASTABLEAS_HPP
#define VINTREL_AST_XQCASTABLEAS_HPP

#include "ast/ASTNodeImpl.hpp"
#include "items/AnyAtomicType.hpp"
#include "runtime/SingleResult.hpp"

class SequenceType;

class XQCastableAs : public ASTNodeImpl
{
public:
  // Adopts `expr`; borrows `seqType`.
  XQCastableAs(ASTNode *expr, SequenceType *seqType, XPath2MemoryManager *memMgr);
  XQCastableAs(ASTNode *expr, SequenceType *seqType, bool isPrimitive, AnyAtomicType::AtomicObjectType typeIndex,
               XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  SequenceType *getSequenceType() const { return seqType_; }
  bool getIsPrimitive() const { return isPrimitive_; }
  AnyAtomicType::AtomicObjectType getTypeIndex() const { return typeIndex_; }

  class CastableAsResult : public SingleResult
  {
  public:
    CastableAsResult(const XQCastableAs *di);
    virtual Item::Ptr getSingleResult(DynamicContext *context) const;

  private:
    const XQCastableAs *di_;
  };

private:
  ASTNode *expr_;
  SequenceType *seqType_;
  bool isPrimitive_;
  AnyAtomicType::AtomicObjectType typeIndex_;
};

#endif
