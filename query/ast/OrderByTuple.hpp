// OrderByTuple: one sort key of a FLWOR order-by clause. Its stream draws
// every tuple of its parent, computes each tuple's key, sorts stably and
// hands the tuples on in the new order, each with private copies of only
// the variables that later clauses read. A clause with several keys is
// several OrderByTuples, the first key written last in the chain; stable
// sorts make the earlier keys dominate. A chain of OrderByTuples shares one
// stream: the outermost's createResult draws the tuples once and sorts them
// by each key in turn.
#ifndef VINTREL_AST_ORDERBYTUPLE_HPP
#define VINTREL_AST_ORDERBYTUPLE_HPP

#include "context/StaticAnalysis.hpp"
#include "ast/TupleNode.hpp"

class ASTNode;
class Collation;

class OrderByTuple : public TupleNode
{
public:
  enum Modifiers {
    ASCENDING = 0,
    DESCENDING = 1,
    EMPTY_GREATEST = 0,
    EMPTY_LEAST = 2,
    // The key is resolved and typed with the unordered node-set ordering.
    UNSTABLE = 4
  };

  // Adopts `parent` and `expr`; borrows `collation`.
  OrderByTuple(TupleNode *parent, ASTNode *expr, int modifiers, Collation *collation, XPath2MemoryManager *mm);

  virtual void walkChildren(ASTWalker &walker);
  virtual TupleNode *copy(DynamicContext *context) const;
  virtual void release();
  virtual TupleNode *staticResolution(StaticContext *context);
  virtual TupleNode *staticTypingImpl(StaticContext *context);
  virtual TupleNode *staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc);
  virtual RefCountPointer<TupleResult> createResult(DynamicContext *context) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  int getModifiers() const { return modifiers_; }
  Collation *getCollation() const { return collation_; }
  void setUnstable() { modifiers_ |= UNSTABLE; }
  // The variables that the clauses and expressions after this one read.
  const StaticAnalysis &getUsedSRC() const { return usedSrc_; }
  StaticAnalysis &getUsedSRC() { return usedSrc_; }

private:
  ASTNode *expr_;
  int modifiers_;
  Collation *collation_;
  StaticAnalysis usedSrc_;
};

#endif
