// End-to-end runs over generated auction-site documents of 10 MB and
// 100 MB (XMarkGenerator.hpp) and the queries in the XMark style
// (XMarkQueries.hpp), under both document models (FastXDM and the Xerces
// DOM), against the same document and queries run by two peers, Saxon-HE
// (Debian's libsaxonhe-java) and BaseX (Debian's basex, a main-memory
// database), each inside one warm JVM of its own in the same run
// (`scripts/install-deps.sh --bench` installs both). XMARK_SIZES (say
// "5,50") replaces the two sizes; XMARK_ROUNDS (default 1) repeats the
// whole run, peers and models taking turns in each round, and the tables
// at the end give the medians over the rounds. XMARK_PEERS (say "Saxon")
// runs only the peers it names. XMARK_PATH_SUMMARY=off counts paths under
// FastXDM by walking the records instead of reading the document's path
// summary, to compare the two.
//
// BM_XMarkLoad/<MB>/<model> loads the document into the model (0 FastXDM,
// 1 Xerces DOM); "memory_ratio" is what the loaded document keeps over its
// file size, "resident_ratio" the largest growth of the process's resident
// memory during one load over the file size (goal under FastXDM: at most
// 2.5), "vs_saxon" and "vs_basex" the load time over the peer's warm load.
// BM_XMarkQuery/<MB>/<model>/<n> runs query n on the loaded document,
// pulling every item; "vs_saxon" and "vs_basex" are its time over the
// peer's mean time for the same query (goal: at most 1 for every query)
// and "items" the length of the result. The peers run once per size and
// round, before the first of that size's benchmarks, and run the queries
// the benchmark filter selects; without java (with its source launcher) or
// a peer's jar its ratios are left out and a message says so.
//
// Every query's result is checked in the first round: each model's and
// BaseX's serialised items against Saxon-HE's (the models' against
// BaseX's where Saxon-HE ran past the limit), in order except where the
// query leaves the order open (xmark::orderFree). A mismatch shows as
// "check_failed" on the query's benchmark, in the tables, and in the exit
// status. After the runs a table per size gives each query's median time
// per model and peer, the ratios to both peers and the check, and a last
// table the growth from the smaller size to the larger (goal: at most x12
// for x10 data). The joins (queries 7 to 9 and 23) answer each probe from
// an index over the joined sequence, so they grow with the size, not its
// square; under FastXDM, a join on an attribute of the joined elements
// (queries 9 and 23) reads the document's own hash of those values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>

#include "../FastXDMBenchSupport.hpp"
#include "XMarkGenerator.hpp"
#include "XMarkQueries.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventSerializer.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "fastxdm/FastXDMPathSummary.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

