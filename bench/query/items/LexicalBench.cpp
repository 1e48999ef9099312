// Parsing and canonical printing of decimals, doubles and dateTimes against
// the C and C++ libraries, each ratio from the same run (the baseline runs
// first and the value model's rate is divided by it; below 1 is slower):
//  - xs:decimal from text through the item factory (whitespace rule,
//    Xerces-C validation, exact parse) and the bare parser, against strtod
//    ("vs_strtod"); its canonical text against std::to_chars in fixed
//    notation ("vs_to_chars");
//  - xs:double from text through the item factory against strtod;
//  - xs:dateTime from text through the item factory and the bare value
//    class against strptime + timegm ("vs_strptime"); its canonical text
//    against gmtime_r + strftime ("vs_strftime").
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <m_apm.h>

#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/impl/ATDateTimeOrDerivedImpl.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

#include "../BenchSupport.hpp"

namespace {

using LexicalConfiguration = benchsupport::SimpleTypesConfiguration;

// Times parsing and printing over three sets of 1000 generated texts, each set kept in a narrow
// form for the C library and a wide form for the value model. A benchmark fetches its texts, and
// the context if it needs one, before starting the clock, runs its loop and hands the start time
// to report(). For a baseline, report() stores the rate in a global; for the others, it divides
// their rate by that global. The printing benchmarks parse their values beforehand, so parsing is
// not part of their time.
DynamicContext *lexicalContext()
{
  static LexicalConfiguration conf;
  static XQContextImpl *ctx = 0;
  if(ctx == 0) {
    // The platform has to be initialised before the context is created.
    VintrelPlatformUtils::initialize();
    ctx = new XQContextImpl(&conf, Vintrel::XQUERY);
    // The generated dateTimes carry no timezone. A zero offset puts the context on UTC, as timegm
    // and gmtime_r are in the baselines.
    ctx->setImplicitTimezone(ctx->getItemFactory()->createDayTimeDuration(MAPM(0), ctx));
  }
  return ctx;
}

// Uses the steady clock, so changes to the system time during a run don't distort the result.
double elapsed(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both the size of each text set and the factor in report(), so a benchmark loop has to handle
// exactly this many values per iteration.
const int kCount = 1000;

// Copies char by char, which is correct for ASCII; the generators below produce nothing else.
std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Equal indexes hold the same text in both vectors, so a baseline and its counterpart work on the
// same input.
struct Texts
{
  std::vector<std::string> narrow;
  std::vector<std::u16string> wide;
};

Texts makeTexts(std::string (*make)(int))
{
  Texts t;
  for(int i = 0; i < kCount; ++i) {
    t.narrow.push_back(make(i));
    t.wide.push_back(widen(t.narrow.back()));
  }
  return t;
}

// The fraction lies between 100 and 999, so it has three digits and needs no padding. i = 1 gives
// "7919.137"; i = 200 gives 1583800 % 1000003 = 583797 and 100 + 7400 % 900 = 300, so
// "583797.300", with trailing zeros.
std::string decimalText(int i)
{
  return std::to_string(i * 7919 % 1000003) + "." + std::to_string(100 + i * 37 % 900);
}
// Odd indexes give large values and even ones small: i = 1 gives "7.919500E+15", i = 2 gives
// "1.583850E-05".
std::string doubleText(int i)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6E", (i * 7919.0 + 0.5) * (i % 2 ? 1e12 : 1e-9));
  return buf;
}
// Days stop at 28, so each date exists in any month. i = 59 gives "1959-12-04T11:59:53", the
// seconds being 413 % 60. Years run from 1900 to 2099, so some times fall before 1970 and have a
// negative time_t.
std::string dateTimeText(int i)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", 1900 + i % 200, 1 + i % 12, 1 + i % 28, i % 24,
                i % 60, (i * 7) % 60);
  return buf;
}

// Like the two functions after it, builds its set on the first call and returns the same one
// afterwards; callers fetch it before starting the clock.
const Texts &decimals()
{
  static Texts t = makeTexts(decimalText);
  return t;
}
const Texts &doubles()
{
  static Texts t = makeTexts(doubleText);
  return t;
}
const Texts &dateTimes()
{
  static Texts t = makeTexts(dateTimeText);
  return t;
}

// Items per second of the loop, set into `rate`, and the ratio to a baseline.
void report(benchmark::State &state, std::chrono::steady_clock::time_point start, double *rate,
            double baseline = 0, const char *counter = 0)
{
  // The clock is read here, so report() has to be called straight after the loop. Two iterations
  // in 0.001 seconds make 2 * 1000 / 0.001 = 2,000,000 values per second.
  double r = (double)kCount * state.iterations() / elapsed(start);
  // Benchmarks that are not a baseline pass a null pointer, as nothing reads their rate.
  if(rate != 0) *rate = r;
  // A baseline of 0 means that it has not run, for example because a filter left it out; there is
  // then no ratio.
  if(counter != 0 && baseline > 0) state.counters[counter] = r / baseline;
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The strtod rate for decimals and the strptime rate each serve two benchmarks: the one through
// the factory and the one with the bare parser.
double gStrtodDecimal = 0, gToCharsFixed = 0, gStrtodDouble = 0, gStrptime = 0, gStrftime = 0;

void BM_Baseline_StrtodDecimal(benchmark::State &state)
{
  const Texts &t = decimals();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const std::string &s : t.narrow) benchmark::DoNotOptimize(std::strtod(s.c_str(), 0));
  report(state, start, &gStrtodDecimal);
}

