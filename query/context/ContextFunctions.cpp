// The installed ContextFunctions (context/ContextFunctions.hpp).
#include "context/ContextFunctions.hpp"

#include "exceptions/ErrorTable.hpp"

namespace {
const ContextFunctions *gInstalled = 0;
}

void ContextFunctions::install(const ContextFunctions *functions)
{
  gInstalled = functions;
}

const ContextFunctions *ContextFunctions::installed()
{
  // Before start-up nothing is installed: a context asked for then gets the
  // engine's error, not a null table.
  if(gInstalled == 0)
    VINTREL_RAISE(NotStarted, 0);
  return gInstalled;
}
