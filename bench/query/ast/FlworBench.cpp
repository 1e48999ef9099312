// The interpretive overhead of FLWOR evaluation: expression trees built by
// hand over 1,000,000 integers, bound as an external variable, against a
// hand-written loop over the same Item::Ptr vector, each reported as a ratio
// of the two rates from the same run ("vs_loop"; 1.0 would be no overhead).
//  - for $x in $in return $x               against copying every item;
//  - for $x in $in where $x return $x      against keeping the non-zero ones;
//  - for $x in $in return if ($x) then $x else ()  (the same filter as an if).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include <m_apm.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "ast/ForTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/WhereTuple.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQVariable.hpp"
#include "context/VariableTypeStore.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

#include "../BenchSupport.hpp"

namespace {

const int kCount = 1000000;

struct Fixture
{
  FastXDMConfiguration conf;
  XQContextImpl *ctx = 0;
  XPath2MemoryManager *mm = 0;
  std::vector<Item::Ptr> items;
  StaticAnalysis *inType = 0;

  Fixture()
  {
    VintrelPlatformUtils::initialize();
    ctx = new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY);
    mm = ctx->getMemoryManager();
    // 0, 1, 2, ... with every tenth one zero, so a filter keeps 90%.
    Sequence seq(mm);
    for(int i = 0; i < kCount; ++i) {
      Item::Ptr item = ctx->getItemFactory()->createInteger(i % 10 == 0 ? 0 : i, ctx);
      items.push_back(item);
      seq.addItem(item);
    }
    ctx->setExternalVariable(0, u"in", seq);
    inType = new StaticAnalysis(mm);
    inType->getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
    ctx->getVariableTypeStore()->addLogicalBlockScope();
    ctx->getVariableTypeStore()->declareVar(0, u"in", *inType);
  }

  ASTNode *var(const XMLCh *name) { return new(mm) XQVariable(static_cast<const XMLCh *>(0), name, mm); }

  ASTNode *compile(ASTNode *node)
  {
    node = node->staticResolution(ctx);
    return node->staticTyping(ctx, 0);
  }

  ASTNode *forReturn()
  {
    TupleNode *f = new(mm) ForTuple(new(mm) ContextTuple(mm), u"x", 0, var(u"in"), mm);
    return compile(new(mm) XQReturn(f, var(u"x"), mm));
  }
  ASTNode *forWhere()
  {
    TupleNode *f = new(mm) ForTuple(new(mm) ContextTuple(mm), u"x", 0, var(u"in"), mm);
    TupleNode *w = new(mm) WhereTuple(f, var(u"x"), mm);
    return compile(new(mm) XQReturn(w, var(u"x"), mm));
  }
  ASTNode *forIf()
  {
    TupleNode *f = new(mm) ForTuple(new(mm) ContextTuple(mm), u"x", 0, var(u"in"), mm);
    return compile(new(mm) XQReturn(f, new(mm) XQIf(var(u"x"), var(u"x"), new(mm) XQSequence(mm), mm), mm));
  }

  // Pulls every item; answers how many came.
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

double gCopyRate = 0, gFilterRate = 0;

void BM_Baseline_CopyLoop(benchmark::State &state)
{
  Fixture &f = fixture();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    long n = 0;
    for(const Item::Ptr &item : f.items) {
      Item::Ptr out = item;
      benchmark::DoNotOptimize(out.get());
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  gCopyRate = (double)kCount * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Baseline_FilterLoop(benchmark::State &state)
{
  Fixture &f = fixture();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    long n = 0;
    for(const Item::Ptr &item : f.items) {
      if(static_cast<const Numeric *>(item.get())->isZero()) continue;
      Item::Ptr out = item;
      benchmark::DoNotOptimize(out.get());
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  gFilterRate = (double)kCount * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void report(benchmark::State &state, std::chrono::steady_clock::time_point start, double baseline)
{
  double rate = (double)kCount * state.iterations() / seconds(start);
  if(baseline > 0) state.counters["vs_loop"] = rate / baseline;
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_ForReturn(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *q = f.forReturn();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(f.run(q));
  report(state, start, gCopyRate);
}

void BM_ForWhereReturn(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *q = f.forWhere();
  long n = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(n = f.run(q));
  report(state, start, gFilterRate);
  state.counters["kept"] = (double)n;
}

void BM_ForReturnIf(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *q = f.forIf();
  long n = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(n = f.run(q));
  report(state, start, gFilterRate);
  state.counters["kept"] = (double)n;
}

// Baselines first, so the ratios have their reference.
BENCHMARK(BM_Baseline_CopyLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_FilterLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForReturn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForWhereReturn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForReturnIf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
