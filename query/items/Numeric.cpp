// What the three numeric classes share: the special-value constants, the
// float and double range checks, comparison and equality after promotion,
// the casts of a number, the canonical numeric texts and the conversions to
// double and int.
//
// The canonical texts are built as std::string by the decimal kit, so a
// number of any length is written in full.
#include "items/Numeric.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include <m_apm.h>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATFloatOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

// Treats a number as a state paired with a MAPM decimal. An infinity and a negative zero both
// carry the number 0, so the number alone does not tell the value. The relational operators turn
// NaN away, copy both pairs, clamp them to the range of the wider type, and order them by state
// and then number. Casts pick a factory call by target type and hand special states over as text.
// Double and float text is clamped on a copy too, then becomes a fixed text, plain notation or
// exponent notation.
XERCES_CPP_NAMESPACE_USE

const XMLCh Numeric::NaN_string[] = u"NaN";
const XMLCh Numeric::NAN_string[] = u"NAN";
const XMLCh Numeric::INF_string[] = u"INF";
const XMLCh Numeric::NegINF_string[] = u"-INF";
const XMLCh Numeric::NegZero_string[] = u"-0";
const XMLCh Numeric::PosZero_string[] = u"0";

namespace {

// Overflow becomes an infinity with the number 0; underflow becomes a zero
// that keeps the state, so a tiny negative number is negative zero. Only a
// number near or beyond a bound comes here (see inRange).
void checkBounds(Numeric::State &state, MAPM &value, int bound, const MAPM &largest, const MAPM &smallest)
{
  // The magnitude is only needed, and only copied, at the bound itself.
  int e = value.exponent();
  // The exponent settles most cases, and the full comparison is needed just at the bound. For
  // float, 3.5e38 has exponent 38 and exceeds 3.4028235e38, so it becomes INF, while 3.1e38 stays.
  if(e > bound || (e == bound && value.abs() > largest)) {
    state = state == Numeric::NEG_NUM ? Numeric::NEG_INF : Numeric::INF;
    value = MAPM();
    return;
  }
  // The mirror case: 1e-38 has exponent -38 and lies below 1.1754944e-38, so its number becomes 0,
  // while 2e-38 is kept.
  if(e < -bound || (e == -bound && value.abs() < smallest)) value = MAPM();
}

// Whether the range check leaves the number as it is without looking at
// the bounds: a special value, zero, or a leading digit's power well
// inside them. Nearly every number answers here, in a few instructions.
inline bool inRange(Numeric::State state, const MAPM &value, int bound)
{
  // The window stops one power short of the bound on both sides, -37 to 37 for float, because a
  // number at exponent 38 or -38 may fall on either side of the limit.
  return (state != Numeric::NEG_NUM && state != Numeric::NUM) || value.exponentWithin(-bound + 1, bound - 1);
}

// The sign of the result is what counts, not its size: NEG_INF against NUM gives 0 - 2 = -2. Two
// NaNs compare equal here, so callers that need NaN to be unordered must test for it first.
int compareStateAndValue(Numeric::State a, const MAPM &x, Numeric::State b, const MAPM &y)
{
  bool aFinite = a == Numeric::NEG_NUM || a == Numeric::NUM;
  bool bFinite = b == Numeric::NEG_NUM || b == Numeric::NUM;
  // Has to come before the state codes are compared, or negative zero (NEG_NUM) would order below
  // zero (NUM).
  if(aFinite && bFinite && x.sign() == 0 && y.sign() == 0) return 0;
  if(a != b) return (int)a - (int)b;
  // Equal special states are equal whatever number they carry.
  if(!aFinite) return 0;
  return x.compare(y);
}

// Both values, range-checked as the wider of their two types, compared.
int compareWithPromotion(const Numeric *a, const Numeric *b)
{
  // Works on copies, because the range checks rewrite state and number in place. Only the range of
  // the wider type is imposed and no digits are rounded: beside a double, a NUM of 1e400 becomes
  // INF and so equals a double INF. Two operands that are neither double nor float are compared as
  // they stand.
  Numeric::State sa = a->getState(), sb = b->getState();
  MAPM x = a->asMAPM(), y = b->asMAPM();
  AnyAtomicType::AtomicObjectType ta = a->getPrimitiveTypeIndex(), tb = b->getPrimitiveTypeIndex();
  if(ta == AnyAtomicType::DOUBLE || tb == AnyAtomicType::DOUBLE) {
    Numeric::checkDoubleLimits(sa, x);
    Numeric::checkDoubleLimits(sb, y);
  }
  else if(ta == AnyAtomicType::FLOAT || tb == AnyAtomicType::FLOAT) {
    Numeric::checkFloatLimits(sa, x);
    Numeric::checkFloatLimits(sb, y);
  }
  return compareStateAndValue(sa, x, sb, y);
}

const XMLCh *pooled(const std::string &text, const StaticContext *context)
{
  return context->getMemoryManager()->getPooledString(text.c_str());
}

// The number through the nearest IEEE double, at most maxDigits significant
// digits, read back: the 7- and 16-digit canonical forms of floats and
// doubles. Locale-independent conversions throughout.
MAPM throughDouble(const MAPM &number, int maxDigits)
{
  std::string exact = number.toString(25);
  double d = 0;
  std::from_chars(exact.data(), exact.data() + exact.size(), d);
  // Asking for no more digits than the number has avoids padding: 0.5 has one significant digit,
  // so p - 1 = 0 places are written. With a limit of 8, 1234567.891 has ten digits and comes back
  // as 1.2345679e+06.
  int p = number.significant_digits();
  if(p > maxDigits) p = maxDigits;
  char buf[64];
  // At most 17 digits plus sign, point and exponent fit easily in the buffer. One byte is held
  // back because to_chars writes no terminator and MAPM reads a C string.
  std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf) - 1, d, std::chars_format::scientific, p - 1);
  *r.ptr = 0;
  return MAPM(buf);
}

} // namespace

