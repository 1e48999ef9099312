// Plus: the addition operator "+" over numbers, and dates, times, dateTimes
// and durations with durations.
#ifndef VINTREL_OPERATORS_PLUS_HPP
#define VINTREL_OPERATORS_PLUS_HPP

#include "ast/ArithmeticOperator.hpp"

class Plus : public ArithmeticOperator
{
  VINTREL_ARITHMETIC_OPERATOR_MEMBERS(Plus)

  // atom1 + atom2; null when either is null. Errors without a position are
  // placed at `location`, which must not be null. The sum aggregate adds
  // through this as well.
  static Item::Ptr plus(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2, DynamicContext *context,
                        const LocationInfo *location);
};

#endif
