// XQFunctionConversion: applies the function conversion rules to an
// expression against a declared type where no function call is involved
// (the select of analyze-string, typed stylesheet variables). Static
// resolution replaces it by the conversion chain; it never reaches typing
// or evaluation in a resolved tree.
#ifndef VINTREL_AST_XQFUNCTIONCONVERSION_HPP
#define VINTREL_AST_XQFUNCTIONCONVERSION_HPP

#include "ast/ASTNodeImpl.hpp"

class SequenceType;

class XQFunctionConversion : public ASTNodeImpl
{
public:
  // Adopts `expr`; borrows `seqType`, whose location conversion errors
  // report.
  XQFunctionConversion(ASTNode *expr, SequenceType *seqType, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  SequenceType *getSequenceType() const { return seqType_; }

private:
  ASTNode *expr_;
  SequenceType *seqType_;
};

#endif
