// The cast step that string, untypedAtomic and anySimpleType values share:
// a double or float target receives the text upper-cased, so that lower-case
// special values ("inf", "nan") and exponent letters are read as their
// upper-case forms ("NAN" becomes "NaN" in the item factory). A plain
// number in the primitive type is read directly, without the copy and the
// validator, which accept it and read it alike.
#ifndef VINTREL_ITEMS_IMPL_TEXTCASTS_HPP
#define VINTREL_ITEMS_IMPL_TEXTCASTS_HPP

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATFloatOrDerived.hpp"
#include "items/impl/FloatingPoint.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/XPath2Utils.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

// Whether `text` is a number that the floating-point validators accept
// and the scan reads alike: spaces around, an optional sign, up to 20
// digits with an optional fraction and an exponent of up to two digits,
// so that the value is a normal double, never out of range.
inline bool isPlainFloatingPointText(const XMLCh *text)
{
  auto space = [](XMLCh c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  auto digits = [](const XMLCh *&p, int most) {
    int n = 0;
    while(*p >= u'0' && *p <= u'9') ++p, ++n;
    return n > 0 && n <= most;
  };
  const XMLCh *p = text;
  while(space(*p)) ++p;
  if(*p == u'+' || *p == u'-') ++p;
  const XMLCh *mantissa = p;
  if(!digits(p, 20)) return false;
  if(*p == u'.') {
    ++p;
    if(!digits(p, 20) || p - mantissa > 21) return false;
  }
  if(*p == u'e' || *p == u'E') {
    ++p;
    if(*p == u'+' || *p == u'-') ++p;
    if(!digits(p, 2)) return false;
  }
  while(space(*p)) ++p;
  return *p == 0;
}

// The primitive double or float type: no name, or the primitive's own.
inline bool isPrimitiveFloatingPoint(AnyAtomicType::AtomicObjectType targetIndex, const XMLCh *targetURI,
                                     const XMLCh *targetType)
{
  if(targetType == 0) return true;
  const XMLCh *primitive = targetIndex == AnyAtomicType::DOUBLE ? xercesc::SchemaSymbols::fgDT_DOUBLE
                                                                : xercesc::SchemaSymbols::fgDT_FLOAT;
  return XPath2Utils::equals(targetType, primitive) &&
         XPath2Utils::equals(targetURI, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA);
}

// The double or float cast of `text`, or null for any other target.
inline AnyAtomicType::Ptr castTextToFloatingPoint(const XMLCh *text, AnyAtomicType::AtomicObjectType targetIndex,
                                                  const XMLCh *targetURI, const XMLCh *targetType,
                                                  const DynamicContext *context)
{
  if((targetIndex == AnyAtomicType::DOUBLE || targetIndex == AnyAtomicType::FLOAT) &&
     isPrimitiveFloatingPoint(targetIndex, targetURI, targetType) && isPlainFloatingPointText(text)) {
    Numeric::State state;
    MAPM value;
    FloatingPoint::parse(text, state, value);
    // A number carries no negative zero: that one takes the text's way.
    if(state != Numeric::NEG_NUM || value.sign() != 0) {
      if(targetIndex == AnyAtomicType::DOUBLE) return context->getItemFactory()->createDouble(value, context);
      return context->getItemFactory()->createFloat(value, context);
    }
  }
  if(targetIndex == AnyAtomicType::DOUBLE) {
    const XMLCh *upper = XPath2Utils::toUpper(text, context->getMemoryManager());
    return context->getItemFactory()->createDoubleOrDerived(targetURI, targetType, upper, context);
  }
  if(targetIndex == AnyAtomicType::FLOAT) {
    const XMLCh *upper = XPath2Utils::toUpper(text, context->getMemoryManager());
    return context->getItemFactory()->createFloatOrDerived(targetURI, targetType, upper, context);
  }
  return AnyAtomicType::Ptr();
}

// The text interned in the context's memory manager; null counts as empty.
inline const XMLCh *internText(const XMLCh *text, const StaticContext *context)
{
  return context->getMemoryManager()->getPooledString(text != 0 ? text : u"");
}

#endif
