// FunctionData: fn:data, replaced at static resolution by the atomisation of
// its argument.
#ifndef VINTREL_FUNCTIONS_FUNCTIONDATA_HPP
#define VINTREL_FUNCTIONS_FUNCTIONDATA_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionData : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionData)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
