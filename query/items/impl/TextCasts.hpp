// The cast step that string, untypedAtomic and anySimpleType values share:
// a double or float target receives the text upper-cased, so that lower-case
// special values ("inf", "nan") and exponent letters are read as their
// upper-case forms ("NAN" becomes "NaN" in the item factory). A plain
// number in the primitive type is read directly, without the copy and the
// validator, which accept it and read it alike.
#ifndef VINTREL_ITEMS_IMPL_TEXTCASTS_HPP
#define VINTREL_ITEMS_IMPL_TEXTCASTS_HPP

#include "items/DynamicContext.hpp"
#include "items/ItemFactory.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATFloatOrDerived.hpp"
#include "items/impl/FloatingPoint.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

#include <xercesc/validators/schema/SchemaSymbols.hpp>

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
     isPrimitiveFloatingPoint(targetIndex, targetURI, targetType)) {
    MAPM value;
    if(FloatingPoint::parsePlain(text, value)) {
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
