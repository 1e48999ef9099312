// Fuzz target for the conformance runner's readers of outside text.
//
// Input: the first byte picks the reader, the rest is its text.
//   0  a catalog, read by TestSuiteParser with a runner that compares every
//      case it is given; each error text on standard error must be one of
//      the reader's own, every executed case must have its query text and
//      every case the reader reports itself must be a missing query.
//   1  a known-errors file: it is read, or the read error is printed; a file
//      that was read saves, loads and saves again to the same bytes.
//   2  two result texts separated by a NUL byte: the comparison must be
//      symmetric, and a well-formed text must equal itself.
// The files that catalogs name are resolved inside a scratch directory that
// the target fills. Inputs that could reach other files, the network or
// entity expansion are passed over: catalogs are trusted, and a catalog
// naming /dev/zero would only measure the disk.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "conformance/KnownErrorChecker.hpp"
#include "conformance/ResultComparison.hpp"
#include "conformance/TestSuiteParser.hpp"

namespace {

const char *const UPDATE_NS = "http://www.w3.org/2005/02/query-test-update";

void check(bool ok, const char *what)
{
  if (!ok) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
  }
}

bool startsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Printable ASCII only (no other encoding can spell another path), "/" only
// in tags, no scheme that leaves the file system, and no references but
// the predefined entities.
bool acceptable(const std::string &text)
{
  static const char *const ENTITIES[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
  std::string lower;
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x7F) return false;
    if (c == '%' || c == '\\') return false;
    if (c == '/' && !(i > 0 && text[i - 1] == '<') && !(i + 1 < text.size() && text[i + 1] == '>'))
      return false;
    if (c == '&') {
      bool known = false;
      for (const char *e : ENTITIES) known = known || text.compare(i + 1, std::strlen(e), e) == 0;
      if (!known) return false;
    }
    lower += static_cast<char>(std::tolower(c));
  }
  for (const char *word : {"http", "ftp", "file", "dev", "proc", "sys", "run"})
    if (lower.find(word) != std::string::npos) return false;
  return true;
}

class Quiet : public TestSuiteResultListener
{
public:
  void startTestGroup(const std::string &) override {}
  void endTestGroup() override {}
  void reportPass(const TestCase &, const std::string &) override {}
  void reportInspect(const TestCase &, const std::string &, const std::list<std::string> &,
                     const std::string &) override {}
  void reportSkip(const TestCase &, const std::string &) override {}
  void reportFail(const TestCase &, const std::string &, const std::list<std::string> &,
                  const std::string &comment) override
  {
    lastComment = comment;
  }
  void reportFailNoError(const TestCase &, const std::string &, const std::string &) override {}
  void reportFailUnexpectedError(const TestCase &, const std::string &,
                                 const std::string &) override {}
  std::string lastComment;
};

class ComparingRunner : public TestSuiteRunner
{
public:
  explicit ComparingRunner(Quiet *l) : TestSuiteRunner(l), quiet(l) {}
  void defineSource(const std::string &, const std::string &, const std::string &) override {}
  void defineSchema(const std::string &, const std::string &, const std::string &) override {}
  void defineModule(const std::string &, const std::string &) override {}
  void addCollectionMember(const std::string &, const std::string &) override {}
  void enterTestGroup(const std::string &) override {}
  void leaveTestGroup() override {}
  void executeTestCase(const TestCase &t) override
  {
    check(t.queryText != "#Not found", "a case without its query was run");
    testResults(t, "<a/>");
    testErrors(t, "failed [err:E1]");
  }
  Quiet *quiet;
};

// The reader's own failure report is the only fail without a runner call.
class CatalogListener : public Quiet
{
public:
  void reportFail(const TestCase &, const std::string &, const std::list<std::string> &,
                  const std::string &comment) override
  {
    if (!inRunner) check(startsWith(comment, "Bad test! Query not found: "), "reader's own failure");
  }
  bool inRunner = false;
};

class CatalogRunner : public ComparingRunner
{
public:
  explicit CatalogRunner(CatalogListener *l) : ComparingRunner(l), listener_(l) {}
  void executeTestCase(const TestCase &t) override
  {
    listener_->inRunner = true;
    ComparingRunner::executeTestCase(t);
    listener_->inRunner = false;
  }

private:
  CatalogListener *listener_;
};

