// FunctionStringJoin: fn:string-join: the strings of a sequence joined by a
// separator.
#ifndef VINTREL_FUNCTIONS_FUNCTIONSTRINGJOIN_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSTRINGJOIN_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionStringJoin : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionStringJoin)
};

#endif