void Numeric::checkFloatLimits(State &state, MAPM &value)
{
  if(inRange(state, value, 38)) return;
  // The limits are built once, the first time a number gets past the quick check.
  static const MAPM largest("3.4028235e+38");
  static const MAPM smallest("1.1754944e-38");
  checkBounds(state, value, 38, largest, smallest);
}

void Numeric::checkDoubleLimits(State &state, MAPM &value)
{
  if(inRange(state, value, 308)) return;
  static const MAPM largest("1.7976931348623157e+308");
  // This is the smallest normal double, so a subnormal such as 1e-310 becomes zero.
  static const MAPM smallest("2.2250738585072014e-308");
  checkBounds(state, value, 308, largest, smallest);
}

int Numeric::compareStates(State a, const MAPM &x, State b, const MAPM &y)
{
  return compareStateAndValue(a, x, b, y);
}

// Unlike equals and lessThan, this gives an answer for NaN: 0 against another NaN, and 4 - 3 = 1
// against INF.
int Numeric::compare(const Numeric::Ptr &other, const DynamicContext *) const
{
  return compareStateAndValue(getState(), asMAPM(), other->getState(), other->asMAPM());
}

bool Numeric::lessThan(const Numeric::Ptr &other, const DynamicContext *) const
{
  // Without this test the state codes would decide, and 1 < NaN would hold because 2 - 4 is
  // negative.
  if(getState() == NaN || other->getState() == NaN) return false;
  return compareWithPromotion(this, other.get()) < 0;
}

bool Numeric::greaterThan(const Numeric::Ptr &other, const DynamicContext *) const
{
  if(getState() == NaN || other->getState() == NaN) return false;
  return compareWithPromotion(this, other.get()) > 0;
}

bool Numeric::equals(const AnyAtomicType::Ptr &target, const DynamicContext *) const
{
  // The static_cast below relies on this check.
  if(!target->isNumericValue())
    VINTREL_RAISE(EqualityNotSupported, 0);
  const Numeric *other = static_cast<const Numeric *>(target.get());
  if(getState() == NaN || other->getState() == NaN) return false;
  return compareWithPromotion(this, other) == 0;
}

// A null targetType stands for the primitive type itself; otherwise targetURI and targetType name
// the type to build, which may be a derived one.
AnyAtomicType::Ptr Numeric::castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                           const XMLCh *targetType, const DynamicContext *context) const
{
  ItemFactory *factory = context->getItemFactory();
  switch(targetIndex) {
  case BOOLEAN:
    if(targetType == 0) {
      targetURI = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
      targetType = SchemaSymbols::fgDT_BOOLEAN;
    }
    return factory->createBooleanOrDerived(targetURI, targetType, !(isZero() || isNaN()), context);

  case DECIMAL: {
    State state = getState();
    // These states have no decimal counterpart, and their number must not be passed on as if it
    // were the value.
    if(state == NEG_INF || state == INF || state == NaN)
      VINTREL_RAISE(SpecialValueToDecimal, 0);
    if(targetType != 0 &&
       context->isTypeOrDerivedFromType(targetURI, targetType, SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                        SchemaSymbols::fgDT_INTEGER)) {
      // Truncates toward zero: -2.7 goes up to -2 and 2.7 goes down to 2.
      MAPM truncated = isNegative() ? asMAPM().ceil() : asMAPM().floor();
      // The integer type itself has its own factory call; types derived from it keep their name
      // through createDecimalOrDerived.
      if(XPath2Utils::equals(targetType, SchemaSymbols::fgDT_INTEGER) &&
         XPath2Utils::equals(targetURI, SchemaSymbols::fgURI_SCHEMAFORSCHEMA))
        return factory->createInteger(truncated, context);
      return factory->createDecimalOrDerived(targetURI, targetType, truncated, context);
    }
    if(targetType != 0) return factory->createDecimalOrDerived(targetURI, targetType, asMAPM(), context);
    return factory->createDecimal(asMAPM(), context);
  }

  case DOUBLE:
  case FLOAT: {
    bool isDouble = targetIndex == DOUBLE;
    const XMLCh *special = 0;
    // The factory calls that take a MAPM receive no state, so infinities, NaN and negative zero
    // would be lost there. They travel as text instead, and special stays null for ordinary
    // numbers.
    switch(getState()) {
    case NEG_INF: special = NegINF_string; break;
    case INF: special = INF_string; break;
    case NaN: special = NaN_string; break;
    case NEG_NUM:
      if(isZero()) special = NegZero_string;
      break;
    default: break;
    }
    if(special != 0)
      return isDouble ? AnyAtomicType::Ptr(factory->createDoubleOrDerived(targetURI, targetType, special, context))
                      : AnyAtomicType::Ptr(factory->createFloatOrDerived(targetURI, targetType, special, context));
    if(targetType != 0)
      return isDouble ? AnyAtomicType::Ptr(factory->createDoubleOrDerived(targetURI, targetType, asMAPM(), context))
                      : AnyAtomicType::Ptr(factory->createFloatOrDerived(targetURI, targetType, asMAPM(), context));
    return isDouble ? AnyAtomicType::Ptr(factory->createDouble(asMAPM(), context))
                    : AnyAtomicType::Ptr(factory->createFloat(asMAPM(), context));
  }

  default:
    return AnyAtomicType::castAsInternal(targetIndex, targetURI, targetType, context);
  }
}

