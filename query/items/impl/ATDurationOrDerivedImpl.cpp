// Durations: the lexical parser, the canonical texts of the three kinds,
// order, arithmetic with durations and numbers, components and the casts
// between the kinds.
#include "items/impl/ATDurationOrDerivedImpl.hpp"

#include <string>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "items/impl/CalendarSupport.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DateUtils.hpp"

// Turns duration text into two counts, months and seconds, and back, and computes with them. Both
// constructors end in init, which splits signed counts into magnitudes and one shared sign flag
// and then finds the kind; the other methods rely on that form. Arithmetic takes the counts out
// again as signed decimals through asMonths or asSeconds, lets the numeric classes compute, and
// builds a new duration from the result. Texts and components are derived from the magnitudes by
// division and remainder, with the sign put back at the end.
XERCES_CPP_NAMESPACE_USE

namespace {

// The first call builds the whole array, and the values then last until the program ends, so the
// references below stay valid.
const MAPM &constant(int which)
{
  static const MAPM values[] = {MAPM(12), MAPM(86400), MAPM(3600), MAPM(60)};
  return values[which];
}
const MAPM &TWELVE = constant(0);
const MAPM &DAY = constant(1);
const MAPM &HOUR = constant(2);
const MAPM &MINUTE = constant(3);

// False for NaN and both infinities, which have no number that could serve as a count.
bool isFinite(const Numeric::Ptr &n)
{
  return n->getState() == Numeric::NUM || n->getState() == Numeric::NEG_NUM;
}

// Checks the state before the number is taken out, so a result that went to infinity or NaN raises
// an overflow error instead of becoming a duration. The seconds keep their sign here; init splits
// it off.
ATDurationOrDerived::Ptr newDayTimeDuration(const Numeric::Ptr &seconds, const DynamicContext *context)
{
  if(!isFinite(seconds)) VINTREL_RAISE(DurationOverflow, 0);
  return context->getItemFactory()->createDayTimeDuration(seconds->asMAPM(), context);
}

// The months must already be whole: callers that multiply or divide round first.
ATDurationOrDerived::Ptr newYearMonthDuration(const Numeric::Ptr &months, const DynamicContext *context)
{
  if(!isFinite(months)) VINTREL_RAISE(DurationOverflow, 0);
  return context->getItemFactory()->createYearMonthDuration(months->asMAPM(), context);
}

// Meant for whole, non-negative components. The digits are plain ASCII, so widening each char
// gives the right XMLCh.
void appendNumber(const MAPM &value, XMLBuffer &buffer)
{
  std::string digits = value.toIntegerString();
  for(char c : digits) buffer.append(static_cast<XMLCh>(c));
}

} // namespace

ATDurationOrDerivedImpl::ATDurationOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                                 const DynamicContext *context)
  : positive_(true), months_(0), seconds_(0), kind_(DURATION), typeName_(typeName), typeURI_(typeURI)
{
  // The parser leaves signed counts in the members, so it must run before init, which turns them
  // into magnitudes.
  setDuration(value);
  init(context);
}

// One sign flag serves both counts, so they are expected to agree in sign, or one of them to be
// zero.
ATDurationOrDerivedImpl::ATDurationOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &months,
                                                 const MAPM &seconds, const DynamicContext *context)
  : positive_(true), months_(months), seconds_(seconds), kind_(DURATION), typeName_(typeName), typeURI_(typeURI)
{
  init(context);
}

void ATDurationOrDerivedImpl::setDuration(const XMLCh *value)
{
  parseDuration(value, months_, seconds_);
}

