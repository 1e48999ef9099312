// The query parser over a generated query of ten megabytes (five million
// UTF-16 code units): a whole parse into a query (scanning, the grammar's
// actions and the tree they build, no static passes), against a bare
// lexing loop over the same text as the baseline. "ratio" is the parse's
// time over the lexing loop's.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../BenchSupport.hpp"
#include "context/DynamicContext.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

const std::u16string &query()
{
  static const std::u16string text = [] {
    const std::u16string unit =
      u"for $x at $i in (1, 2.5, 3e0) let $y := 'a' where $x eq 1 and $i lt 10 order by $x descending\n"
      u"return <item id=\"{$i}\">{$x + $y * 2} text</item>,\n"
      u"some $z in //p:name[@v = 'w']/child::a satisfies $z instance of element(a)?,\n"
      u"if ($x castable as xs:integer) then f($x, (1 to 3)) else -$i idiv 2,\n";
    std::u16string s = u"declare namespace p = 'http://example.org/p';\n";
    while (s.size() < 5u * 1024 * 1024) s += unit;
    s += u"()";
    return s;
  }();
  return text;
}

double g_lexSeconds = 0;

struct EngineStart {
  EngineStart() { VintrelPlatformUtils::initialize(); }
  ~EngineStart() { VintrelPlatformUtils::terminate(); }
} g_engine;

long lexAll() { return benchsupport::lexTokens(query()); }

long parseAll()
{
  std::unique_ptr<XQQuery> parsed(Vintrel::parse(query().c_str(), nullptr, nullptr, Vintrel::SKIP_STATIC_PASSES));
  return parsed->getQueryBody() != nullptr ? 1 : 0;
}

void BM_LexBaseline(benchmark::State &state)
{
  long tokens = 0;
  g_lexSeconds = benchsupport::timed<lexAll>(state, tokens);
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens) / g_lexSeconds);
}

void BM_ParseQuery(benchmark::State &state)
{
  long parsed = 0;
  double seconds = benchsupport::timed<parseAll>(state, parsed);
  state.counters["MB/s"] = benchmark::Counter(query().size() * 2.0 / (1024 * 1024) / seconds);
  if (g_lexSeconds > 0) state.counters["ratio"] = seconds / g_lexSeconds;
}

}  // namespace

BENCHMARK(BM_LexBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseQuery)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