namespace {

std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Runs argv without a shell and answers its standard output; empty when
// the program could not run or failed. Its standard error is dropped.
std::string capture(const std::vector<std::string> &argv)
{
  int out[2];
  if(pipe(out) != 0) return "";
  pid_t pid = fork();
  if(pid == 0) {
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    if(null >= 0) dup2(null, 2);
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

std::string readFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

enum Model { FASTXDM, XERCES };
const char *const modelNames[] = {"FastXDM", "Xerces"};

// The peers, each run as a Java driver from source with its jar.
enum PeerId { SAXON, BASEX, NUM_PEERS };
struct PeerKind
{
  const char *name, *jar, *driverFile, *driver, *missing;
};
const PeerKind peerKinds[NUM_PEERS] = {
  {"Saxon", "/usr/share/java/Saxon-HE.jar", "XMarkDriver.java", xmark::saxonDriver, "libsaxonhe-java"},
  {"BaseX", "/usr/share/java/basex.jar", "XMarkBaseXDriver.java", xmark::basexDriver, "basex"},
};
const char *const outSuffix[NUM_PEERS] = {".saxon.out", ".basex.out"};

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

int rounds()
{
  const char *env = std::getenv("XMARK_ROUNDS");
  int n = env != nullptr ? std::atoi(env) : 1;
  return n > 0 ? n : 1;
}

int currentRound = 0;

// The seconds after which a peer's query is stopped, from XMARK_PEER_LIMIT.
std::string limit()
{
  const char *env = std::getenv("XMARK_PEER_LIMIT");
  return env != nullptr && std::atof(env) > 0 ? env : "60";
}

// One peer's figures for one size and round: its load, its mean time per
// query and (first round only) each query's serialised result.
struct Baseline
{
  std::string note;
  double load = 0;
  std::map<int, double> query;
  std::map<int, std::string> output;
  std::set<int> timedOut;  // its time is the limit, a lower bound
};

// The figures of the whole run, for the tables after it.
struct Figures
{
  // Per (size, model or peer) and query (0 for the load): one time per round.
  std::map<std::pair<int, std::string>, std::map<int, std::vector<double>>> times;
  // Per size and model: the largest resident growth over the file, and
  // what the loaded document keeps over the file.
  std::map<std::pair<int, std::string>, double> resident, kept;
  // Per (size, query): the check of each model and BaseX ("" when not run).
  std::map<std::pair<int, int>, std::map<std::string, std::string>> checks;
  // The (size, peer, query) whose time is only a lower bound.
  std::set<std::tuple<int, std::string, int>> bounds;
  int failed = 0;
};
Figures &figures()
{
  static Figures f;
  return f;
}

// The lines of `text`, sorted where the query leaves the order open.
std::vector<std::string> items(const std::string &text, int query)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while(std::getline(in, line)) lines.push_back(line);
  if(xmark::orderFree(query)) std::sort(lines.begin(), lines.end());
  return lines;
}

std::string clip(const std::string &s) { return s.size() > 60 ? s.substr(0, 60) + "..." : s; }

// Whether two result lines are the same number: this engine's doubles are
// decimal numbers with exact sums and products, so a sum or a product can
// differ from the peers' binary doubles in the last of 17 digits
// (373.0219917 against 373.02199170000006).
bool sameNumber(const std::string &x, const std::string &y)
{
  char *endX = nullptr, *endY = nullptr;
  double a = std::strtod(x.c_str(), &endX), b = std::strtod(y.c_str(), &endY);
  if(x.empty() || y.empty() || *endX != '\0' || *endY != '\0') return false;
  return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

// Compares `ours` with `peer`'s result `theirs` of the same query; answers
// "ok" or what first differs, and records a failure. Lines that are numbers
// compare as numbers (see sameNumber).
std::string check(const std::string &ours, const std::string &theirs, int query, const char *peer)
{
  std::vector<std::string> a = items(ours, query), b = items(theirs, query);
  if(a.size() == b.size() &&
     std::equal(a.begin(), a.end(), b.begin(),
                [](const std::string &x, const std::string &y) { return x == y || sameNumber(x, y); }))
    return "ok";
  ++figures().failed;
  size_t i = 0;
  while(i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::ostringstream why;
  why << "FAIL (" << a.size() << " items against " << peer << "'s " << b.size() << "; item " << i + 1 << ": '"
      << (i < a.size() ? clip(a[i]) : "") << "' against '" << (i < b.size() ? clip(b[i]) : "") << "')";
  return why.str();
}

// One document size under one model: its file in a scratch directory, its
// load, the compiled queries and the peers' figures.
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
    static std::map<std::pair<int, int>, std::vector<Baseline>> baselines;
    std::vector<Baseline> &these = baselines[{mb, currentRound}];
    if(these.empty()) {
      these.resize(NUM_PEERS);
      auto first = baselines.find({mb, 0});
      for(int p = 0; p < NUM_PEERS; ++p)
        runPeer(static_cast<PeerId>(p), these[p], currentRound > 0 ? &first->second[p] : nullptr);
      recordPeers(these);
    }
    peers = these;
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
    // The manager's blocks and the record arrays mapped beside them.
    size_t before = mm.live + FastXDMDocument::mappedBytes();
    long residentBefore = residentPages();
    auto start = std::chrono::steady_clock::now();
    std::u16string name = widen(path);
    xercesc::LocalFileInputSource src(name.c_str());
    doc = ctx->parseDocument(src);
    double seconds = benchsupport::seconds(start);
    memoryRatio =
      static_cast<double>(mm.live + FastXDMDocument::mappedBytes() - before) / static_cast<double>(text.size());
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

  // Runs `peer` on this size; `first` is its figures of the first round,
  // if this is a later one.
  void runPeer(PeerId peer, Baseline &baseline, const Baseline *first)
  {
    const PeerKind &kind = peerKinds[peer];
    std::string &note = baseline.note;
    const char *only = std::getenv("XMARK_PEERS");
    if(only != nullptr && std::string(only).find(kind.name) == std::string::npos) {
      note = std::string("no ") + kind.name + ": not in XMARK_PEERS";
      return;
    }
    if(access(kind.jar, R_OK) != 0) {
      note = std::string("no ") + kind.name + ": " + kind.jar + " is missing (install " + kind.missing + ")";
      return;
    }
    std::string driver = dir + "/" + kind.driverFile;
    std::ofstream(driver) << kind.driver;
    files.push_back(driver);
    // At most four cores for the JVM's compiler and collector threads;
    // BaseX keeps its configuration file in the scratch directory.
    std::vector<std::string> argv = {"java", "-XX:ActiveProcessorCount=4", "-Xss8m", "-Xmx4g", "-Dxmark.limit=" + limit(),
                                     "-Dorg.basex.path=" + dir + "/basex", "-cp", kind.jar, driver};
    bool out = currentRound == 0;
    if(out) argv.push_back("-out");
    argv.push_back(path);
    // Only the queries this run benchmarks at this size; after the first
    // round, not those that took over five seconds or ran past the limit,
    // whose first figure stands.
    std::vector<int> asked;
    for(int q = 1; q <= xmark::numQueries; ++q)
      if((selected("BM_XMarkQuery/" + std::to_string(mb) + "/0/" + std::to_string(q) + "/manual_time") ||
          selected("BM_XMarkQuery/" + std::to_string(mb) + "/1/" + std::to_string(q) + "/manual_time")) &&
         (first == nullptr || (first->query.count(q) && first->query.at(q) <= 5 && !first->timedOut.count(q))))
        asked.push_back(q);
    // A driver that stops at a query past the limit starts again with the
    // queries after it. With no query asked, the driver still runs once
    // for its load.
    size_t fixed = argv.size();
    do {
      argv.resize(fixed);
      for(int q : asked) argv.push_back(dir + "/q" + std::to_string(q) + ".xq");
      std::istringstream lines(capture(argv));
      std::string word, file;
      double seconds;
      while(lines >> word) {
        if(word == "load")
          lines >> baseline.load;
        else if(word == "query" || word == "timeout") {
          long items = 0;
          lines >> file >> seconds;
          if(word == "query") lines >> items;
          size_t at = file.rfind("/q");
          if(at == std::string::npos) continue;
          int q = std::atoi(file.c_str() + at + 2);
          asked.erase(std::remove(asked.begin(), asked.end(), q), asked.end());
          baseline.query[q] = seconds;
          if(word == "timeout") baseline.timedOut.insert(q);
          std::string output = file + outSuffix[peer];
          if(out && word == "query" && access(output.c_str(), R_OK) == 0) baseline.output[q] = readFile(output);
          std::remove(output.c_str());
        }
      }
      if(word != "timeout") break;
    } while(!asked.empty());
    rmdirTree(dir + "/basex");
    if(baseline.load == 0) note = std::string("no ") + kind.name + ": java with the JDK's source launcher did not run its driver";
  }

  // Removes the peer's own scratch folder and the files it keeps there.
  static void rmdirTree(const std::string &folder)
  {
    std::remove((folder + "/.basex").c_str());
    rmdir(folder.c_str());
  }

  // Keeps the peers' times, and checks BaseX's results against Saxon-HE's.
  void recordPeers(const std::vector<Baseline> &these)
  {
    Figures &f = figures();
    for(int p = 0; p < NUM_PEERS; ++p) {
      if(these[p].load > 0) f.times[{mb, peerKinds[p].name}][0].push_back(these[p].load);
      for(const auto &q : these[p].query) f.times[{mb, peerKinds[p].name}][q.first].push_back(q.second);
      for(int q : these[p].timedOut) f.bounds.insert({mb, peerKinds[p].name, q});
    }
    for(const auto &q : these[BASEX].output) {
      auto saxon = these[SAXON].output.find(q.first);
      if(saxon != these[SAXON].output.end())
        f.checks[{mb, q.first}]["BaseX"] = check(q.second, saxon->second, q.first, "Saxon");
    }
  }

  // The result query `n` is checked against: Saxon-HE's, or BaseX's
  // where Saxon-HE ran past the limit; null when neither gave one.
  const Baseline *reference(int n) const
  {
    for(int p : {SAXON, BASEX})
      if(peers[p].output.count(n)) return &peers[p];
    return nullptr;
  }
  const char *referenceName(int n) const { return peers[SAXON].output.count(n) ? "Saxon" : "BaseX"; }

  // Runs query `n` once more, serialising each item on a line of its own.
  std::string serialise(int n)
  {
    xercesc::MemBufFormatTarget target;
    {
      EventSerializer writer("UTF-8", "1.0", &target);
      writer.addNewlines(true);
      writer.addXMLDeclarations(false);
      const XQQuery *query = queries[n - 1];
      std::unique_ptr<DynamicContext> context(query->createDynamicContext());
      query->execute(&writer, doc, context.get());
    }
    return std::string(reinterpret_cast<const char *>(target.getRawBuffer()), target.getLen());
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
  std::vector<Baseline> peers;
};

// The site of one size and model; a new one replaces the previous one, so
// that only one document is held at a time.
Site &site(int mb, int model)
{
  static Vintrel engine;
  static std::unique_ptr<Site> current;
  static int round = -1;
  if(current == nullptr || current->mb != mb || current->model != model || round != currentRound) {
    current.reset();
    current.reset(new Site(mb, static_cast<Model>(model)));
    round = currentRound;
  }
  return *current;
}

// The ratio counters of `mean` against each peer's time for query `n`
// (0: the load), or the peers' notes as the label.
void ratios(benchmark::State &state, const Site &s, int n, double mean)
{
  std::string label;
  for(int p = 0; p < NUM_PEERS; ++p) {
    double peer = n == 0 ? s.peers[p].load : (s.peers[p].query.count(n) ? s.peers[p].query.at(n) : 0);
    if(peer > 0)
      state.counters[p == SAXON ? "vs_saxon" : "vs_basex"] = mean / peer;
    else if(!s.peers[p].note.empty())
      label += (label.empty() ? "" : "; ") + s.peers[p].note;
  }
  if(!label.empty()) state.SetLabel(label);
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
  double mean = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.text.size()));
  state.counters["memory_ratio"] = s.memoryRatio;
  state.counters["resident_ratio"] = s.residentRatio;
  ratios(state, s, 0, mean);
  Figures &f = figures();
  f.times[{s.mb, modelNames[s.model]}][0].push_back(mean);
  double &resident = f.resident[{s.mb, modelNames[s.model]}];
  resident = std::max(resident, s.residentRatio);
  f.kept[{s.mb, modelNames[s.model]}] = s.memoryRatio;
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
  double mean = total / static_cast<double>(state.iterations());
  state.counters["items"] = static_cast<double>(items);
  Figures &f = figures();
  f.times[{s.mb, modelNames[s.model]}][n].push_back(mean);
  ratios(state, s, n, mean);
  // Checked once: the library calls the function again while it settles
  // the number of iterations.
  std::map<std::string, std::string> &checks = f.checks[{s.mb, n}];
  if(checks.count(modelNames[s.model]) == 0) {
    const Baseline *reference = s.reference(n);
    if(reference != nullptr) {
      std::string verdict = check(s.serialise(n), reference->output.at(n), n, s.referenceName(n));
      if(verdict == "ok" && reference != &s.peers[SAXON]) verdict = "ok against BaseX";
      checks[modelNames[s.model]] = verdict;
    }
  }
  auto verdict = checks.find(modelNames[s.model]);
  if(verdict != checks.end() && verdict->second.compare(0, 4, "FAIL") == 0) state.counters["check_failed"] = 1;
}

double median(std::vector<double> v)
{
  if(v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The median time of `who` at size `mb` for query `n` (0: the load), or 0.
double medianOf(int mb, const std::string &who, int n)
{
  const Figures &f = figures();
  auto row = f.times.find({mb, who});
  if(row == f.times.end()) return 0;
  auto cell = row->second.find(n);
  return cell == row->second.end() ? 0 : median(cell->second);
}

// Prints `value` in `width` columns, "-" when it is missing, after `mark`
// when it is a bound.
void printCell(double value, const char *format, int width, const char *mark = "")
{
  char text[64];
  if(value > 0)
    std::snprintf(text, sizeof(text), format, mark, value);
  else
    std::snprintf(text, sizeof(text), "-");
  std::printf(" %*s", width, text);
}

// Per size: each query's median times and ratios and its checks; then the
// growth from the smaller size to the larger.
void printTables()
{
  const std::vector<int> mbs = sizes();
  const char *const who[] = {"FastXDM", "Xerces", "Saxon", "BaseX"};
  Figures &f = figures();
  std::printf("\n(\">\" a peer stopped at the limit, a lower bound; \"?\" a growth from such a bound)\n");
  for(int mb : mbs) {
    bool any = false;
    for(const char *w : who) any = any || f.times.count({mb, w});
    if(!any) continue;
    std::printf("\n%d MB, medians of %d round(s), ms; over the file, the document kept: FastXDM %.2f, Xerces %.2f; "
                "the largest resident growth of a load: FastXDM %.2f, Xerces %.2f\n",
                mb, rounds(), f.kept[{mb, "FastXDM"}], f.kept[{mb, "Xerces"}], f.resident[{mb, "FastXDM"}],
                f.resident[{mb, "Xerces"}]);
    std::printf("%-5s %10s %10s %10s %10s %7s %7s %7s %7s  %s\n", "query", "FastXDM", "Xerces", "Saxon", "BaseX",
                "FX/Sax", "FX/BX", "Xe/Sax", "Xe/BX", "check (FastXDM, Xerces, BaseX against Saxon)");
    for(int n = 0; n <= xmark::numQueries; ++n) {
      double t[4];
      bool row = false;
      for(int w = 0; w < 4; ++w) row = (t[w] = medianOf(mb, who[w], n) * 1e3) > 0 || row;
      if(!row) continue;
      if(n == 0)
        std::printf("%-5s", "load");
      else
        std::printf("%-5d", n);
      bool bound[4];
      for(int w = 0; w < 4; ++w) bound[w] = f.bounds.count({mb, who[w], n}) > 0;
      for(int w = 0; w < 4; ++w) printCell(t[w], "%s%.3f", 10, bound[w] ? ">" : "");
      for(int m = 0; m < 2; ++m)
        for(int p = 2; p < 4; ++p) printCell(t[m] > 0 && t[p] > 0 ? t[m] / t[p] : 0, "%s%.2f", 7, bound[p] ? "<" : "");
      std::string verdicts;
      auto checks = f.checks.find({mb, n});
      if(checks != f.checks.end())
        for(const char *w : {"FastXDM", "Xerces", "BaseX"}) {
          auto c = checks->second.find(w);
          if(c == checks->second.end()) continue;
          verdicts += std::string(verdicts.empty() ? "" : ", ") +
                      (c->second.compare(0, 2, "ok") == 0 ? "" : std::string(w) + " ") + c->second;
        }
      std::printf("  %s\n", verdicts.c_str());
    }
  }
  bool header = false;
  for(int n = 0; n <= xmark::numQueries; ++n) {
    double g[4];
    bool row = false;
    for(int w = 0; w < 4; ++w) {
      double small = medianOf(mbs[0], who[w], n), large = medianOf(mbs[1], who[w], n);
      g[w] = small > 0 && large > 0 ? large / small : 0;
      row = row || g[w] > 0;
    }
    if(!row) continue;
    if(!header) {
      std::printf("\ngrowth from %d MB to %d MB (x%.1f data)\n%-5s %10s %10s %10s %10s\n", mbs[0], mbs[1],
                  static_cast<double>(mbs[1]) / mbs[0], "query", who[0], who[1], who[2], who[3]);
      header = true;
    }
    if(n == 0)
      std::printf("%-5s", "load");
    else
      std::printf("%-5d", n);
    for(int w = 0; w < 4; ++w) {
      bool small = f.bounds.count({mbs[0], who[w], n}) > 0, large = f.bounds.count({mbs[1], who[w], n}) > 0;
      printCell(g[w], "%s%.1f", 10, small ? "?" : large ? ">" : "");
    }
    std::printf("\n");
  }
  if(f.failed > 0) std::printf("\n%d result check(s) FAILED\n", f.failed);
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
  if(const char *summary = std::getenv("XMARK_PATH_SUMMARY"))
    if(std::string(summary) == "off") FastXDMPathSummary::setEnabled(false);
  // A reporter of its own per round: the library's default one serves a
  // single run only.
  for(currentRound = 0; currentRound < rounds(); ++currentRound) {
    benchmark::ConsoleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();
  printTables();
  return figures().failed > 0 ? 1 : 0;
}
