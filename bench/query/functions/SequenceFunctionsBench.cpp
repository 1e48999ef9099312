// Costs of the sequence and extension functions against plain baselines,
// each reported as a ratio (subject rate / baseline rate) from the same run:
//  - fn:distinct-values over 1,000,000 mixed xs:integer and xs:double
//    items (500,000 distinct values) against inserting the same values
//    into a std::set<double> ("vs_set");
//  - fn:sum and fn:avg over 1,000,000 xs:integer items against a plain
//    loop of the decimal kit's addition ("vs_mapm");
//  - vintrel:parse-json of a 10 MB text into nodes against yajl alone
//    with empty callbacks ("vs_yajl").
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <m_apm.h>
#include <yajl/yajl_parse.h>

#include "context/ItemFactory.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "events/SequenceBuilder.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "functions/FunctionParseJSON.hpp"
#include "ast/XQFunction.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

#include "../FastXDMBenchSupport.hpp"

namespace {

// One context serves all benchmarks here, so prepared items and expressions are created and
// evaluated in the same one.
XQContextImpl *context() { return benchsupport::sharedFastXDMContext(); }

using benchsupport::seconds;

using benchsupport::rate;
using benchsupport::ratio;

const int kItems = 1000000;

// A leaf that yields a prepared sequence.
class Items : public XQFunction
{
public:
  // The flags tell static typing which item types may occur, and must cover all that the sequence
  // holds.
  Items(const Sequence &items, uint32_t flags, XPath2MemoryManager *mm)
    : XQFunction(u"items", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm), items_(items)
  {
    src_.getStaticType() = StaticType(flags, 0, StaticType::UNLIMITED);
    // Without this the call over a constant leaf could be evaluated once during typing, and the
    // loop would time a finished result. It is set here because staticTypingImpl leaves src_ as it
    // is.
    src_.forceNoFolding(true);
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override { return this; }
  // The items exist beforehand, so an evaluation times the function and not their creation.
  Result createResult(DynamicContext *, int) const override { return Result(items_); }

private:
  Sequence items_;
};

// The call fn:`name`(items), resolved and typed.
ASTNode *callOver(const XMLCh *name, const Sequence &items, uint32_t flags)
{
  // Builds the call in three steps: wrap the items in a leaf, look the function up with that
  // argument, then resolve and type it. The benchmarks do this before starting their clocks.
  XQContextImpl *c = context();
  XPath2MemoryManager *mm = c->getMemoryManager();
  VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
  args.push_back(new(mm) Items(items, flags, mm));
  ASTNode *node = c->lookUpFunction(XQFunction::XMLChFunctionURI, name, args)->staticResolution(c);
  return node->staticTyping(c, 0);
}

// Value i % 500,000: even i as an xs:integer, odd i as an xs:double.
const Sequence &mixedItems()
{
  // The number is room to reserve, not a length, so isEmpty is true until the first fill. Xerces
  // sets fgMemoryManager when it is initialised, so this must not be reached before that.
  static Sequence items(kItems, xercesc::XMLPlatformUtils::fgMemoryManager);
  if(items.isEmpty()) {
    DynamicContext *c = context();
    for(int i = 0; i < kItems; ++i) {
      // As 500,000 is even, i and i + 500,000 agree in value and type: items 3 and 500,003 are
      // both the double 3. No integer equals a double, which leaves 500,000 distinct values, each
      // occurring twice.
      const int v = i % 500000;
      if(i % 2 == 0)
        items.addItem(c->getItemFactory()->createInteger(v, c));
      else
        items.addItem(c->getItemFactory()->createDouble(MAPM(v), c));
    }
  }
  return items;
}

const Sequence &integerItems()
{
  static Sequence items(kItems, xercesc::XMLPlatformUtils::fgMemoryManager);
  if(items.isEmpty()) {
    DynamicContext *c = context();
    // The values 0 to 999 repeat 1,000 times, so the sum is 499,500,000 and the average 499.5.
    for(int i = 0; i < kItems; ++i) items.addItem(c->getItemFactory()->createInteger(i % 1000, c));
  }
  return items;
}

// Each is written by a baseline and read by the subjects registered after it.
double gSetRate = 0, gMapmRate = 0, gYajlRate = 0;

void BM_Baseline_SetOfDouble(benchmark::State &state)
{
  std::vector<double> values;
  // The same values in the same order as mixedItems, but all as doubles.
  for(int i = 0; i < kItems; ++i) values.push_back(i % 500000);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    // Every iteration needs an empty set, otherwise later ones would insert nothing; freeing it is
    // timed too.
    std::set<double> seen;
    size_t distinct = 0;
    // insert reports true only for a new value, so the count ends at 500,000.
    for(double v : values) distinct += seen.insert(v).second;
    benchmark::DoNotOptimize(distinct);
  }
  gSetRate = rate(state, kItems, start);
}

void BM_DistinctValues(benchmark::State &state)
{
  XQContextImpl *c = context();
  ASTNode *node = callOver(u"distinct-values", mixedItems(), StaticType::DECIMAL_TYPE | StaticType::DOUBLE_TYPE);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    Result result = node->createResult(c, 0);
    size_t distinct = 0;
    while(result->next(c).notNull()) ++distinct;
    benchmark::DoNotOptimize(distinct);
  }
  ratio(state, "vs_set", rate(state, kItems, start), gSetRate);
}

