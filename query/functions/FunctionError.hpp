// FunctionError: fn:error raises a user-requested error: "User-requested error",
// then ": " and the description when one is given, then the code in brackets
// (err:FOER0000 when none is given). The error object is not evaluated.
#ifndef VINTREL_FUNCTIONS_FUNCTIONERROR_HPP
#define VINTREL_FUNCTIONS_FUNCTIONERROR_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionError : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionError)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  PendingUpdateList createUpdateList(DynamicContext *context) const override;
};

#endif
