// ATGDayOrDerived: xs:gDay and the types derived from it.
#ifndef VINTREL_ITEMS_ATGDAYORDERIVED_HPP
#define VINTREL_ITEMS_ATGDAYORDERIVED_HPP

#include "items/DateOrTimeType.hpp"

// Abstract gDay value offering comparison and a timezone change, with no component getters or
// arithmetic declared here.
class ATGDayOrDerived : public DateOrTimeType
{
public:
  typedef RefCountPointer<const ATGDayOrDerived> Ptr;

  virtual int compare(const ATGDayOrDerived::Ptr &other, const DynamicContext *context) const = 0;
  // The receiver is const, so the caller must use the returned pointer.
  virtual ATGDayOrDerived::Ptr setTimezone(const RefCountPointer<const Timezone> &timezone,
                                           const DynamicContext *context) const = 0;

protected:
  ATGDayOrDerived() {}
};

#endif
