// End-to-end runs over generated auction-site documents of 10 MB and
// 100 MB (XMarkGenerator.hpp) and the queries in the XMark style
// (XMarkQueries.hpp), under both document models (FastXDM and the Xerces
// DOM), against the same document and queries run by Saxon-HE (Debian's
// libsaxonhe-java) inside one warm JVM in the same run. XMARK_SIZES (say
// "5,50") replaces the two sizes.
//
// BM_XMarkLoad/<MB>/<model> loads the document into the model (0 FastXDM,
// 1 Xerces DOM); "memory_ratio" is what the loaded document keeps over its
// file size, "resident_ratio" the largest growth of the process's resident
// memory during one load over the file size (goal under FastXDM: at most
// 2.5), "vs_saxon" the load time over Saxon-HE's.
// BM_XMarkQuery/<MB>/<model>/<n> runs query n on the loaded document,
// pulling every item; "vs_saxon" is its time over Saxon-HE's mean time for
// the same query (goal: below 1 for every query) and "items" the length of
// the result. The baseline starts once per size, before the first of that
// size's benchmarks, and runs the queries the benchmark filter selects;
// without java (with its source launcher) or the Saxon-HE jar the ratios
// are left out and a message says so. After the runs a table gives, per
// query and model, the mean time at each of the two sizes and the growth
// from the smaller to the larger (goal: at most 1.2 times the growth of the
// document). The joins (queries 7 to 9 and 23) answer each probe from an
// index over the joined sequence, so they grow with the size, not its
// square; under FastXDM, a join on an attribute of the joined elements
// (queries 9 and 23) reads the document's own hash of those values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xercesc/framework/LocalFileInputSource.hpp>

#include "../FastXDMBenchSupport.hpp"
#include "XMarkGenerator.hpp"
#include "XMarkQueries.hpp"
#include "context/DynamicContext.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

