// xs:decimal and xs:integer values: the lexical parser, the type alignment
// of the arithmetic, exact arithmetic, rounding, and codepoints.
#include "items/impl/ATDecimalOrDerivedImpl.hpp"

#include <climits>
#include <cmath>
#include <string>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "items/impl/NumberRounding.hpp"
#include "memory/XPath2Utils.hpp"

// Holds a number as an exact MAPM with its type name and a flag telling whether that type is
// xs:integer or derived from it. The public arithmetic methods go through operate, which casts
// operands until their types agree, dispatching again through call; compute then works on the two
// MAPM values. The flag, settled in the constructors, picks the result type in newNumber and the
// short path of floor, ceiling and round, and decides whether a value can be a codepoint.
// Operations leave the value itself unchanged.
XERCES_CPP_NAMESPACE_USE

unsigned int ATDecimalOrDerivedImpl::g_nSignificantDigits = 50;

namespace {

// The cast is unchecked, so the argument must be known to be numeric, such as the result of a cast
// to DECIMAL, FLOAT or DOUBLE.
Numeric::Ptr asNumeric(const AnyAtomicType::Ptr &value)
{
  return static_cast<const Numeric *>(value.get());
}

// The operation as a virtual call on `left`, so that it ends in the class of
// the operands once they share a type.
Numeric::Ptr call(int op, const Numeric::Ptr &left, const Numeric::Ptr &right, const DynamicContext *context)
{
  // operate passes its Operation as an int, so ADD, SUBTRACT, MULTIPLY, DIVIDE and MOD have to
  // stand for 0 to 4 in this order. Reordering the enumeration without this switch would run the
  // wrong operation.
  switch(op) {
  case 0: return left->add(right, context);
  case 1: return left->subtract(right, context);
  case 2: return left->multiply(right, context);
  case 3: return left->divide(right, context);
  default: return left->mod(right, context);
  }
}

bool isSpace(XMLCh c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// A quotient may have no finite decimal form, so division needs a digit limit: 30, or the length
// of the longer operand if that is greater. 1 div 3 uses 30; a 40-digit dividend raises it to 40.
int divisionDigits(const MAPM &x, const MAPM &y)
{
  int digits = 30;
  if(x.significant_digits() > digits) digits = x.significant_digits();
  if(y.significant_digits() > digits) digits = y.significant_digits();
  return digits;
}

// Whether a value of the given type is an xs:integer. xs:integer and
// xs:decimal, the types nearly every number is made with, are answered
// without the type hierarchy's look-up.
bool isIntegerType(const AnyAtomicType &value, const XMLCh *typeURI, const XMLCh *typeName,
                   const StaticContext *context)
{
  // Without a context the type hierarchy cannot be asked, and the answer is false whatever the
  // type name.
  if(context == 0) return false;
  // The quick answers hold in the schema namespace alone; a type called integer in another
  // namespace goes to the look-up.
  if(XPath2Utils::equals(typeURI, SchemaSymbols::fgURI_SCHEMAFORSCHEMA)) {
    if(XPath2Utils::equals(typeName, SchemaSymbols::fgDT_INTEGER)) return true;
    if(XPath2Utils::equals(typeName, SchemaSymbols::fgDT_DECIMAL)) return false;
  }
  return value.isInstanceOfType(SchemaSymbols::fgURI_SCHEMAFORSCHEMA, SchemaSymbols::fgDT_INTEGER, context);
}

} // namespace

ATDecimalOrDerivedImpl::ATDecimalOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                               const StaticContext *context)
  : isInteger_(false), typeName_(typeName), typeURI_(typeURI)
{
  setDecimal(value);
  // Set last, because the look-up is made on this object and needs its type name and URI in place.
  isInteger_ = isIntegerType(*this, typeURI, typeName, context);
}

ATDecimalOrDerivedImpl::ATDecimalOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &value,
                                               const StaticContext *context)
  : isInteger_(false), decimal_(value), typeName_(typeName), typeURI_(typeURI)
{
  isInteger_ = isIntegerType(*this, typeURI, typeName, context);
}

