// VintrelPlatformUtils: the counted start and stop of the engine.
//
// Start, in this order: Xerces-C, the MAPM kit and its mutex, the time
// mutex, the process function table, the extra datatype validators, one
// schema read (Xerces-C fills tables on the first). Stop
// undoes them in the reverse order of dependence and stops Xerces-C last
// (the validators live in its registry and go with it).
#include "simple-api/VintrelPlatformUtils.hpp"

#include <mutex>

#include <xercesc/util/Mutexes.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "m_apm.h"

#include "dom-api/VintrelImplementation.hpp"
#include "functions/FunctionLookup.hpp"
#include "schema/AnyAtomicTypeDatatypeValidator.hpp"
#include "schema/SchemaReaderStartup.hpp"
#include "items/DateUtils.hpp"

#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/ATFloatOrDerivedImpl.hpp"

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
  startSchemaReader();

  VintrelImplementation::initialize();
}

void VintrelPlatformUtils::terminate()
{
  std::lock_guard<std::mutex> lock(gInitLock);
  if(gInitCount == 0) return;
  if(--gInitCount != 0) return;

  VintrelImplementation::terminate();

  DateUtils::deleteTimeMutex();

  m_apm_kit_release();
  delete gMAPMMutex;
  gMAPMMutex = 0;

  FunctionLookup::terminate();

  XMLPlatformUtils::Terminate();
}

void VintrelPlatformUtils::enableExtendedPrecision(bool extended)
{
  ATDecimalOrDerivedImpl::g_nSignificantDigits = extended ? 50 : 18;
  ATFloatOrDerivedImpl::g_nSignificantDigits = extended ? 25 : 7;
  ATDoubleOrDerivedImpl::g_nSignificantDigits = extended ? 25 : 16;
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
