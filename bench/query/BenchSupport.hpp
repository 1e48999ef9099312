// Set-up shared by the query benchmarks that need no document model: a
// configuration of plain atomic types, the pull of a whole result, a bare
// lexing loop, and the timing helpers of the ratio counters.
#ifndef BENCH_QUERY_BENCHSUPPORT_HPP
#define BENCH_QUERY_BENCHSUPPORT_HPP

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "ast/ASTNode.hpp"
#include "context/DynamicContext.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "lexer/XQLexer.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"
#include "runtime/Result.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"

namespace benchsupport {

// Atomic values only: no document model, no sequence builder, no updates.
class SimpleTypesConfiguration : public VintrelConfiguration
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

inline double seconds(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The mean seconds of one call of F over the state's iterations, only the
// calls timed; count holds what the last call answered.
template <long (*F)()> double timed(benchmark::State &state, long &count)
{
  double total = 0;
  for(auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    count = F();
    benchmark::DoNotOptimize(count);
    total += seconds(start);
  }
  return total / static_cast<double>(state.iterations());
}

// Scans the query text to its end; answers how many tokens came.
inline long lexTokens(const std::u16string &text)
{
  XPath2MemoryManagerImpl mm;
  XQLexer lexer(&mm, nullptr, text.c_str(), Vintrel::XQUERY);
  yystype value;
  yyltype location;
  long tokens = 0;
  while(lexer.yylex(&value, &location) != 0) ++tokens;
  return tokens;
}

// Work units per second over the state's iterations, also reported as the
// state's items processed.
inline double rate(benchmark::State &state, double unitsPerIteration, std::chrono::steady_clock::time_point start)
{
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * unitsPerIteration));
  return unitsPerIteration * state.iterations() / seconds(start);
}

// The subject's rate over the baseline's, when the baseline ran.
inline void ratio(benchmark::State &state, const char *name, double subject, double baseline)
{
  if(baseline > 0) state.counters[name] = subject / baseline;
}

// Pulls every item of the node's result; answers how many came.
inline long pullAll(const ASTNode *node, DynamicContext *context)
{
  long n = 0;
  Result result = node->createResult(context, 0);
  Item::Ptr item;
  while((item = result->next(context)).notNull()) {
    benchmark::DoNotOptimize(item.get());
    ++n;
  }
  return n;
}

} // namespace benchsupport

#endif