// Needs no context: an int is whole, so type and flag are fixed.
ATDecimalOrDerivedImpl::ATDecimalOrDerivedImpl(int value)
  : isInteger_(true), decimal_(value), typeName_(SchemaSymbols::fgDT_INTEGER),
    typeURI_(SchemaSymbols::fgURI_SCHEMAFORSCHEMA)
{
}

// The flag is taken at its word and value is not examined, so a caller passing true must supply a
// whole number.
ATDecimalOrDerivedImpl::ATDecimalOrDerivedImpl(const MAPM &value, bool integer)
  : isInteger_(integer), decimal_(value),
    typeName_(integer ? SchemaSymbols::fgDT_INTEGER : SchemaSymbols::fgDT_DECIMAL),
    typeURI_(SchemaSymbols::fgURI_SCHEMAFORSCHEMA)
{
}

void ATDecimalOrDerivedImpl::setDecimal(const XMLCh *value)
{
  decimal_ = parseDecimal(value);
}

// Takes an optional sign, digits and at most one point, with whitespace around them, and gives
// MAPM the text without the whitespace. "+5", ".5" and "5." pass; "1e3" and "1 2" raise
// InvalidDecimal.
MAPM ATDecimalOrDerivedImpl::parseDecimal(const XMLCh *value)
{
  if(value == 0) VINTREL_RAISE(InvalidDecimal, 0);
  std::string buf;
  bool point = false, sign = false, digit = false, onlySpaceSoFar = true;
  for(const XMLCh *p = value; *p != 0;) {
    XMLCh c = *p;
    if(isSpace(c)) {
      while(isSpace(*p)) ++p;
      // The whole run of whitespace has been skipped here. More text may follow it at the start of
      // the value but not later, so "- 5" fails while "5 " ends the loop normally.
      if(*p != 0 && !onlySpaceSoFar) VINTREL_RAISE(InvalidDecimal, 0);
      continue;
    }
    onlySpaceSoFar = false;
    if(c == u'+' || c == u'-') {
      // A sign has to be the first character after leading whitespace: "+-5", "5-" and ".-5" fail.
      if(sign || digit || point) VINTREL_RAISE(InvalidDecimal, 0);
      sign = true;
    }
    else if(c == u'.') {
      if(point) VINTREL_RAISE(InvalidDecimal, 0);
      point = true;
    }
    else if(c >= u'0' && c <= u'9') {
      digit = true;
    }
    else {
      VINTREL_RAISE(InvalidDecimal, 0);
    }
    // The narrowing loses nothing, as c can be just a sign, a point or an ASCII digit by now.
    buf += (char)c;
    ++p;
  }
  // Catches what the loop lets through without a digit: empty text, whitespace alone, "+", "." and
  // "-.".
  if(!digit) VINTREL_RAISE(InvalidDecimal, 0);
  return MAPM(buf.c_str());
}

void *ATDecimalOrDerivedImpl::getInterface(const XMLCh *name) const
{
  // Compares pointers, not characters: an equal string stored elsewhere gets 0.
  return name == Item::gVintrel ? const_cast<ATDecimalOrDerivedImpl *>(this) : 0;
}

const XMLCh *ATDecimalOrDerivedImpl::getPrimitiveTypeName() const { return getPrimitiveName(); }
const XMLCh *ATDecimalOrDerivedImpl::getPrimitiveName() { return SchemaSymbols::fgDT_DECIMAL; }
const XMLCh *ATDecimalOrDerivedImpl::getTypeName() const { return typeName_; }
const XMLCh *ATDecimalOrDerivedImpl::getTypeURI() const { return typeURI_; }
AnyAtomicType::AtomicObjectType ATDecimalOrDerivedImpl::getPrimitiveTypeIndex() const { return getTypeIndex(); }
AnyAtomicType::AtomicObjectType ATDecimalOrDerivedImpl::getTypeIndex() { return DECIMAL; }
const MAPM &ATDecimalOrDerivedImpl::asMAPM() const { return decimal_; }
// Zero reports NUM; a decimal has no NaN or infinite state to report.
Numeric::State ATDecimalOrDerivedImpl::getState() const { return isNegative() ? NEG_NUM : NUM; }
bool ATDecimalOrDerivedImpl::isZero() const { return decimal_.sign() == 0; }
bool ATDecimalOrDerivedImpl::isPositive() const { return decimal_.sign() > 0; }
bool ATDecimalOrDerivedImpl::isNegative() const { return decimal_.sign() < 0; }