// The designators come in the order Y M D T H M S (the date part before
// "T", the time part after it); each number is kept as its digits and read
// exactly once its designator is seen. The rank is that of the last
// designator: Y and months 1, D 2, H 3, minutes 4, S 5.
void ATDurationOrDerivedImpl::parseDuration(const XMLCh *const value, MAPM &months, MAPM &seconds)
{
  // A null text is reported as an invalid duration, before anything reads through the pointer.
  if(value == 0) VINTREL_RAISE(InvalidDuration, 0);

  const XMLCh *p = value;
  bool negative = false;
  // The second character is read only when the first is not the terminator, so an empty text is
  // never read past its end. A lone "P" fails here; a lone "-P" gets through and fails after the
  // loop, as it has no designator.
  if(p[0] == u'-' && p[1] == u'P') {
    negative = true;
    p += 2;
  }
  else if(p[0] == u'P' && p[1] != 0) {
    p += 1;
  }
  else {
    VINTREL_RAISE(InvalidDuration, 0);
  }

  std::string digits, whole;
  bool point = false, timeSeen = false, anyDesignator = false;
  int rank = 0;
  MAPM years(0), monthCount(0), days(0), hours(0), minutes(0), secs(0);

  for(; *p != 0; ++p) {
    XMLCh c = *p;
    // True when digits have been read since the last designator or point.
    bool pending = !digits.empty();
    if(c >= u'0' && c <= u'9') {
      digits += static_cast<char>(c);
      continue;
    }
    if(c == u'.') {
      // A point needs a digit before it. The digits are then cleared, so the test for a pending
      // number further down demands a digit after it too: "PT1.S" is rejected.
      if(point || !pending) VINTREL_RAISE(InvalidDuration, 0);
      whole = digits;
      digits.clear();
      point = true;
      continue;
    }
    if(c == u'T') {
      // Only one "T" is allowed, and not between a number and its designator, as in "P1T".
      if(rank >= 3 || pending || point || timeSeen) VINTREL_RAISE(InvalidDuration, 0);
      timeSeen = true;
      continue;
    }
    // Every character from here on is taken as a designator and must follow a number, so "PY" and
    // "P1YM" fail.
    if(!pending) VINTREL_RAISE(InvalidDuration, 0);
    if(c == u'S') {
      if(rank >= 5 || !timeSeen) VINTREL_RAISE(InvalidDuration, 0);
      // The two digit strings are joined as text, so the fraction reaches MAPM without passing
      // through a binary floating-point number.
      secs = MAPM((point ? whole + "." + digits : digits).c_str());
      rank = 5;
    }
    else {
      // Only seconds may have a fraction; "P1.5D" is rejected.
      if(point) VINTREL_RAISE(InvalidDuration, 0);
      MAPM number(digits.c_str());
      if(c == u'Y' && rank == 0 && !timeSeen) {
        years = number;
        rank = 1;
      }
      else if(c == u'M' && timeSeen && rank < 4) {
        // "M" means minutes once "T" has been seen and months before it. The rank tests keep the
        // order and stop repeats: after "D" (rank 2) a month is refused, and so is a second "M" in
        // the same part.
        minutes = number;
        rank = 4;
      }
      else if(c == u'M' && !timeSeen && rank < 2) {
        monthCount = number;
        rank = 1;
      }
      else if(c == u'D' && rank < 2 && !timeSeen) {
        days = number;
        rank = 2;
      }
      else if(c == u'H' && timeSeen && rank < 3) {
        hours = number;
        rank = 3;
      }
      else {
        VINTREL_RAISE(InvalidDuration, 0);
      }
    }
    // Starts the next number afresh; left in place, the old digits would run into it.
    digits.clear();
    anyDesignator = true;
  }
  // Catches what the loop cannot see until the text ends: a number without a designator ("P5"), a
  // "T" with no time component after it ("P1YT"), and no component at all ("-P").
  if(!digits.empty() || (point && rank != 5) || (timeSeen && rank < 3) || !anyDesignator)
    VINTREL_RAISE(InvalidDuration, 0);

  months = years * TWELVE + monthCount;
  seconds = days * DAY + hours * HOUR + minutes * MINUTE + secs;
  // The leading minus covers the whole duration, so both counts are negated together.
  if(negative) {
    months = months.neg();
    seconds = seconds.neg();
  }
}

