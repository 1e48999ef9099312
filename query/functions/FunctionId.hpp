// fn:id and fn:idref: the elements of a node's document that carry given ID
// values (the first in document order for each value), and the elements
// and attributes whose IDREF or IDREFS values name given IDs. Each call
// walks the whole document; the nodes answer whether they are ID or IDREF
// nodes from their type annotations.
#ifndef VINTREL_FUNCTIONS_FUNCTIONID_HPP
#define VINTREL_FUNCTIONS_FUNCTIONID_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionId : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionId)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

class FunctionIdref : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionIdref)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
