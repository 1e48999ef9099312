// The QName functions: fn:QName and fn:resolve-QName build xs:QName values
// from lexical names; fn:prefix-from-QName, fn:local-name-from-QName and
// fn:namespace-uri-from-QName take them apart; fn:namespace-uri-for-prefix
// and fn:in-scope-prefixes read an element's namespace nodes. No prefix is
// special: "xml" and the default namespace are found through the namespace
// nodes alone.
#ifndef VINTREL_FUNCTIONS_FUNCTIONQNAME_HPP
#define VINTREL_FUNCTIONS_FUNCTIONQNAME_HPP

#include "ast/BuiltInFunction.hpp"
#include "items/Node.hpp"

class AnyAtomicType;

class FunctionQName : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionQName)
};

class FunctionResolveQName : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionResolveQName)
};

class FunctionPrefixFromQName : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionPrefixFromQName)
};

class FunctionLocalNameFromQName : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionLocalNameFromQName)
};

class FunctionNamespaceURIFromQName : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionNamespaceURIFromQName)
};

class FunctionNamespaceURIForPrefix : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionNamespaceURIForPrefix)

  // The URI that a namespace node of `element` binds to `prefix` (null: the
  // default namespace); null when none does. A zero-length prefix matches
  // nothing.
  static RefCountPointer<const AnyAtomicType> uriForPrefix(const XMLCh *prefix, const Node::Ptr &element,
                                                           DynamicContext *context, const LocationInfo *location);
};

class FunctionInScopePrefixes : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionInScopePrefixes)
};

#endif