const XMLCh *Numeric::asDecimalString(const MAPM &value, int digits, const StaticContext *context)
{
  // An integer is written in full, whatever digits says.
  if(value.is_integer()) return pooled(value.toIntegerString(), context);
  std::string text = value.toFixPtString(digits);
  if(text.find('.') != std::string::npos) {
    // Trailing zeros go, and the point too when nothing is left after it: with three places 2.5
    // gives "2.500" and then "2.5", while 2.9999 rounds to "3.000" and ends as "3". The test for a
    // point keeps the zeros of a whole number such as "100". The search cannot come back empty,
    // since the point itself is not a zero.
    size_t end = text.find_last_not_of('0');
    if(text[end] == '.') --end;
    text.erase(end + 1);
  }
  // A negative number that rounds to zero is written "0".
  if(text == "-0") text = "0";
  return pooled(text, context);
}

const XMLCh *Numeric::asDoubleString(State state, const MAPM &value, int digits, const StaticContext *context)
{
  // Must precede the zero test, because an infinity made by the range checks carries the number 0
  // and would be written as a zero.
  switch(state) {
  case NEG_INF: return NegINF_string;
  case INF: return INF_string;
  case NaN: return NaN_string;
  default: break;
  }
  if(value.sign() == 0) return state == NEG_NUM ? NegZero_string : PosZero_string;

  static const MAPM low("0.000001");
  static const MAPM high("1000000");
  MAPM magnitude = value.abs();
  // The upper end is open: 999999 is written plainly, 1000000 with an exponent.
  if(magnitude >= low && magnitude < high) return asDecimalString(value, digits, context);

  MAPM number = value;
  if(digits == 7 || digits == 16) {
    // One digit more than digits, because digits counts the places after the point and one digit
    // stands before it.
    number = throughDouble(value, digits == 7 ? 8 : 17);
    int places = number.significant_digits() - 1;
    // At least one place is kept, so 1000000, with its single significant digit, has the mantissa
    // 1.0.
    if(places < 1) places = 1;
    return pooled(number.toString(places), context);
  }
  // For other values of digits the number is not taken through a double; it keeps its own digits,
  // cut to that many places.
  int places = number.significant_digits() - 1;
  if(places > digits) places = digits;
  if(places < 1) places = 1;
  return pooled(number.toString(places), context);
}

const XMLCh *Numeric::asDecimalString(int digits, const StaticContext *context) const
{
  return asDecimalString(asMAPM(), digits, context);
}

const XMLCh *Numeric::asDoubleString(int digits, const StaticContext *context) const
{
  State state = getState();
  // A copy, since the check below may replace it. Decimals skip the check and are written whatever
  // their size.
  MAPM value = asMAPM();
  if(getPrimitiveTypeIndex() == DOUBLE)
    checkDoubleLimits(state, value);
  else if(getPrimitiveTypeIndex() == FLOAT)
    checkFloatLimits(state, value);
  return asDoubleString(state, value, digits, context);
}

double Numeric::asDouble() const
{
  switch(getState()) {
  case NEG_INF: return -std::numeric_limits<double>::infinity();
  case INF: return std::numeric_limits<double>::infinity();
  case NaN: return std::numeric_limits<double>::quiet_NaN();
  default: return asMAPM().toDouble();
  }
}

int Numeric::asInt() const
{
  // The state is not consulted: an infinity yields 0 through the number 0 it carries.
  double d = std::trunc(asMAPM().toDouble());
  if(d != d) return 0;
  // Clamping comes before the cast because converting a double outside the int range is undefined
  // in C++. So 1e10 gives INT_MAX, and -2.9, already truncated, gives -2.
  if(d >= (double)INT_MAX) return INT_MAX;
  if(d <= (double)INT_MIN) return INT_MIN;
  return (int)d;
}
