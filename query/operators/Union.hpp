// Union: the set union ("union", "|"). It streams the left operand's
// nodes, then the right operand's; the document-order node it puts above
// itself sorts them and removes the duplicates.
#ifndef VINTREL_OPERATORS_UNION_HPP
#define VINTREL_OPERATORS_UNION_HPP

#include "ast/XQOperator.hpp"
#include "runtime/ResultImpl.hpp"

class Union : public XQOperator
{
public:
  // "union"; compared by address.
  static const XMLCh name[];

  Union(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  // First call: answers the document-order node put above this node, which
  // resolves this node again; second call: checks the operands as nodes.
  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override;

  class UnionResult : public ResultImpl
  {
  public:
    UnionResult(const Union *op, int flags) : ResultImpl(op), op_(op), flags_(flags) {}
    Item::Ptr next(DynamicContext *context) override;

  private:
    const Union *op_;
    int flags_;
    // Operand results started so far; the right one starts once the left
    // one is exhausted.
    unsigned int started_ = 0;
    Result current_;
  };

private:
  // Set once the document-order node is above this node.
  bool wrapped_;
};

#endif
