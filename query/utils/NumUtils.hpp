// NumUtils: plain conversions of MAPM numbers to machine numbers.

#ifndef VINTREL_UTILS_NUMUTILS_HPP
#define VINTREL_UTILS_NUMUTILS_HPP

class MAPM;

class NumUtils {
public:
  // The value as a double, truncated toward zero; values beyond the int
  // range are clamped to INT_MIN or INT_MAX.
  static int MAPMtoInt(MAPM m);
  static double MAPMtoDouble(MAPM m);
};

#endif
