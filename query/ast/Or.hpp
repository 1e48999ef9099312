// Or: the logical "or" over two or more operands (the parser makes one
// node of a whole chain). The operands' effective boolean values are taken
// left to right until one is true; the rest are not evaluated.
#ifndef VINTREL_AST_OR_HPP
#define VINTREL_AST_OR_HPP

#include "ast/XQOperator.hpp"

class Or : public XQOperator
{
public:
  // "or"; compared by address.
  static const XMLCh name[];

  Or(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override;
};

#endif
