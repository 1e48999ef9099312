// ParsingFunction: the static typing shared by the parsing extension
// functions.
#include "functions/ParsingFunction.hpp"

#include "schema/StaticType.hpp"

// Types a parsing call as at most one new node, setting its own properties on a cleared analysis
// before the arguments' are added.
ASTNode *ParsingFunction::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.setProperties(StaticAnalysis::IN_DOC_ORDER | StaticAnalysis::DISJOINT | StaticAnalysis::IN_SUBTREE |
                     StaticAnalysis::DOCS_GROUPED | StaticAnalysis::SINGLE_NODE);
  src_.getStaticType() = StaticType(resultType_, 0, 1);
  // Two calls over the same string give two distinct nodes, so the call is marked as creating
  // them.
  src_.creative(true);
  return calculateSRCForArguments(context, false, false);
}
