// XQQuantified: some / every ... satisfies. The bindings are a chain of for
// clauses; the condition is evaluated once per tuple until a tuple decides.
#ifndef VINTREL_AST_XQQUANTIFIED_HPP
#define VINTREL_AST_XQQUANTIFIED_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/SingleResult.hpp"

class TupleNode;

class XQQuantified : public ASTNodeImpl
{
public:
  enum Type { SOME = 0, EVERY = 1 };

  // Adopts the chain and the condition.
  XQQuantified(Type qType, TupleNode *parent, ASTNode *expr, XPath2MemoryManager *mm);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  Type getQuantifierType() const { return type_; }
  TupleNode *getParent() const { return parent_; }
  void setParent(TupleNode *parent) { parent_ = parent; }
  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }

private:
  Type type_;
  TupleNode *parent_;
  ASTNode *expr_;
};

class QuantifiedResult : public SingleResult
{
public:
  QuantifiedResult(const XQQuantified *ast) : SingleResult(ast), ast_(ast) {}

  virtual Item::Ptr getSingleResult(DynamicContext *context) const;

private:
  const XQQuantified *ast_;
};

#endif
