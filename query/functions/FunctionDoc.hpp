// The document and collection functions: fn:doc, fn:doc-available, the XSLT
// function document, fn:document-uri and fn:collection. They check the URI
// and hand it, with the projection tree when projection is on, to the
// dynamic context's URI resolvers, which load and cache the documents; a
// URI reaches no file that the resolvers would not give. A backslash in a
// doc URI counts as a slash.
#ifndef VINTREL_FUNCTIONS_FUNCTIONDOC_HPP
#define VINTREL_FUNCTIONS_FUNCTIONDOC_HPP

#include "ast/BuiltInFunction.hpp"

class QueryPathNode;

#define VINTREL_DOCUMENT_FUNCTION(Class)                                        \
  VINTREL_BUILTIN_FUNCTION(Class)                                               \
  ASTNode *staticResolution(StaticContext *context) override { return resolveArguments(context); } \
  ASTNode *staticTypingImpl(StaticContext *context) override;

// The projection tree that the optimiser attaches; not owned.
#define VINTREL_PROJECTED_FUNCTION                                              \
  const QueryPathNode *getQueryPathTree() const { return queryPathTree_; }      \
  void setQueryPathTree(QueryPathNode *tree) { queryPathTree_ = tree; }         \
                                                                                \
private:                                                                        \
  const QueryPathNode *queryPathTree_ = 0;

class FunctionDoc : public XQFunction
{
  VINTREL_DOCUMENT_FUNCTION(FunctionDoc)
  VINTREL_PROJECTED_FUNCTION
};

class FunctionDocAvailable : public XQFunction
{
  VINTREL_DOCUMENT_FUNCTION(FunctionDocAvailable)
};

class FunctionDocument : public XQFunction
{
  VINTREL_DOCUMENT_FUNCTION(FunctionDocument)
  VINTREL_PROJECTED_FUNCTION
};

class FunctionDocumentURI : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionDocumentURI)
};

class FunctionCollection : public XQFunction
{
  VINTREL_DOCUMENT_FUNCTION(FunctionCollection)
  VINTREL_PROJECTED_FUNCTION
};

#undef VINTREL_DOCUMENT_FUNCTION
#undef VINTREL_PROJECTED_FUNCTION

#endif
