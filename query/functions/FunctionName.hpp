// The node name functions: fn:name (the lexical name), fn:local-name,
// fn:namespace-uri, fn:node-name (the xs:QName) and fn:nilled. A node
// without a name (document, text, comment, the default namespace's node)
// gives zero-length names and no xs:QName. fn:name() works on "." itself;
// fn:local-name() and fn:namespace-uri() read the context item when they run.
#ifndef VINTREL_FUNCTIONS_FUNCTIONNAME_HPP
#define VINTREL_FUNCTIONS_FUNCTIONNAME_HPP

#include "ast/BuiltInFunction.hpp"

class FunctionName : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionName)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

class FunctionLocalname : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionLocalname)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

class FunctionNamespaceUri : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionNamespaceUri)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

class FunctionNodeName : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionNodeName)

  ASTNode *staticTypingImpl(StaticContext *context) override;
};

class FunctionNilled : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionNilled)

  ASTNode *staticResolution(StaticContext *context) override { return resolveArguments(context); }
  ASTNode *staticTypingImpl(StaticContext *context) override;
};

#endif
