// The cost of user-function calls, over 1,000,000 integers bound as an
// external variable, with trees built by hand:
//  - 1,000,000 tail-recursive calls of
//      local:down($n as xs:integer) { if ($n eq 0) then 0 else local:down($n - 1) }
//    against a FLWOR doing the same comparison and subtraction per step,
//      for $x in $in return if ($x eq 0) then 0 else $x - 1
//    ("vs_flwor": the calls' rate over the FLWOR's steps' rate, 1.0 would
//    be no call overhead);
//  - let $f := local:inc#1 for $x in $in return $f($x) against
//    for $x in $in return local:inc($x), with local:inc($a) { $a - 1 }
//    ("vs_by_name": the rate through the function item over the rate of
//    the call by name).
#include <benchmark/benchmark.h>

#include <chrono>

#include <m_apm.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/XQFunctionDeref.hpp"
#include "ast/XQFunctionRef.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQVariable.hpp"
#include "context/VariableTypeStore.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "ast/XQUserFunction.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "ast/Equals.hpp"
#include "operators/Minus.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SequenceType.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

#include "../BenchSupport.hpp"

namespace {

using BenchConfiguration = benchsupport::SimpleTypesConfiguration;

// Builds four query trees by hand in one shared context and times pulling their full results. The
// fixture binds the integers to $in, declares that variable's static type and offers small node
// builders, whose trees go through compile() to be resolved and then typed. Each benchmark builds
// its tree before starting the clock, and each baseline leaves its rate in a global that its
// counterpart divides by. kCount is both the length of $in and the depth of the recursion.
const int kCount = 1000000;
const XMLCh *const XS = u"http://www.w3.org/2001/XMLSchema";

// The context is given the address of conf, so both live in the same object; the tree nodes come
// from mm, the context's own memory manager.
struct Fixture
{
  BenchConfiguration conf;
  XQContextImpl *ctx = 0;
  XPath2MemoryManager *mm = 0;
  StaticAnalysis *inType = 0;

  Fixture()
  {
    // Xerces sets fgMemoryManager when it is initialised, so this comes before the context is
    // allocated from it.
    VintrelPlatformUtils::initialize();
    ctx = new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY);
    mm = ctx->getMemoryManager();
    Sequence seq(mm);
    // Holds 0 to 999,999, so in the FLWOR one item takes the zero branch and 999,999 are
    // subtracted from.
    for(int i = 0; i < kCount; ++i) seq.addItem(ctx->getItemFactory()->createInteger(i, ctx));
    ctx->setExternalVariable(0, u"in", seq);
    inType = new StaticAnalysis(mm);
    inType->getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
    // Trees that read $in are typed against this store, so the declaration has to precede
    // compile(). The scope stays open for all four queries.
    ctx->getVariableTypeStore()->addLogicalBlockScope();
    ctx->getVariableTypeStore()->declareVar(0, u"in", *inType);
  }

  ASTNode *var(const XMLCh *name) { return new(mm) XQVariable(static_cast<const XMLCh *>(0), name, mm); }
  ASTNode *integer(int value)
  {
    return new(mm) XQNumericLiteral(XS, u"integer", MAPM(value), AnyAtomicType::DECIMAL, mm);
  }
  // Operand order matters for the subtraction: binary(false, $n, 1) is $n - 1.
  ASTNode *binary(bool equals, ASTNode *a, ASTNode *b)
  {
    VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
    args.push_back(a);
    args.push_back(b);
    if(equals) return new(mm) Equals(args, mm);
    return new(mm) Minus(args, mm);
  }
  // if ($n eq 0) then 0 else `otherwise`
  ASTNode *step(const XMLCh *n, ASTNode *otherwise)
  {
    return new(mm) XQIf(binary(true, var(n), integer(0)), integer(0), otherwise, mm);
  }
  // Resolution comes before typing, and each pass returns the node to go on with, so callers must
  // use the result, not the node they passed in.
  ASTNode *compile(ASTNode *node)
  {
    node = node->staticResolution(ctx);
    return node->staticTyping(ctx, 0);
  }

  ASTNode *flwor()
  {
    TupleNode *f = new(mm) ForTuple(new(mm) ContextTuple(mm), u"x", 0, var(u"in"), mm);
    return compile(new(mm) XQReturn(f, step(u"x", binary(false, var(u"x"), integer(1))), mm));
  }

