// The DOM XPath binding's cost over the engine's own: a snapshot of "//a"
// over a parsed document of about 10 MB against running the same compiled
// query with XQQuery::execute on the same tree and reading every item
// ("vs_execute": the time ratio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>

#include "context/DynamicContext.hpp"
#include "xerces/VintrelExpressionImpl.hpp"
#include "dom-api/VintrelImplementation.hpp"
#include "runtime/ResultImpl.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

// The document, parsed once: about 10 MB of <a> elements under one root.
struct Document
{
  Document()
  {
    std::string text = "<r>";
    while(text.size() < 10 * 1024 * 1024) text += "<a id='x'>some text of the item</a><b/>";
    text += "</r>";
    parser = VintrelImplementation::getDOMImplementationImpl()->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS,
                                                                                nullptr);
    MemBufInputSource src(reinterpret_cast<const XMLByte *>(text.data()), text.size(), "bench.xml");
    Wrapper4InputSource input(&src, false);
    doc = parser->parse(&input);
    expr = static_cast<VintrelExpressionImpl *>(doc->createExpression(u"//a", nullptr));
  }
  ~Document()
  {
    expr->release();
    parser->release();
  }

  Vintrel engine;
  DOMLSParser *parser;
  DOMDocument *doc;
  VintrelExpressionImpl *expr;
};

Document &document()
{
  static Document d;
  return d;
}

double gExecuteSeconds = 0;

void BM_Baseline_XQQueryExecute(benchmark::State &state)
{
  Document &d = document();
  const XQQuery *query = d.expr->getCompiledExpression();
  double seconds = 0;
  size_t count = 0;
  for(auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    context->setContextItem(d.expr->createNode(d.doc, context.get()));
    Result result = query->execute(context.get());
    count = 0;
    for(Item::Ptr item = result->next(context.get()); item.notNull(); item = result->next(context.get())) ++count;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  gExecuteSeconds = seconds / state.iterations();
  state.counters["items"] = static_cast<double>(count);
}

void BM_DOMSnapshot(benchmark::State &state)
{
  Document &d = document();
  double seconds = 0;
  XMLSize_t count = 0;
  for(auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    DOMXPathResult *result = d.expr->evaluate(d.doc, static_cast<DOMXPathResult::ResultType>(102), nullptr);
    count = result->getSnapshotLength();
    result->release();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if(gExecuteSeconds > 0) state.counters["vs_execute"] = seconds / state.iterations() / gExecuteSeconds;
  state.counters["items"] = static_cast<double>(count);
}

} // namespace

// The baseline first, so the ratio has its reference.
BENCHMARK(BM_Baseline_XQQueryExecute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DOMSnapshot)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
