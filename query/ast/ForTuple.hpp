// ForTuple: binds its variable to each item of its expression in turn, once
// per tuple of its parent, and optionally a positional variable to the
// item's 1-based position. A variable that nothing reads is forgotten at
// static typing, and then nothing is bound for it.
#ifndef VINTREL_AST_FORTUPLE_HPP
#define VINTREL_AST_FORTUPLE_HPP

#include "context/StaticAnalysis.hpp"
#include "ast/TupleNode.hpp"
#include "items/Item.hpp"

class ASTNode;

class ForTuple : public TupleNode
{
public:
  // From the written names (`posQName` null or empty: no positional
  // variable); adopts `expr`.
  ForTuple(TupleNode *parent, const XMLCh *varQName, const XMLCh *posQName, ASTNode *expr,
           XPath2MemoryManager *mm);
  // From resolved names, for copies of resolved clauses.
  ForTuple(TupleNode *parent, const XMLCh *varURI, const XMLCh *varName, const XMLCh *posURI,
           const XMLCh *posName, ASTNode *expr, XPath2MemoryManager *mm);

  virtual void walkChildren(ASTWalker &walker);
  virtual TupleNode *copy(DynamicContext *context) const;
  virtual TupleNode *staticResolution(StaticContext *context);
  virtual TupleNode *staticTypingImpl(StaticContext *context);
  virtual TupleNode *staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc);
  virtual RefCountPointer<TupleResult> createResult(DynamicContext *context) const;
  // The same stream with each parent tuple's positions counted on from
  // `positionsBefore` (createResult counts from 0): a test reaches positions
  // beyond 2^32 through it without binding billions of items.
  RefCountPointer<TupleResult> createResultAfter(uint64_t positionsBefore, DynamicContext *context) const;

  const XMLCh *getVarURI() const { return varURI_; }
  const XMLCh *getVarName() const { return varName_; }
  const XMLCh *getPosURI() const { return posURI_; }
  const XMLCh *getPosName() const { return posName_; }
  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  // The xs:integer of a 1-based position, any 64-bit count.
  static Item::Ptr positionItem(uint64_t position, DynamicContext *context);

  const StaticAnalysis &getVarSRC() const { return varSrc_; }
  const StaticAnalysis &getPosSRC() const { return posSrc_; }
  // Filled by the static typing pass before it declares the variables.
  StaticAnalysis &getVarSRC() { return varSrc_; }
  StaticAnalysis &getPosSRC() { return posSrc_; }

private:
  const XMLCh *varQName_;
  const XMLCh *varURI_;
  const XMLCh *varName_;
  const XMLCh *posQName_;
  const XMLCh *posURI_;
  const XMLCh *posName_;
  StaticAnalysis varSrc_;
  StaticAnalysis posSrc_;
  ASTNode *expr_;
};

#endif
