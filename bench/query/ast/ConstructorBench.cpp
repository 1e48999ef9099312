// Node construction: 100,000 elements <e a="{$i}">{$i}</e> generated
// through the element and attribute constructors (name, content sequence,
// content filter, string values) against sending the same events straight
// to the same handler, reported as the ratio of the two rates from the
// same run ("vs_direct"; 1.0 would be no overhead). The handler only
// counts: no node is built, so the figure is the constructors' own cost.
#include <benchmark/benchmark.h>

#include <chrono>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQAttributeConstructor.hpp"
#include "ast/XQDirectName.hpp"
#include "ast/XQElementConstructor.hpp"
#include "context/ItemFactory.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "events/EventHandler.hpp"
#include "functions/XQFunction.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "runtime/SingleResult.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

class ConstructBenchConfiguration : public VintrelConfiguration
{
public:
  DocumentCache *createDocumentCache(xercesc::MemoryManager *mm) override
  {
    return new(mm) SimpleTypeDocumentCache(mm);
  }
  SequenceBuilder *createSequenceBuilder(const DynamicContext *) override { return 0; }
  ItemFactory *createItemFactory(DocumentCache *cache, xercesc::MemoryManager *mm) override
  {
    return new(mm) ItemFactoryImpl(cache, mm);
  }
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *) override { return 0; }
  URIResolver *createDefaultURIResolver(xercesc::MemoryManager *) override { return 0; }
};

const int kElements = 100000;

// Counts events and the characters they carry.
class CountingHandler : public EventHandler
{
public:
  void startDocumentEvent(const XMLCh *, const XMLCh *) override { ++events; }
  void endDocumentEvent() override { ++events; }
  void startElementEvent(const XMLCh *, const XMLCh *, const XMLCh *name) override { count(name); }
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *name, const XMLCh *, const XMLCh *) override
  {
    count(name);
  }
  void piEvent(const XMLCh *, const XMLCh *value) override { count(value); }
  void textEvent(const XMLCh *value, unsigned int) override { count(value); }
  void textEvent(const XMLCh *value) override { count(value); }
  void commentEvent(const XMLCh *value) override { count(value); }
  void attributeEvent(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *value, const XMLCh *,
                      const XMLCh *) override
  {
    count(value);
  }
  void namespaceEvent(const XMLCh *, const XMLCh *) override { ++events; }
  void endEvent() override {}

  long events = 0;
  long chars = 0;

private:
  void count(const XMLCh *s)
  {
    ++events;
    while(*s++ != 0) ++chars;
  }
};

// $i: the integer the benchmark loop sets.
class Counter : public XQFunction
{
public:
  Counter(const int &value, XPath2MemoryManager *mm)
    : XQFunction(u"i", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm), value_(value)
  {
    src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, 1);
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, 1);
    return this;
  }
  Result createResult(DynamicContext *, int) const override { return new Value(this); }

private:
  class Value : public SingleResult
  {
  public:
    explicit Value(const Counter *c) : SingleResult(c), c_(c) {}
    Item::Ptr getSingleResult(DynamicContext *context) const override
    {
      return context->getItemFactory()->createInteger(c_->value_, context);
    }

  private:
    const Counter *c_;
  };

  const int &value_;
};

struct ConstructFixture
{
  ConstructBenchConfiguration conf;
  XQContextImpl *ctx = 0;
  int i = 0;
  ASTNode *element = 0;

  VectorOfASTNode *vec(ASTNode *node)
  {
    XPath2MemoryManager *mm = ctx->getMemoryManager();
    VectorOfASTNode *v = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(VintrelAllocator<ASTNode *>(mm));
    v->push_back(node);
    return v;
  }

  ConstructFixture()
  {
    VintrelPlatformUtils::initialize();
    ctx = new(xercesc::XMLPlatformUtils::fgMemoryManager) XQContextImpl(&conf, Vintrel::XQUERY);
    XPath2MemoryManager *mm = ctx->getMemoryManager();
    ASTNode *attr = new(mm) XQAttributeConstructor(new(mm) XQDirectName(mm->getPooledString(u"a"), true, mm),
                                                   vec(new(mm) Counter(i, mm)), mm);
    element = new(mm) XQElementConstructor(new(mm) XQDirectName(mm->getPooledString(u"e"), false, mm), vec(attr),
                                           vec(new(mm) Counter(i, mm)), mm);
    element = element->staticResolution(ctx);
    element = element->staticTyping(ctx, 0);
  }
};

ConstructFixture &constructFixture()
{
  static ConstructFixture f;
  return f;
}

double gDirectRate = 0;

double elementsPerSecond(std::chrono::steady_clock::time_point start, benchmark::State &state)
{
  return (double)kElements * state.iterations() /
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Baseline_DirectEvents(benchmark::State &state)
{
  ConstructFixture &f = constructFixture();
  const XMLCh *xs = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
  CountingHandler h;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    for(f.i = 0; f.i < kElements; ++f.i) {
      Item::Ptr value = f.ctx->getItemFactory()->createInteger(f.i, f.ctx);
      const XMLCh *text = value->asString(f.ctx);
      h.startElementEvent(0, 0, u"e");
      h.attributeEvent(0, 0, u"a", text, xs, u"untypedAtomic");
      h.textEvent(text);
      h.endElementEvent(0, 0, u"e", xs, u"anyType");
    }
  }
  benchmark::DoNotOptimize(h.chars);
  gDirectRate = elementsPerSecond(start, state);
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_ElementConstructor(benchmark::State &state)
{
  ConstructFixture &f = constructFixture();
  CountingHandler h;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(f.i = 0; f.i < kElements; ++f.i) f.element->generateAndTailCall(&h, f.ctx, true, true);
  benchmark::DoNotOptimize(h.chars);
  if(gDirectRate > 0) state.counters["vs_direct"] = elementsPerSecond(start, state) / gDirectRate;
  state.counters["events_per_element"] = (double)h.events / ((double)kElements * state.iterations());
  state.SetItemsProcessed(state.iterations() * kElements);
}

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_DirectEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementConstructor)->Unit(benchmark::kMillisecond);

} // namespace
