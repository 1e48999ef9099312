// Costs of the operators and string functions against plain baselines, each
// reported as a ratio (subject rate / baseline rate) from the same run:
//  - 1,000,000 additions through Plus::plus on xs:integer items against the
//    decimal kit's own addition ("vs_mapm"), and on xs:double items against
//    double addition ("vs_double");
//  - a general comparison (=) of two 1,000-item untyped sequences with no
//    matching pair against a double loop over Equals::equals
//    ("vs_equals_loop");
//  - fn:replace over 1 MB of text against Xerces-C's RegularExpression::replace
//    ("vs_xerces");
//  - fn:contains against std::u16string::find ("vs_find").
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <m_apm.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>

#include "ast/XQLiteral.hpp"
#include "ast/XQSequence.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "ast/XQFunction.hpp"
#include "items/ATDoubleOrDerived.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "ast/Equals.hpp"
#include "ast/GeneralComp.hpp"
#include "operators/Plus.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

#include "../FastXDMBenchSupport.hpp"

namespace {

// Schema namespace URI that untypedSequence and stringCall pair with a local type name when they
// build literals.
const XMLCh *const XS = u"http://www.w3.org/2001/XMLSchema";

// The engine-side benchmarks and the Equals loop all take this one context, so items and nodes
// come from the same factory and memory manager.
XQContextImpl *context() { return benchsupport::sharedFastXDMContext(); }

using benchsupport::seconds;

using benchsupport::rate;
using benchsupport::ratio;

// Additions per benchmark iteration. Both sides of an addition pair must hand this same count to
// rate, or the quotient would not compare equal work; the other pairs pass 1, a whole comparison
// or string operation.
const int kAdds = 1000000;
const int kItems = 1000;
// Each baseline stores its rate here for the subject registered after it. A value stays 0 if a
// filter leaves its baseline out of the run.
double gMapmRate = 0, gDoubleRate = 0, gEqualsRate = 0, gXercesRate = 0, gFindRate = 0;

void BM_Baseline_MAPMAdd(benchmark::State &state)
{
  MAPM step(7);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    MAPM sum(1);
    // Each addition needs the previous sum, so the steps form a chain: 1, 8, 15 and so on up to
    // 7,000,001.
    for(int i = 0; i < kAdds; ++i) sum = sum + step;
    benchmark::DoNotOptimize(sum);
  }
  gMapmRate = rate(state, kAdds, start);
}

void BM_PlusInteger(benchmark::State &state)
{
  DynamicContext *c = context();
  AnyAtomicType::Ptr step = c->getItemFactory()->createInteger(7, c);
  LocationInfo where;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    AnyAtomicType::Ptr sum = c->getItemFactory()->createInteger(1, c);
    // The temporary returned by Plus::plus lives until the end of the full expression, so the new
    // Ptr is made while the result is still held. The static_cast checks nothing: it relies on
    // adding two atomic values giving an atomic value.
    for(int i = 0; i < kAdds; ++i)
      sum = AnyAtomicType::Ptr(static_cast<const AnyAtomicType *>(Plus::plus(sum, step, c, &where).get()));
    benchmark::DoNotOptimize(sum.get());
  }
  ratio(state, "vs_mapm", rate(state, kAdds, start), gMapmRate);
}

void BM_Baseline_DoubleAdd(benchmark::State &state)
{
  // Being volatile, step is read again for each addition, so the compiler cannot treat it as a
  // known constant and shorten the loop. Every partial sum is a multiple of 0.5, hence exact,
  // ending at 500,001.
  volatile double step = 0.5;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    double sum = 1;
    for(int i = 0; i < kAdds; ++i) sum = sum + step;
    benchmark::DoNotOptimize(sum);
  }
  gDoubleRate = rate(state, kAdds, start);
}

void BM_PlusDouble(benchmark::State &state)
{
  DynamicContext *c = context();
  // 0.5 is exact in binary, so the items add the same values as the double baseline.
  AnyAtomicType::Ptr step = c->getItemFactory()->createDouble(MAPM(0.5), c);
  LocationInfo where;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    AnyAtomicType::Ptr sum = c->getItemFactory()->createDouble(MAPM(1), c);
    for(int i = 0; i < kAdds; ++i)
      sum = AnyAtomicType::Ptr(static_cast<const AnyAtomicType *>(Plus::plus(sum, step, c, &where).get()));
    benchmark::DoNotOptimize(sum.get());
  }
  ratio(state, "vs_double", rate(state, kAdds, start), gDoubleRate);
}

// Untyped values "L0".."L999" and "R0".."R999": no pair is equal.
std::u16string label(char16_t side, int i)
{
  std::u16string s(1, side);
  // std::to_string yields ASCII characters, so widening each one gives valid UTF-16: side L with
  // 42 becomes "L42".
  for(char ch : std::to_string(i)) s += static_cast<char16_t>(ch);
  return s;
}

void BM_Baseline_EqualsLoop(benchmark::State &state)
{
  DynamicContext *c = context();
  std::vector<AnyAtomicType::Ptr> left, right;
  for(int i = 0; i < kItems; ++i) {
    left.push_back(c->getItemFactory()->createUntypedAtomic(label(u'L', i).c_str(), c));
    right.push_back(c->getItemFactory()->createUntypedAtomic(label(u'R', i).c_str(), c));
  }
  Collation *collation = c->getDefaultCollation(0);
  LocationInfo where;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    bool any = false;
    // The || skips Equals::equals once any is true. As no pair matches, all 1,000 x 1,000 calls
    // are made; a single equal pair would cut the baseline's work short.
    for(const AnyAtomicType::Ptr &l : left)
      for(const AnyAtomicType::Ptr &r : right) any = any || Equals::equals(l, r, collation, c, &where);
    benchmark::DoNotOptimize(any);
  }
  gEqualsRate = rate(state, 1, start);
}

