// LessThan: The value comparison "lt". Here also the order of two atomic
// values that min and the general comparisons share.
//
// Errors without a query position are given `info`'s.
#ifndef VINTREL_OPERATORS_LESSTHAN_HPP
#define VINTREL_OPERATORS_LESSTHAN_HPP

#include "ast/ComparisonOperator.hpp"

class LessThan : public ComparisonOperator
{
  VINTREL_COMPARISON_OPERATOR_MEMBERS(LessThan, less_than)
};

#endif