// Standard output and error collected while a reader runs.
struct Captured {
  std::ostringstream out, err;
  std::streambuf *oldOut, *oldErr;
  Captured() : oldOut(std::cout.rdbuf(out.rdbuf())), oldErr(std::cerr.rdbuf(err.rdbuf())) {}
  ~Captured()
  {
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
  }
};

std::string g_dir;

void writeFile(const std::string &path, const std::string &content)
{
  std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void fuzzCatalog(std::string text)
{
  // "$U" stands for the update-catalog namespace, which the filter keeps out.
  for (std::string::size_type at; (at = text.find("$U")) != std::string::npos;)
    text.replace(at, 2, UPDATE_NS);
  const std::string path = g_dir + "/catalog.xml";
  writeFile(path, text);
  CatalogListener listener;
  CatalogRunner runner(&listener);
  TestSuiteParser parser(path, &runner);
  parser.handleUnknownElement("spec");
  Captured captured;
  parser.run();
  // What went wrong is reported with one of the runner's prefixes; a
  // message may quote the catalog's own text, line breaks and all, so only
  // where the report begins is checked.
  const std::string err = captured.err.str();
  const bool known = err.empty() || startsWith(err, "ERROR parsing catalog: ") ||
                     startsWith(err, "FATAL ERROR parsing catalog: ") ||
                     startsWith(err, "Error while reading test catalog: ");
  if (!known) std::fprintf(stderr, "unexpected report: %s\n", err.c_str());
  check(known, "catalog error text");
}

void fuzzKnownErrors(const std::string &text)
{
  const std::string path = g_dir + "/errors.xml", first = g_dir + "/first.xml",
                    second = g_dir + "/second.xml";
  writeFile(path, text);
  Quiet quiet;
  KnownErrorChecker checker(&quiet);
  bool loaded;
  {
    Captured captured;
    loaded = checker.loadErrors(path);
    if (!loaded)
      check(startsWith(captured.out.str(), "Error while reading error file: "), "read error text");
  }
  if (!loaded) return;
  check(checker.saveErrors(first), "save");
  KnownErrorChecker again(&quiet);
  check(again.loadErrors(first), "a saved file loads");
  check(again.saveErrors(second), "save again");
  check(readFile(first) == readFile(second), "a saved file reads back unchanged");
}

bool wellFormed(const std::string &text)
{
  xercesc::XercesDOMParser parser;
  parser.setDoNamespaces(true);
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(text.data()), text.size(),
                                    static_cast<const XMLCh *>(u""), false);
  try {
    parser.parse(source);
  } catch (...) {
    return false;  // a declaration the DOM refuses, say
  }
  return parser.getErrorCount() == 0;
}

void fuzzPair(const std::string &text)
{
  std::string::size_type nul = text.find('\0');
  std::string a = text.substr(0, nul);
  std::string b = nul == std::string::npos ? a : text.substr(nul + 1);
  bool ab = conformance::xmlTextsEqual(a, b);
  check(ab == conformance::xmlTextsEqual(b, a), "comparison is symmetric");
  if (wellFormed(a)) check(conformance::xmlTextsEqual(a, a), "a well-formed text equals itself");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  xercesc::XMLPlatformUtils::Initialize();
  char tmpl[] = "/tmp/fuzz-conformance.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  g_dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  // Files that catalogs may name: a query and a result in A, and the same
  // in the directory itself.
  mkdir((g_dir + "/A").c_str(), 0700);
  for (const char *dir : {"", "/A"}) {
    writeFile(g_dir + dir + "/q.xq", "1 + 1");
    writeFile(g_dir + dir + "/r.xml", "<?xml version='1.0'?>\n<a/>\n");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  switch (data[0] % 3) {
  case 0:
    if (acceptable(text)) fuzzCatalog(text);
    break;
  case 1:
    if (acceptable(text)) fuzzKnownErrors(text);
    break;
  case 2: {
    // The NUL separator is the only byte outside the filter's alphabet.
    std::string::size_type nul = text.find('\0');
    std::string joined = text;
    if (nul != std::string::npos) joined[nul] = ' ';
    if (acceptable(joined)) fuzzPair(text);
    break;
  }
  }
  return 0;
}
