// Benchmarks of the memory managers and the string pool, each timed against
// its natural baseline in the same run: the string pool against
// std::unordered_set<std::u16string>, and the region's allocate/deallocate
// against malloc/free. Each benchmark reports the per-operation times of
// both and their ratio ("ratio" = ours / baseline; below 1 is faster).
#include <chrono>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "memory/XPath2MemoryManagerImpl.hpp"

namespace {

typedef std::chrono::steady_clock Clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct XercesStarted
{
  XercesStarted() { xercesc::XMLPlatformUtils::Initialize(); }
  ~XercesStarted() { xercesc::XMLPlatformUtils::Terminate(); }
};

std::vector<std::u16string> names(int n)
{
  std::vector<std::u16string> out;
  for(int i = 0; i < n; ++i) {
    std::string s = "element-name-" + std::to_string(i * 7919 % 100003);
    out.push_back(std::u16string(s.begin(), s.end()));
  }
  return out;
}

void report(benchmark::State &state, double ours, double base, double ops)
{
  state.counters["ours_ns"] = benchmark::Counter(ours * 1e9 / ops);
  state.counters["base_ns"] = benchmark::Counter(base * 1e9 / ops);
  state.counters["ratio"] = benchmark::Counter(ours / base);
}

// Looking up strings that are already interned (the common case: names
// and URIs that a query uses again and again).
void BM_InternHits(benchmark::State &state)
{
  static XercesStarted xerces;
  const std::vector<std::u16string> words = names(static_cast<int>(state.range(0)));
  XPath2MemoryManagerImpl mm;
  std::unordered_set<std::u16string> set;
  for(const auto &w : words) {
    mm.getPooledString(w.c_str());
    set.insert(w);
  }
  double ours = 0, base = 0, ops = 0;
  for(auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for(const auto &w : words) benchmark::DoNotOptimize(mm.getPooledString(w.c_str()));
    Clock::time_point t1 = Clock::now();
    for(const auto &w : words) benchmark::DoNotOptimize(set.insert(w).first->c_str());
    Clock::time_point t2 = Clock::now();
    ours += seconds(t0, t1);
    base += seconds(t1, t2);
    ops += words.size();
    state.SetIterationTime(seconds(t0, t1));
  }
  report(state, ours, base, ops);
}
BENCHMARK(BM_InternHits)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime();

// Interning distinct strings into an empty pool (every request a miss,
// including growth), against inserting them into an empty set.
void BM_InternMisses(benchmark::State &state)
{
  static XercesStarted xerces;
  const std::vector<std::u16string> words = names(static_cast<int>(state.range(0)));
  double ours = 0, base = 0, ops = 0;
  for(auto _ : state) {
    Clock::time_point t0 = Clock::now();
    {
      XPath2MemoryManagerImpl mm;
      for(const auto &w : words) benchmark::DoNotOptimize(mm.getPooledString(w.c_str()));
    }
    Clock::time_point t1 = Clock::now();
    {
      std::unordered_set<std::u16string> set;
      for(const auto &w : words) benchmark::DoNotOptimize(set.insert(w).first->c_str());
    }
    Clock::time_point t2 = Clock::now();
    ours += seconds(t0, t1);
    base += seconds(t1, t2);
    ops += words.size();
    state.SetIterationTime(seconds(t0, t1));
  }
  report(state, ours, base, ops);
}
BENCHMARK(BM_InternMisses)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime();

// Allocating n blocks and giving each back (newest first), against
// malloc and free of the same sizes.
void BM_AllocateDeallocate(benchmark::State &state)
{
  const size_t size = static_cast<size_t>(state.range(0));
  const int n = 1000;
  std::vector<void *> blocks(n);
  XPath2MemoryManagerImpl mm;
  double ours = 0, base = 0, ops = 0;
  for(auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for(int i = 0; i < n; ++i) blocks[i] = mm.allocate(size);
    for(int i = n - 1; i >= 0; --i) mm.deallocate(blocks[i]);
    Clock::time_point t1 = Clock::now();
    for(int i = 0; i < n; ++i) {
      blocks[i] = std::malloc(size);
      benchmark::DoNotOptimize(blocks[i]);
    }
    for(int i = n - 1; i >= 0; --i) std::free(blocks[i]);
    Clock::time_point t2 = Clock::now();
    ours += seconds(t0, t1);
    base += seconds(t1, t2);
    ops += n;
    state.SetIterationTime(seconds(t0, t1));
  }
  report(state, ours, base, ops);
}
BENCHMARK(BM_AllocateDeallocate)->Arg(16)->Arg(64)->Arg(256)->UseManualTime();

// Allocating n blocks and dropping the whole region at once (what a context
// does when it is released), against malloc of each and free of each.
void BM_AllocateReleaseRegion(benchmark::State &state)
{
  const size_t size = static_cast<size_t>(state.range(0));
  const int n = 1000;
  std::vector<void *> blocks(n);
  XPath2MemoryManagerImpl mm;
  double ours = 0, base = 0, ops = 0;
  for(auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for(int i = 0; i < n; ++i) benchmark::DoNotOptimize(mm.allocate(size));
    mm.reset();
    Clock::time_point t1 = Clock::now();
    for(int i = 0; i < n; ++i) {
      blocks[i] = std::malloc(size);
      benchmark::DoNotOptimize(blocks[i]);
    }
    for(int i = 0; i < n; ++i) std::free(blocks[i]);
    Clock::time_point t2 = Clock::now();
    ours += seconds(t0, t1);
    base += seconds(t1, t2);
    ops += n;
    state.SetIterationTime(seconds(t0, t1));
  }
  report(state, ours, base, ops);
}
BENCHMARK(BM_AllocateReleaseRegion)->Arg(16)->Arg(64)->Arg(256)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
