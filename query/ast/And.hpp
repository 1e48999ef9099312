// And: the logical "and" over two or more operands (the parser makes one
// node of a whole chain). The operands' effective boolean values are taken
// left to right until one is false; the rest are not evaluated.
#ifndef VINTREL_AST_AND_HPP
#define VINTREL_AST_AND_HPP

#include "ast/XQOperator.hpp"

class And : public XQOperator
{
public:
  // "and"; compared by address.
  static const XMLCh name[];

  And(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  // The value, without its item (a filter's test).
  bool isTrue(DynamicContext *context) const;
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override;
};

#endif
