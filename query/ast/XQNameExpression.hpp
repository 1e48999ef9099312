// XQNameExpression: the computed name of a constructor: exactly one item,
// an xs:QName as it is, or an xs:string or xs:untypedAtomic read as a
// lexical QName in the constructor's scope.
#ifndef VINTREL_AST_XQNAMEEXPRESSION_HPP
#define VINTREL_AST_XQNAMEEXPRESSION_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/SingleResult.hpp"

class XQNameExpression : public ASTNodeImpl
{
public:
  // Adopts `expr`.
  XQNameExpression(ASTNode *expr, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  // Removes itself over an expression known to be one xs:QName.
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }

  class NameExpressionResult : public SingleResult
  {
  public:
    NameExpressionResult(const XQNameExpression *ast);
    virtual Item::Ptr getSingleResult(DynamicContext *context) const;

  private:
    const XQNameExpression *ast_;
  };

private:
  ASTNode *expr_;
};

#endif
