// FunctionCodepointEqual: fn:codepoint-equal: whether two strings have the
// same code units, through the codepoint collation fixed at static
// resolution whatever the default collation.
#ifndef VINTREL_FUNCTIONS_FUNCTIONCODEPOINTEQUAL_HPP
#define VINTREL_FUNCTIONS_FUNCTIONCODEPOINTEQUAL_HPP

#include "ast/BuiltInFunction.hpp"

class Collation;

class FunctionCodepointEqual : public XQFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionCodepointEqual)

  // The same call with its collation already chosen (for copies).
  FunctionCodepointEqual(Collation *collation, const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  Collation *getCollation() const { return collation_; }

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;

private:
  Collation *collation_;
};

#endif