  // The body calls the function itself, so the object is created first with a literal 0 as a
  // temporary body; createInstance then makes the self-call and setFunctionBody installs the real
  // body around it. That call is the whole else branch, which puts it in tail position.
  ASTNode *recursion()
  {
    XQUserFunction::ArgumentSpecs *specs = new(mm->allocate(sizeof(XQUserFunction::ArgumentSpecs)))
      XQUserFunction::ArgumentSpecs(VintrelAllocator<XQUserFunction::ArgumentSpec *>(mm));
    specs->push_back(new(mm) XQUserFunction::ArgumentSpec(
      u"n", new(mm) SequenceType(XS, u"integer", SequenceType::EXACTLY_ONE, mm), mm));
    XQUserFunction *down = new(mm) XQUserFunction(u"local:down", specs, integer(0), 0, false, true, mm);
    VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
    args.push_back(binary(false, var(u"n"), integer(1)));
    down->setFunctionBody(step(u"n", down->createInstance(args, mm)));
    // The function is registered between the two resolution stages and typed after both, before
    // the starting call is compiled.
    down->staticResolutionStage1(ctx);
    ctx->addCustomFunction(down);
    down->staticResolutionStage2(ctx);
    down->staticTypingOnce(ctx, 0);
    VectorOfASTNode start{VintrelAllocator<ASTNode *>(mm)};
    // A start of 3 would give the arguments 3, 2, 1, 0: three recursive calls after the first.
    // Starting at kCount gives 1,000,000.
    start.push_back(integer(kCount));
    return compile(down->createInstance(start, mm));
  }

  XQUserFunction *inc = 0;

  // local:inc($a) { $a - 1 }, declared once.
  XQUserFunction *declareInc()
  {
    // Two queries share this function, and Google Benchmark may call a benchmark several times
    // while choosing an iteration count, so later calls reuse the first declaration.
    if(inc != 0) return inc;
    XQUserFunction::ArgumentSpecs *specs = new(mm->allocate(sizeof(XQUserFunction::ArgumentSpecs)))
      XQUserFunction::ArgumentSpecs(VintrelAllocator<XQUserFunction::ArgumentSpec *>(mm));
    specs->push_back(new(mm) XQUserFunction::ArgumentSpec(u"a", 0, mm));
    inc = new(mm) XQUserFunction(u"local:inc", specs, binary(false, var(u"a"), integer(1)), 0, false, true, mm);
    inc->staticResolutionStage1(ctx);
    ctx->addCustomFunction(inc);
    inc->staticResolutionStage2(ctx);
    inc->staticTypingOnce(ctx, 0);
    return inc;
  }
  ASTNode *byName()
  {
    VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
    args.push_back(var(u"x"));
    TupleNode *f = new(mm) ForTuple(new(mm) ContextTuple(mm), u"x", 0, var(u"in"), mm);
    return compile(new(mm) XQReturn(f, declareInc()->createInstance(args, mm), mm));
  }
  ASTNode *throughItem()
  {
    // The reference below names the function by text and arity, so it has to be registered before
    // compile() runs.
    declareInc();
    VectorOfASTNode *args =
      new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(VintrelAllocator<ASTNode *>(mm));
    args->push_back(var(u"x"));
    // The let is the parent of the for, so $f is bound ahead of the loop, not once per item.
    TupleNode *let = new(mm) LetTuple(new(mm) ContextTuple(mm), u"f", new(mm) XQFunctionRef(u"local:inc", 1, mm), mm);
    TupleNode *f = new(mm) ForTuple(let, u"x", 0, var(u"in"), mm);
    return compile(new(mm) XQReturn(f, new(mm) XQFunctionDeref(var(u"f"), args, mm), mm));
  }

  long run(const ASTNode *node)
  {
    return benchsupport::pullAll(node, ctx);
  }
};

// Created on the first call, which the benchmarks make before starting their clocks, so set-up
// stays out of the timings.
Fixture &fixture()
{
  static Fixture f;
  return f;
}

using benchsupport::seconds;

// Zero until the baseline has run; repeated runs overwrite it, so the last one counts.
double gFlworRate = 0;

void BM_Baseline_Flwor(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *q = f.flwor();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(f.run(q));
  gFlworRate = (double)kCount * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_TailRecursiveCalls(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *q = f.recursion();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(f.run(q));
  const double rate = (double)kCount * state.iterations() / seconds(start);
  // With no baseline rate, as when a filter selects this benchmark alone, the counter is left out.
  // 2 million calls against 4 million steps per second gives 0.5.
  if(gFlworRate > 0) state.counters["vs_flwor"] = rate / gFlworRate;
  state.SetItemsProcessed(state.iterations() * kCount);
}

double gByNameRate = 0;

void BM_Baseline_CallByName(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *q = f.byName();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(f.run(q));
  gByNameRate = (double)kCount * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_CallThroughFunctionItem(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *q = f.throughItem();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(f.run(q));
  const double rate = (double)kCount * state.iterations() / seconds(start);
  if(gByNameRate > 0) state.counters["vs_by_name"] = rate / gByNameRate;
  state.SetItemsProcessed(state.iterations() * kCount);
}

} // namespace

// Benchmarks run in registration order, so a baseline has to stay ahead of the benchmark that
// reads its rate.
BENCHMARK(BM_Baseline_Flwor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TailRecursiveCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_CallByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallThroughFunctionItem)->Unit(benchmark::kMillisecond);

