// VintrelPlatformUtils: the counted start and stop of the engine.
//
// Start, in this order: Xerces-C, the MAPM kit and its mutex, the time
// mutex, the process function table, the extra datatype validators. Stop
// undoes them in the reverse order of dependence and stops Xerces-C last
// (the validators live in its registry and go with it).
#include "simple-api/VintrelPlatformUtils.hpp"

#include <mutex>

#include <xercesc/util/Mutexes.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "m_apm.h"

#include "functions/FunctionLookup.hpp"
#include "schema/AnyAtomicTypeDatatypeValidator.hpp"
#include "utils/DateUtils.hpp"

#if __has_include("items/impl/ATDecimalOrDerivedImpl.hpp")
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#define VINTREL_HAVE_DECIMAL_DIGITS 1
#endif
#if __has_include("items/impl/ATDoubleOrDerivedImpl.hpp")
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#define VINTREL_HAVE_DOUBLE_DIGITS 1
#endif
#if __has_include("items/impl/ATFloatOrDerivedImpl.hpp")
#include "items/impl/ATFloatOrDerivedImpl.hpp"
#define VINTREL_HAVE_FLOAT_DIGITS 1
#endif

XERCES_CPP_NAMESPACE_USE

namespace {

// Guards gInitCount and every start and stop step, so that a first start
// and a last stop never interleave with another call of either.
std::mutex gInitLock;
unsigned int gInitCount = 0;

XMLMutex *gMAPMMutex = 0;

} // namespace

void VintrelPlatformUtils::initialize(MemoryManager *memMgr)
{
  std::lock_guard<std::mutex> lock(gInitLock);
  if(gInitCount++ != 0) return;

  XMLPlatformUtils::Initialize(XMLUni::fgXercescDefaultLocale, 0, 0, memMgr);

  m_apm_kit_start();
  if(gMAPMMutex == 0) gMAPMMutex = new(XMLPlatformUtils::fgMemoryManager) XMLMutex(XMLPlatformUtils::fgMemoryManager);

  DateUtils::createTimeMutex();

  FunctionLookup::initialize();

  registerExtraDatatypeValidators();
}

void VintrelPlatformUtils::terminate()
{
  std::lock_guard<std::mutex> lock(gInitLock);
  if(gInitCount == 0) return;
  if(--gInitCount != 0) return;

  DateUtils::deleteTimeMutex();

  m_apm_kit_release();
  delete gMAPMMutex;
  gMAPMMutex = 0;

  FunctionLookup::terminate();

  XMLPlatformUtils::Terminate();
}

void VintrelPlatformUtils::enableExtendedPrecision(bool extended)
{
#ifdef VINTREL_HAVE_DECIMAL_DIGITS
  ATDecimalOrDerivedImpl::g_nSignificantDigits = extended ? 50 : 18;
#endif
#ifdef VINTREL_HAVE_FLOAT_DIGITS
  ATFloatOrDerivedImpl::g_nSignificantDigits = extended ? 25 : 7;
#endif
#ifdef VINTREL_HAVE_DOUBLE_DIGITS
  ATDoubleOrDerivedImpl::g_nSignificantDigits = extended ? 25 : 16;
#endif
  (void)extended;
}

unsigned int VintrelPlatformUtils::getInitializationCount()
{
  std::lock_guard<std::mutex> lock(gInitLock);
  return gInitCount;
}

XMLMutex *VintrelPlatformUtils::getMAPMMutex()
{
  return gMAPMMutex;
}
