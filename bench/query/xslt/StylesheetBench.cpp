// The stylesheet front end over a generated stylesheet of about four
// megabytes: a whole parse into a query (the progressive Xerces-C scan, the
// stylesheet lexer with its child scanners, the grammar's actions, no static
// passes), against a Xerces-C SAX2 scan of the same bytes with a handler
// that does nothing as the baseline. "ratio" is the parse's time over the
// SAX scan's.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include "../BenchSupport.hpp"
#include "context/DynamicContext.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

// The text is built on the first call and kept in a function-local static, so both benchmarks
// parse the same bytes and source() can point into them without a copy.
const std::string &stylesheet()
{
  static const std::string text = [] {
    std::string s = "<xsl:stylesheet version='2.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
                    " xmlns:p='http://example.org/p'>\n"
                    "<xsl:param name='limit' select='10'/>\n";
    // The size is tested before each append, so the text ends up to one template past 4 MiB. The
    // counter keeps templates distinct: i = 7 matches "//entry7" in modes "#default" and "m7".
    for (int i = 0; s.size() < 4u * 1024 * 1024; ++i) {
      std::string n = std::to_string(i);
      s += "<xsl:template match='p:item[@k = " + n + "]/value | //entry" + n + "' mode='#default m" + n + "'>\n"
           "  <xsl:param name='x' as='xs:integer'/>\n"
           "  <xsl:variable name='v' select='count(ancestor::*) + $limit'/>\n"
           "  <row id='r{$v}' class='c" + n + "'>\n"
           "    <xsl:choose>\n"
           "      <xsl:when test='$v gt 3'><xsl:value-of select='string-join(for $a in @* return string($a), \",\")'/></xsl:when>\n"
           "      <xsl:otherwise><xsl:text>none</xsl:text></xsl:otherwise>\n"
           "    </xsl:choose>\n"
           "    <xsl:for-each select='child::node()[position() lt 5]'><xsl:copy-of select='.'/></xsl:for-each>\n"
           "    <xsl:apply-templates select='*' mode='#current'><xsl:with-param name='x' select='$x + 1'/></xsl:apply-templates>\n"
           "  </row>\n"
           "</xsl:template>\n";
    }
    s += "</xsl:stylesheet>\n";
    return s;
  }();
  return text;
}

// As a global, this initialises the platform before main runs and terminates it after main
// returns; saxScan makes no initialise call of its own before creating a reader.
struct EngineStart {
  EngineStart() { VintrelPlatformUtils::initialize(); }
  ~EngineStart() { VintrelPlatformUtils::terminate(); }
} g_engine;

// Set by the baseline and read by BM_ParseStylesheet; it stays 0 when a filter leaves the baseline
// out.
double g_saxSeconds = 0;

// The caller owns the returned source, but the source does not adopt the buffer, which must
// outlive it. "bench.xsl" is only a system id for the buffer; no such file is opened.
xercesc::MemBufInputSource *source()
{
  const std::string &s = stylesheet();
  return new xercesc::MemBufInputSource(reinterpret_cast<const XMLByte *>(s.data()), s.size(), "bench.xsl");
}

// Both tree building and output are absent, so the time is the scanner's. DefaultHandler ignores
// warnings and errors but throws on a fatal one, so a malformed text cannot pass as a quick scan.
long saxScan()
{
  std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
  xercesc::DefaultHandler handler;
  reader->setContentHandler(&handler);
  reader->setErrorHandler(&handler);
  std::unique_ptr<xercesc::MemBufInputSource> src(source());
  reader->parse(*src);
  return 1;
}

// The result is the size of the query's function list, which the benchmark reports as "templates".
long parseStylesheet()
{
  std::unique_ptr<xercesc::MemBufInputSource> src(source());
  std::unique_ptr<XQQuery> query(
    Vintrel::parse(*src, Vintrel::createContext(Vintrel::XSLT2), Vintrel::SKIP_STATIC_PASSES));
  return static_cast<long>(query->getFunctions().size());
}

void BM_SAX2ScanBaseline(benchmark::State &state)
{
  long done = 0;
  g_saxSeconds = benchsupport::timed<saxScan>(state, done);
  state.counters["MB/s"] = benchmark::Counter(stylesheet().size() / (1024.0 * 1024) / g_saxSeconds);
}

void BM_ParseStylesheet(benchmark::State &state)
{
  long templates = 0;
  double seconds = benchsupport::timed<parseStylesheet>(state, templates);
  state.counters["templates"] = static_cast<double>(templates);
  state.counters["MB/s"] = benchmark::Counter(stylesheet().size() / (1024.0 * 1024) / seconds);
  // Without a baseline time there is nothing to divide by, so the counter is left out. A parse of
  // 0.6 s against a scan of 0.05 s gives 12.
  if (g_saxSeconds > 0) state.counters["ratio"] = seconds / g_saxSeconds;
}

}  // namespace

// Benchmarks run in the order they are registered, so the baseline has to stay first for "ratio"
// to appear.
BENCHMARK(BM_SAX2ScanBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseStylesheet)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
