// LetTuple: binds its variable to the whole value of its expression, once per
// tuple of its parent, without evaluating it: the value is a buffered
// closure computed only as far as references read it (the numbers of a
// path ending in number(.) over untyped stored records, which cannot
// raise, are made all at once on the first read). A let whose
// expression does not depend on the clause before it moves above that
// clause at static typing, so its value is made once per outer tuple.
#ifndef VINTREL_AST_LETTUPLE_HPP
#define VINTREL_AST_LETTUPLE_HPP

#include "context/StaticAnalysis.hpp"
#include "ast/TupleNode.hpp"

class ASTNode;
class SequenceType;

class LetTuple : public TupleNode
{
public:
  // From the written name; adopts `expr`.
  LetTuple(TupleNode *parent, const XMLCh *varQName, ASTNode *expr, XPath2MemoryManager *mm);
  // From a resolved name.
  LetTuple(TupleNode *parent, const XMLCh *varURI, const XMLCh *varName, ASTNode *expr, XPath2MemoryManager *mm);

  virtual void walkChildren(ASTWalker &walker);
  virtual TupleNode *copy(DynamicContext *context) const;
  virtual TupleNode *staticResolution(StaticContext *context);
  virtual TupleNode *staticTypingImpl(StaticContext *context);
  virtual TupleNode *staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc);
  virtual RefCountPointer<TupleResult> createResult(DynamicContext *context) const;

  const XMLCh *getVarURI() const { return varURI_; }
  const XMLCh *getVarName() const { return varName_; }
  void setVarURI(const XMLCh *uri) { varURI_ = uri; }
  void setVarName(const XMLCh *name) { varName_ = name; }
  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  const StaticAnalysis &getVarSRC() const { return varSrc_; }
  StaticAnalysis &getVarSRC() { return varSrc_; }

  // The declared type of an XSLT variable while the parser builds the
  // clause; no operation of the clause reads it.
  SequenceType *getSequenceType() const { return seqType_; }
  void setSequenceType(SequenceType *type) { seqType_ = type; }

private:
  SequenceType *seqType_;
  const XMLCh *varQName_;
  const XMLCh *varURI_;
  const XMLCh *varName_;
  StaticAnalysis varSrc_;
  ASTNode *expr_;
};

#endif
