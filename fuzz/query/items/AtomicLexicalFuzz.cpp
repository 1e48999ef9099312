// Fuzz target for the lexical parsers of the atomic types.
//
// Input: the first byte picks one of the 23 primitive types, the rest is the
// text (each byte one UTF-16 unit). The text goes through the public
// creation path, the item factory's createDerivedFromAtomicType, which
// validates it with the type's Xerces-C validator before the value class
// parses it. The calendar and duration texts also go straight to their value
// classes, past the validator, so that those parsers see every text.
//
// Rejections (XQException) are the normal outcome. Anything else escaping, a
// sanitizer report, or a value whose canonical text does not read back as
// an equal value with the same text, is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include "fastxdm/FastXDMConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/AnyAtomicType.hpp"
#include "items/impl/ATDateOrDerivedImpl.hpp"
#include "items/impl/ATDateTimeOrDerivedImpl.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "items/impl/ATDurationOrDerivedImpl.hpp"
#include "items/impl/ATGDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthOrDerivedImpl.hpp"
#include "items/impl/ATGYearMonthOrDerivedImpl.hpp"
#include "items/impl/ATGYearOrDerivedImpl.hpp"
#include "items/impl/ATTimeOrDerivedImpl.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

const XMLCh *const XS = u"http://www.w3.org/2001/XMLSchema";

// A context whose interned texts are dropped now and then, so that long runs
// do not grow without bound.
DynamicContext *context()
{
  static FastXDMConfiguration conf;
  static XQContextImpl *ctx = 0;
  static unsigned uses = 0;
  if(ctx == 0) VintrelPlatformUtils::initialize();
  if(ctx == 0 || ++uses % 4096 == 0) {
    delete ctx;
    ctx = new XQContextImpl(&conf, Vintrel::XQUERY);
    ctx->setImplicitTimezone(ctx->getItemFactory()->createDayTimeDuration(MAPM(-5 * 3600), ctx));
  }
  return ctx;
}

[[noreturn]] void finding(const char *what, const std::u16string &text)
{
  std::string ascii;
  for(char16_t ch : text) ascii += ch < 128 ? static_cast<char>(ch) : '?';
  std::fprintf(stderr, "finding: %s for \"%s\"\n", what, ascii.c_str());
  std::abort();
}

bool isCalendar(AnyAtomicType::AtomicObjectType t)
{
  switch(t) {
  case AnyAtomicType::DATE:
  case AnyAtomicType::DATE_TIME:
  case AnyAtomicType::TIME:
  case AnyAtomicType::G_DAY:
  case AnyAtomicType::G_MONTH:
  case AnyAtomicType::G_MONTH_DAY:
  case AnyAtomicType::G_YEAR:
  case AnyAtomicType::G_YEAR_MONTH:
  case AnyAtomicType::DURATION:
  case AnyAtomicType::DAY_TIME_DURATION:
  case AnyAtomicType::YEAR_MONTH_DURATION: return true;
  default: return false;
  }
}

// The value class of a calendar or duration type, built without validation.
AnyAtomicType::Ptr direct(AnyAtomicType::AtomicObjectType t, const XMLCh *text, DynamicContext *c)
{
  switch(t) {
  case AnyAtomicType::DATE: return new ATDateOrDerivedImpl(XS, u"date", text, c);
  case AnyAtomicType::DATE_TIME: return new ATDateTimeOrDerivedImpl(XS, u"dateTime", text, c);
  case AnyAtomicType::TIME: return new ATTimeOrDerivedImpl(XS, u"time", text, c);
  case AnyAtomicType::G_DAY: return new ATGDayOrDerivedImpl(XS, u"gDay", text, c);
  case AnyAtomicType::G_MONTH: return new ATGMonthOrDerivedImpl(XS, u"gMonth", text, c);
  case AnyAtomicType::G_MONTH_DAY: return new ATGMonthDayOrDerivedImpl(XS, u"gMonthDay", text, c);
  case AnyAtomicType::G_YEAR: return new ATGYearOrDerivedImpl(XS, u"gYear", text, c);
  case AnyAtomicType::G_YEAR_MONTH: return new ATGYearMonthOrDerivedImpl(XS, u"gYearMonth", text, c);
  // The two subtypes restrict the lexical form through their validators'
  // patterns only; unvalidated text is read as an xs:duration.
  default: return new ATDurationOrDerivedImpl(XS, u"duration", text, c);
  }
}

// The canonical text must read back with the same text, and as an equal
// value when it is `exact` (it cuts seconds to the decimal digit setting).
void roundTrip(const AnyAtomicType::Ptr &value, DynamicContext *c, bool viaFactory, bool exact)
{
  std::u16string canonical = value->asString(c);
  AnyAtomicType::Ptr again;
  try {
    again = viaFactory ? c->getItemFactory()->createDerivedFromAtomicType(value->getPrimitiveTypeIndex(),
                                                                           canonical.c_str(), c)
                       : direct(value->getPrimitiveTypeIndex(), canonical.c_str(), c);
  }
  catch(const XQException &) {
    finding("canonical text rejected", canonical);
  }
  if(std::u16string(again->asString(c)) != canonical) finding("canonical text not stable", canonical);
  if(exact && !again->equals(value, c)) finding("canonical text reads back unequal", canonical);
}

// False when a run of digits after a "." is longer than the places that
// canonical seconds keep.
bool fractionsFit(const std::u16string &text)
{
  size_t run = 0;
  bool afterPoint = false;
  for(char16_t ch : text) {
    if(ch == u'.') {
      afterPoint = true;
      run = 0;
    }
    else if(afterPoint && ch >= u'0' && ch <= u'9') {
      if(++run > ATDecimalOrDerivedImpl::g_nSignificantDigits) return false;
    }
    else {
      afterPoint = false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if(size == 0) return 0;
  DynamicContext *c = context();
  AnyAtomicType::AtomicObjectType type =
    static_cast<AnyAtomicType::AtomicObjectType>(data[0] % AnyAtomicType::NumAtomicObjectTypes);
  std::u16string text;
  for(size_t i = 1; i < size; ++i) text += static_cast<char16_t>(data[i]);

  try {
    AnyAtomicType::Ptr value = c->getItemFactory()->createDerivedFromAtomicType(type, text.c_str(), c);
    value->asString(c);
    if(isCalendar(type)) roundTrip(value, c, true, fractionsFit(text));
  }
  catch(const XQException &) {
  }

  if(isCalendar(type)) {
    try {
      roundTrip(direct(type, text.c_str(), c), c, false, fractionsFit(text));
    }
    catch(const XQException &) {
    }
  }
  return 0;
}
