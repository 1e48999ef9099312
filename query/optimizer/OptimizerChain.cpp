// The optimiser chain per parse flag.
#include "optimizer/OptimizerChain.hpp"

#include "context/DynamicContext.hpp"
#include "debug/DebugHookDecorator.hpp"
#include "optimizer/PartialEvaluator.hpp"
#include "optimizer/QueryPathTreeGenerator.hpp"
#include "optimizer/StaticResolver.hpp"
#include "optimizer/StaticTyper.hpp"

// Builds the chain by wrapping: each new pass takes the previous one as its parent, so the pass
// created last runs last and is returned.
Optimizer *OptimizerChain::build(unsigned int flags, DynamicContext *context)
{
  // Tested before DEBUG, so flags 5 (1 + 4) also give null.
  if(flags & NO_STATIC_RESOLUTION) return 0;
  Optimizer *last = new StaticResolver(context, 0);
  last = new StaticTyper(context, last);
  if(!(flags & NO_PARTIAL_EVALUATION)) {
    last = new PartialEvaluator(context, last);
    last = new StaticTyper(context, last);
    last = new QueryPathTreeGenerator(context, last);
  }
  // Flags 12 (4 + 8) give resolver, typer, then debug hooks.
  if(flags & DEBUG) last = debugHooks(context, last);
  return last;
}

Optimizer *OptimizerChain::debugHooks(DynamicContext *context, Optimizer *parent)
{
  return new DebugHookDecorator(context, parent);
}
