// The optimiser chain run over every parsed query, chosen by the parse
// flags: none with NO_STATIC_RESOLUTION; otherwise static resolution and
// static typing, then, unless NO_PARTIAL_EVALUATION, the partial evaluator,
// a second static typing over what it rewrote and the document-projection
// analysis that attaches the projection trees; with DEBUG, last, the
// decorator that wraps the tree in debug hooks.
#ifndef VINTREL_OPTIMIZER_OPTIMIZERCHAIN_HPP
#define VINTREL_OPTIMIZER_OPTIMIZERCHAIN_HPP

class DynamicContext;
class Optimizer;

namespace OptimizerChain {

enum ParseFlags {
  NO_STATIC_RESOLUTION = 1,
  DEBUG = 4,
  NO_PARTIAL_EVALUATION = 8
};

// The last pass of the chain for `flags`, owning the passes before it, or
// null when no pass runs. The passes borrow `context`.
Optimizer *build(unsigned int flags, DynamicContext *context);

// The debug decorator as a pass after `parent`, for build with DEBUG. The
// decorator and its hooks are of the debug layer above the optimiser, which
// defines this function (debug/DebugHookDecorator.cpp).
Optimizer *debugHooks(DynamicContext *context, Optimizer *parent);

} // namespace OptimizerChain

#endif
