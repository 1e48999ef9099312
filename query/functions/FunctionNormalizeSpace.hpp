// FunctionNormalizeSpace: fn:normalize-space: a string without leading and
// trailing whitespace and with each inner run of whitespace made one space.
// Without an argument, of the string of the context item.
#ifndef VINTREL_FUNCTIONS_FUNCTIONNORMALIZESPACE_HPP
#define VINTREL_FUNCTIONS_FUNCTIONNORMALIZESPACE_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionNormalizeSpace : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionNormalizeSpace)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
