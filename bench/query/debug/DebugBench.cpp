// The cost of debugging hooks and of plan printing, over queries parsed
// from text.
//  - for $x in 1 to 1000000 return $x + 1, parsed with the debug hooks and
//    run with a listener that does nothing (the default listener: lazy,
//    with focus optimisations), against the same text parsed without them
//    ("vs_unhooked": the hooked rate over the unhooked one; 1.0 would be no
//    overhead);
//  - the plan text of a large generated query (functions, globals and
//    FLWORs), against parsing that text with every static pass
//    ("vs_parse": plans printed per parse; above 1 printing is the cheaper).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "context/DynamicContext.hpp"
#include "debug/DebugListener.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "simple-api/XQQuery.hpp"

#include "../BenchSupport.hpp"

namespace {

const long kItems = 1000000;
const int kUnits = 2000;

const XMLCh FLWOR[] = u"for $x in 1 to 1000000 return $x + 1";

struct EngineStart
{
  EngineStart() { VintrelPlatformUtils::initialize(); }
};

const EngineStart &engine()
{
  static EngineStart started;
  return started;
}

// A query of kUnits functions, as many globals and a body calling each.
const std::u16string &generated()
{
  static const std::u16string text = [] {
    std::u16string prolog, body;
    for(int i = 0; i < kUnits; ++i) {
      const std::string n = std::to_string(i);
      const std::u16string u(n.begin(), n.end());
      prolog += u"declare variable $g" + u + u" := " + u + u";\n";
      prolog += u"declare function local:f" + u + u"($a as xs:integer, $b) {\n"
                u"  for $x at $i in (1, $a) let $y := $x * $g" + u + u" where $y gt $i\n"
                u"  order by $y descending return if ($y instance of xs:integer) then <r n=\"{$b}\">{$y}</r> else ()\n"
                u"};\n";
      body += (i == 0 ? u"" : u", ") + std::u16string(u"local:f") + u + u"(" + u + u", 'b')";
    }
    return prolog + u"(" + body + u")";
  }();
  return text;
}

std::unique_ptr<XQQuery> parse(const XMLCh *text, unsigned int flags)
{
  return std::unique_ptr<XQQuery>(Vintrel::parse(text, nullptr, u"bench.xq", flags));
}

long pullQuery(const XQQuery *query, DynamicContext *context)
{
  long n = 0;
  Result result = query->execute(context);
  while(result->next(context).notNull()) ++n;
  return n;
}

double gUnhookedRate = 0, gParseRate = 0;

void BM_Baseline_Unhooked(benchmark::State &state)
{
  engine();
  std::unique_ptr<XQQuery> query = parse(FLWOR, 0);
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  const auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(pullQuery(query.get(), context.get()));
  gUnhookedRate = benchsupport::rate(state, kItems, start);
}

void BM_HookedWithListener(benchmark::State &state)
{
  engine();
  std::unique_ptr<XQQuery> query = parse(FLWOR, Vintrel::INSERT_DEBUG_HOOKS);
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  DebugListener listener;
  context->setDebugListener(&listener);
  const auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(pullQuery(query.get(), context.get()));
  benchsupport::ratio(state, "vs_unhooked", benchsupport::rate(state, kItems, start), gUnhookedRate);
  context->setDebugListener(nullptr);
}

void BM_Baseline_Parse(benchmark::State &state)
{
  engine();
  const auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(parse(generated().c_str(), 0).get());
  gParseRate = benchsupport::rate(state, 1, start);
}

void BM_PrintPlan(benchmark::State &state)
{
  engine();
  std::unique_ptr<XQQuery> query = parse(generated().c_str(), 0);
  size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    const std::string plan = query->getQueryPlan();
    bytes = plan.size();
    benchmark::DoNotOptimize(plan.data());
  }
  benchsupport::ratio(state, "vs_parse", benchsupport::rate(state, 1, start), gParseRate);
  state.counters["plan_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_Baseline_Unhooked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HookedWithListener)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPlan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
