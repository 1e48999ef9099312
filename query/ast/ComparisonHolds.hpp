// Whether a general comparison's operator holds for two values that a
// three-way compare orders as `comparison` (below zero, zero, above zero).
#ifndef VINTREL_AST_COMPARISONHOLDS_HPP
#define VINTREL_AST_COMPARISONHOLDS_HPP

#include "ast/GeneralComp.hpp"

inline bool comparisonHolds(GeneralComp::ComparisonOperation operation, int comparison)
{
  switch(operation) {
  case GeneralComp::EQUAL: return comparison == 0;
  case GeneralComp::NOT_EQUAL: return comparison != 0;
  case GeneralComp::LESS_THAN: return comparison < 0;
  case GeneralComp::LESS_THAN_EQUAL: return comparison <= 0;
  case GeneralComp::GREATER_THAN: return comparison > 0;
  case GeneralComp::GREATER_THAN_EQUAL: return comparison >= 0;
  }
  return false;
}

#endif
