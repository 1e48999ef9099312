// ATFloatOrDerivedImpl: xs:float values and those of its derived types: a
// MAPM decimal with a special-value state, always within the float range.
// The arithmetic is that of xs:double (FloatingPoint.hpp); a double operand
// turns the operation into a double one.
#ifndef VINTREL_ITEMS_IMPL_ATFLOATORDERIVEDIMPL_HPP
#define VINTREL_ITEMS_IMPL_ATFLOATORDERIVEDIMPL_HPP

#include <m_apm.h>

#include "items/ATFloatOrDerived.hpp"
#include "items/impl/FloatingPointItem.hpp"

class ATFloatOrDerivedImpl : public FloatingPointItem<ATFloatOrDerivedImpl, ATFloatOrDerived>
{
public:
  // Text that is not a number gives NaN (the factory has validated it).
  ATFloatOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                       const StaticContext *context);
  ATFloatOrDerivedImpl(const XMLCh *typeURI, const XMLCh *typeName, const MAPM &value,
                       const StaticContext *context);

  // Digits of the canonical text: 25, or 7 with extended precision off.
  static int g_nSignificantDigits;

  // The scan and range check of a text; never fails.
  static MAPM parseFloat(const XMLCh *value, Numeric::State &state);

  static const XMLCh *getPrimitiveName();
  static AtomicObjectType getTypeIndex();

private:
  friend class FloatingPointItem<ATFloatOrDerivedImpl, ATFloatOrDerived>;

  // floor makes a new negative zero rather than hand this one back.
  static const bool KEEP_NEGATIVE_ZERO = false;
  static void checkLimits(State &state, MAPM &value);
  // A decimal operand is cast to xs:float; a double operand makes the
  // operation a double one.
  static FloatingPointOperandRule operandRule(AtomicObjectType operand);
  // A special value from its text, or a number.
  static ATFloatOrDerived::Ptr create(const XMLCh *text, const DynamicContext *context);
  static ATFloatOrDerived::Ptr create(const MAPM &value, const DynamicContext *context);
};

#endif
