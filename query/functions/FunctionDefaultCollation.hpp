// FunctionDefaultCollation: fn:default-collation: the name of the default
// collation, or of the codepoint collation when none is set.
#ifndef VINTREL_FUNCTIONS_FUNCTIONDEFAULTCOLLATION_HPP
#define VINTREL_FUNCTIONS_FUNCTIONDEFAULTCOLLATION_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionDefaultCollation : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionDefaultCollation)

};

#endif
