// ExternalFunctionResolver: supplies functions implemented by the caller.
#ifndef VINTREL_CONTEXT_EXTERNALFUNCTIONRESOLVER_HPP
#define VINTREL_CONTEXT_EXTERNALFUNCTIONRESOLVER_HPP

#include <cstddef>

#include <xercesc/util/XercesDefs.hpp>

#include "utils/VintrelExport.h"

class ExternalFunction;
class StaticContext;

class VINTREL_EXPORT ExternalFunctionResolver
{
public:
  ExternalFunctionResolver() {}
  ExternalFunctionResolver(const ExternalFunctionResolver &) {}
  ExternalFunctionResolver &operator=(const ExternalFunctionResolver &) { return *this; }
  virtual ~ExternalFunctionResolver() {}

  // A new function object, or null. The context that asked deletes the
  // answer when it is destroyed, so every call must answer a new object.
  virtual ExternalFunction *findExternalFunction(const XMLCh *uri, const XMLCh *name, size_t numArgs,
                                                 const StaticContext *context) = 0;
};

#endif
