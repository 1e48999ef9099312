// NumericFunction: the base of fn:abs, fn:ceiling, fn:floor, fn:round and
// fn:round-half-to-even. Untyped arguments of their xs:anyAtomicType
// parameters arrive as xs:double, and the first argument must be able to
// hold a number.
#ifndef VINTREL_FUNCTIONS_NUMERICFUNCTION_HPP
#define VINTREL_FUNCTIONS_NUMERICFUNCTION_HPP

#include "ast/ConstantFoldingFunction.hpp"
#include "items/Numeric.hpp"

class NumericFunction : public ConstantFoldingFunction
{
public:
  NumericFunction(const XMLCh *name, unsigned int minArgs, unsigned int maxArgs, const char *paramDecl,
                  const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
    : ConstantFoldingFunction(name, minArgs, maxArgs, paramDecl, args, memMgr)
  {
  }

  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);

protected:
  // The first item of argument `number` (from 1) as a number; null when the
  // argument is empty.
  Numeric::Ptr getNumericParam(unsigned int number, DynamicContext *context, int flags = 0) const;
};

#endif
