// The optimiser chain: evaluation of a generated FLWOR with arithmetic
// after the chain with the partial evaluator against after the chain
// without it ("vs_plain": the rate ratio, above 1.0 when the rewrites pay),
// and the whole chain over a tree of about 100,000 nodes against one bare
// visitor walk of the same tree ("vs_walk": the time ratio, the chain's
// cost in walks).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ForTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQVariable.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "m_apm.h"
#include "ast/Multiply.hpp"
#include "operators/Plus.hpp"
#include "operators/Range.hpp"
#include "optimizer/ASTCounter.hpp"
#include "ast/Optimizer.hpp"
#include "optimizer/OptimizerChain.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

struct Fixture
{
  Fixture()
  {
    VintrelPlatformUtils::initialize();
    ctx.reset(new XQContextImpl(&conf, Vintrel::XQUERY));
    mm = ctx->getMemoryManager();
  }
  ASTNode *integer(int value)
  {
    return new(mm) XQNumericLiteral(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, u"integer", MAPM(value),
                                    AnyAtomicType::DECIMAL, mm);
  }
  ASTNode *var() { return new(mm) XQVariable(static_cast<const XMLCh *>(0), u"i", mm); }
  template <class Op>
  ASTNode *op(ASTNode *a, ASTNode *b)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    v.push_back(a);
    v.push_back(b);
    return new(mm) Op(v, mm);
  }
  // for $i in 1 to `count` return `body`
  ASTNode *loop(int count, ASTNode *body)
  {
    ASTNode *domain = op<Range>(integer(1), integer(count));
    return new(mm) XQReturn(new(mm) ForTuple(new(mm) ContextTuple(mm), u"i", 0, domain, mm), body, mm);
  }
  // ((($i + 1) + 2) * 1) + (3 * 4) + ... `terms` times: constants to fold,
  // sums to regroup and identities to drop.
  ASTNode *arithmetic(int terms)
  {
    ASTNode *body = var();
    for(int k = 0; k < terms; ++k)
      body = op<Plus>(op<Multiply>(op<Plus>(op<Plus>(body, integer(1)), integer(2)), integer(1)),
                      op<Multiply>(integer(3), integer(4)));
    return body;
  }
  // A balanced sum of `leaves` uses of $i.
  ASTNode *wide(int leaves)
  {
    if(leaves <= 1) return op<Plus>(var(), integer(1));
    return op<Plus>(wide(leaves / 2), wide(leaves - leaves / 2));
  }
  ASTNode *compile(ASTNode *tree, unsigned int flags)
  {
    std::unique_ptr<Optimizer> chain(OptimizerChain::build(flags, ctx.get()));
    return chain->startOptimize(tree);
  }

  FastXDMConfiguration conf;
  std::unique_ptr<XQContextImpl> ctx;
  XPath2MemoryManager *mm = 0;
};

Fixture &fixture()
{
  static Fixture f;
  return f;
}

double gPlainRate = 0;
double gWalkSeconds = 0;

void evaluate(benchmark::State &state, unsigned int flags, bool baseline)
{
  Fixture &f = fixture();
  ASTNode *tree = f.compile(f.loop(20000, f.arithmetic(8)), flags);
  long items = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    Result result = tree->createResult(f.ctx.get(), 0);
    while(result->next(f.ctx.get()).notNull()) ++items;
  }
  const double rate = items / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Every row has the counter (the plain run's own is 1), since the CSV
  // reporter takes its columns from the first row.
  if(baseline) gPlainRate = rate;
  state.counters["vs_plain"] = gPlainRate > 0 ? rate / gPlainRate : 0;
  state.counters["nodes"] = (double)ASTCounter::countNodes(tree);
  f.ctx->clearDynamicContext();
  tree->release();
}

void BM_Baseline_EvaluateWithoutPartialEvaluator(benchmark::State &state)
{
  evaluate(state, OptimizerChain::NO_PARTIAL_EVALUATION, true);
}

void BM_EvaluateWithPartialEvaluator(benchmark::State &state)
{
  evaluate(state, 0, false);
}

void BM_Baseline_BareWalk(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *tree = f.compile(f.loop(3, f.wide(33000)), OptimizerChain::NO_PARTIAL_EVALUATION);
  uint64_t nodes = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) nodes = ASTCounter::countNodes(tree);
  gWalkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
  state.counters["nodes"] = (double)nodes;
  tree->release();
}

void BM_WholeChain(benchmark::State &state)
{
  Fixture &f = fixture();
  double seconds = 0;
  for(auto _ : state) {
    state.PauseTiming();
    ASTNode *tree = f.loop(3, f.wide(33000));
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    tree = f.compile(tree, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    tree->release();
    state.ResumeTiming();
  }
  if(gWalkSeconds > 0) state.counters["vs_walk"] = seconds / state.iterations() / gWalkSeconds;
}

// The baselines first, so the ratios have their references.
BENCHMARK(BM_Baseline_EvaluateWithoutPartialEvaluator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateWithPartialEvaluator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_BareWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeChain)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
