// ATGYearOrDerived: xs:gYear and the types derived from it.
#ifndef VINTREL_ITEMS_ATGYEARORDERIVED_HPP
#define VINTREL_ITEMS_ATGYEARORDERIVED_HPP

#include "items/DateOrTimeType.hpp"

// Abstract gYear value offering comparison and a timezone change, with no duration arithmetic
// declared here.
class ATGYearOrDerived : public DateOrTimeType
{
public:
  typedef RefCountPointer<const ATGYearOrDerived> Ptr;

  // The operand is a gYear too, so callers settle both types before the call.
  virtual int compare(const ATGYearOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  virtual ATGYearOrDerived::Ptr setTimezone(const RefCountPointer<const Timezone> &timezone,
                                           const DynamicContext *context) const = 0;

protected:
  ATGYearOrDerived() {}
};

#endif
