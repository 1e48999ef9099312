// Order by over 100,000 tuples: for $x in $in order by $x return $x, with
// $in 100,000 integers in a scrambled order, against std::stable_sort of a
// copy of the same keys with the same numeric comparison. The ratio of the
// two rates from one run is reported as "vs_stable_sort" (1.0: the clause
// costs no more than the bare sort).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "ast/ForTuple.hpp"
#include "ast/OrderByTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQVariable.hpp"
#include "context/VariableTypeStore.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/Numeric.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

#include "../BenchSupport.hpp"

namespace {

using OrderByConfiguration = benchsupport::SimpleTypesConfiguration;

const int kTuples = 100000;

struct OrderByFixture
{
  OrderByConfiguration conf;
  XQContextImpl *ctx = 0;
  XPath2MemoryManager *mm = 0;
  std::vector<Item::Ptr> keys;
  ASTNode *query = 0;

  OrderByFixture()
  {
    VintrelPlatformUtils::initialize();
    ctx = new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY);
    mm = ctx->getMemoryManager();
    // A fixed scramble with many ties, so stability matters.
    Sequence seq(mm);
    unsigned int state = 12345;
    for(int i = 0; i < kTuples; ++i) {
      state = state * 1103515245u + 12345u;
      Item::Ptr item = ctx->getItemFactory()->createInteger(static_cast<int>((state >> 8) % 50000), ctx);
      keys.push_back(item);
      seq.addItem(item);
    }
    ctx->setExternalVariable(0, u"in", seq);
    StaticAnalysis *inType = new StaticAnalysis(mm);
    inType->getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
    ctx->getVariableTypeStore()->addLogicalBlockScope();
    ctx->getVariableTypeStore()->declareVar(0, u"in", *inType);

    TupleNode *f = new(mm) ForTuple(new(mm) ContextTuple(mm), u"x", 0, var(u"in"), mm);
    TupleNode *o = new(mm) OrderByTuple(f, var(u"x"), 0, ctx->getDefaultCollation(0), mm);
    query = new(mm) XQReturn(o, var(u"x"), mm);
    query = query->staticResolution(ctx)->staticTyping(ctx, 0);
  }

  ASTNode *var(const XMLCh *name) { return new(mm) XQVariable(static_cast<const XMLCh *>(0), name, mm); }
};

OrderByFixture &fixture()
{
  static OrderByFixture f;
  return f;
}

using benchsupport::seconds;

double gSortRate = 0;

void BM_Baseline_StableSort(benchmark::State &state)
{
  OrderByFixture &f = fixture();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    std::vector<Item::Ptr> copy(f.keys);
    std::stable_sort(copy.begin(), copy.end(), [&](const Item::Ptr &a, const Item::Ptr &b) {
      return static_cast<const Numeric *>(b.get())->greaterThan(static_cast<const Numeric *>(a.get()), f.ctx);
    });
    benchmark::DoNotOptimize(copy.data());
  }
  gSortRate = (double)kTuples * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kTuples);
}

void BM_OrderBy(benchmark::State &state)
{
  OrderByFixture &f = fixture();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    long n = 0;
    Result result = f.query->createResult(f.ctx, 0);
    for(Item::Ptr item = result->next(f.ctx); item.notNull(); item = result->next(f.ctx)) ++n;
    benchmark::DoNotOptimize(n);
  }
  double rate = (double)kTuples * state.iterations() / seconds(start);
  if(gSortRate > 0) state.counters["vs_stable_sort"] = rate / gSortRate;
  state.SetItemsProcessed(state.iterations() * kTuples);
}

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_StableSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderBy)->Unit(benchmark::kMillisecond);

} // namespace
