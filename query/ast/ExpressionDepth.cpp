// ExpressionDepth: the per-thread depth count and its limit.
#include "ast/ExpressionDepth.hpp"

#include "exceptions/ErrorTable.hpp"

thread_local unsigned int ExpressionDepth::depth_ = 0;

ExpressionDepth::ExpressionDepth(const LocationInfo *where)
{
  if(depth_ >= MAX_DEPTH) VINTREL_RAISE(ExpressionTooDeep, where);
  ++depth_;
}
