// FunctionPut: fn:put($node, $uri?). A call stores nothing: it checks its
// node and URI, resolves the URI against the static base URI and yields one
// put of the node at that URI, which the update factory applies before any
// other change. Known only to queries parsed with the update flag.
#ifndef VINTREL_FUNCTIONS_FUNCTIONPUT_HPP
#define VINTREL_FUNCTIONS_FUNCTIONPUT_HPP

#include "ast/XQFunction.hpp"

class FunctionPut : public XQFunction
{
public:
  static const XMLCh name[];
  static const unsigned int minArgs;
  static const unsigned int maxArgs;

  FunctionPut(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);
  // The optimiser's copy, keeping the copied call's base URI.
  FunctionPut(const XMLCh *baseURI, const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  PendingUpdateList createUpdateList(DynamicContext *context) const override;

  // The static base URI, null until static resolution (and when the
  // context has none).
  const XMLCh *getBaseURI() const { return baseURI_; }

private:
  const XMLCh *baseURI_;
};

#endif
