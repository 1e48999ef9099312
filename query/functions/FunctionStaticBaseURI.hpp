// FunctionStaticBaseURI: fn:static-base-uri, replaced at static resolution by an
// xs:anyURI literal of the static base URI (zero-length when there is none).
#ifndef VINTREL_FUNCTIONS_FUNCTIONSTATICBASEURI_HPP
#define VINTREL_FUNCTIONS_FUNCTIONSTATICBASEURI_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionStaticBaseURI : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionStaticBaseURI)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
