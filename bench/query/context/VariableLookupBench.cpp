// Variable lookups during static analysis: the scoped type store (interned
// names, integer URI ids, one small table per scope) against a baseline of
// one std::unordered_map per scope keyed by "{uri}name" strings, searched
// from the innermost scope outwards the same way. Both look up a mix of
// names declared at every depth and names declared nowhere. The store's
// counter "vs_unordered_map" is its lookup rate divided by the baseline's,
// measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "ast/StaticAnalysis.hpp"
#include "context/VarTypeStoreImpl.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

namespace {

const int kScopes = 8;
const int kPerScope = 6;

std::u16string name(int scope, int i)
{
  std::u16string n = u"v";
  for(char c : std::to_string(scope * 100 + i)) n += static_cast<char16_t>(c);
  return n;
}

struct Names
{
  std::vector<std::u16string> names;
  Names()
  {
    for(int s = 0; s < kScopes; ++s)
      for(int i = 0; i < kPerScope; ++i) names.push_back(name(s, i));
    for(int i = 0; i < 8; ++i) names.push_back(name(99, i));  // never declared
  }
};

const Names &lookups()
{
  static Names n;
  return n;
}

const XMLCh kURI[] = u"urn:bench";

double baselineRate()
{
  std::vector<std::unordered_map<std::u16string, const StaticAnalysis *>> scopes(kScopes);
  StaticAnalysis *dummy = reinterpret_cast<StaticAnalysis *>(&scopes);
  for(int s = 0; s < kScopes; ++s)
    for(int i = 0; i < kPerScope; ++i) scopes[s][u"{urn:bench}" + name(s, i)] = dummy;

  const int rounds = 20000;
  size_t found = 0;
  auto start = std::chrono::steady_clock::now();
  for(int r = 0; r < rounds; ++r) {
    for(const std::u16string &n : lookups().names) {
      std::u16string key = u"{" + std::u16string(kURI) + u"}" + n;
      for(int s = kScopes - 1; s >= 0; --s) {
        auto it = scopes[s].find(key);
        if(it != scopes[s].end()) {
          ++found;
          break;
        }
      }
    }
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(found);
  return rounds * lookups().names.size() / secs;
}

void BM_UnorderedMapScopes(benchmark::State &state)
{
  std::vector<std::unordered_map<std::u16string, int>> scopes(kScopes);
  for(int s = 0; s < kScopes; ++s)
    for(int i = 0; i < kPerScope; ++i) scopes[s][u"{urn:bench}" + name(s, i)] = 1;
  for(auto _ : state) {
    for(const std::u16string &n : lookups().names) {
      std::u16string key = u"{" + std::u16string(kURI) + u"}" + n;
      for(int s = kScopes - 1; s >= 0; --s) {
        auto it = scopes[s].find(key);
        if(it != scopes[s].end()) {
          benchmark::DoNotOptimize(it->second);
          break;
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * lookups().names.size());
}

void BM_VarTypeStoreScopes(benchmark::State &state)
{
  xercesc::XMLPlatformUtils::Initialize();
  {
    XPath2MemoryManagerImpl mm;
    VarTypeStoreImpl store(&mm);
    StaticAnalysis sa(&mm);
    for(int s = 0; s < kScopes; ++s) {
      store.addLogicalBlockScope();
      for(int i = 0; i < kPerScope; ++i) store.declareVar(kURI, name(s, i).c_str(), sa);
    }
    auto start = std::chrono::steady_clock::now();
    for(auto _ : state) {
      for(const std::u16string &n : lookups().names) benchmark::DoNotOptimize(store.getVar(kURI, n.c_str()));
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double items = static_cast<double>(state.iterations() * lookups().names.size());
    state.SetItemsProcessed(state.iterations() * lookups().names.size());
    state.counters["vs_unordered_map"] = (items / secs) / baselineRate();
  }
  xercesc::XMLPlatformUtils::Terminate();
}

BENCHMARK(BM_UnorderedMapScopes);
BENCHMARK(BM_VarTypeStoreScopes);

} // namespace

BENCHMARK_MAIN();