namespace {

const char kSaxonJar[] = "/usr/share/java/Saxon-HE.jar";

std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Runs argv without a shell and answers its standard output; empty when
// the program could not run or failed.
std::string capture(const std::vector<std::string> &argv)
{
  int out[2];
  if(pipe(out) != 0) return "";
  pid_t pid = fork();
  if(pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char *> args;
    for(const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while(pid > 0 && (n = read(out[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if(pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return text;
}

enum Model { FASTXDM, XERCES };
const char *const modelNames[] = {"FastXDM", "Xerces"};

// The two document sizes in MB, from XMARK_SIZES or 10 and 100.
std::vector<int> sizes()
{
  std::vector<int> mbs;
  if(const char *env = std::getenv("XMARK_SIZES")) {
    std::istringstream in(env);
    std::string part;
    while(std::getline(in, part, ','))
      if(std::atoi(part.c_str()) > 0) mbs.push_back(std::atoi(part.c_str()));
  }
  if(mbs.size() != 2) mbs = {10, 100};
  return mbs;
}

// Saxon-HE's figures per size: its load and its mean time per query.
struct Baseline
{
  std::string note;
  double load = 0;
  std::map<int, double> query;
};

// The mean query times of this run per model, query and size, for the
// growth table.
std::map<std::pair<int, int>, std::map<int, double>> &means()
{
  static std::map<std::pair<int, int>, std::map<int, double>> table;
  return table;
}

// One document size under one model: its file in a scratch directory, its
// load, the compiled queries and Saxon-HE's figures.
struct Site
{
  Site(int mb, Model model) : mb(mb), model(model)
  {
    char tmpl[] = "/tmp/xmark-bench-XXXXXX";
    if(mkdtemp(tmpl) == nullptr) throw std::runtime_error("no scratch directory");
    dir = tmpl;
    text = xmark::Generator::document(static_cast<size_t>(mb) * 1024 * 1024);
    path = dir + "/site.xml";
    std::ofstream(path, std::ios::binary) << text;
    files.push_back(path);
    for(int q = 0; q < xmark::numQueries; ++q) {
      queries.push_back(Vintrel::parse(widen(xmark::queries[q]).c_str(), newContext()));
      std::string file = dir + "/q" + std::to_string(q + 1) + ".xq";
      std::ofstream(file) << xmark::queries[q];
      files.push_back(file);
    }
    static std::map<int, Baseline> baselines;
    if(baselines.count(mb) == 0) runSaxon(baselines[mb]);
    saxon = baselines[mb];
  }
  ~Site()
  {
    doc = Node::Ptr();
    ctx.reset();
    for(XQQuery *q : queries) delete q;
    for(const std::string &f : files) std::remove(f.c_str());
    rmdir(dir.c_str());
  }

  // Loads the file afresh; answers the seconds it took.
  double load()
  {
    doc = Node::Ptr();
    ctx.reset();
    ctx.reset(newContext(&mm));
    size_t before = mm.live;
    long residentBefore = residentPages();
    auto start = std::chrono::steady_clock::now();
    std::u16string name = widen(path);
    xercesc::LocalFileInputSource src(name.c_str());
    doc = ctx->parseDocument(src);
    double seconds = benchsupport::seconds(start);
    memoryRatio = static_cast<double>(mm.live - before) / static_cast<double>(text.size());
    // The largest growth: a later load may reuse what an earlier one freed.
    residentRatio = std::max(residentRatio, static_cast<double>(residentPages() - residentBefore) *
                                              static_cast<double>(sysconf(_SC_PAGESIZE)) /
                                              static_cast<double>(text.size()));
    return seconds;
  }

  // The process's resident pages (0 where /proc is missing).
  static long residentPages()
  {
    long size = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> size >> resident;
    return resident;
  }

  // A context of the site's model, from `memMgr`.
  DynamicContext *newContext(xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager)
  {
    static XercesConfiguration xercesConf;
    return Vintrel::createContext(Vintrel::XQUERY, model == XERCES ? &xercesConf : nullptr, memMgr);
  }

  // Whether the benchmark filter of this run selects `name`.
  static bool selected(const std::string &name)
  {
    std::string filter = benchmark::GetBenchmarkFilter();
    if(filter.empty() || filter == "." || filter == "all") return true;
    bool negative = filter[0] == '-';
    if(negative) filter.erase(0, 1);
    return std::regex_search(name, std::regex(filter)) != negative;
  }

  void runSaxon(Baseline &baseline)
  {
    std::string &note = baseline.note;
    if(access(kSaxonJar, R_OK) != 0) {
      note = std::string("no baseline: ") + kSaxonJar + " is missing (install libsaxonhe-java)";
      return;
    }
    std::string driver = dir + "/XMarkDriver.java";
    std::ofstream(driver) << xmark::saxonDriver;
    files.push_back(driver);
    // Only the queries this run benchmarks at this size.
    std::vector<std::string> argv = {"java", "-Xss8m", "-Xmx6g", "-cp", kSaxonJar, driver, path};
    for(int q = 1; q <= xmark::numQueries; ++q)
      if(selected("BM_XMarkQuery/" + std::to_string(mb) + "/0/" + std::to_string(q) + "/manual_time") ||
         selected("BM_XMarkQuery/" + std::to_string(mb) + "/1/" + std::to_string(q) + "/manual_time"))
        argv.push_back(dir + "/q" + std::to_string(q) + ".xq");
    std::istringstream lines(capture(argv));
    std::string word;
    while(lines >> word) {
      if(word == "load")
        lines >> baseline.load;
      else if(word == "query") {
        std::string file;
        double seconds;
        long items;
        lines >> file >> seconds >> items;
        size_t q = file.rfind("/q");
        if(q != std::string::npos) baseline.query[std::atoi(file.c_str() + q + 2)] = seconds;
      }
    }
    if(baseline.load == 0) note = "no baseline: java with the JDK's source launcher did not run the Saxon-HE driver";
  }

  int mb;
  Model model;
  std::string dir, path, text;
  std::vector<std::string> files;
  benchsupport::CountingMemoryManager mm;
  std::unique_ptr<DynamicContext> ctx;
  Node::Ptr doc;
  double memoryRatio = 0;
  double residentRatio = 0;
  std::vector<XQQuery *> queries;
  Baseline saxon;
};

// The site of one size and model; a new one replaces the previous one, so
// that only one document is held at a time.
Site &site(int mb, int model)
{
  static Vintrel engine;
  static std::unique_ptr<Site> current;
  if(current == nullptr || current->mb != mb || current->model != model) {
    current.reset();
    current.reset(new Site(mb, static_cast<Model>(model)));
  }
  return *current;
}

void BM_XMarkLoad(benchmark::State &state)
{
  Site &s = site(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  double total = 0;
  for(auto _ : state) {
    double t = s.load();
    state.SetIterationTime(t);
    total += t;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.text.size()));
  state.counters["memory_ratio"] = s.memoryRatio;
  state.counters["resident_ratio"] = s.residentRatio;
  if(s.saxon.load > 0)
    state.counters["vs_saxon"] = total / state.iterations() / s.saxon.load;
  else
    state.SetLabel(s.saxon.note);
}

void BM_XMarkQuery(benchmark::State &state)
{
  Site &s = site(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int n = static_cast<int>(state.range(2));
  if(s.doc.isNull()) s.load();
  const XQQuery *query = s.queries[n - 1];
  double total = 0;
  long items = 0;
  for(auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    Result result = query->execute(s.doc, context.get());
    items = 0;
    for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get())) ++items;
    result = Result();
    double t = benchsupport::seconds(start);
    state.SetIterationTime(t);
    total += t;
  }
  state.counters["items"] = static_cast<double>(items);
  means()[{n, s.model}][s.mb] = total / static_cast<double>(state.iterations());
  auto saxon = s.saxon.query.find(n);
  if(saxon != s.saxon.query.end() && saxon->second > 0)
    state.counters["vs_saxon"] = total / state.iterations() / saxon->second;
  else
    state.SetLabel(s.saxon.note);
}

// Per query and model that ran at both sizes: the two mean times and the
// growth between them.
void printGrowth()
{
  const std::vector<int> mbs = sizes();
  bool header = false;
  for(const auto &row : means()) {
    auto small = row.second.find(mbs[0]), large = row.second.find(mbs[1]);
    if(small == row.second.end() || large == row.second.end() || small->second <= 0) continue;
    if(!header) {
      std::printf("\ngrowth from %d MB to %d MB (x%.1f data)\n%-6s %-8s %12s %12s %8s\n", mbs[0], mbs[1],
                  static_cast<double>(mbs[1]) / mbs[0], "query", "model", "small ms", "large ms", "growth");
      header = true;
    }
    std::printf("%-6d %-8s %12.3f %12.3f %8.1f\n", row.first.first, modelNames[row.first.second],
                small->second * 1e3, large->second * 1e3, large->second / small->second);
  }
}

// Per size and model: the load, then each query.
const bool registered = [] {
  for(int mb : sizes())
    for(int model : {FASTXDM, XERCES}) {
      benchmark::RegisterBenchmark("BM_XMarkLoad", BM_XMarkLoad)
        ->Args({mb, model})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
      for(int q = 1; q <= xmark::numQueries; ++q)
        benchmark::RegisterBenchmark("BM_XMarkQuery", BM_XMarkQuery)
          ->Args({mb, model, q})
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  return true;
}();

} // namespace

int main(int argc, char **argv)
{
  benchmark::Initialize(&argc, argv);
  if(benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printGrowth();
  return 0;
}
