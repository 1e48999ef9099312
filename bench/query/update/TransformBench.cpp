// A transform that copies a 10 MB element and deletes one node of the copy
// against making the same copy alone, reported as the ratio of the two
// rates from the same run ("vs_copy"; 1.0 would be no overhead). The update
// factory only counts, so the figure is the transform's own cost: binding,
// the target check and the update list around the copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "ast/XQContentSequence.hpp"
#include "ast/XQVariable.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "ast/XQFunction.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "update/UDelete.hpp"
#include "update/UTransform.hpp"
#include "context/UpdateFactory.hpp"

namespace {

// The operations touch no node, so the transform runs its whole course while its copy stays as it
// was made.
class CountingFactory : public UpdateFactory
{
public:
// Each use expands to one override that ignores its arguments. The override keyword stops the
// build if a name no longer matches a virtual function of UpdateFactory.
#define COUNT(op) \
  void op(const PendingUpdate &, DynamicContext *) override { ++calls; }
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
  void completeUpdate(DynamicContext *) override {}
  // Static because the benchmark never holds a factory itself: the configuration hands them out,
  // and the count has to be readable without one.
  static long calls;
};
long CountingFactory::calls = 0;

class CountingConfiguration : public FastXDMConfiguration
{
public:
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *mm) override { return new(mm) CountingFactory; }
};

// The document's root element.
class RootExpr : public XQFunction
{
public:
  RootExpr(const Node::Ptr &root, XPath2MemoryManager *mm)
    : XQFunction(u"root", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm), root_(root)
  {
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    // Exactly one element (minimum 1, maximum 1), which agrees with createResult: it answers the
    // one held root.
    src_.clear();
    src_.getStaticType() = StaticType(StaticType::ELEMENT_TYPE, 1, 1);
    return this;
  }
  // Hands out the same node on each evaluation, so no parsing enters the timed loops.
  Result createResult(DynamicContext *, int) const override { return Result(Item::Ptr(root_)); }

private:
  Node::Ptr root_;
};

// Both expressions read the same root in the same context, so their rates differ only by what the
// transform adds. The context is built on the address of conf, which therefore has to outlive its
// use.
struct TransformFixture {
  CountingConfiguration conf;
  XQContextImpl *ctx;
  ASTNode *copy;
  ASTNode *transform;
  size_t bytes;

  TransformFixture()
  {
    // Has to come first: Xerces sets fgMemoryManager, used on the next line, during its
    // initialisation.
    VintrelPlatformUtils::initialize();
    ctx = new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::UPDATE);
    XPath2MemoryManager *mm = ctx->getMemoryManager();
    // Whole items of 45 characters are added until the text reaches 10,485,760. From the 3 of the
    // start tag that takes 233,017 items, and with the end tag the text is 10,485,772 bytes long.
    std::string xml = "<r>";
    while(xml.size() < 10 * 1024 * 1024) xml += "<item id='12345'>some text of the item</item>";
    xml += "</r>";
    bytes = xml.size();
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(xml.data()), xml.size(), "t.xml");
    Node::Ptr doc = static_cast<DynamicContext *>(ctx)->parseDocument(src);
    Node::Ptr root = static_cast<const Node *>(doc->dmChildren(ctx, 0)->next(ctx).get());

    // Resolution runs before typing, and each may answer another node than it was called on, so
    // the result replaces the pointer.
    copy = (new(mm) XQContentSequence(new(mm) RootExpr(root, mm), mm))->staticResolution(ctx);
    copy = copy->staticTyping(ctx, 0);

    VectorOfCopyBinding *bindings =
      new(mm->allocate(sizeof(VectorOfCopyBinding))) VectorOfCopyBinding(VintrelAllocator<CopyBinding *>(mm));
    bindings->push_back(new(mm->allocate(sizeof(CopyBinding))) CopyBinding(mm, u"c", new(mm) RootExpr(root, mm)));
    // Two separate variable nodes name the binding "c": one is the target of the delete, the other
    // the return expression.
    ASTNode *target = new(mm) XQVariable(static_cast<const XMLCh *>(0), u"c", mm);
    ASTNode *ret = new(mm) XQVariable(static_cast<const XMLCh *>(0), u"c", mm);
    // Corresponds to "copy $c := root modify delete node $c return $c", so the deleted node is the
    // root of the copy.
    transform = new(mm) UTransform(bindings, new(mm) UDelete(target, mm), ret, mm);
    transform = transform->staticResolution(ctx)->staticTyping(ctx, 0);
  }
};

TransformFixture &fixture()
{
  // Built by whichever benchmark asks first. Both ask before they read the clock, so parsing stays
  // out of their rates.
  static TransformFixture f;
  return f;
}

// Stays 0 until the baseline has run; a filter that leaves the baseline out also leaves out
// "vs_copy".
double gCopyRate = 0;

double runsPerSecond(std::chrono::steady_clock::time_point start, benchmark::State &state)
{
  // The elapsed time ends at this call, so call it straight after the loop. 20 iterations in 4
  // seconds give 5.
  return state.iterations() / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pulls every item of `expr`'s result.
void drain(const ASTNode *expr, DynamicContext *context)
{
  Result r = expr->createResult(context, 0);
  for(Item::Ptr i = r->next(context); i.notNull(); i = r->next(context)) benchmark::DoNotOptimize(i.get());
}

void BM_Baseline_CopyAlone(benchmark::State &state)
{
  TransformFixture &f = fixture();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) drain(f.copy, f.ctx);
  gCopyRate = runsPerSecond(start, state);
  state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_TransformDeleteOne(benchmark::State &state)
{
  TransformFixture &f = fixture();
  // The library may call this function several times while it settles the iteration count, and the
  // static counter would carry over.
  CountingFactory::calls = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) drain(f.transform, f.ctx);
  // At 8 transforms a second against 10 copies a second this gives 0.8.
  if(gCopyRate > 0) state.counters["vs_copy"] = runsPerSecond(start, state) / gCopyRate;
  // Counts every apply operation, not just deletes; 1 means one applied update per run.
  state.counters["deletes"] = (double)CountingFactory::calls / state.iterations();
  state.SetBytesProcessed(state.iterations() * f.bytes);
}

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_CopyAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformDeleteOne)->Unit(benchmark::kMillisecond);

} // namespace
