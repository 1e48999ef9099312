// VintrelPlatformUtils: starts and stops the query engine as a whole.
// Everything the engine shares across queries is set up by the first
// initialize and torn down by the terminate that balances the last one:
// the Xerces-C platform, the MAPM kit and the mutex that serialises it, the
// mutex of the calendar conversions, the process table of built-in
// functions, and the extra XML Schema datatype validators.
//
// Start and stop are counted, so that several users in one process can
// each start the engine; the count and the start and stop steps are
// serialised, so concurrent first starts and last stops are safe.
#ifndef VINTREL_SIMPLEAPI_VINTRELPLATFORMUTILS_HPP
#define VINTREL_SIMPLEAPI_VINTRELPLATFORMUTILS_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "utils/VintrelExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class MemoryManager;
class XMLMutex;
XERCES_CPP_NAMESPACE_END

class VINTREL_EXPORT VintrelPlatformUtils
{
public:
  // Only the call that finds the count at 0 does any work. A null manager
  // leaves Xerces-C's own default in place.
  static void initialize(xercesc::MemoryManager *memMgr = 0);
  // Stops the engine when the count drops to 0; an unbalanced call does
  // nothing.
  static void terminate();

  // True: 50 significant digits for decimals, 25 for floats and doubles
  // (the setting at load); false: 18, 7 and 16. Affects values converted
  // afterwards; meant to be called before queries run.
  static void enableExtendedPrecision(bool extended);

  // The number of initialize calls not yet balanced by terminate.
  static unsigned int getInitializationCount();

  // The mutex that serialises every call into the MAPM kit; null while the
  // engine is stopped.
  static xercesc::XMLMutex *getMAPMMutex();
};

#endif
