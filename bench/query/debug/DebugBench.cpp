// The cost of debugging hooks and of plan printing.
//  - for $x in $in return $x over 1,000,000 integers with every node and
//    clause hooked and a listener that does nothing, against the same tree
//    without hooks ("vs_plain"; 1.0 would be no overhead);
//  - the plan text of a generated sequence of 10,000 small FLWORs, against
//    building that tree by hand ("vs_build").
#include <benchmark/benchmark.h>

#include <chrono>

#include <xercesc/util/PlatformUtils.hpp>

#include "ast/ForTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQVariable.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "context/VariableTypeStore.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "debug/DebugHookDecorator.hpp"
#include "debug/DebugListener.hpp"
#include "debug/PrintAST.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "runtime/Sequence.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

#include "../BenchSupport.hpp"

namespace {

const int kCount = 1000000;
const int kClauses = 10000;

struct Fixture
{
  FastXDMConfiguration conf;
  XQContextImpl *ctx = 0;
  XPath2MemoryManager *mm = 0;
  StaticAnalysis *inType = 0;
  DebugListener listener;

  Fixture()
  {
    VintrelPlatformUtils::initialize();
    ctx = new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY);
    mm = ctx->getMemoryManager();
    Sequence seq(mm);
    for(int i = 0; i < kCount; ++i) seq.addItem(ctx->getItemFactory()->createInteger(i, ctx));
    ctx->setExternalVariable(0, u"in", seq);
    inType = new StaticAnalysis(mm);
    inType->getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
    ctx->getVariableTypeStore()->addLogicalBlockScope();
    ctx->getVariableTypeStore()->declareVar(0, u"in", *inType);
  }

  ASTNode *var(const XMLCh *name) { return new(mm) XQVariable(static_cast<const XMLCh *>(0), name, mm); }
  ASTNode *forReturn()
  {
    TupleNode *f = new(mm) ForTuple(new(mm) ContextTuple(mm), u"x", 0, var(u"in"), mm);
    ASTNode *node = new(mm) XQReturn(f, var(u"x"), mm);
    node = node->staticResolution(ctx);
    return node->staticTyping(ctx, 0);
  }
  ASTNode *generated()
  {
    VectorOfASTNode items{VintrelAllocator<ASTNode *>(mm)};
    for(int i = 0; i < kClauses; ++i) {
      TupleNode *f = new(mm) ForTuple(new(mm) ContextTuple(mm), u"x", 0, var(u"in"), mm);
      items.push_back(new(mm) XQReturn(f, var(u"x"), mm));
    }
    return new(mm) XQSequence(items, mm);
  }
  long run(const ASTNode *node)
  {
    return benchsupport::pullAll(node, ctx);
  }
};

Fixture &fixture()
{
  static Fixture f;
  return f;
}

using benchsupport::seconds;

double gPlainRate = 0, gBuildRate = 0;

void BM_Baseline_Unhooked(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *q = f.forReturn();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(f.run(q));
  gPlainRate = state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_HookedWithListener(benchmark::State &state)
{
  Fixture &f = fixture();
  DebugHookDecorator decorator(f.ctx);
  ASTNode *q = decorator.decorate(f.forReturn());
  f.ctx->setDebugListener(&f.listener);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(f.run(q));
  const double rate = state.iterations() / seconds(start);
  f.ctx->setDebugListener(0);
  if(gPlainRate > 0) state.counters["vs_plain"] = rate / gPlainRate;
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Baseline_BuildTree(benchmark::State &state)
{
  Fixture &f = fixture();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(f.generated());
  gBuildRate = state.iterations() / seconds(start);
}

void BM_PrintPlan(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *tree = f.generated();
  size_t bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    std::string plan = PrintAST::print(tree, f.ctx, 0);
    bytes = plan.size();
    benchmark::DoNotOptimize(plan.data());
  }
  const double rate = state.iterations() / seconds(start);
  if(gBuildRate > 0) state.counters["vs_build"] = rate / gBuildRate;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_Baseline_Unhooked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HookedWithListener)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_BuildTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPlan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
