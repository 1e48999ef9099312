// FunctionTrace: fn:trace hands its first argument, whole, to the message listener
// under the label of its second, and yields it unchanged. Without a listener
// the label is not evaluated.
#ifndef VINTREL_FUNCTIONS_FUNCTIONTRACE_HPP
#define VINTREL_FUNCTIONS_FUNCTIONTRACE_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionTrace : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionTrace)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
