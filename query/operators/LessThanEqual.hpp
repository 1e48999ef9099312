// LessThanEqual: The value comparison "le": not greater than, and false
// when a number is NaN.
//
// Errors without a query position are given `info`'s.
#ifndef VINTREL_OPERATORS_LESSTHANEQUAL_HPP
#define VINTREL_OPERATORS_LESSTHANEQUAL_HPP

#include "ast/ComparisonOperator.hpp"

class LessThanEqual : public ComparisonOperator
{
  VINTREL_COMPARISON_OPERATOR_MEMBERS(LessThanEqual, less_than_equal)
};

#endif
