// Benchmarks of full-text containment, each beside its baseline in the same
// run, with the ratio of the rates as a counter:
//  - a one-word ftcontains over 100,000 generated paragraphs (the word in
//    none of them, so that every paragraph is indexed and searched) against
//    std::u16string::find of the word over the same texts;
//  - building the token store of every paragraph against tokenising alone;
//  - a three-word conjunction against a one-word search over stores built
//    beforehand.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "../../../tests/query/fulltext/FullTextNodes.hpp"

#include "ast/XQLiteral.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "fulltext/DefaultTokenStore.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTLogical.hpp"
#include "fulltext/FTWord.hpp"
#include "fulltext/FTWords.hpp"
#include "ast/XQFunction.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

#include "../BenchSupport.hpp"

namespace {

// Shared by both paragraph-wide pairs, so the rates they divide are per paragraph on both sides.
const int kParagraphs = 100000;
// Stores are prepared for the first 10,000 paragraphs alone; the two search benchmarks count in
// this unit, so it must not exceed kParagraphs.
const int kSearched = 10000;

using BenchConfiguration = benchsupport::SimpleTypesConfiguration;

// Yields the paragraphs' nodes, which the fixture keeps.
class NodesExpr : public XQFunction
{
public:
  // Keeps a reference to the vector, not a copy, so the vector has to outlive the expression; the
  // fixture's static lifetime provides that.
  NodesExpr(const std::vector<Node::Ptr> &nodes, XPath2MemoryManager *mm)
    : XQFunction(u"nodes", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm), nodes_(nodes)
  {
  }
  // There are no arguments to resolve, so the expression stands for itself.
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    // Typing starts from empty properties, then declares zero or more elements, so the surrounding
    // ftcontains is typed for a sequence of any length.
    src_.clear();
    src_.getStaticType() = StaticType(StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED);
    return this;
  }
  Result createResult(DynamicContext *context, int) const override
  {
    // A new sequence is filled on every evaluation, so the timed ftcontains also pays for handing
    // over 100,000 node pointers.
    Sequence s(nodes_.size(), context->getMemoryManager());
    for(const Node::Ptr &n : nodes_) s.addItem(n);
    return s;
  }

private:
  const std::vector<Node::Ptr> &nodes_;
};

// Shared state of all six benchmarks: the same generated texts as strings, as nodes and, for the
// first kSearched, as token stores, so that subject and baseline read identical content.
struct Fixture {
  Fixture()
  {
    // The platform has to be initialised before the context is created, and the context before the
    // nodes and stores that are made with it.
    VintrelPlatformUtils::initialize();
    ctx = new XQContextImpl(&conf, Vintrel::XQUERY);
    mm = ctx->getMemoryManager();
    // 400 words w0 .. w399, 8 to 15 per paragraph, a full stop every few.
    uint32_t seed = 12345;
    // A linear congruential generator whose unsigned arithmetic wraps at 2^32, so every run gets
    // the same texts. The comma first updates the seed, then returns 16 of its middle bits. From
    // 12345 the seed becomes 3554416254 and the call returns 56342.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for(int p = 0; p < kParagraphs; ++p) {
      std::u16string text;
      // Gives 8 to 15 words; the first draw, 56342, leaves 6 modulo 8, so the first paragraph has
      // 14.
      const unsigned words = 8 + next() % 8;
      for(unsigned w = 0; w < words; ++w) {
        // The modulus limits the vocabulary to w0 to w399, which is why a search for w999 can
        // never succeed.
        const std::string word = "w" + std::to_string(next() % 400);
        text.append(word.begin(), word.end());
        text += next() % 5 == 0 ? u". " : u" ";
      }
      // texts[p] and nodes[p] hold the same paragraph; the find baseline reads the first, the
      // engine the second.
      texts.push_back(text);
      nodes.push_back(fttest::textNode(text.c_str(), ctx));
    }
    for(int p = 0; p < kSearched; ++p) stores.push_back(new DefaultTokenStore(nodes[p], &tokenizer, ctx));
  }

  // ftcontains of `word` over every paragraph, resolved and typed.
  ASTNode *contains(const XMLCh *word)
  {
    // The tree is allocated from the context's memory manager, which is why nothing here deletes
    // it.
    ASTNode *s = new(mm) XQLiteral(u"http://www.w3.org/2001/XMLSchema", u"string", word, AnyAtomicType::STRING, mm);
    ASTNode *e = new(mm) FTContains(new(mm) NodesExpr(nodes, mm), new(mm) FTWords(s, FTWords::ANY, mm), 0, mm);
    // Either pass may return a different node than it was called on, so the returned pointer is
    // the one to evaluate, not e.
    return e->staticResolution(ctx)->staticTyping(ctx, 0);
  }

  // Every match of `selection` over each prepared store.
  long searchAll(const FTSelection *selection)
  {
    long n = 0;
    for(const TokenStore::Ptr &store : stores) {
      // The context ties the selection to one store, so optimising and executing are repeated, and
      // timed, for each store. It is declared before the matches and therefore outlives them.
      FTContext ftcontext(&tokenizer, store, ctx);
      const FTSelection *optimized = selection->optimize(&ftcontext, true);
      AllMatches::Ptr matches = optimized->execute(&ftcontext);
      while(matches->next(ctx).notNull()) ++n;
    }
    return n;
  }

  BenchConfiguration conf;
  XQContextImpl *ctx;
  XPath2MemoryManager *mm;
  DefaultTokenizer tokenizer;
  std::vector<std::u16string> texts;
  std::vector<Node::Ptr> nodes;
  std::vector<TokenStore::Ptr> stores;
};