void BM_DecimalFromText(benchmark::State &state)
{
  DynamicContext *c = lexicalContext();
  const Texts &t = decimals();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const std::u16string &s : t.wide) benchmark::DoNotOptimize(c->getItemFactory()->createDecimal(s.c_str(), c));
  report(state, start, 0, gStrtodDecimal, "vs_strtod");
}

// Needs no context, because parseDecimal is called directly. The gap to BM_DecimalFromText is what
// the factory route adds to the parsing.
void BM_DecimalParserOnly(benchmark::State &state)
{
  const Texts &t = decimals();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const std::u16string &s : t.wide) benchmark::DoNotOptimize(ATDecimalOrDerivedImpl::parseDecimal(s.c_str()));
  report(state, start, 0, gStrtodDecimal, "vs_strtod");
}

void BM_Baseline_ToCharsFixed(benchmark::State &state)
{
  std::vector<double> values;
  // Parsed ahead of the clock, so the loop times printing alone.
  for(const std::string &s : decimals().narrow) values.push_back(std::strtod(s.c_str(), 0));
  char buf[64];
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(double d : values)
      benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed).ptr);
  report(state, start, &gToCharsFixed);
}

void BM_DecimalCanonicalText(benchmark::State &state)
{
  DynamicContext *c = lexicalContext();
  std::vector<AnyAtomicType::Ptr> values;
  for(const std::u16string &s : decimals().wide) values.push_back(c->getItemFactory()->createDecimal(s.c_str(), c));
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const AnyAtomicType::Ptr &v : values) benchmark::DoNotOptimize(v->asString(c));
  report(state, start, 0, gToCharsFixed, "vs_to_chars");
}

void BM_Baseline_StrtodDouble(benchmark::State &state)
{
  const Texts &t = doubles();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const std::string &s : t.narrow) benchmark::DoNotOptimize(std::strtod(s.c_str(), 0));
  report(state, start, &gStrtodDouble);
}

void BM_DoubleFromText(benchmark::State &state)
{
  DynamicContext *c = lexicalContext();
  const Texts &t = doubles();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const std::u16string &s : t.wide) benchmark::DoNotOptimize(c->getItemFactory()->createDouble(s.c_str(), c));
  report(state, start, 0, gStrtodDouble, "vs_strtod");
}

void BM_Baseline_Strptime(benchmark::State &state)
{
  const Texts &t = dateTimes();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const std::string &s : t.narrow) {
      // strptime sets the fields its format mentions and may leave the others alone, so they are
      // zeroed before timegm reads the structure.
      struct tm fields = {};
      strptime(s.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
      // timegm takes the fields as UTC, so the local timezone has no part in the result or the
      // cost.
      benchmark::DoNotOptimize(timegm(&fields));
    }
  report(state, start, &gStrptime);
}

void BM_DateTimeFromText(benchmark::State &state)
{
  DynamicContext *c = lexicalContext();
  const Texts &t = dateTimes();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const std::u16string &s : t.wide)
      benchmark::DoNotOptimize(c->getItemFactory()->createDateTime(s.c_str(), c));
  report(state, start, 0, gStrptime, "vs_strptime");
}

// Constructs the value class directly, so the type's URI and name, which createDateTime is not
// given, have to be passed here.
void BM_DateTimeParserOnly(benchmark::State &state)
{
  const Texts &t = dateTimes();
  const XMLCh *xs = u"http://www.w3.org/2001/XMLSchema";
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const std::u16string &s : t.wide)
      benchmark::DoNotOptimize(ATDateTimeOrDerived::Ptr(new ATDateTimeOrDerivedImpl(xs, u"dateTime", s.c_str(), 0)));
  report(state, start, 0, gStrptime, "vs_strptime");
}

void BM_Baseline_Strftime(benchmark::State &state)
{
  // Seconds since 1970, worked out beforehand so that the loop covers just gmtime_r and strftime.
  std::vector<time_t> clocks;
  for(const std::string &s : dateTimes().narrow) {
    struct tm fields = {};
    strptime(s.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
    clocks.push_back(timegm(&fields));
  }
  char buf[64];
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(time_t t : clocks) {
      // Left uninitialised on purpose: gmtime_r fills in the fields that strftime uses.
      struct tm fields;
      gmtime_r(&t, &fields);
      benchmark::DoNotOptimize(strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &fields));
    }
  report(state, start, &gStrftime);
}

void BM_DateTimeCanonicalText(benchmark::State &state)
{
  DynamicContext *c = lexicalContext();
  // Holds the items made from the same texts as the baseline's clock values, created before timing
  // starts.
  std::vector<AnyAtomicType::Ptr> values;
  for(const std::u16string &s : dateTimes().wide) values.push_back(c->getItemFactory()->createDateTime(s.c_str(), c));
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const AnyAtomicType::Ptr &v : values) benchmark::DoNotOptimize(v->asString(c));
  report(state, start, 0, gStrftime, "vs_strftime");
}

} // namespace

// Registration order is run order: a baseline moved below its counterparts would still be 0 when
// they read it, and their ratios would vanish.
BENCHMARK(BM_Baseline_StrtodDecimal);
BENCHMARK(BM_DecimalFromText);
BENCHMARK(BM_DecimalParserOnly);
BENCHMARK(BM_Baseline_ToCharsFixed);
BENCHMARK(BM_DecimalCanonicalText);
BENCHMARK(BM_Baseline_StrtodDouble);
BENCHMARK(BM_DoubleFromText);
BENCHMARK(BM_Baseline_Strptime);
BENCHMARK(BM_DateTimeFromText);
BENCHMARK(BM_DateTimeParserOnly);
BENCHMARK(BM_Baseline_Strftime);
BENCHMARK(BM_DateTimeCanonicalText);
