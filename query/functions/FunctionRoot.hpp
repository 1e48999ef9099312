// FunctionRoot: fn:root: the root of the tree a node belongs to (a document
// or a parentless node); without an argument, of the context item. A call
// over an argument that is statically a document node is that argument.
#ifndef VINTREL_FUNCTIONS_FUNCTIONROOT_HPP
#define VINTREL_FUNCTIONS_FUNCTIONROOT_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionRoot : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionRoot)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
