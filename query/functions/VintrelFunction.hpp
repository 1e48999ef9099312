// VintrelFunction: the engine's own extension functions share this base; it
// names their namespace and the prefix bound to it.
#ifndef VINTREL_FUNCTIONS_VINTRELFUNCTION_HPP
#define VINTREL_FUNCTIONS_VINTRELFUNCTION_HPP

#include <xercesc/util/XercesDefs.hpp>

class VintrelFunction
{
public:
  // "vintrel".
  static const XMLCh VintrelPrefix[];
  // The extension-function namespace.
  static const XMLCh XMLChFunctionURI[];
};

#endif
