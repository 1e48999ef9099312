// Node construction: 100,000 elements <e a="{$i}">{$i}</e> built as
// FastXDM nodes through the element and attribute constructors (name,
// content sequence, content filter, string values, the context's sequence
// builder) against sending the same events straight to a FastXDM sequence
// builder, one per element as the constructor uses, reported as the ratio
// of the two rates from the same run ("vs_direct"; 1.0 would be no
// overhead).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "../FastXDMBenchSupport.hpp"

#include "ast/XQAttributeConstructor.hpp"
#include "ast/XQDirectName.hpp"
#include "ast/XQElementConstructor.hpp"
#include "context/ItemFactory.hpp"
#include "events/SequenceBuilder.hpp"
#include "ast/XQFunction.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "runtime/SingleResult.hpp"

namespace {

const int kElements = 100000;

// $i: the integer the benchmark loop sets.
class Counter : public XQFunction
{
public:
  // The integer is kept by reference, so one compiled tree yields a new number each time the
  // benchmark loop changes it. The int must outlive this node.
  Counter(const int &value, XPath2MemoryManager *mm)
    : XQFunction(u"i", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm), value_(value)
  {
    // Exactly one decimal-derived item: the minimum and the maximum are both 1, which agrees with
    // the single integer that Value returns.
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
      // The integer is read when the item is pulled, not when the result is created, so it must
      // not change between createResult and the pull.
      return context->getItemFactory()->createInteger(c_->value_, context);
    }

  private:
    const Counter *c_;
  };

  const int &value_;
};

struct ConstructFixture : benchsupport::FastXDMBench
{
  // Both Counter nodes of the tree refer to this field; whoever runs the tree sets it first.
  int i = 0;
  ASTNode *element = 0;

  VectorOfASTNode *vec(ASTNode *node)
  {
    // The vector object and its elements both take their memory from the context's manager, and
    // nothing here deletes them.
    VectorOfASTNode *v = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(VintrelAllocator<ASTNode *>(mm));
    v->push_back(node);
    return v;
  }

  ConstructFixture()
  {
    // The attribute and the element content each get their own Counter over the same field: with i
    // at 7 the tree builds <e a="7">7</e>.
    ASTNode *attr = new(mm) XQAttributeConstructor(new(mm) XQDirectName(mm->getPooledString(u"a"), true, mm),
                                                   vec(new(mm) Counter(i, mm)), mm);
    element = new(mm) XQElementConstructor(new(mm) XQDirectName(mm->getPooledString(u"e"), false, mm), vec(attr),
                                           vec(new(mm) Counter(i, mm)), mm);
    // Resolution runs before typing, and either may hand back a different node, so the pointer is
    // reassigned after each.
    element = element->staticResolution(ctx);
    element = element->staticTyping(ctx, 0);
  }
};

ConstructFixture &constructFixture()
{
  static ConstructFixture f;
  return f;
}

// Stays 0 until the baseline has run, for instance when a filter leaves it out; the ratio is then
// not reported.
double gDirectRate = 0;

double elementsPerSecond(std::chrono::steady_clock::time_point start, benchmark::State &state)
{
  // The clock is read here, so this has to be called straight after the loop, before any reporting
  // work adds to the time.
  return (double)kElements * state.iterations() / benchsupport::seconds(start);
}

void BM_Baseline_DirectEvents(benchmark::State &state)
{
  ConstructFixture &f = constructFixture();
  const XMLCh *xs = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
  size_t built = 0;
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    for(f.i = 0; f.i < kElements; ++f.i) {
      Item::Ptr value = f.ctx->getItemFactory()->createInteger(f.i, f.ctx);
      // One string serves both the attribute and the text, while the constructor tree has a
      // separate Counter for each.
      const XMLCh *text = value->asString(f.ctx);
      std::unique_ptr<SequenceBuilder> builder(f.dc()->createSequenceBuilder());
      // The attribute must come after the start of its element and before the text, and endEvent
      // closes the stream before the sequence is read.
      builder->startElementEvent(0, 0, u"e");
      builder->attributeEvent(0, 0, u"a", text, xs, u"untypedAtomic");
      builder->textEvent(text);
      builder->endElementEvent(0, 0, u"e", xs, u"untyped");
      builder->endEvent();
      built += builder->getSequence().getLength();
    }
  }
  gDirectRate = elementsPerSecond(start, state);
  state.counters["nodes"] = (double)built / state.iterations();
  state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_ElementConstructor(benchmark::State &state)
{
  ConstructFixture &f = constructFixture();
  size_t built = 0;
  auto start = std::chrono::steady_clock::now();
  // The loop counter has to be the fixture's own field: with a local variable the Counters would
  // see one unchanging number.
  for(auto _ : state)
    for(f.i = 0; f.i < kElements; ++f.i)
      built += f.element->createResult(f.ctx, 0)->toSequence(f.ctx).getLength();
  // At 50,000 elements a second against a baseline of 100,000, the counter shows 0.5.
  if(gDirectRate > 0) state.counters["vs_direct"] = elementsPerSecond(start, state) / gDirectRate;
  state.counters["nodes"] = (double)built / state.iterations();
  state.SetItemsProcessed(state.iterations() * kElements);
}

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_DirectEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElementConstructor)->Unit(benchmark::kMillisecond);

} // namespace
