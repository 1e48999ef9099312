// Except: the set difference "except": the left operand's nodes that
// are no node of the right operand. The left operand is streamed; the
// right one is read once, only as far as the left nodes need, and kept.
#ifndef VINTREL_OPERATORS_EXCEPT_HPP
#define VINTREL_OPERATORS_EXCEPT_HPP

#include "ast/XQOperator.hpp"
#include "runtime/ResultBuffer.hpp"
#include "runtime/ResultImpl.hpp"

class Except : public XQOperator
{
public:
  // "except"; compared by address.
  static const XMLCh name[];

  Except(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  // First call: answers the document-order node put above this node, which
  // resolves this node again; second call: checks the operands as nodes.
  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override;

  class ExceptResult : public ResultImpl
  {
  public:
    ExceptResult(const Except *op, int flags) : ResultImpl(op), op_(op), flags_(flags) {}
    Item::Ptr next(DynamicContext *context) override;

  private:
    const Except *op_;
    int flags_;
    bool first_ = true;
    Result left_;
    ResultBuffer right_{static_cast<ResultBufferImpl *>(0)};
  };

private:
  // Set once the document-order node is above this node.
  bool wrapped_;
};

#endif
