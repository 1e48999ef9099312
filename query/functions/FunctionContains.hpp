// FunctionContains: fn:contains: whether the second string occurs in the
// first as a run of code units. A collation argument is looked up and
// checked, but the match is always by code units.
#ifndef VINTREL_FUNCTIONS_FUNCTIONCONTAINS_HPP
#define VINTREL_FUNCTIONS_FUNCTIONCONTAINS_HPP

#include "functions/BuiltInFunction.hpp"

class FunctionContains : public ConstantFoldingFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionContains)

public:
  // The one boolean, without a sequence.
  Item::Ptr createItem(DynamicContext *context) const override;
  // The call's answer without its boolean item (a where clause's test),
  // its errors raised as the call's result raises them.
  bool isTrue(DynamicContext *context) const;

private:
  bool answer(DynamicContext *context) const;
};

#endif
