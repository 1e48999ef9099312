// NotEquals: The value comparison "ne": the negation of Equals::equals.
//
// Errors without a query position are given `info`'s.
#ifndef VINTREL_OPERATORS_NOTEQUALS_HPP
#define VINTREL_OPERATORS_NOTEQUALS_HPP

#include "ast/ComparisonOperator.hpp"

class NotEquals : public ComparisonOperator
{
  VINTREL_COMPARISON_OPERATOR_MEMBERS(NotEquals, not_equals)
};

#endif
