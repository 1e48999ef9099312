// WhereTuple: the where clause of a FLWOR chain. Its stream passes on the
// parent's tuples for which the condition is true. Static typing splits a
// condition that is a conjunction into one clause per operand and moves
// each clause above the clauses that bind nothing it reads.
#ifndef VINTREL_AST_WHERETUPLE_HPP
#define VINTREL_AST_WHERETUPLE_HPP

#include "ast/TupleNode.hpp"

class ASTNode;
struct EqualityJoinCondition;

class WhereTuple : public TupleNode
{
public:
  // Adopts `parent` and `expr`.
  WhereTuple(TupleNode *parent, ASTNode *expr, XPath2MemoryManager *mm);
  WhereTuple(const WhereTuple &o) = default;
  WhereTuple &operator=(const WhereTuple &o) = default;

  virtual void walkChildren(ASTWalker &walker);
  virtual TupleNode *copy(DynamicContext *context) const;
  virtual TupleNode *staticResolution(StaticContext *context);
  virtual TupleNode *staticTypingImpl(StaticContext *context);
  virtual TupleNode *staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc);
  virtual RefCountPointer<TupleResult> createResult(DynamicContext *context) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }

private:
  // The clause tests the items of the chain's first clause, `for $t in S`,
  // with an `=` of a key that reads only $t and a probe that reads neither
  // $t nor its position: a join the dynamic context may index.
  bool joinCondition(EqualityJoinCondition &join) const;

  ASTNode *expr_;
};

#endif
