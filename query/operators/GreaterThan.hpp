// GreaterThan: the value comparison "gt". Here: the comparison of two atomic
// values, shared by the operator and by order-by sorting.
#ifndef VINTREL_OPERATORS_GREATERTHAN_HPP
#define VINTREL_OPERATORS_GREATERTHAN_HPP

#include "items/AnyAtomicType.hpp"

class Collation;
class DynamicContext;
class LocationInfo;

class GreaterThan
{
public:
  // "gt"; compared by address.
  static const XMLCh name[];

  // atom1 gt atom2. Numbers compare with numbers, strings and URIs with
  // each other through `collation`, and booleans, dates, dateTimes, times
  // and the two ordered durations each with their own kind; any other pair
  // raises [err:XPTY0004], at `location` when the error has no position.
  static bool greater_than(const AnyAtomicType::Ptr &atom1, const AnyAtomicType::Ptr &atom2, Collation *collation,
                           DynamicContext *context, const LocationInfo *location);
};

#endif
