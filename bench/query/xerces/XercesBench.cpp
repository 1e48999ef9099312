// Building the Xerces DOM binding and walking it, against a bare Xerces-C
// SAX2 scan with an empty handler and against FastXDM, over generated
// documents of about 10 MB (and 100 MB when VINTREL_BENCH_LARGE is set).
//
// BM_SAX2Scan is the baseline. BM_XercesBuild parses the document into the
// DOM binding through the document cache; "vs_sax2" is its time over the
// SAX2 scan's and "vs_fastxdm" over a FastXDM build's, both measured in the
// same iteration. BM_DescendantWalk walks the descendant axis of the built
// DOM; "vs_fastxdm" is its time over the same walk of the FastXDM tree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include "../FastXDMBenchSupport.hpp"
#include "ast/XQStep.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "xerces/XercesConfiguration.hpp"

namespace {

typedef std::chrono::steady_clock Clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One model's context and the document built in it.
struct Built {
  std::unique_ptr<XQContextImpl> ctx;
  Node::Ptr doc;
  double seconds = 0;

  Built(VintrelConfiguration *conf, const std::string &text)
  {
    ctx.reset(new XQContextImpl(conf, Vintrel::XQUERY));
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte *>(text.data()), text.size(), "bench.xml");
    Clock::time_point start = Clock::now();
    doc = static_cast<DynamicContext *>(ctx.get())->parseDocument(src);
    seconds = since(start);
  }
  ~Built()
  {
    doc = Node::Ptr();
    ctx.reset();
  }

  // Seconds to walk the descendant axis; `nodes` counts what it yields.
  double walk(size_t &nodes)
  {
    DynamicContext *dc = ctx.get();
    Clock::time_point start = Clock::now();
    nodes = 0;
    Result r = doc->getAxisResult(XQStep::DESCENDANT, 0, dc, 0);
    for(Item::Ptr i = r->next(dc); i.notNull(); i = r->next(dc)) ++nodes;
    return since(start);
  }
};

FastXDMConfiguration fastConf;
XercesConfiguration xercesConf;

void BM_SAX2Scan(benchmark::State &state)
{
  const std::string &doc = benchsupport::catalogueDocument(static_cast<int>(state.range(0)));
  for(auto _ : state) state.SetIterationTime(benchsupport::sax2Seconds(doc));
  state.SetBytesProcessed(state.iterations() * doc.size());
}

void BM_XercesBuild(benchmark::State &state)
{
  const std::string &doc = benchsupport::catalogueDocument(static_cast<int>(state.range(0)));
  double dom = 0, sax = 0, fast = 0;
  for(auto _ : state) {
    sax += benchsupport::sax2Seconds(doc);
    {
      Built f(&fastConf, doc);
      fast += f.seconds;
    }
    Built x(&xercesConf, doc);
    dom += x.seconds;
    state.SetIterationTime(x.seconds);
  }
  state.counters["vs_sax2"] = dom / sax;
  state.counters["vs_fastxdm"] = dom / fast;
  state.SetBytesProcessed(state.iterations() * doc.size());
}

void BM_DescendantWalk(benchmark::State &state)
{
  const std::string &doc = benchsupport::catalogueDocument(static_cast<int>(state.range(0)));
  Built f(&fastConf, doc), x(&xercesConf, doc);
  double dom = 0, fast = 0;
  size_t nodes = 0, fastNodes = 0;
  for(auto _ : state) {
    fast += f.walk(fastNodes);
    double t = x.walk(nodes);
    dom += t;
    state.SetIterationTime(t);
  }
  if(nodes != fastNodes) state.SkipWithError("the walks disagree");
  state.counters["vs_fastxdm"] = dom / fast;
  state.counters["nodes_per_s"] = benchmark::Counter(static_cast<double>(nodes) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}


BENCHMARK(BM_SAX2Scan)->Apply(benchsupport::catalogueSizes);
BENCHMARK(BM_XercesBuild)->Apply(benchsupport::catalogueSizes);
BENCHMARK(BM_DescendantWalk)->Apply(benchsupport::catalogueSizes);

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
