// The numeric functions on one number: fn:abs, fn:ceiling, fn:floor,
// fn:round and fn:round-half-to-even. NaN and the infinities come back
// unchanged (abs of -INF is INF); the result keeps the argument's type.
#ifndef VINTREL_FUNCTIONS_FUNCTIONROUNDING_HPP
#define VINTREL_FUNCTIONS_FUNCTIONROUNDING_HPP

#include "ast/BuiltInFunction.hpp"
#include "functions/NumericFunction.hpp"

#define VINTREL_ROUNDING_FUNCTION(Class) \
  class Class : public NumericFunction   \
  {                                      \
    VINTREL_BUILTIN_FUNCTION(Class)      \
  };

VINTREL_ROUNDING_FUNCTION(FunctionAbs)
VINTREL_ROUNDING_FUNCTION(FunctionCeiling)
VINTREL_ROUNDING_FUNCTION(FunctionFloor)
VINTREL_ROUNDING_FUNCTION(FunctionRound)
VINTREL_ROUNDING_FUNCTION(FunctionRoundHalfToEven)

#undef VINTREL_ROUNDING_FUNCTION

#endif
