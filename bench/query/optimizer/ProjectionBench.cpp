// Document projection: the heap that a FastXDM document loaded by fn:doc
// takes when the query reads about 1% of it, with projection on against
// the same query with projection off (the baseline). "heap_bytes" is the
// heap growth while the result is held; "vs_full" is the projected
// document's share of the full one's (below 1.0 when projection pays).
// The document, about 8 MB, is generated once into a temporary file.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "context/DynamicContext.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

// <root><meta>...</meta><data>...</data></root>: meta holds about 1% of
// the records, data the rest.
struct TempDocument
{
  ~TempDocument()
  {
    if(!path.empty()) std::remove(path.c_str());
  }
  std::string path;
};

std::string documentPath()
{
  static TempDocument doc;
  std::string &path = doc.path;
  if(!path.empty()) return path;
  path = "/tmp/vintrel-projection-bench-" + std::to_string(::getpid()) + ".xml";
  std::ofstream out(path);
  auto record = [&](int i) {
    out << "<item id='i" << i << "' kind='k" << i % 7 << "'><name>name " << i << "</name><value>" << i * 3
        << "</value><note>some text that fills the record " << i << "</note></item>";
  };
  out << "<root><meta>";
  for(int i = 0; i < 400; ++i) record(i);
  out << "</meta><data>";
  for(int i = 0; i < 40000; ++i) record(i);
  out << "</data></root>";
  return path;
}

size_t heapInUse()
{
  return mallinfo2().uordblks;
}

// Loads the document through the query and answers the heap growth while
// the result is held.
size_t loadedBytes(bool projection)
{
  static const bool started = (VintrelPlatformUtils::initialize(), true);
  (void)started;
  // The string value of meta: its whole text, about 1% of the document's.
  std::u16string text = u"string-length(string(doc('file://";
  for(char c : documentPath()) text += static_cast<char16_t>(c);
  text += u"')/root/meta))";
  std::unique_ptr<XQQuery> query(Vintrel::parse(text.c_str()));
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  context->setProjection(projection);
  const size_t before = heapInUse();
  Result result = query->execute(context.get());
  Item::Ptr count = result->next(context.get());
  benchmark::DoNotOptimize(count.get());
  return heapInUse() - before;
}

size_t gFullBytes = 0;

void BM_Baseline_LoadWithoutProjection(benchmark::State &state)
{
  size_t bytes = 0;
  for(auto _ : state) bytes = loadedBytes(false);
  gFullBytes = bytes;
  state.counters["heap_bytes"] = static_cast<double>(bytes);
}

void BM_LoadProjected(benchmark::State &state)
{
  size_t bytes = 0;
  for(auto _ : state) bytes = loadedBytes(true);
  state.counters["heap_bytes"] = static_cast<double>(bytes);
  if(gFullBytes > 0) state.counters["vs_full"] = static_cast<double>(bytes) / gFullBytes;
}

BENCHMARK(BM_Baseline_LoadWithoutProjection)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadProjected)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
