// Costs of the value model against plain baselines, each reported as a
// ratio from the same run:
//  - integer addition through items (a new value per sum) against the decimal
//    kit's own addition ("vs_mapm");
//  - the canonical text of doubles against std::to_chars ("vs_to_chars");
//  - a cast of a string to xs:integer (factory, whitespace rule, Xerces-C
//    validation, parse) against std::strtol ("vs_strtol").
// The context is a real one over a simple-type document cache.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <m_apm.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "fastxdm/FastXDMConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "schema/AnyAtomicTypeDatatypeValidator.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"

#include "../BenchSupport.hpp"

namespace {

// Times three operations on items, each next to a plain library routine doing comparable work on
// the same input. The item benchmarks share one context, created on first use, and prepare their
// input items before the clock starts. Each baseline stores its rate in a global, and the item
// benchmark after it divides its own rate by that value, so a ratio below 1 means the items are
// slower.
DynamicContext *context()
{
  // Static because the context keeps being used across benchmarks and was given this object's
  // address.
  static FastXDMConfiguration conf;
  static XQContextImpl *ctx = 0;
  if(ctx == 0) {
    // Xerces has to be initialised before the extra validators are registered and the context is
    // built on top of it.
    xercesc::XMLPlatformUtils::Initialize();
    registerExtraDatatypeValidators();
    ctx = new XQContextImpl(&conf, Vintrel::XQUERY);
  }
  return ctx;
}

using benchsupport::seconds;

const int kCount = 1000;
// Zero means that the baseline has not run; the matching ratio is then not reported.
double gMapmRate = 0, gToCharsRate = 0, gStrtolRate = 0;

void BM_Baseline_MAPMAdd(benchmark::State &state)
{
  MAPM step(7);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    // Restarting at 1 keeps the operands equally small in each iteration: after 1000 additions of
    // 7 the sum is 7001.
    MAPM sum(1);
    for(int i = 0; i < kCount; ++i) sum = sum + step;
    benchmark::DoNotOptimize(sum);
  }
  gMapmRate = (double)kCount * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_IntegerItemAdd(benchmark::State &state)
{
  DynamicContext *c = context();
  // Same start value and step as the baseline. The step is created once, outside the timing, so
  // the loop pays for the additions and their result items.
  Numeric::Ptr step = c->getItemFactory()->createInteger(MAPM(7), c);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    Numeric::Ptr sum = c->getItemFactory()->createInteger(MAPM(1), c);
    for(int i = 0; i < kCount; ++i) sum = sum->add(step, c);
    benchmark::DoNotOptimize(sum.get());
  }
  double rate = (double)kCount * state.iterations() / seconds(start);
  if(gMapmRate > 0) state.counters["vs_mapm"] = rate / gMapmRate;
  state.SetItemsProcessed(state.iterations() * kCount);
}

// Filled on first use and shared, so both printing benchmarks see the same values. Odd and even
// indexes differ widely in magnitude: i = 1 gives 7919.5 * 1e12 = 7.9195e15, i = 2 gives 15838.5 *
// 1e-9 = 1.58385e-5.
std::vector<double> &doubles()
{
  static std::vector<double> v;
  if(v.empty())
    for(int i = 0; i < kCount; ++i) v.push_back((i * 7919.0 + 0.5) * (i % 2 ? 1e12 : 1e-9));
  return v;
}

void BM_Baseline_ToChars(benchmark::State &state)
{
  // Large enough for the shortest round-trip text of a double, which takes at most 24 characters.
  char buf[64];
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(double d : doubles()) benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof(buf), d).ptr);
  gToCharsRate = (double)kCount * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_DoubleCanonicalText(benchmark::State &state)
{
  DynamicContext *c = context();
  // The items are made ahead of the clock, so asString() is what the loop measures.
  std::vector<Numeric::Ptr> values;
  for(double d : doubles()) values.push_back(c->getItemFactory()->createDouble(MAPM(d), c));
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const Numeric::Ptr &v : values) benchmark::DoNotOptimize(v->asString(c));
  double rate = (double)kCount * state.iterations() / seconds(start);
  if(gToCharsRate > 0) state.counters["vs_to_chars"] = rate / gToCharsRate;
  state.SetItemsProcessed(state.iterations() * kCount);
}

// strtol skips the leading space and stops at the trailing one, so it returns 123456 from the same
// text that the cast gets.
void BM_Baseline_Strtol(benchmark::State &state)
{
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(std::strtol(" 123456 ", 0, 10));
  gStrtolRate = (double)kCount * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_CastStringToInteger(benchmark::State &state)
{
  DynamicContext *c = context();
  // One string item serves all the casts; its surrounding spaces make the whitespace rule do some
  // work.
  AnyAtomicType::Ptr text = c->getItemFactory()->createString(u" 123456 ", c);
  const XMLCh *xs = u"http://www.w3.org/2001/XMLSchema";
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(int i = 0; i < kCount; ++i)
      benchmark::DoNotOptimize(text->castAs(AnyAtomicType::DECIMAL, xs, u"integer", c).get());
  double rate = (double)kCount * state.iterations() / seconds(start);
  if(gStrtolRate > 0) state.counters["vs_strtol"] = rate / gStrtolRate;
  state.SetItemsProcessed(state.iterations() * kCount);
}

// Registration order is run order: each baseline runs before its subject.
BENCHMARK(BM_Baseline_MAPMAdd);
BENCHMARK(BM_IntegerItemAdd);
BENCHMARK(BM_Baseline_ToChars);
BENCHMARK(BM_DoubleCanonicalText);
BENCHMARK(BM_Baseline_Strtol);
BENCHMARK(BM_CastStringToInteger);

} // namespace

BENCHMARK_MAIN();
