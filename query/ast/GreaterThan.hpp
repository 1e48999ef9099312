// GreaterThan: The value comparison "gt". Here also the order of two atomic
// values that max, order by and the general comparisons share.
//
// Errors without a query position are given `info`'s.
#ifndef VINTREL_AST_GREATERTHAN_HPP
#define VINTREL_AST_GREATERTHAN_HPP

#include "ast/ComparisonOperator.hpp"

class GreaterThan : public ComparisonOperator
{
  VINTREL_COMPARISON_OPERATOR_MEMBERS(GreaterThan, greater_than)
};

#endif
