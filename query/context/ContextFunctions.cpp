// The installed ContextFunctions (context/ContextFunctions.hpp).
#include "context/ContextFunctions.hpp"

namespace {
const ContextFunctions *gInstalled = 0;
}

void ContextFunctions::install(const ContextFunctions *functions)
{
  gInstalled = functions;
}

const ContextFunctions *ContextFunctions::installed()
{
  return gInstalled;
}