const XMLCh *ATDecimalOrDerivedImpl::asString(const DynamicContext *context) const
{
  // The digit limit is static, so changing it affects the text of decimals throughout the process,
  // while decimal_ keeps its own digits.
  return asDecimalString((int)g_nSignificantDigits, context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::promoteTypeIfApplicable(AtomicObjectType target,
                                                             const DynamicContext *context) const
{
  // DECIMAL answers with this very item, its derived type included; a null pointer tells the
  // caller that there is no promotion to the target.
  switch(target) {
  case DECIMAL: return this;
  case DOUBLE:
  case FLOAT: return asNumeric(castAs(target, context));
  default: return Numeric::Ptr();
  }
}

// Derived types are not kept: the sum of two values of a type derived from xs:integer is a plain
// xs:integer, as the result might not fit the derived type's limits.
Numeric::Ptr ATDecimalOrDerivedImpl::newNumber(const MAPM &value, const DynamicContext *context) const
{
  ItemFactory *factory = context->getItemFactory();
  if(isInteger_) return factory->createInteger(value, context);
  return factory->createDecimal(value, context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::operate(Operation op, const Numeric::Ptr &other,
                                             const DynamicContext *context) const
{
  const XMLCh *otherURI = other->getTypeURI();
  const XMLCh *otherName = other->getTypeName();
  // Ends the chain of casts: once both operands carry the same type, the call made below arrives
  // here again and goes on to compute.
  if(isOfType(otherURI, otherName, context)) return compute(op, other, context);

  if(other->getPrimitiveTypeIndex() == DECIMAL) {
    // The more derived operand moves up to the other's type. For xs:integer 2 plus xs:decimal 0.5
    // the left side becomes xs:decimal 2 and the sum 2.5 an xs:decimal; with the operands
    // exchanged, the next test casts the right side instead.
    if(isInstanceOfType(otherURI, otherName, context))
      return call(op, asNumeric(castAs(DECIMAL, otherURI, otherName, context)), other, context);
    if(other->isInstanceOfType(getTypeURI(), getTypeName(), context))
      return call(op, this, asNumeric(other->castAs(DECIMAL, getTypeURI(), getTypeName(), context)), context);

    // Neither type derives from the other: meet at xs:integer or xs:decimal.
    const XMLCh *xs = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
    const XMLCh *integer = SchemaSymbols::fgDT_INTEGER;
    // Two types derived separately from xs:integer meet there and are computed in the next pass.
    // If just one side is an integer, the pair becomes xs:integer and xs:decimal, and the next
    // pass casts the integer up.
    Numeric::Ptr left = asNumeric(isInteger_ ? castAs(DECIMAL, xs, integer, context) : castAs(DECIMAL, context));
    Numeric::Ptr right = asNumeric(other->isInstanceOfType(xs, integer, context)
                                     ? other->castAs(DECIMAL, xs, integer, context)
                                     : other->castAs(DECIMAL, context));
    return call(op, left, right, context);
  }

  // A float or double operand: the wider class computes.
  return call(op, asNumeric(castAs(other->getPrimitiveTypeIndex(), context)), other, context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::compute(Operation op, const Numeric::Ptr &other,
                                             const DynamicContext *context) const
{
  // operate comes here when both types agree, so isInteger_ of this value speaks for the other
  // operand too.
  const MAPM &x = decimal_;
  const MAPM &y = other->asMAPM();
  switch(op) {
  case ADD: return newNumber(x + y, context);
  case SUBTRACT: return newNumber(x - y, context);
  case MULTIPLY: return newNumber(x * y, context);
  case DIVIDE: return divide(x, y, context);
  default: return mod(x, y, context);
  }
}

Numeric::Ptr ATDecimalOrDerivedImpl::divide(const MAPM &x, const MAPM &y, const DynamicContext *context) const
{
  // Tested before MAPM is asked to divide, so a zero divisor surfaces as the query error
  // DivisionByZero; mod does the same.
  if(y.sign() == 0) VINTREL_RAISE(DivisionByZero, 0);
  // xs:integer div xs:integer is an xs:decimal.
  return context->getItemFactory()->createDecimal(x.divide(y, divisionDigits(x, y)), context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::mod(const MAPM &x, const MAPM &y, const DynamicContext *context) const
{
  if(y.sign() == 0) VINTREL_RAISE(DivisionByZero, 0);
  // integer_divide cuts toward zero, so the result takes the sign of x: -7 mod 3 is -7 - (-2 * 3)
  // = -1, and 7 mod -3 is 7 - (-2 * -3) = 1. Fractions work alike: 5.5 mod 2 is 1.5.
  return newNumber(x - x.integer_divide(y) * y, context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::add(const Numeric::Ptr &other, const DynamicContext *context) const
{
  return operate(ADD, other, context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::subtract(const Numeric::Ptr &other, const DynamicContext *context) const
{
  return operate(SUBTRACT, other, context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::multiply(const Numeric::Ptr &other, const DynamicContext *context) const
{
  return operate(MULTIPLY, other, context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::divide(const Numeric::Ptr &other, const DynamicContext *context) const
{
  return operate(DIVIDE, other, context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::mod(const Numeric::Ptr &other, const DynamicContext *context) const
{
  return operate(MOD, other, context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::floor(const DynamicContext *context) const
{
  // An integer is its own floor; the cast merely lifts a derived type to xs:integer, where the
  // path below would make an xs:decimal. That path takes -2.5 to -3.
  if(isInteger_)
    return asNumeric(castAs(DECIMAL, SchemaSymbols::fgURI_SCHEMAFORSCHEMA, SchemaSymbols::fgDT_INTEGER, context));
  return context->getItemFactory()->createDecimal(decimal_.floor(), context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::ceiling(const DynamicContext *context) const
{
  if(isInteger_)
    return asNumeric(castAs(DECIMAL, SchemaSymbols::fgURI_SCHEMAFORSCHEMA, SchemaSymbols::fgDT_INTEGER, context));
  // Moves toward positive infinity, so -2.5 becomes -2.
  return context->getItemFactory()->createDecimal(decimal_.ceil(), context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::round(const DynamicContext *context) const
{
  if(isInteger_)
    return asNumeric(castAs(DECIMAL, SchemaSymbols::fgURI_SCHEMAFORSCHEMA, SchemaSymbols::fgDT_INTEGER, context));
  // Adding a half and taking the floor sends ties upward, also below zero: 2.5 gives floor(3.0) =
  // 3, and -2.5 gives floor(-2.0) = -2.
  static const MAPM half("0.5");
  return context->getItemFactory()->createDecimal((decimal_ + half).floor(), context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::roundHalfToEven(const Numeric::Ptr &precision,
                                                     const DynamicContext *context) const
{
  // The precision may arrive as another numeric type, so it is brought to a decimal before its
  // MAPM is read.
  Numeric::Ptr p = asNumeric(precision->castAs(DECIMAL, context));
  return newNumber(roundHalfToEvenNumber(decimal_, p->asMAPM()), context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::invert(const DynamicContext *context) const
{
  // Through newNumber an integer stays an integer, but a derived type is dropped, since it might
  // not admit the opposite sign.
  return newNumber(decimal_.neg(), context);
}

Numeric::Ptr ATDecimalOrDerivedImpl::abs(const DynamicContext *context) const
{
  return context->getItemFactory()->createDecimal(decimal_.abs(), context);
}

int ATDecimalOrDerivedImpl::treatAsCodepoint(const DynamicContext *) const
{
  if(!isInteger_)
    VINTREL_RAISE(CodepointNotInteger, 0);
  double d = std::trunc(decimal_.toDouble());
  // The range is tested before the conversion, because casting a double beyond the range of int is
  // undefined behaviour. Zero and negative numbers are refused, INT_MAX itself is accepted, and
  // the form !(d > 0) would refuse a NaN as well.
  if(!(d > 0) || d > (double)INT_MAX)
    VINTREL_RAISE(CodepointNotLegal, 0);
  return (int)d;
}
