// ParsingFunction: the static typing shared by the parsing extension
// functions.
#include "functions/ParsingFunction.hpp"

#include "ast/StaticType.hpp"

ASTNode *ParsingFunction::staticTypingImpl(StaticContext *context)
{
  _src.clear();
  _src.setProperties(StaticAnalysis::IN_DOC_ORDER | StaticAnalysis::DISJOINT | StaticAnalysis::IN_SUBTREE |
                     StaticAnalysis::DOCS_GROUPED | StaticAnalysis::SINGLE_NODE);
  _src.getStaticType() = StaticType(resultType_, 0, 1);
  _src.creative(true);
  return calculateSRCForArguments(context, false, false);
}
