// The engine's regular-expression matcher (RegexMatcher) against the
// Xerces-C matcher it replaced, on ordinary patterns over the same 100 KB
// of text, each pair in the same run:
//  - replace(text, pattern, "[$1]"), which tries a match at every place of
//    the text (BM_Replace vs BM_Baseline_XercesReplace, "vs_xerces": the
//    matcher's rate over the library's, per replace);
//  - matches(text, pattern) for a pattern found nowhere (BM_Matches vs
//    BM_Baseline_XercesMatches, "vs_xerces").
// The argument picks the pattern from kPatterns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>

#include "items/RegexMatcher.hpp"

#include "../BenchSupport.hpp"

namespace {

using benchsupport::rate;
using benchsupport::ratio;

const XMLCh *const kPatterns[] = {
  u"o(x|g)", u"\\s+", u"([A-Z][a-z]+)", u"(\\w+)@(\\w+)\\.com", u"(the|a) (\\w+)", u"l[a-z]*y", u"^.*(dog)$",
};
const XMLCh *const kMissing[] = {
  u"o(q|z)", u"\\t+", u"([A-Z][0-9]+)", u"(\\w+)#(\\w+)\\.org", u"(thy|an) (\\d+)", u"l[a-z]*Q", u"^.*(cow)$",
};
const int kCount = sizeof(kPatterns) / sizeof(kPatterns[0]);

const std::u16string &text()
{
  static std::u16string t;
  if(t.empty()) {
    xercesc::XMLPlatformUtils::Initialize();
    const std::u16string line = u"The quick brown Fox jumps over the lazy dog, mail fox@den.com a note\n";
    while(t.size() < 100000) t += line;
  }
  return t;
}

double gReplaceRate[kCount];
double gMatchesRate[kCount];

void BM_Baseline_XercesReplace(benchmark::State &state)
{
  const int p = static_cast<int>(state.range(0));
  const XMLCh *input = text().c_str();
  xercesc::RegularExpression regex(kPatterns[p], u"mH");
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    XMLCh *out = regex.replace(input, u"[$1]");
    benchmark::DoNotOptimize(out);
    xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(out);
  }
  gReplaceRate[p] = rate(state, 1, start);
}

void BM_Replace(benchmark::State &state)
{
  const int p = static_cast<int>(state.range(0));
  const XMLCh *input = text().c_str();
  RegexMatcher regex(kPatterns[p], u"mH");
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    XMLCh *out = regex.replace(input, u"[$1]", xercesc::XMLPlatformUtils::fgMemoryManager);
    benchmark::DoNotOptimize(out);
    xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(out);
  }
  ratio(state, "vs_xerces", rate(state, 1, start), gReplaceRate[p]);
}

void BM_Baseline_XercesMatches(benchmark::State &state)
{
  const int p = static_cast<int>(state.range(0));
  const XMLCh *input = text().c_str();
  xercesc::RegularExpression regex(kMissing[p], u"mH");
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(regex.matches(input));
  gMatchesRate[p] = rate(state, 1, start);
}

void BM_Matches(benchmark::State &state)
{
  const int p = static_cast<int>(state.range(0));
  const XMLCh *input = text().c_str();
  RegexMatcher regex(kMissing[p], u"mH");
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(regex.matches(input));
  ratio(state, "vs_xerces", rate(state, 1, start), gMatchesRate[p]);
}

// Registration order is run order: each baseline runs before its subject.
void pairs()
{
  for(int p = 0; p < kCount; ++p) {
    benchmark::RegisterBenchmark("BM_Baseline_XercesReplace", BM_Baseline_XercesReplace)->Arg(p)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Replace", BM_Replace)->Arg(p)->Unit(benchmark::kMillisecond);
  }
  for(int p = 0; p < kCount; ++p) {
    benchmark::RegisterBenchmark("BM_Baseline_XercesMatches", BM_Baseline_XercesMatches)->Arg(p)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Matches", BM_Matches)->Arg(p)->Unit(benchmark::kMillisecond);
  }
}

[[maybe_unused]] const int kRegistered = (pairs(), 0);

} // namespace
