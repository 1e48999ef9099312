// GreaterThanEqual: The value comparison "ge": not less than, and false
// when a number is NaN.
//
// Errors without a query position are given `info`'s.
#ifndef VINTREL_OPERATORS_GREATERTHANEQUAL_HPP
#define VINTREL_OPERATORS_GREATERTHANEQUAL_HPP

#include "ast/ComparisonOperator.hpp"

class GreaterThanEqual : public ComparisonOperator
{
  VINTREL_COMPARISON_OPERATOR_MEMBERS(GreaterThanEqual, greater_than_equal)
};

#endif
