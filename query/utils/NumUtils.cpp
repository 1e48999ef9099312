// NumUtils: MAPM to machine number conversions (NumUtils.hpp).

#include "utils/NumUtils.hpp"

#include <climits>

#include "m_apm.h"

int NumUtils::MAPMtoInt(MAPM m) {
  double d = m.toDouble();
  // The negated test also catches NaN, and clamping first keeps the cast in range.
  if (!(d < static_cast<double>(INT_MAX))) return d != d ? 0 : INT_MAX;
  if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(d);
}

double NumUtils::MAPMtoDouble(MAPM m) { return m.toDouble(); }
