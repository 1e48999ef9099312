// The type names of the two duration subtypes, which XML Schema 1.0 lacks.
#include "items/ATDurationOrDerived.hpp"

const XMLCh ATDurationOrDerived::fgDT_DAYTIMEDURATION[] = u"dayTimeDuration";
const XMLCh ATDurationOrDerived::fgDT_YEARMONTHDURATION[] = u"yearMonthDuration";
