// XQFunction: the base of the built-in function calls.
#ifndef VINTREL_FUNCTIONS_XQFUNCTION_HPP
#define VINTREL_FUNCTIONS_XQFUNCTION_HPP

#include <cstdint>

#include <xercesc/util/XercesDefs.hpp>

class XQFunction
{
public:
  // The largest number of arguments of a function of unbounded arity.
  static const uint64_t UNLIMITED;
  // The XPath functions namespace.
  static const XMLCh XMLChFunctionURI[];
};

#endif
