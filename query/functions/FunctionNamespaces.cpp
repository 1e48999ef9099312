// The namespace strings of the function library.
#include "ast/VintrelFunction.hpp"
#include "ast/XQFunction.hpp"
#include "ast/XQUserFunction.hpp"

// Defines the namespace URIs and the prefix that the function classes declare as static members,
// gathered here apart from the classes' other code.
const XMLCh XQFunction::XMLChFunctionURI[] = u"http://www.w3.org/2005/xpath-functions";
const XMLCh XQUserFunction::XMLChXQueryLocalFunctionsURI[] = u"http://www.w3.org/2005/xquery-local-functions";
const XMLCh VintrelFunction::VintrelPrefix[] = u"vintrel";
const XMLCh VintrelFunction::XMLChFunctionURI[] = u"http://vintrel.org/Functions";