// Brings the counts to the form all other methods expect: magnitudes that are never negative, with
// the sign in positive_. It reads the signs of the counts, so it must run once, after they are
// set.
void ATDurationOrDerivedImpl::init(const DynamicContext *context)
{
  if(months_.sign() < 0) {
    positive_ = false;
    months_ = months_.neg();
  }
  // Zero seconds need neither the size limits nor a sign change.
  if(seconds_.sign() != 0) {
    // The decimal digit setting bounds what a seconds count may hold: a
    // count too large for it cannot be computed with, so it is an error; a
    // count smaller than the last fraction digit it keeps rounds to that
    // digit (usually to zero).
    const int places = static_cast<int>(ATDecimalOrDerivedImpl::g_nSignificantDigits);
    int exponent = seconds_.exponent();
    if(exponent > places) VINTREL_RAISE(DurationOverflow, 0);
    if(exponent < -places) seconds_ = MAPM(seconds_.toFixPtString(places).c_str());
    // The sign is read after the rounding: a tiny negative count that became zero does not make
    // the duration negative.
    if(seconds_.sign() < 0) {
      positive_ = false;
      seconds_ = seconds_.neg();
    }
  }
  if(months_.sign() == 0 && seconds_.sign() == 0) positive_ = true;

  // Without a context only the two subtypes themselves are recognised.
  const XMLCh *const xs = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
  if(context != 0 ? isInstanceOfType(xs, fgDT_DAYTIMEDURATION, context) : isOfType(xs, fgDT_DAYTIMEDURATION, 0))
    kind_ = DAY_TIME_DURATION;
  else if(context != 0 ? isInstanceOfType(xs, fgDT_YEARMONTHDURATION, context)
                       : isOfType(xs, fgDT_YEARMONTHDURATION, 0))
    kind_ = YEAR_MONTH_DURATION;
  else
    kind_ = DURATION;
}

// Compares addresses, not text, so only a caller passing Item::gVintrel itself gets the object;
// any other name gives null.
void *ATDurationOrDerivedImpl::getInterface(const XMLCh *name) const
{
  return name == Item::gVintrel ? const_cast<ATDurationOrDerivedImpl *>(this) : 0;
}

// The two subtypes count as primitive types of their own here, so a type derived from one of them
// reports that subtype and not xs:duration.
const XMLCh *ATDurationOrDerivedImpl::getPrimitiveTypeName() const
{
  switch(kind_) {
  case DAY_TIME_DURATION: return fgDT_DAYTIMEDURATION;
  case YEAR_MONTH_DURATION: return fgDT_YEARMONTHDURATION;
  default: return getPrimitiveName();
  }
}

const XMLCh *ATDurationOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_DURATION; }
AnyAtomicType::AtomicObjectType ATDurationOrDerivedImpl::getTypeIndex() { return DURATION; }
const XMLCh *ATDurationOrDerivedImpl::getTypeName() const { return typeName_; }
const XMLCh *ATDurationOrDerivedImpl::getTypeURI() const { return typeURI_; }
AnyAtomicType::AtomicObjectType ATDurationOrDerivedImpl::getPrimitiveTypeIndex() const { return kind_; }
bool ATDurationOrDerivedImpl::isDayTimeDuration() const { return kind_ == DAY_TIME_DURATION; }
bool ATDurationOrDerivedImpl::isYearMonthDuration() const { return kind_ == YEAR_MONTH_DURATION; }
bool ATDurationOrDerivedImpl::isNegative() const { return !positive_; }

MAPM ATDurationOrDerivedImpl::signedValue(const MAPM &magnitude) const
{
  return positive_ ? magnitude : magnitude.neg();
}

void ATDurationOrDerivedImpl::appendSign(XMLBuffer &buffer) const
{
  if(!positive_) buffer.append(u'-');
  buffer.append(u'P');
}

// Splits the months into years and a rest below 12 and leaves out zero parts: 14 gives "1Y2M", 12
// gives "1Y", and 0 appends nothing.
void ATDurationOrDerivedImpl::appendYearMonth(XMLBuffer &buffer) const
{
  MAPM years = months_.integer_divide(TWELVE);
  MAPM months = DateUtils::floorModulo(months_, TWELVE);
  if(years.sign() != 0) {
    appendNumber(years, buffer);
    buffer.append(u'Y');
  }
  if(months.sign() != 0) {
    appendNumber(months, buffer);
    buffer.append(u'M');
  }
}

