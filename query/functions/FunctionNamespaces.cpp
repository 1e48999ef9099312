// The namespace strings of the function library.
#include "functions/VintrelFunction.hpp"
#include "functions/XQFunction.hpp"
#include "functions/XQUserFunction.hpp"

const XMLCh XQFunction::XMLChFunctionURI[] = u"http://www.w3.org/2005/xpath-functions";
const XMLCh XQUserFunction::XMLChXQueryLocalFunctionsURI[] = u"http://www.w3.org/2005/xquery-local-functions";
const XMLCh VintrelFunction::VintrelPrefix[] = u"vintrel";
const XMLCh VintrelFunction::XMLChFunctionURI[] = u"http://vintrel.org/Functions";
