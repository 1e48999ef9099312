// ContextUtils: the machine's offset from UTC (ContextUtils.hpp).

#include "items/ContextUtils.hpp"

#include <cerrno>

#include "exceptions/DynamicErrorException.hpp"
#include "items/DateUtils.hpp"
#include "utils/XStr.hpp"
#include "exceptions/ErrorTable.hpp"

int ContextUtils::getTimezone() { return getTimezone(time(nullptr)); }

int ContextUtils::getTimezone(time_t instant) {
  struct tm utc, local;
  bool converted = DateUtils::threadSafeGmtime(&instant, &utc) != nullptr &&
                   DateUtils::threadSafeLocaltime(&instant, &local) != nullptr;
  time_t asLocal = 0;
  if (converted) {
    // The UTC fields read back as local standard time: the difference is the
    // standard offset; daylight saving adds its hour on top.
    // mktime's error value -1 is also a valid time, so errno decides.
    utc.tm_isdst = 0;
    errno = 0;
    asLocal = mktime(&utc);
    if (asLocal == static_cast<time_t>(-1) && errno != 0) converted = false;
  }
  if (!converted)
    VINTREL_RAISE(NoCalendarTime, nullptr);
  long long dst = local.tm_isdst > 0 ? 60 : 0;
  long long minutes = (static_cast<long long>(instant) - static_cast<long long>(asLocal)) / 60;
  return static_cast<int>((minutes + dst) * 60);
}
