// Range: the range operator "to": the xs:integer values from the left
// operand's to the right operand's, made lazily one per pull, so a range of
// any length costs constant memory.
#ifndef VINTREL_OPERATORS_RANGE_HPP
#define VINTREL_OPERATORS_RANGE_HPP

#include "ast/XQOperator.hpp"
#include "items/Numeric.hpp"
#include "runtime/ResultImpl.hpp"

class Range : public XQOperator
{
public:
  // "to"; compared by address.
  static const XMLCh name[];

  Range(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  XQOperator *rebuild(XPath2MemoryManager *memMgr) const override;

  class RangeResult : public ResultImpl
  {
  public:
    RangeResult(const Range *op, DynamicContext *context);
    Item::Ptr next(DynamicContext *context) override;

  private:
    const Range *op_;
    // The last item returned; null before the first pull and after the end.
    Numeric::Ptr current_;
    Numeric::Ptr step_;
    // Null until the first pull.
    Numeric::Ptr end_;
  };
};

#endif
