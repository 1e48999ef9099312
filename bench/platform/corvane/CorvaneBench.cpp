// The cost of a query through the container library, over a container of
// kDocuments copies of the example program's document, with the example
// program's query:
// Rates are per CPU second of the benchmark's thread.
//  - execute through the library, without a listener, against the query
//    engine alone evaluating the same query (parsed without debug hooks)
//    over the same documents already parsed in memory ("vs_in_memory": the
//    library's rate over the engine's; the difference is reading and
//    parsing every document at each execution, and the hooks);
//  - execute with a listener that only counts its calls, against the same
//    without a listener ("vs_no_listener": the rate with it over the rate
//    without; 1.0 would be a free listener).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>

#include "Corvane.hpp"
#include "CorvaneState.hpp"

#include "context/URIResolver.hpp"
#include "runtime/Result.hpp"

namespace {

using namespace Corvane;

const int kDocuments = 10000;
const char kContainer[] = "bench.corvane";
const char kQuery[] = "for $a in collection('bench.corvane')/root/a\n"
                      "where $a>'2'\n"
                      "return $a";
const char kDocument[] = "<root><a>1</a><a>2</a><a>3</a><a>4</a></root>";

// The CPU time of this thread: the ratios hold on a loaded machine too.
double cpuSeconds()
{
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Executions per CPU second over the state's iterations.
double rate(benchmark::State &state, double start)
{
  state.SetItemsProcessed(state.iterations() * kDocuments);
  return static_cast<double>(state.iterations()) / (cpuSeconds() - start);
}

void ratio(benchmark::State &state, const char *name, double subject, double baseline)
{
  if(baseline > 0) state.counters[name] = subject / baseline;
}

// The container, made once in a scratch folder that goes at exit.
struct Fixture
{
  Fixture()
  {
    char pattern[] = "/tmp/corvane-bench-XXXXXX";
    if(mkdtemp(pattern) == nullptr) std::abort();
    dir = pattern;
    std::filesystem::current_path(dir);
    container.reset(new XmlContainer(manager.createContainer(kContainer)));
    XmlUpdateContext update = manager.createUpdateContext();
    for(int i = 0; i < kDocuments; ++i) {
      XmlDocument document = manager.createDocument();
      document.setName("doc" + std::to_string(100000 + i) + ".xml");
      document.setContent(kDocument);
      container->putDocument(document, update, 0);
    }
  }
  ~Fixture()
  {
    container.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::string dir;
  XmlManager manager;
  std::unique_ptr<XmlContainer> container;
};

Fixture &fixture()
{
  static Fixture made;
  return made;
}

// The same documents, parsed once, for the engine alone.
class InMemoryCollection : public URIResolver
{
public:
  explicit InMemoryCollection(DynamicContext *context) : docs_(context->getMemoryManager())
  {
    for(int i = 0; i < kDocuments; ++i) {
      xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(kDocument), sizeof(kDocument) - 1,
                                        u"doc", false);
      docs_.addItem(context->parseDocument(source));
    }
  }

  bool resolveDocument(Sequence &, const XMLCh *, DynamicContext *, const QueryPathNode *) override { return false; }
  bool resolveDefaultCollection(Sequence &, DynamicContext *, const QueryPathNode *) override { return false; }
  bool putDocument(const Node::Ptr &, const XMLCh *, DynamicContext *) override { return false; }
  bool resolveCollection(Sequence &result, const XMLCh *, DynamicContext *, const QueryPathNode *) override
  {
    for(Sequence::iterator i = docs_.begin(); i != docs_.end(); ++i) result.addItem(*i);
    return true;
  }

private:
  Sequence docs_;
};

class CountingListener : public XmlDebugListener
{
public:
  void start(const XmlStackFrame *) override { ++calls; }
  void end(const XmlStackFrame *) override { ++calls; }
  void enter(const XmlStackFrame *) override { ++calls; }
  void exit(const XmlStackFrame *) override { ++calls; }
  long calls = 0;
};

double gInMemoryRate = 0, gNoListenerRate = 0;

void BM_Baseline_EngineInMemory(benchmark::State &state)
{
  fixture();
  std::unique_ptr<XQQuery> query(Vintrel::parse(wide(kQuery, "query").c_str()));
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  context->registerURIResolver(new InMemoryCollection(context.get()), true);
  size_t items = 0;
  const double start = cpuSeconds();
  for(auto _ : state) {
    items = 0;
    Result result = query->execute(context.get());
    while(result->next(context.get()).notNull()) ++items;
  }
  gInMemoryRate = rate(state, start);
  state.counters["items"] = static_cast<double>(items);
}

void BM_ExecuteThroughContainer(benchmark::State &state)
{
  Fixture &f = fixture();
  XmlQueryContext context = f.manager.createQueryContext(XmlQueryContext::ReturnValues, XmlQueryContext::Eager);
  XmlQueryExpression expression = f.manager.prepare(kQuery, context);
  const double start = cpuSeconds();
  for(auto _ : state) benchmark::DoNotOptimize(expression.execute(context, 0));
  gNoListenerRate = rate(state, start);
  ratio(state, "vs_in_memory", gNoListenerRate, gInMemoryRate);
}

void BM_ExecuteWithListener(benchmark::State &state)
{
  Fixture &f = fixture();
  CountingListener listener;
  XmlQueryContext context = f.manager.createQueryContext(XmlQueryContext::ReturnValues, XmlQueryContext::Eager);
  context.setDebugListener(&listener);
  XmlQueryExpression expression = f.manager.prepare(kQuery, context);
  const double start = cpuSeconds();
  for(auto _ : state) benchmark::DoNotOptimize(expression.execute(context, 0));
  ratio(state, "vs_no_listener", rate(state, start), gNoListenerRate);
  state.counters["listener_calls"] = static_cast<double>(listener.calls) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_Baseline_EngineInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecuteThroughContainer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecuteWithListener)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
