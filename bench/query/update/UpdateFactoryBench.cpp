// applyUpdates of a list of 100,000 primitives (an attribute insertion and
// a rename for each of 50,000 elements) against calling the same apply
// operations directly in the same order, reported as the ratio of the two
// rates from the same run ("vs_direct"; 1.0 would be no overhead). The
// factory only counts, so the figure is the cost of the conflict checks and
// the attribute map.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "context/ItemFactory.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "context/UpdateFactory.hpp"

namespace {

const int kElements = 50000;

// Here the count belongs to the instance, since each benchmark makes its own factory.
// completeUpdate counts as well, so one pass of the direct loop adds 100,001.
class CountingFactory : public UpdateFactory
{
public:
  long calls = 0;
// Reading the target gives each operation a small piece of work that the compiler has to keep, the
// same in both benchmarks.
#define COUNT(op) \
  void op(const PendingUpdate &u, DynamicContext *) override \
  {                                                           \
    benchmark::DoNotOptimize(u.getTarget().get());            \
    ++calls;                                                  \
  }
  COUNT(applyPut)
  COUNT(applyInsertInto)
  COUNT(applyInsertAttributes)
  COUNT(applyReplaceValue)
  COUNT(applyRename)
  COUNT(applyDelete)
  COUNT(applyInsertBefore)
  COUNT(applyInsertAfter)
  COUNT(applyInsertAsFirst)
  COUNT(applyInsertAsLast)
  COUNT(applyReplaceNode)
  COUNT(applyReplaceAttribute)
  COUNT(applyReplaceElementContent)
#undef COUNT
  void completeUpdate(DynamicContext *) override { ++calls; }
};

// The list is built once and shared. The counting operations change no node, so each pass finds
// the same targets in the same state.
struct UpdateFixture {
  FastXDMConfiguration conf;
  XQContextImpl *ctx;
  PendingUpdateList pul;

  // The input source reads the string's own buffer, so the text has to live until parseDocument
  // returns. A temporary passed as the argument does.
  Node::Ptr parse(const std::string &xml)
  {
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "b.xml");
    return static_cast<DynamicContext *>(ctx)->parseDocument(src);
  }
  // Expects a result whose first item is a node: the cast is not checked.
  Node::Ptr first(Result r) { return static_cast<const Node *>(r->next(ctx).get()); }

  UpdateFixture()
  {
    VintrelPlatformUtils::initialize();
    ctx = new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::UPDATE);
    // The prefix p stands for the same URI here, on the attribute's own element and in the new
    // name, so the insertions and renames agree on it.
    std::string xml = "<r xmlns:p='urn:p'>";
    for(int i = 0; i < kElements; ++i) xml += "<e a='1'/>";
    xml += "</r>";
    Node::Ptr root = first(parse(xml)->dmChildren(ctx, 0));
    // A namespace declaration is no attribute in the data model, so the first attribute of z is
    // p:b.
    Node::Ptr element = first(parse("<z p:b='1' xmlns:p='urn:p'/>")->dmChildren(ctx, 0));
    Sequence attribute(first(element->dmAttributes(ctx, 0)), xercesc::XMLPlatformUtils::fgMemoryManager);
    Item::Ptr name = ctx->getItemFactory()->createQName(u"urn:p", u"p", u"f", ctx);
    Result elements = root->dmChildren(ctx, 0);
    for(Item::Ptr e = elements->next(ctx); e.notNull(); e = elements->next(ctx)) {
      const Node::Ptr target = static_cast<const Node *>(e.get());
      // Each element gets one insertion and one rename. A second rename of the same target would
      // be an error under the update rules, and p:b does not clash with the existing attribute a.
      pul.addUpdate(PendingUpdate(PendingUpdate::INSERT_ATTRIBUTES, target, attribute, 0));
      pul.addUpdate(PendingUpdate(PendingUpdate::RENAME, target, name, 0));
    }
  }
};

UpdateFixture &fixture()
{
  static UpdateFixture f;
  return f;
}

// Remains 0 when the direct benchmark has not run, and "vs_direct" is then left out.
double gDirectRate = 0;

double primitivesPerSecond(std::chrono::steady_clock::time_point start, benchmark::State &state)
{
  // Two primitives per element: 10 iterations in 0.5 seconds give 100,000 * 10 / 0.5 = 2,000,000.
  return 2.0 * kElements * state.iterations() /
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Baseline_DirectApply(benchmark::State &state)
{
  UpdateFixture &f = fixture();
  CountingFactory factory;
  // Called through the base, as applyUpdates calls it.
  UpdateFactory *base = &factory;
  // Hides from the compiler which object the pointer leads to, so the calls below stay virtual.
  benchmark::DoNotOptimize(base);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    for(const PendingUpdate &u : f.pul) {
      // The fixture adds just these two types, so whatever is no insertion is a rename. Another
      // type in the list needs its own branch here.
      if(u.getType() == PendingUpdate::INSERT_ATTRIBUTES) base->applyInsertAttributes(u, f.ctx);
      else base->applyRename(u, f.ctx);
    }
    base->completeUpdate(f.ctx);
  }
  benchmark::DoNotOptimize(factory.calls);
  gDirectRate = primitivesPerSecond(start, state);
  state.SetItemsProcessed(state.iterations() * 2 * kElements);
}

void BM_ApplyUpdates(benchmark::State &state)
{
  UpdateFixture &f = fixture();
  CountingFactory factory;
  auto start = std::chrono::steady_clock::now();
  // The same list goes in on each pass, so the checks are made anew every time and nothing is left
  // over from building it.
  for(auto _ : state) factory.applyUpdates(f.pul, f.ctx, DocumentCache::VALIDATION_SKIP);
  benchmark::DoNotOptimize(factory.calls);
  // 1,500,000 primitives a second against 2,000,000 direct ones gives 0.75.
  if(gDirectRate > 0) state.counters["vs_direct"] = primitivesPerSecond(start, state) / gDirectRate;
  state.SetItemsProcessed(state.iterations() * 2 * kElements);
}

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_DirectApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyUpdates)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
