// XQNav: property composition of a path and its next step.
#include "ast/XQNav.hpp"

#include "ast/StaticAnalysis.hpp"

unsigned int XQNav::combineProperties(unsigned int path, unsigned int step)
{
  unsigned int result = (step & StaticAnalysis::SELF_NODE) ? path : 0;
  if((path & StaticAnalysis::SINGLE_NODE) && (step & StaticAnalysis::IN_DOC_ORDER))
    result |= StaticAnalysis::IN_DOC_ORDER | StaticAnalysis::DOCS_GROUPED;
  if((path & StaticAnalysis::IN_DOC_ORDER) && (path & StaticAnalysis::DISJOINT) &&
     (step & StaticAnalysis::IN_DOC_ORDER) && (step & StaticAnalysis::IN_SUBTREE)) {
    result |= StaticAnalysis::IN_DOC_ORDER | StaticAnalysis::IN_SUBTREE | StaticAnalysis::DOCS_GROUPED;
    if(step & StaticAnalysis::DISJOINT) result |= StaticAnalysis::DISJOINT;
  }
  if((path & StaticAnalysis::DOCS_GROUPED) && (step & StaticAnalysis::SAME_DOCUMENT))
    result |= StaticAnalysis::DOCS_GROUPED;
  const unsigned int both = path & step;
  result |= both & (StaticAnalysis::IN_SUBTREE | StaticAnalysis::SAME_DOCUMENT | StaticAnalysis::SINGLE_NODE);
  return result;
}
