// The conformance runner's two heavy paths against their natural baselines,
// each ratio reported as a counter so that one run shows both:
//   BM_DomNodesEqual   structural equality of two parsed, equal 10 MB results
//                      against a byte comparison of the same texts
//                      (`x_bytes_time`: our time over the byte comparison's);
//   BM_CompareTexts    the same with both texts parsed on every pass, as the
//                      runner does for each expected output;
//   BM_ReadCatalog     reading a generated catalog of 20,000 test cases, each
//                      with its query file, against a bare SAX2 scan of it
//                      (`x_sax_time`: our time over the scan's).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/URLInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "conformance/ConformanceText.hpp"
#include "conformance/ResultComparison.hpp"
#include "conformance/TestSuiteParser.hpp"
#include "utils/XStr.hpp"

namespace {

// Runs fn n times back to back and returns the total wall time in seconds, not the time per call.
// The benchmarks call it after their state loop, when state.iterations() is final, and pass the
// same n for both sides, so n cancels out of the ratio: 2.0 s against 0.5 s gives 4 whatever n
// was.
template <class F>
double seconds(benchmark::IterationCount n, F fn)
{
  auto start = std::chrono::steady_clock::now();
  for (benchmark::IterationCount i = 0; i < n; ++i) fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// About 10 MB of indented result: records with attributes, text and a comment.
const std::string &bigResult()
{
  // Built once, on the first call. The size is tested before a record is appended, so the text
  // passes 10,485,760 bytes by less than one record plus the closing tag. Record 7 gets id "7" and
  // value "7.5", so neighbouring records differ.
  static const std::string text = [] {
    std::string s = "<?xml version='1.1'?><results xmlns:p=\"urn:p\">\n";
    for (int i = 0; s.size() < 10 * 1024 * 1024; ++i) {
      std::string n = std::to_string(i);
      s += "  <p:record id=\"" + n + "\" kind=\"sample\">\n    <name>record number " + n +
           "</name>\n    <value unit=\"m\">" + n + ".5</value>\n    <!-- note " + n +
           " -->\n  </p:record>\n";
    }
    return s + "</results>";
  }();
  return text;
}

bool bytesEqual(const std::string &a, const std::string &b) { return a == b; }

void BM_DomNodesEqual(benchmark::State &state)
{
  // Two separate copies, so the byte comparison has to read two buffers. Because they are equal it
  // can't stop early and runs over the full length.
  const std::string a = bigResult(), b = bigResult();
  xercesc::XercesDOMParser parser;
  parser.setDoNamespaces(true);
  const xercesc::DOMDocument *docs[2];
  const std::string *texts[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(texts[i]->data()),
                                      texts[i]->size(), "bench");
    // The same parser reads both texts. A Xerces parser keeps its earlier documents until it is
    // destroyed or its pool is reset, so docs[0] stays valid after the second parse. Both
    // documents belong to the parser and must not outlive it.
    parser.parse(source);
    docs[i] = parser.getDocument();
  }
  for (auto _ : state) benchmark::DoNotOptimize(conformance::domNodesEqual(docs[0], docs[1]));
  // Counts the size of one text per comparison, although two are compared.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
  double ours = seconds(state.iterations(), [&] {
    benchmark::DoNotOptimize(conformance::domNodesEqual(docs[0], docs[1]));
  });
  double base = seconds(state.iterations(), [&] { benchmark::DoNotOptimize(bytesEqual(a, b)); });
  // A ratio of times, so larger is slower, unlike a ratio of rates. If the clock saw no time pass
  // for the baseline, 0 is reported instead of a division by zero.
  state.counters["x_bytes_time"] = base > 0 ? ours / base : 0;
}

// Takes the raw texts, so parsing falls inside the measured call. It divides by the same byte
// comparison as BM_DomNodesEqual, which lets the two x_bytes_time values be compared directly.
void BM_CompareTexts(benchmark::State &state)
{
  const std::string a = bigResult(), b = bigResult();
  for (auto _ : state) benchmark::DoNotOptimize(conformance::xmlTextsEqual(a, b));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
  double ours = seconds(state.iterations(),
                        [&] { benchmark::DoNotOptimize(conformance::xmlTextsEqual(a, b)); });
  double base = seconds(state.iterations(), [&] { benchmark::DoNotOptimize(bytesEqual(a, b)); });
  state.counters["x_bytes_time"] = base > 0 ? ours / base : 0;
}

// Every report is an empty override, so reporting adds no output or bookkeeping to the measured
// reading.
class NullListener : public TestSuiteResultListener
{
public:
  void startTestGroup(const std::string &) override {}
  void endTestGroup() override {}
  void reportPass(const TestCase &, const std::string &) override {}
  void reportInspect(const TestCase &, const std::string &, const std::list<std::string> &,
                     const std::string &) override {}
  void reportSkip(const TestCase &, const std::string &) override {}
  void reportFail(const TestCase &, const std::string &, const std::list<std::string> &,
                  const std::string &) override {}
  void reportFailNoError(const TestCase &, const std::string &, const std::string &) override {}
  void reportFailUnexpectedError(const TestCase &, const std::string &,
                                 const std::string &) override {}
};

// Executes nothing: definitions and groups are dropped, and a test case just adds the length of
// its query text to a total. The total gives the benchmark a result that depends on the query
// texts.
class CountingRunner : public TestSuiteRunner
{
public:
  explicit CountingRunner(TestSuiteResultListener *l) : TestSuiteRunner(l) {}
  void defineSource(const std::string &, const std::string &, const std::string &) override {}
  void defineSchema(const std::string &, const std::string &, const std::string &) override {}
  void defineModule(const std::string &, const std::string &) override {}
  void addCollectionMember(const std::string &, const std::string &) override {}
  void enterTestGroup(const std::string &) override {}
  void leaveTestGroup() override {}
  void executeTestCase(const TestCase &t) override { bytes += t.queryText.size(); }
  size_t bytes = 0;
};

// Must stay a multiple of 100, because the catalog is written as CASES / 100 groups of 100 cases.
// 20,000 gives 200 groups; 20,050 would still write 20,000 cases while the "cases" counter said
// 20,050.
const int CASES = 20000;

// The catalog and its query files, written once into a scratch directory.
struct Catalog {
  std::string dir, path;
  Catalog()
  {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/bench-conformance.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    dir = tmpl;
    path = dir + "/catalog.xml";
    std::ofstream cat(path);
    cat << "<test-suite xmlns=\"http://www.w3.org/2005/02/query-test-XQTSCatalog\" version=\"1.0\""
           " XQueryQueryOffsetPath=\"Queries/\" ResultOffsetPath=\"Results/\">\n";
    for (int g = 0; g < CASES / 100; ++g) {
      std::string group = "G" + std::to_string(g);
      // Has to come before the query files are written, since an ofstream doesn't create
      // directories. The first call also creates Queries itself.
      std::filesystem::create_directories(dir + "/Queries/" + group);
      cat << "<test-group name=\"" << group << "\">\n";
      for (int c = 0; c < 100; ++c) {
        std::string name = group + "-" + std::to_string(c);
        // The temporary stream closes its file at the end of this statement, so open files don't
        // pile up. Case 7 of group 3 becomes Queries/G3/G3-7.xq, which matches the offset path,
        // FilePath and query name in the catalog. Each file holds 33 bytes.
        std::ofstream(dir + "/Queries/" + group + "/" + name + ".xq") << "for $x in (1 to 10) return $x * 2";
        cat << "  <test-case name=\"" << name << "\" FilePath=\"" << group << "\" scenario=\"standard\">\n"
            << "    <description>Case " << name << "</description>\n"
            << "    <query name=\"" << name << "\"/>\n"
            << "    <input-file variable=\"input-context\">emps</input-file>\n"
            << "    <output-file compare=\"XML\">" << name << ".xml</output-file>\n"
            << "  </test-case>\n";
      }
      cat << "</test-group>\n";
    }
    cat << "</test-suite>\n";
  }
  // Runs at normal program exit. The error_code overload reports a failed removal through ec
  // instead of throwing, which matters in a destructor; the result is ignored and the directory
  // may then remain.
  ~Catalog()
  {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The files are written on the first call. Callers fetch the reference before their timed loop, so
// that work stays out of the measurements, and repeated runs reuse the same directory.
const Catalog &theCatalog()
{
  static const Catalog catalog;
  return catalog;
}

// Builds a new listener, runner and parser on each pass, so setup is part of the measured time and
// bytes starts at 0. The declaration order makes the parser go first and the listener last on
// destruction.
void readCatalog(const Catalog &catalog)
{
  NullListener listener;
  CountingRunner runner(&listener);
  TestSuiteParser parser(catalog.path, &runner);
  parser.run();
  benchmark::DoNotOptimize(runner.bytes);
}

// The lower bound for reading the catalog: catalog.xml is parsed with handlers that ignore its
// content, and none of the query files is opened. DefaultHandler throws on a fatal error, so a
// malformed catalog would not pass as a fast scan.
void saxScan(const Catalog &catalog)
{
  xercesc::DefaultHandler handler;
  std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
  reader->setContentHandler(&handler);
  reader->setErrorHandler(&handler);
  XStr url(conformance::catalogPathToUrl(catalog.path).c_str());
  xercesc::URLInputSource source(url.str());
  reader->parse(source);
}

void BM_ReadCatalog(benchmark::State &state)
{
  const Catalog &catalog = theCatalog();
  for (auto _ : state) readCatalog(catalog);
  state.counters["cases"] = CASES;
  double ours = seconds(state.iterations(), [&] { readCatalog(catalog); });
  double base = seconds(state.iterations(), [&] { saxScan(catalog); });
  state.counters["x_sax_time"] = base > 0 ? ours / base : 0;
}

// Shows the scan's own time. The x_sax_time ratio doesn't use it, because BM_ReadCatalog times its
// own scans.
void BM_SaxScan(benchmark::State &state)
{
  const Catalog &catalog = theCatalog();
  for (auto _ : state) saxScan(catalog);
}

// Order doesn't matter for these four: each ratio is computed within one benchmark, so any of them
// can be run alone through a filter.
BENCHMARK(BM_DomNodesEqual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCatalog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaxScan)->Unit(benchmark::kMillisecond);

// As a global object it initialises Xerces before main starts and terminates it after main
// returns, by which time the parsers and readers, all locals, are gone.
struct XercesStart {
  XercesStart() { xercesc::XMLPlatformUtils::Initialize(); }
  ~XercesStart() { xercesc::XMLPlatformUtils::Terminate(); }
} g_xerces;

}  // namespace

BENCHMARK_MAIN();
