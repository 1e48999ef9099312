// ATDoubleOrDerivedImpl: xs:double values and those of its derived types: a
// MAPM decimal with a special-value state, always within the double range.
// The arithmetic is exact decimal arithmetic (division to at least 30
// digits); the special values follow FloatingPoint.hpp.
#ifndef VINTREL_ITEMS_IMPL_ATDOUBLEORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATDOUBLEORDERIVEDIMPL_HPP

#include <typeinfo>

#include <m_apm.h>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/ATDoubleOrDerived.hpp"
#include "items/impl/FloatingPointItem.hpp"
#include "memory/SmallObjectPool.hpp"

class ATDoubleOrDerivedImpl : public FloatingPointItem<ATDoubleOrDerivedImpl, ATDoubleOrDerived>
{
public:
  // A query makes and drops one per number it reads or computes.
  VINTREL_SMALL_OBJECT_POOLED

  // Text that is not a number gives NaN (the factory has validated it).
  ATDoubleOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                        const StaticContext *context);
  ATDoubleOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &value,
                        const StaticContext *context);
  // Takes the number's digits over.
  ATDoubleOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, MAPM &&value, const StaticContext *context);

  // Digits of the canonical text: 25, or 16 with extended precision off.
  static int g_nSignificantDigits;

  // The scan and range check of a text; never fails.
  static MAPM parseDouble(const XMLCh *value, Numeric::State &state);

  // `item` as a double (of xs:double or a type derived from it), known by
  // its class alone: null for any other item. Loops over many items ask
  // this in place of the virtual type questions.
  static const ATDoubleOrDerivedImpl *ofClass(const Item *item)
  {
    return item != 0 && typeid(*item) == typeid(ATDoubleOrDerivedImpl) ? static_cast<const ATDoubleOrDerivedImpl *>(item)
                                                                       : 0;
  }
  // Whether the type is xs:double itself rather than one derived from it.
  // The factory names xs:double by the schema symbols, so their addresses
  // answer at once; a name copied elsewhere is compared as text.
  bool isPlainDouble() const
  {
    const XMLCh *name = typeNameText(), *uri = typeURIText();
    return (name == xercesc::SchemaSymbols::fgDT_DOUBLE ||
            xercesc::XMLString::equals(name, xercesc::SchemaSymbols::fgDT_DOUBLE)) &&
           (uri == xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA ||
            xercesc::XMLString::equals(uri, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA));
  }

  static const XMLCh *getPrimitiveName();
  static AtomicObjectType getTypeIndex();
  virtual Numeric::Ptr abs(const DynamicContext *context) const;

private:
  friend class FloatingPointItem<ATDoubleOrDerivedImpl, ATDoubleOrDerived>;

  // floor hands a negative zero back as it is.
  static const bool KEEP_NEGATIVE_ZERO = true;
  // Inline: every new double asks it, and most lie well inside the range.
  static void checkLimits(State &state, MAPM &value)
  {
    if((state != Numeric::NEG_NUM && state != Numeric::NUM) || value.exponentWithin(-307, 307)) return;
    checkDoubleLimits(state, value);
  }
  // Every operand of another type is cast to xs:double.
  static FloatingPointOperandRule operandRule(AtomicObjectType operand);
  // A special value from its text, or a number.
  static ATDoubleOrDerived::Ptr create(const XMLCh *text, const DynamicContext *context);
  static ATDoubleOrDerived::Ptr create(const MAPM &value, const DynamicContext *context);
  static ATDoubleOrDerived::Ptr create(MAPM &&value, const DynamicContext *context);
};

#endif
