// Range: the range operator "to": the xs:integer values from the left
// operand's to the right operand's, made lazily one per pull, so a range of
// any length costs constant memory; its length and a skip over its items
// are computed, not walked.
#ifndef VINTREL_OPERATORS_RANGE_HPP
#define VINTREL_OPERATORS_RANGE_HPP

#include "ast/XQOperator.hpp"
#include "items/Numeric.hpp"
#include "m_apm.h"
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
    // end - next + 1 items, without making them.
    long long count(DynamicContext *context) override;
    long long skip(long long n, DynamicContext *context) override;
    Item::Ptr last(DynamicContext *context) override;

  private:
    // Evaluates the operands on the first use.
    void start(DynamicContext *context);
    // The items left to give: at least zero.
    MAPM left() const;

    const Range *op_;
    bool started_;
    // The next value to give and the last one; next_ > end_ once the range
    // is spent (or was empty).
    MAPM next_;
    MAPM end_;
  };
};

#endif
