// ATDurationOrDerived: xs:duration, xs:dayTimeDuration and
// xs:yearMonthDuration, and the types derived from them. One class serves the
// three primitives; getPrimitiveTypeIndex tells them apart.
#ifndef VINTREL_ITEMS_ATDURATIONORDERIVED_HPP
#define VINTREL_ITEMS_ATDURATIONORDERIVED_HPP

#include "items/AnyAtomicType.hpp"

// Gives durations one abstract interface for arithmetic, comparison and access to their parts.
// Since the three primitives share the pointer type, callers test the subtype at run time before
// choosing an operation that suits only one of them. Arithmetic leaves its operands const and
// returns the result as a duration, or as a decimal for a ratio.
class ATDecimalOrDerived;
class Numeric;

class ATDurationOrDerived : public AnyAtomicType
{
public:
  typedef RefCountPointer<const ATDurationOrDerived> Ptr;

  // Declared without a size here, so sizeof cannot be applied to these names outside the file that
  // defines them.
  static const XMLCh fgDT_DAYTIMEDURATION[];
  static const XMLCh fgDT_YEARMONTHDURATION[];

  virtual bool isDayTimeDuration() const = 0;
  virtual bool isYearMonthDuration() const = 0;
  virtual int compare(const ATDurationOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  // The overload is chosen by the static type of the divisor. A duration divisor gives a plain
  // ratio: P1D by PT6H is 4.
  virtual RefCountPointer<const ATDecimalOrDerived> divide(const ATDurationOrDerived::Ptr &divisor,
                                                           const DynamicContext *context) const = 0;
  // A numeric divisor scales the duration and keeps it a duration: P1D by 2 is PT12H.
  virtual ATDurationOrDerived::Ptr divide(const RefCountPointer<const Numeric> &divisor,
                                          const DynamicContext *context) const = 0;
  virtual ATDurationOrDerived::Ptr multiply(const RefCountPointer<const Numeric> &multiplier,
                                            const DynamicContext *context) const = 0;
  virtual ATDurationOrDerived::Ptr add(const ATDurationOrDerived::Ptr &other,
                                       const DynamicContext *context) const = 0;
  virtual ATDurationOrDerived::Ptr subtract(const ATDurationOrDerived::Ptr &other,
                                            const DynamicContext *context) const = 0;
  // The getters return single components, while asSeconds and asMonths express the length in one
  // unit. PT1H30M has 1 hour and 30 minutes but is 5400 seconds; P1Y2M has 2 as its months
  // component but is 14 months.
  virtual RefCountPointer<const ATDecimalOrDerived> getYears(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getMonths(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getDays(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getHours(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getMinutes(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> getSeconds(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> asSeconds(const DynamicContext *context) const = 0;
  virtual RefCountPointer<const ATDecimalOrDerived> asMonths(const DynamicContext *context) const = 0;
  virtual bool isNegative() const = 0;

protected:
  ATDurationOrDerived() {}
};

#endif