// Each component is the remainder by the next larger unit divided by its own unit. For 90061
// seconds: 1 day; 3661 left over from the day gives 1 hour; 61 left over from the hour gives 1
// minute; and 1 second remains, so "1DT1H1M1S" is appended.
void ATDurationOrDerivedImpl::appendDayTime(XMLBuffer &buffer, const DynamicContext *) const
{
  MAPM days = seconds_.integer_divide(DAY);
  MAPM hours = DateUtils::floorModulo(seconds_, DAY).integer_divide(HOUR);
  MAPM minutes = DateUtils::floorModulo(seconds_, HOUR).integer_divide(MINUTE);
  MAPM seconds = DateUtils::floorModulo(seconds_, MINUTE);
  if(days.sign() != 0) {
    appendNumber(days, buffer);
    buffer.append(u'D');
  }
  // The "T" may stand only before a time component, so exactly 86400 seconds gives "1D" without
  // it.
  if(hours.sign() != 0 || minutes.sign() != 0 || seconds.sign() != 0) {
    buffer.append(u'T');
    if(hours.sign() != 0) {
      appendNumber(hours, buffer);
      buffer.append(u'H');
    }
    if(minutes.sign() != 0) {
      appendNumber(minutes, buffer);
      buffer.append(u'M');
    }
    if(seconds.sign() != 0) {
      calendar::appendSeconds(seconds, buffer);
      buffer.append(u'S');
    }
  }
}

const XMLCh *ATDurationOrDerivedImpl::asString(const DynamicContext *context) const
{
  // Zero must be handled first, since the append methods leave out zero parts and would produce a
  // bare "P". Plain durations share "PT0S" with the day-time kind.
  if(months_.sign() == 0 && seconds_.sign() == 0) return kind_ == YEAR_MONTH_DURATION ? u"P0M" : u"PT0S";
  XMLBuffer buffer(1023, context->getMemoryManager());
  appendSign(buffer);
  if(kind_ != DAY_TIME_DURATION) appendYearMonth(buffer);
  if(kind_ != YEAR_MONTH_DURATION) appendDayTime(buffer, context);
  // The buffer is local and goes away on return, so the text handed out has to come from intern.
  return calendar::intern(buffer, context);
}

// A positive value is greater than a negative one whatever the counts. For two negative values the
// magnitude order is reversed by f: -P1M against -P2M compares 1 with 2, giving -1, and returns 1.
// Seconds matter only when the months are equal.
int ATDurationOrDerivedImpl::compare(const ATDurationOrDerived::Ptr &other, const DynamicContext *context) const
{
  // Every duration of the engine is of this class.
  const ATDurationOrDerivedImpl *o = static_cast<const ATDurationOrDerivedImpl *>(other.get());
  (void)context;
  if(positive_ != o->positive_) return positive_ ? 1 : -1;
  int f = positive_ ? 1 : -1;
  int c = months_.compare(o->months_);
  if(c != 0) return f * c;
  return f * seconds_.compare(o->seconds_);
}

// The type test comes first because compare casts its argument without checking. The kind plays no
// part in the result, so P0M equals PT0S.
bool ATDurationOrDerivedImpl::equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const
{
  AtomicObjectType t = target->getPrimitiveTypeIndex();
  if(t != DAY_TIME_DURATION && t != YEAR_MONTH_DURATION && t != DURATION)
    VINTREL_RAISE(EqualityNotSupported, 0);
  return compare(ATDurationOrDerived::Ptr(static_cast<const ATDurationOrDerived *>(target.get())), context) == 0;
}