ASTNode *untypedSequence(char16_t side, XPath2MemoryManager *mm)
{
  XQSequence *s = new(mm) XQSequence(mm);
  // The string from label dies at the end of the statement, so the literal is given the pooled
  // pointer and not the temporary's own c_str().
  for(int i = 0; i < kItems; ++i)
    s->addItem(new(mm) XQLiteral(XS, u"untypedAtomic", mm->getPooledString(label(side, i).c_str()),
                                 AnyAtomicType::UNTYPED_ATOMIC, mm));
  return s;
}

void BM_GeneralComparisonNoMatch(benchmark::State &state)
{
  XQContextImpl *c = context();
  XPath2MemoryManager *mm = c->getMemoryManager();
  // The braces matter: with parentheses this line would declare a function named args taking a
  // parameter mm.
  VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
  args.push_back(untypedSequence(u'L', mm));
  args.push_back(untypedSequence(u'R', mm));
  ASTNode *node = (new(mm) GeneralComp(GeneralComp::EQUAL, args, mm))->staticResolution(c);
  // Each static pass answers the node to carry on with, so its return value replaces the pointer,
  // and typing runs on the resolved node.
  node = node->staticTyping(c, 0);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    // Pulling an item advances a Result, so each iteration creates a new one from the same tree
    // and asks it for the comparison's single boolean.
    Result result = node->createResult(c, 0);
    benchmark::DoNotOptimize(result->next(c).get());
  }
  ratio(state, "vs_equals_loop", rate(state, 1, start), gEqualsRate);
}

const std::u16string &megabyte()
{
  // Filled on the first call and unchanged afterwards, so pointers from c_str() stay valid. The
  // sentence has 45 code units; 11,651 copies make 524,295 units, just over 1 MB in UTF-16.
  static std::u16string text;
  if(text.empty())
    while(text.size() < 512 * 1024) text += u"the quick brown fox jumps over the lazy dog; ";
  return text;
}

void BM_Baseline_XercesReplace(benchmark::State &state)
{
  // Matches twice per sentence: "fox" becomes "f[x]" and "dog" becomes "d[g]", while the o in
  // "brown" and "over" is followed by another letter.
  xercesc::RegularExpression regex(u"o(x|g)", u"H");
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    XMLCh *out = regex.replace(megabyte().c_str(), u"[$1]");
    benchmark::DoNotOptimize(out);
    // The caller owns the replaced text and must return it to the Xerces memory manager, else each
    // iteration would leak over 1 MB.
    xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(out);
  }
  gXercesRate = rate(state, 1, start);
}

ASTNode *stringCall(XQContextImpl *c, const XMLCh *name, std::initializer_list<const XMLCh *> strings)
{
  XPath2MemoryManager *mm = c->getMemoryManager();
  VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
  for(const XMLCh *s : strings)
    args.push_back(new(mm) XQLiteral(XS, u"string", mm->getPooledString(s), AnyAtomicType::STRING, mm));
  // The function is looked up by name together with its arguments, then goes through the same two
  // static passes as the general comparison, before the caller starts its clock.
  ASTNode *node = c->lookUpFunction(XQFunction::XMLChFunctionURI, name, args)->staticResolution(c);
  return node->staticTyping(c, 0);
}

void BM_FnReplace(benchmark::State &state)
{
  XQContextImpl *c = context();
  // Same text, pattern and replacement as the Xerces baseline, so both sides make the same
  // substitutions.
  ASTNode *node = stringCall(c, u"replace", {megabyte().c_str(), u"o(x|g)", u"[$1]"});
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    Result result = node->createResult(c, 0);
    benchmark::DoNotOptimize(result->next(c).get());
  }
  ratio(state, "vs_xerces", rate(state, 1, start), gXercesRate);
}

// Never occurs in the text, which forces a search to the end. Each sentence does contain "lazy ",
// so a candidate agrees for five characters before "dog" differs from "cat".
const XMLCh *const kNeedle = u"lazy cat";

void BM_Baseline_U16Find(benchmark::State &state)
{
  const std::u16string needle(kNeedle);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(megabyte().find(needle));
  gFindRate = rate(state, 1, start);
}

void BM_FnContains(benchmark::State &state)
{
  XQContextImpl *c = context();
  // The needle is shared with the find baseline, so the answer is false after the same text has
  // been searched.
  ASTNode *node = stringCall(c, u"contains", {megabyte().c_str(), kNeedle});
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    Result result = node->createResult(c, 0);
    benchmark::DoNotOptimize(result->next(c).get());
  }
  ratio(state, "vs_find", rate(state, 1, start), gFindRate);
}

// Registration order is run order: each baseline runs before its subject.
BENCHMARK(BM_Baseline_MAPMAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlusInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_DoubleAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlusDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_EqualsLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneralComparisonNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_XercesReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FnReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_U16Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FnContains)->Unit(benchmark::kMillisecond);

} // namespace

// Stays outside the unnamed namespace because it defines main, which must be a global function.
BENCHMARK_MAIN();
