// XQAtomize: turns a sequence into the sequence of its atomic values. Every
// node is replaced by the items of its typed value, atomic values pass
// unchanged and a function item is a type error. Static typing removes the
// node when the operand cannot yield a node or a function item.
#ifndef VINTREL_AST_XQATOMIZE_HPP
#define VINTREL_AST_XQATOMIZE_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"

class XQAtomize : public ASTNodeImpl
{
public:
  // Adopts `expr`. Documents are assumed to carry schema types until static
  // resolution reads the document cache.
  XQAtomize(ASTNode *expr, XPath2MemoryManager *memMgr);
  XQAtomize(ASTNode *expr, bool doPSVI, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  bool getDoPSVI() const { return doPSVI_; }

private:
  ASTNode *expr_;
  bool doPSVI_;
};

// The atomic values of its parent's items, one node's typed value at a time.
class AtomizeResult : public ResultImpl
{
public:
  // Takes over `parent`; errors report `location`.
  AtomizeResult(const LocationInfo *location, AdoptedResult parent);

  virtual Item::Ptr next(DynamicContext *context);

private:
  Result parent_;
  Result typedValue_;
};

#endif
