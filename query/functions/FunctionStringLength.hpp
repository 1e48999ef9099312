// FunctionStringLength: fn:string-length: the number of characters of a
// string; a surrogate pair counts once. Without an argument, of the string
// of the context item.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSTRINGLENGTH_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSTRINGLENGTH_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionStringLength : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionStringLength)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