// Built on the first call, which each benchmark makes before reading its clock, so generating the
// paragraphs stays out of the rates.
Fixture &fixture()
{
  static Fixture f;
  return f;
}

using benchsupport::seconds;

// Rates left by the baselines, in paragraphs or stores per second. Zero means the baseline has not
// run, for instance because a filter excluded it, and the ratio counter is then omitted.
double gFindRate = 0, gTokenizeRate = 0, gOneWordRate = 0;

void BM_Baseline_Find(benchmark::State &state)
{
  Fixture &f = fixture();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    long found = 0;
    // Adds 0 or 1 per text; using the sum afterwards keeps the loop from being optimised away.
    for(const std::u16string &t : f.texts) found += t.find(u"w999") != std::u16string::npos;
    benchmark::DoNotOptimize(found);
  }
  gFindRate = double(kParagraphs) * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kParagraphs);
}

void BM_FTContainsOneWord(benchmark::State &state)
{
  Fixture &f = fixture();
  ASTNode *e = f.contains(u"w999");
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    Result r = e->createResult(f.ctx, 0);
    // One item is enough: ftcontains yields a single boolean, and with no match it has to look at
    // every paragraph before answering false.
    benchmark::DoNotOptimize(r->next(f.ctx));
  }
  const double rate = double(kParagraphs) * state.iterations() / seconds(start);
  // At 2 million paragraphs a second against 20 million for the baseline, this reports 0.1.
  if(gFindRate > 0) state.counters["vs_find"] = rate / gFindRate;
  state.SetItemsProcessed(state.iterations() * kParagraphs);
}

void BM_Baseline_Tokenize(benchmark::State &state)
{
  Fixture &f = fixture();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) {
    long n = 0;
    for(const Node::Ptr &node : f.nodes) {
      // The stream is drained to its end, since tokens may be produced only as they are asked for.
      TokenStream::Ptr s = f.tokenizer.tokenize(node, f.ctx);
      while(s->next().notNull()) ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  gTokenizeRate = double(kParagraphs) * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kParagraphs);
}

void BM_BuildTokenStore(benchmark::State &state)
{
  Fixture &f = fixture();
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state)
    for(const Node::Ptr &node : f.nodes) {
      // The pointer goes out of scope within the loop, so letting go of each store is part of the
      // measured time.
      TokenStore::Ptr store = new DefaultTokenStore(node, &f.tokenizer, f.ctx);
      benchmark::DoNotOptimize(store.get());
    }
  const double rate = double(kParagraphs) * state.iterations() / seconds(start);
  if(gTokenizeRate > 0) state.counters["vs_tokenize"] = rate / gTokenizeRate;
  state.SetItemsProcessed(state.iterations() * kParagraphs);
}

void BM_Baseline_OneWordSearch(benchmark::State &state)
{
  Fixture &f = fixture();
  // Searches the prepared stores directly, without FTContains or FTWords around the word. With
  // 11.5 words on average out of 400, about one paragraph in 35 is expected to contain w17.
  FTSelection *word = new(f.mm) FTWord(f.mm->getPooledString(u"w17"), f.mm);
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(f.searchAll(word));
  gOneWordRate = double(kSearched) * state.iterations() / seconds(start);
  state.SetItemsProcessed(state.iterations() * kSearched);
}

void BM_ThreeWordConjunction(benchmark::State &state)
{
  Fixture &f = fixture();
  FTAnd *all = new(f.mm) FTAnd(f.mm);
  // One of the three words is the baseline's w17, so the ratio shows what two further words and
  // their conjunction cost.
  for(const XMLCh *w : {u"w17", u"w42", u"w99"}) all->addArg(new(f.mm) FTWord(f.mm->getPooledString(w), f.mm));
  auto start = std::chrono::steady_clock::now();
  for(auto _ : state) benchmark::DoNotOptimize(f.searchAll(all));
  const double rate = double(kSearched) * state.iterations() / seconds(start);
  if(gOneWordRate > 0) state.counters["vs_one_word"] = rate / gOneWordRate;
  state.SetItemsProcessed(state.iterations() * kSearched);
}

// Baselines first, so the ratios have their reference.
BENCHMARK(BM_Baseline_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FTContainsOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Tokenize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTokenStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_OneWordSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeWordConjunction)->Unit(benchmark::kMillisecond);

} // namespace

// The generated main needs no set-up of the engine, because the fixture initialises the platform
// on first use.
BENCHMARK_MAIN();