void BM_Baseline_MAPMSum(benchmark::State &state)
{
  std::vector<MAPM> values;
  // Mirrors integerItems, converted before the clock starts, so only additions are timed.
  for(int i = 0; i < kItems; ++i) values.push_back(MAPM(i % 1000));
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    MAPM sum(0);
    for(const MAPM &v : values) sum = sum + v;
    benchmark::DoNotOptimize(sum);
  }
  gMapmRate = rate(state, kItems, start);
}

// Shared by sum and avg, which are both compared with the addition loop; avg's division therefore
// counts against it.
void aggregate(benchmark::State &state, const XMLCh *name)
{
  XQContextImpl *c = context();
  ASTNode *node = callOver(name, integerItems(), StaticType::DECIMAL_TYPE);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    Result result = node->createResult(c, 0);
    // Both functions return one item, and producing it takes the whole input.
    benchmark::DoNotOptimize(result->next(c).get());
  }
  ratio(state, "vs_mapm", rate(state, kItems, start), gMapmRate);
}

void BM_Sum(benchmark::State &state)
{
  aggregate(state, u"sum");
}

void BM_Avg(benchmark::State &state)
{
  aggregate(state, u"avg");
}

// About 10 MB of objects with numbers, strings, booleans and nulls.
const std::string &jsonText()
{
  static std::string text;
  if(text.empty()) {
    text = "[";
    // Ends by size, not by count: the check comes before each object, so the text exceeds
    // 10,485,760 bytes by no more than the last object and the closing bracket.
    for(int i = 0; text.size() < 10 * 1024 * 1024; ++i) {
      if(i != 0) text += ',';
      // Object 7 starts with id 7, price 7.25 and name "item 7", giving the parser both integers
      // and fractions.
      text += "{\"id\":" + std::to_string(i) + ",\"price\":" + std::to_string(i) + ".25,\"name\":\"item " +
              std::to_string(i) + "\",\"tags\":[\"a\",\"b\"],\"ok\":true,\"none\":null}";
    }
    text += "]";
  }
  return text;
}

// A non-zero return tells yajl to continue; zero would cancel the parse.
int ignore(void *) { return 1; }
int ignoreInt(void *, int) { return 1; }
int ignoreLong(void *, long long) { return 1; }
int ignoreDouble(void *, double) { return 1; }
// Serves strings and map keys alike, as yajl passes both as a pointer and a length.
int ignoreText(void *, const unsigned char *, size_t) { return 1; }

void BM_Baseline_Yajl(benchmark::State &state)
{
  const std::string &text = jsonText();
  // The order is fixed by yajl's struct. The null entry is the raw number callback; if it were
  // set, yajl would call it in place of the integer and double ones and leave out the conversion.
  const yajl_callbacks callbacks = {ignore,    ignoreInt,  ignoreLong, ignoreDouble, nullptr, ignoreText,
                                    ignore,    ignoreText, ignore,     ignore,       ignore};
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    // A handle carries the state of one parse, so each iteration allocates its own.
    yajl_handle h = yajl_alloc(&callbacks, nullptr, nullptr);
    yajl_parse(h, reinterpret_cast<const unsigned char *>(text.data()), text.size());
    // Tells yajl that the input has ended, so that it can finish the parse and report its status.
    benchmark::DoNotOptimize(yajl_complete_parse(h));
    yajl_free(h);
  }
  gYajlRate = rate(state, 1, start);
}

void BM_ParseJSON(benchmark::State &state)
{
  XQContextImpl *c = context();
  const std::string &text = jsonText();
  // Widening byte by byte is correct only because the generated text is pure ASCII. It happens
  // before the clock starts.
  const std::u16string json(text.begin(), text.end());
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    std::unique_ptr<SequenceBuilder> builder(c->createSequenceBuilder());
    FunctionParseJSON::parseJSON(json.c_str(), builder.get(), c, 0);
    // The event stream has to be ended before the built sequence is read.
    builder->endEvent();
    benchmark::DoNotOptimize(builder->getSequence().getLength());
  }
  // The unit is one whole text, as in the baseline, so the ratio compares complete parses.
  ratio(state, "vs_yajl", rate(state, 1, start), gYajlRate);
}

} // namespace

BENCHMARK(BM_Baseline_SetOfDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistinctValues)->Unit(benchmark::kMillisecond);
// Has to precede both Sum and Avg, which divide by the rate it leaves.
BENCHMARK(BM_Baseline_MAPMSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Avg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Yajl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJSON)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
