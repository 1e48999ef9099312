// FunctionResolveURI: fn:resolve-uri: a relative reference resolved against a
// base (the second argument, else the static base URI captured at static
// resolution); an absolute reference as it is.
#ifndef VINTREL_FUNCTIONS_FUNCTIONRESOLVEURI_HPP
#define VINTREL_FUNCTIONS_FUNCTIONRESOLVEURI_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionResolveURI : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionResolveURI)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;

private:
  const XMLCh *baseURI_ = 0;
};

#endif
