// ModuleResolver: maps a library module's namespace to the locations of
// its source.
#ifndef VINTREL_CONTEXT_MODULERESOLVER_HPP
#define VINTREL_CONTEXT_MODULERESOLVER_HPP

#include "items/DocumentCache.hpp"
#include "utils/VintrelExport.h"

class StaticContext;

class VINTREL_EXPORT ModuleResolver
{
public:
  ModuleResolver() {}
  ModuleResolver(const ModuleResolver &) {}
  ModuleResolver &operator=(const ModuleResolver &) { return *this; }
  virtual ~ModuleResolver() {}

  // Appends the locations of the module `uri` to `result`. Only what is
  // appended counts; the answer is not read.
  virtual bool findModuleLocations(VectorOfStrings &result, const XMLCh *uri,
                                   const StaticContext *context) = 0;
};

#endif
