// XPath1CompatConvertFunctionArg: function-argument conversion under the
// XPath 1.0 compatibility rules. Only the first item of the (atomised)
// argument counts: for an xs:string parameter it becomes a string as
// fn:string makes it, for an xs:double parameter a number as fn:number makes
// it, and for any other parameter type it passes unchanged.
#ifndef VINTREL_AST_XPATH1COMPATCONVERTFUNCTIONARG_HPP
#define VINTREL_AST_XPATH1COMPATCONVERTFUNCTIONARG_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"

class SequenceType;

class XPath1CompatConvertFunctionArg : public ASTNodeImpl
{
public:
  // Adopts `expr`; borrows `seqType` (the function signature's).
  XPath1CompatConvertFunctionArg(ASTNode *expr, const SequenceType *seqType, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  const SequenceType *getSequenceType() const { return seqType_; }

private:
  ASTNode *expr_;
  const SequenceType *seqType_;
};

class XPath1CompatConvertFunctionArgResult : public ResultImpl
{
public:
  // Takes over `parent`; borrows `seqType`.
  XPath1CompatConvertFunctionArgResult(const LocationInfo *location, AdoptedResult parent,
                                       const SequenceType *seqType);

  virtual Item::Ptr next(DynamicContext *context);

private:
  const SequenceType *seqType_;
  Result parent_;
  bool done_;
};

#endif