// Both operands must be of the same subtype; a plain xs:duration raises an error, even with
// another one. Signs are left to the decimal arithmetic: P1D plus -PT36H is 86400 - 129600 =
// -43200 seconds, which is -PT12H.
ATDurationOrDerived::Ptr ATDurationOrDerivedImpl::add(const ATDurationOrDerived::Ptr &other,
                                                      const DynamicContext *context) const
{
  if(isDayTimeDuration() && other->isDayTimeDuration())
    return newDayTimeDuration(asSeconds(context)->add(other->asSeconds(context), context), context);
  if(isYearMonthDuration() && other->isYearMonthDuration())
    return newYearMonthDuration(asMonths(context)->add(other->asMonths(context), context), context);
  VINTREL_RAISE(DurationAddNotSupported, 0);
}

ATDurationOrDerived::Ptr ATDurationOrDerivedImpl::subtract(const ATDurationOrDerived::Ptr &other,
                                                           const DynamicContext *context) const
{
  if(isDayTimeDuration() && other->isDayTimeDuration())
    return newDayTimeDuration(asSeconds(context)->subtract(other->asSeconds(context), context), context);
  if(isYearMonthDuration() && other->isYearMonthDuration())
    return newYearMonthDuration(asMonths(context)->subtract(other->asMonths(context), context), context);
  VINTREL_RAISE(DurationSubtractNotSupported, 0);
}

ATDurationOrDerived::Ptr ATDurationOrDerivedImpl::multiply(const Numeric::Ptr &multiplier,
                                                           const DynamicContext *context) const
{
  // NaN is tested before computing so that it raises its own error; a NaN result would otherwise
  // be reported as an overflow by the helpers.
  if(multiplier->isNaN()) VINTREL_RAISE(DurationMultiplyByNaN, 0);
  if(isDayTimeDuration()) return newDayTimeDuration(asSeconds(context)->multiply(multiplier, context), context);
  // A year-month duration holds whole months, so the product is rounded: P1Y times 0.3 is 3.6
  // months and gives P4M. Seconds may keep a fraction and are not rounded here.
  if(isYearMonthDuration())
    return newYearMonthDuration(asMonths(context)->multiply(multiplier, context)->round(context), context);
  VINTREL_RAISE(DurationMultiplyNotSupported, 0);
}

ATDurationOrDerived::Ptr ATDurationOrDerivedImpl::divide(const Numeric::Ptr &divisor,
                                                         const DynamicContext *context) const
{
  if(divisor->isNaN()) VINTREL_RAISE(DurationDivideByNaN, 0);
  // Tested here so that a zero divisor raises the duration overflow error instead of the division
  // by zero error of decimal arithmetic.
  if(divisor->isZero()) VINTREL_RAISE(DurationOverflow, 0);
  if(isDayTimeDuration()) return newDayTimeDuration(asSeconds(context)->divide(divisor, context), context);
  if(isYearMonthDuration())
    return newYearMonthDuration(asMonths(context)->divide(divisor, context)->round(context), context);
  VINTREL_RAISE(DurationDivideNotSupported, 0);
}

// The ratio of two durations is a plain number: P1D divided by PT6H is 86400 / 21600 = 4. Signs
// cancel or carry over through the signed counts.
RefCountPointer<const ATDecimalOrDerived> ATDurationOrDerivedImpl::divide(const ATDurationOrDerived::Ptr &divisor,
                                                                          const DynamicContext *context) const
{
  Numeric::Ptr ratio;
  if(isDayTimeDuration())
    ratio = asSeconds(context)->divide(divisor->asSeconds(context), context);
  else if(isYearMonthDuration())
    ratio = asMonths(context)->divide(divisor->asMonths(context), context);
  else
    VINTREL_RAISE(DurationDivideNotSupported, 0);
  // Both operands were made by createDecimal, so the quotient is a decimal too and the downcast
  // holds.
  return static_cast<const ATDecimalOrDerived *>(ratio.get());
}

// Each component carries the sign of the whole duration: for -P1Y2M the years are -1 and the
// months -2. The division is done on the magnitude and the sign added afterwards, so the split
// does not depend on how negative numbers are divided.
RefCountPointer<const ATDecimalOrDerived> ATDurationOrDerivedImpl::getYears(const DynamicContext *context) const
{
  return context->getItemFactory()->createInteger(signedValue(months_.integer_divide(TWELVE)), context);
}

