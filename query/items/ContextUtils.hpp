// ContextUtils: the machine's local offset from UTC, from which a dynamic
// context derives its default implicit timezone and with which the current
// date and time items are stamped.

#ifndef VINTREL_ITEMS_CONTEXTUTILS_HPP
#define VINTREL_ITEMS_CONTEXTUTILS_HPP

#include <ctime>

class ContextUtils {
public:
  // The machine's offset from UTC now, in seconds (east positive: UTC+01:00
  // gives 3600), including one hour while daylight saving time is in force.
  static int getTimezone();
  // The offset in force at `instant`. Throws DynamicErrorException when the C
  // library cannot convert the instant to calendar time.
  static int getTimezone(time_t instant);
};

#endif
