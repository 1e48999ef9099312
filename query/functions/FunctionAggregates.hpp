// The aggregate functions: fn:sum, fn:avg, fn:max and fn:min. Untyped
// values are cast to xs:double one at a time as the argument is read; a
// NaN ends fn:sum at once and wins in fn:min and fn:max without any
// comparison; fn:min and fn:max promote the numbers they meet pairwise, so
// the winner carries the promoted type. Every failure to add or compare is
// one "Invalid argument" error with the code FORG0006.
#ifndef VINTREL_FUNCTIONS_FUNCTIONAGGREGATES_HPP
#define VINTREL_FUNCTIONS_FUNCTIONAGGREGATES_HPP

#include <cstdint>

#include "ast/BuiltInFunction.hpp"

// The common static work: arguments resolved unordered, the type that of
// argument 1's items with untyped values as xs:double and mixed numbers
// promoted, at most one item.
class AggregateFunction : public ConstantFoldingFunction
{
public:
  AggregateFunction(const XMLCh *name, unsigned int minArgs, unsigned int maxArgs, const char *paramDecl,
                    const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
    : ConstantFoldingFunction(name, minArgs, maxArgs, paramDecl, args, memMgr)
  {
  }
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);

protected:
  // Adjusts the type once it is computed (fn:sum adds its empty case).
  virtual void finishType(StaticType &) const {}
};

class FunctionSum : public AggregateFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionSum)

  // The total of the items, null when there are none; `count`, when given,
  // receives the number of items read (reading ends at the first NaN).
  // `items` is taken over.
  static Item::Ptr sum(const Result &items, DynamicContext *context, const LocationInfo *location,
                       uint64_t *count);

protected:
  void finishType(StaticType &type) const override;
};

class FunctionAvg : public AggregateFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionAvg)
};

class FunctionMax : public AggregateFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionMax)
};

class FunctionMin : public AggregateFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionMin)
};

#endif
