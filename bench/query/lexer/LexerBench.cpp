// The query-text scanner over a generated query of about ten million code
// units: a bare lexing loop (tokens per second), against a baseline that
// only splits the same text at whitespace. "ratio" is the scanner's time
// over the baseline's.
#include <benchmark/benchmark.h>

#include <string>

#include <xercesc/util/PlatformUtils.hpp>

#include "../BenchSupport.hpp"

namespace {

const std::u16string &query()
{
  static const std::u16string text = [] {
    const std::u16string unit =
      u"for $x at $i in (1, 2.5, 3e0) let $y := \"a&amp;b\" where $x eq 1 and $i lt 10 order by $x\n"
      u"return <item id=\"{$i}\" kind='x''y'>text {$x} &lt; <![CDATA[raw]]><!-- note --></item>,\n"
      u"(: a comment (: nested :) :) element foo {child::a/@b}, namespace::*, //p:name[. = 'v'],\n";
    std::u16string s;
    while (s.size() < 10u * 1024 * 1024) s += unit;
    return s;
  }();
  return text;
}

double g_scanSeconds = 0;

struct XercesStart {
  XercesStart() { xercesc::XMLPlatformUtils::Initialize(); }
  ~XercesStart() { xercesc::XMLPlatformUtils::Terminate(); }
} g_xerces;

long lexAll() { return benchsupport::lexTokens(query()); }

long splitAll()
{
  const std::u16string &text = query();
  long words = 0;
  bool inWord = false;
  for (char16_t c : text) {
    bool space = c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

void BM_SplitBaseline(benchmark::State &state)
{
  long words = 0;
  double seconds = benchsupport::timed<splitAll>(state, words);
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(words) / seconds);
  if (g_scanSeconds > 0) state.counters["ratio"] = g_scanSeconds / seconds;
}

void BM_LexQuery(benchmark::State &state)
{
  long tokens = 0;
  g_scanSeconds = benchsupport::timed<lexAll>(state, tokens);
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens) / g_scanSeconds);
}

}  // namespace

BENCHMARK(BM_LexQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitBaseline)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
