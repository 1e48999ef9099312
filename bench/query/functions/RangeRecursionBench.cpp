// Ranges read by arithmetic and recursion across modules, each against a
// baseline in the same run:
//  - count(1 to N) against count($s) over a materialised sequence of the
//    same N = 1,000,000 integers ("vs_materialised": the range's rate over
//    the sequence's, per item counted; binding $s is part of each run);
//  - count(subsequence(1 to N, N div 2)) against the same over $s
//    ("vs_materialised");
//  - 20,000 tail-recursive calls of a function of an imported module that
//    steps a vector of three integers through a second module's add and
//    scale functions, against a FLWOR doing the same additions,
//    multiplications and modulos per step ("vs_loop": the calls' rate over
//    the loop's steps' rate).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/Sequence.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "simple-api/XQQuery.hpp"

#include "../BenchSupport.hpp"

namespace {

using benchsupport::rate;
using benchsupport::ratio;

const int kItems = 1000000;
const int kSteps = 20000;

// One query parsed once and run per iteration in a fresh dynamic context,
// with $s bound to the materialised integers when it declares it.
class Query
{
public:
  Query(const std::string &text, int n) : n_(n)
  {
    VintrelPlatformUtils::initialize();
    std::u16string wide(text.begin(), text.end());
    query_.reset(Vintrel::parse(wide.c_str()));
    if(wide.find(u"$s external") != std::u16string::npos) items();
  }
  ~Query() { query_.reset(); }

  long run()
  {
    std::unique_ptr<DynamicContext> context(query_->createDynamicContext());
    if(text().find(u"$s external") != std::u16string::npos) context->setExternalVariable(u"s", items());
    // The sizes come from outside, so that nothing is folded at parse time.
    context->setExternalVariable(
      u"n", Sequence(context->getItemFactory()->createInteger(n_, context.get()), context->getMemoryManager()));
    Result result = query_->execute(context.get());
    long n = 0;
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get())) ++n;
    return n;
  }

private:
  std::u16string text() const { return query_->getQueryText(); }
  // Made once, in a context that lives as long as the program, so that the
  // baselines time the reading alone.
  const Sequence &items() const
  {
    static DynamicContext *holder = query_->createDynamicContext();
    static Sequence s = [&]() {
      Sequence made(kItems, xercesc::XMLPlatformUtils::fgMemoryManager);
      for(int i = 1; i <= kItems; ++i) made.addItem(holder->getItemFactory()->createInteger(i, holder));
      return made;
    }();
    return s;
  }

  int n_;
  std::unique_ptr<XQQuery> query_;
};

// The two library modules, written once to a scratch directory.
const std::string &iterationModule()
{
  static std::string path;
  if(!path.empty()) return path;
  static char dir[] = "/tmp/vintrel-bench-XXXXXX";
  if(mkdtemp(dir) == nullptr) return path;
  std::ofstream(std::string(dir) + "/vec.xq")
    << "module namespace v = 'urn:vec';\n"
       "declare function v:add($p as xs:integer*, $q as xs:integer*) as xs:integer* {\n"
       "  ($p[1] + $q[1], $p[2] + $q[2], $p[3] + $q[3]) };\n"
       "declare function v:scale($p as xs:integer*, $k as xs:integer) as xs:integer* {\n"
       "  for $x in $p return $x * $k mod 1009 };\n";
  path = std::string(dir) + "/iter.xq";
  std::ofstream(path) << "module namespace r = 'urn:iter';\n"
                         "import module namespace v = 'urn:vec' at 'vec.xq';\n"
                         "declare function r:iter($p as xs:integer*, $n as xs:integer) {\n"
                         "  if ($n le 0) then $p else r:iter(v:scale(v:add($p, (1, 2, 3)), 7), $n - 1) };\n";
  return path;
}

template <int Units> void measure(benchmark::State &state, Query &q, double *keep, double baseline, const char *name)
{
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(q.run());
  const double r = rate(state, Units, start);
  if(keep != nullptr) *keep = r;
  else ratio(state, name, r, baseline);
}

double gCountRate = 0, gSubsequenceRate = 0, gLoopRate = 0;

void BM_Baseline_CountMaterialised(benchmark::State &state)
{
  static Query q("declare variable $s external; declare variable $n external; count($s)", kItems);
  measure<kItems>(state, q, &gCountRate, 0, nullptr);
}

void BM_CountRange(benchmark::State &state)
{
  static Query q("declare variable $n external; count(1 to $n)", kItems);
  measure<kItems>(state, q, nullptr, gCountRate, "vs_materialised");
}

void BM_Baseline_SubsequenceMaterialised(benchmark::State &state)
{
  static Query q("declare variable $s external; declare variable $n external; count(subsequence($s, $n idiv 2))",
                 kItems);
  measure<kItems>(state, q, &gSubsequenceRate, 0, nullptr);
}

void BM_SubsequenceRange(benchmark::State &state)
{
  static Query q("declare variable $n external; count(subsequence(1 to $n, $n idiv 2))", kItems);
  measure<kItems>(state, q, nullptr, gSubsequenceRate, "vs_materialised");
}

void BM_Baseline_Loop(benchmark::State &state)
{
  static Query q("declare variable $n external; sum(for $i in 1 to $n return "
                 "(($i + 1) * 7 mod 1009, ($i + 2) * 7 mod 1009, ($i + 3) * 7 mod 1009))",
                 kSteps);
  measure<kSteps>(state, q, &gLoopRate, 0, nullptr);
}

void BM_RecursiveModule(benchmark::State &state)
{
  static Query q("import module namespace r = 'urn:iter' at '" + iterationModule() +
                   "'; declare variable $n external; sum(r:iter((0, 0, 0), $n))",
                 kSteps);
  measure<kSteps>(state, q, nullptr, gLoopRate, "vs_loop");
}

} // namespace

BENCHMARK(BM_Baseline_CountMaterialised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_SubsequenceMaterialised)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubsequenceRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveModule)->Unit(benchmark::kMillisecond);
