// Building FastXDM documents and walking them, over generated documents of
// about 10 MB (and 100 MB when VINTREL_BENCH_LARGE is set), against a bare
// Xerces-C SAX2 scan of the same bytes with a handler that does nothing.
//
// BM_SAX2Scan is the baseline. BM_FastXDMBuild parses the document into
// FastXDM through the document cache; its counter "vs_sax2" is its time over
// the baseline's time measured in the same iteration, and "memory_ratio" is
// the memory the finished document keeps (record arrays, name and type
// tables, text store and interned names, counted at the context's memory
// manager) over the file size (goal: at most 3), of which "records_ratio"
// is the record arrays and tables alone.
// BM_FastXDMDescendantWalk walks the descendant axis of
// the built document; "nodes_per_s" counts the nodes it yields.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "../FastXDMBenchSupport.hpp"
#include "ast/XQStep.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

struct Built {
  benchsupport::CountingMemoryManager mm;
  FastXDMConfiguration conf;
  std::unique_ptr<XQContextImpl> ctx;
  Node::Ptr doc;
  size_t kept = 0;

  explicit Built(const std::string &text)
  {
    ctx.reset(new XQContextImpl(&conf, Vintrel::XQUERY, &mm));
    // The manager's blocks and the record arrays mapped beside them.
    size_t before = mm.live + FastXDMDocument::mappedBytes();
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(text.data()), text.size(), "bench.xml");
    doc = static_cast<DynamicContext *>(ctx.get())->parseDocument(src);
    kept = mm.live + FastXDMDocument::mappedBytes() - before;
  }
  ~Built()
  {
    doc = Node::Ptr();
    ctx.reset();
  }
};

const std::string &document(const benchmark::State &state)
{
  return benchsupport::catalogueDocument(static_cast<int>(state.range(0)));
}

void BM_SAX2Scan(benchmark::State &state)
{
  for(auto _ : state) state.SetIterationTime(benchsupport::sax2Seconds(document(state)));
  state.SetBytesProcessed(state.iterations() * document(state).size());
}
BENCHMARK(BM_SAX2Scan)->Apply(benchsupport::catalogueSizes);

void BM_FastXDMBuild(benchmark::State &state)
{
  double fast = 0, sax = 0, memory = 0, records = 0;
  for(auto _ : state) {
    sax += benchsupport::sax2Seconds(document(state));
    auto start = std::chrono::steady_clock::now();
    Built built(document(state));
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(t);
    fast += t;
    memory = static_cast<double>(built.kept) / document(state).size();
    const FastXDMDocument *d =
      static_cast<const FastXDMNodeImpl *>(built.doc->getInterface(FastXDMNodeImpl::fastxdm_string))->getDocument().get();
    records = static_cast<double>(d->getNumNodes() * sizeof(FastXDMDocument::Node) +
                                  d->getNumAttributes() * sizeof(FastXDMDocument::Attribute) +
                                  d->getNumNamespaces() * sizeof(FastXDMDocument::Namespace) +
                                  d->getNumNames() * sizeof(FastXDMDocument::Name) +
                                  d->getNumTypes() * sizeof(FastXDMDocument::Type)) /
              document(state).size();
  }
  state.SetBytesProcessed(state.iterations() * document(state).size());
  state.counters["vs_sax2"] = fast / sax;
  state.counters["memory_ratio"] = memory;
  state.counters["records_ratio"] = records;
}
BENCHMARK(BM_FastXDMBuild)->Apply(benchsupport::catalogueSizes);

void BM_FastXDMDescendantWalk(benchmark::State &state)
{
  Built built(document(state));
  DynamicContext *context = built.ctx.get();
  size_t nodes = 0;
  for(auto _ : state) {
    Result r = built.doc->getAxisResult(XQStep::DESCENDANT, 0, context, 0);
    for(Item::Ptr i = r->next(context); i.notNull(); i = r->next(context)) ++nodes;
  }
  state.counters["nodes_per_s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FastXDMDescendantWalk)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
  VintrelPlatformUtils::initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  VintrelPlatformUtils::terminate();
  return 0;
}
