// The C interface's cost over the engine's own: the 1,000,000 integers of
// "1 to 1000000" read through XQC (next and integer_value on each) against
// Result::next on the same query with the item's int taken directly
// ("vs_result": the time ratio, the interface's overhead as a factor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "context/DynamicContext.hpp"
#include "items/Numeric.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xqc/xqc.h"

namespace {

const char QUERY[] = "1 to 1000000";
const long ITEMS = 1000000;

double gResultSeconds = 0;

void BM_Baseline_ResultNext(benchmark::State &state)
{
  Vintrel engine;
  std::unique_ptr<XQQuery> query(Vintrel::parse(u"1 to 1000000"));
  double seconds = 0;
  for(auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    Result result = query->execute(context.get());
    long sum = 0, count = 0;
    for(Item::Ptr item = result->next(context.get()); item.notNull(); item = result->next(context.get())) {
      sum += static_cast<const Numeric *>(item.get())->asInt();
      ++count;
    }
    benchmark::DoNotOptimize(sum);
    if(count != ITEMS) state.SkipWithError("wrong count");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  gResultSeconds = seconds / state.iterations();
  state.SetItemsProcessed(state.iterations() * ITEMS);
}

void BM_XQCNextIntegerValue(benchmark::State &state)
{
  XQC_Implementation *impl = createXQCImplementation(1);
  XQC_Expression *expr = nullptr;
  if(impl == nullptr || impl->prepare(impl, QUERY, nullptr, &expr) != XQC_NO_ERROR) {
    state.SkipWithError("prepare failed");
    return;
  }
  double seconds = 0;
  for(auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    XQC_Sequence *seq = nullptr;
    expr->execute(expr, nullptr, &seq);
    long sum = 0, count = 0;
    int value = 0;
    while(seq->next(seq) == XQC_NO_ERROR) {
      seq->integer_value(seq, &value);
      sum += value;
      ++count;
    }
    seq->free(seq);
    benchmark::DoNotOptimize(sum);
    if(count != ITEMS) state.SkipWithError("wrong count");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if(gResultSeconds > 0) state.counters["vs_result"] = seconds / state.iterations() / gResultSeconds;
  state.SetItemsProcessed(state.iterations() * ITEMS);
  expr->free(expr);
  impl->free(impl);
}

} // namespace

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_ResultNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XQCNextIntegerValue)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
