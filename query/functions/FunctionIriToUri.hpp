// FunctionIriToUri: fn:iri-to-uri: the space and the non-ASCII characters
// of the IRI ranges percent-escaped as UTF-8; other ASCII characters and
// characters above U+FFFF are copied.
#ifndef VINTREL_FUNCTIONS_FUNCTIONIRITOURI_HPP
#define VINTREL_FUNCTIONS_FUNCTIONIRITOURI_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionIriToUri : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionIriToUri)
};

#endif