RefCountPointer<const ATDecimalOrDerived> ATDurationOrDerivedImpl::getMonths(const DynamicContext *context) const
{
  return context->getItemFactory()->createInteger(signedValue(DateUtils::floorModulo(months_, TWELVE)), context);
}

RefCountPointer<const ATDecimalOrDerived> ATDurationOrDerivedImpl::getDays(const DynamicContext *context) const
{
  return context->getItemFactory()->createInteger(signedValue(seconds_.integer_divide(DAY)), context);
}

// The remainder by a day is taken first, so the hours stay below 24 and whole days are left to
// getDays.
RefCountPointer<const ATDecimalOrDerived> ATDurationOrDerivedImpl::getHours(const DynamicContext *context) const
{
  MAPM hours = DateUtils::floorModulo(seconds_, DAY).integer_divide(HOUR);
  return context->getItemFactory()->createInteger(signedValue(hours), context);
}

RefCountPointer<const ATDecimalOrDerived> ATDurationOrDerivedImpl::getMinutes(const DynamicContext *context) const
{
  MAPM minutes = DateUtils::floorModulo(seconds_, HOUR).integer_divide(MINUTE);
  return context->getItemFactory()->createInteger(signedValue(minutes), context);
}

// The only component returned as a decimal and not an integer, as it keeps the fraction of a
// second.
RefCountPointer<const ATDecimalOrDerived> ATDurationOrDerivedImpl::getSeconds(const DynamicContext *context) const
{
  return context->getItemFactory()->createDecimal(signedValue(DateUtils::floorModulo(seconds_, MINUTE)), context);
}

// The whole signed seconds count, not the component below 60 that getSeconds returns. Months are
// not included.
RefCountPointer<const ATDecimalOrDerived> ATDurationOrDerivedImpl::asSeconds(const DynamicContext *context) const
{
  return context->getItemFactory()->createDecimal(signedValue(seconds_), context);
}

RefCountPointer<const ATDecimalOrDerived> ATDurationOrDerivedImpl::asMonths(const DynamicContext *context) const
{
  return context->getItemFactory()->createDecimal(signedValue(months_), context);
}

// Casts between the kinds go through text, which the factory reads as the target type. A part the
// target cannot hold is dropped: P1Y2M3D becomes P1Y2M as a year-month duration and P3D as a
// day-time duration.
AnyAtomicType::Ptr ATDurationOrDerivedImpl::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                                           const XMLCh *targetType,
                                                           const DynamicContext *context) const
{
  const XMLCh *text = 0;
  // Declared outside the branches because text may point into it until the factory call at the
  // end.
  XMLBuffer buffer(1023, context->getMemoryManager());
  if(targetIndex == YEAR_MONTH_DURATION) {
    // Without months to keep, appendYearMonth would add nothing and leave a bare "P", so zero is
    // written out.
    if(kind_ == DAY_TIME_DURATION || (kind_ == DURATION && months_.sign() == 0)) {
      text = u"P0M";
    }
    else if(kind_ == YEAR_MONTH_DURATION) {
      text = asString(context);
    }
    else {
      appendSign(buffer);
      appendYearMonth(buffer);
      text = buffer.getRawBuffer();
    }
  }
  else if(targetIndex == DAY_TIME_DURATION) {
    // Years and months have no fixed length in seconds, so a year-month duration becomes a zero
    // day-time duration.
    if(kind_ == YEAR_MONTH_DURATION) {
      text = u"PT0M";
    }
    else if(kind_ == DAY_TIME_DURATION || seconds_.sign() == 0) {
      text = kind_ == DAY_TIME_DURATION ? asString(context) : u"PT0S";
    }
    else {
      appendSign(buffer);
      appendDayTime(buffer, context);
      text = buffer.getRawBuffer();
    }
  }
  else {
    // Targets other than the two subtypes, xs:duration included, are left to the base class.
    return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
  }
  return context->getItemFactory()->createDerivedFromAtomicType(targetIndex, targetURI, targetType, text, context);
}
