// XQInstanceOf: E instance of T, one xs:boolean. Static resolution wraps E in
// a treat-as check for T; evaluation pulls the whole checked value and
// answers false when the checks raise XPath2TypeMatchException, true
// otherwise. Every other error of E propagates.
#ifndef VINTREL_AST_XQINSTANCEOF_HPP
#define VINTREL_AST_XQINSTANCEOF_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/SingleResult.hpp"

class SequenceType;

class XQInstanceOf : public ASTNodeImpl
{
public:
  // Adopts `expr`; borrows `seqType`.
  XQInstanceOf(ASTNode *expr, SequenceType *seqType, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  SequenceType *getSequenceType() const { return seqType_; }

  class InstanceOfResult : public SingleResult
  {
  public:
    InstanceOfResult(const XQInstanceOf *di);
    virtual Item::Ptr getSingleResult(DynamicContext *context) const;

  private:
    const XQInstanceOf *di_;
  };

private:
  ASTNode *expr_;
  SequenceType *seqType_;
};

#endif
