// FunctionNormalizeUnicode: fn:normalize-unicode: one of the Unicode
// normalisation forms NFC, NFD, NFKC and NFKD, named in any case and with
// surrounding blanks.
#ifndef VINTREL_FUNCTIONS_FUNCTIONNORMALIZEUNICODE_HPP
#define VINTREL_FUNCTIONS_FUNCTIONNORMALIZEUNICODE_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionNormalizeUnicode : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionNormalizeUnicode)
};

#endif
