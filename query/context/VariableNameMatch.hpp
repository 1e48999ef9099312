// sameVariable: whether a variable reference's (URI, local name) names a
// binding, as XPath2Utils::equals compares each part, with the usual
// answers taken inline: a reference and its binding mostly hold the same
// pooled strings, and different names mostly differ in their first code
// unit. Strings at other addresses are still compared whole, so the
// answer never depends on where a name is held.
#ifndef VINTREL_CONTEXT_VARIABLENAMEMATCH_HPP
#define VINTREL_CONTEXT_VARIABLENAMEMATCH_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "memory/XPath2Utils.hpp"

inline bool sameVariable(const XMLCh *uri, const XMLCh *name, const XMLCh *boundURI, const XMLCh *boundName)
{
  if(name != boundName) {
    // Two strings of different first code units are different; a null
    // string equals only an empty one, which equals() answers.
    if(name != 0 && boundName != 0 && *name != *boundName) return false;
    if(!XPath2Utils::equals(name, boundName)) return false;
  }
  return uri == boundURI || XPath2Utils::equals(uri, boundURI);
}

#endif
