// Equals: The value comparison "eq". Here also the engine's one definition
// of the equality of two atomic values, shared by the general comparisons,
// deep-equal, index-of and distinct values.
//
// Errors without a query position are given `info`'s.
#ifndef VINTREL_AST_EQUALS_HPP
#define VINTREL_AST_EQUALS_HPP

#include "ast/ComparisonOperator.hpp"

class Equals : public ComparisonOperator
{
  VINTREL_COMPARISON_OPERATOR_MEMBERS(Equals, equals)
  // The same for two items that must both be atomic values.
  static bool equals(const Item::Ptr &arg1, const Item::Ptr &arg2, Collation *collation, DynamicContext *context,
                     const LocationInfo *info);
};

#endif
