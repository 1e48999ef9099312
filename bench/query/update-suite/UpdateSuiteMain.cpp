// Runs a catalog in the format of the W3C update test suite through the
// conformance runner classes and prints, per test group, how many test
// cases passed, failed and broke:
//
//   bench_query_update_suite CATALOG [--time SECONDS] [--memory MEGABYTES] [--verbose]
//
// Each test case (all its states) runs in a child process limited to the
// given processor time (10 s by default, also enforced as wall-clock time)
// and address space (1024 MB). A test case passes when every state passes;
// it fails when a state gives another result or error than the catalog
// expects (or the catalog names a query file that cannot be read); it is an
// error when its process crashes, exceeds a limit or ends without
// reporting. --verbose lists every test case that did not pass on standard
// error.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <list>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "conformance/TestSuiteParser.hpp"
#include "simple-api/Vintrel.hpp"

#include "UpdateSuiteRunner.hpp"

namespace {

struct Counts {
  int pass = 0, fail = 0, error = 0;
};

// Writes one line per report into the pipe to the parent: "P" for a pass,
// "F" and the report kind for anything else.
class PipeListener : public TestSuiteResultListener
{
public:
  explicit PipeListener(int fd) : fd_(fd) {}
  void startTestGroup(const std::string &) override {}
  void endTestGroup() override {}
  void reportPass(const TestCase &, const std::string &) override { send("P"); }
  void reportInspect(const TestCase &, const std::string &, const std::list<std::string> &,
                     const std::string &) override
  {
    send("F inspect");
  }
  void reportSkip(const TestCase &, const std::string &) override { send("P"); }
  void reportFail(const TestCase &, const std::string &, const std::list<std::string> &,
                  const std::string &) override
  {
    send("F wrong result");
  }
  void reportFailNoError(const TestCase &, const std::string &, const std::string &) override
  {
    send("F no error");
  }
  void reportFailUnexpectedError(const TestCase &, const std::string &error, const std::string &) override
  {
    send("F error: " + error.substr(0, 200));
  }

private:
  void send(std::string line)
  {
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    for(size_t done = 0; done < line.size();) {
      ssize_t n = write(fd_, line.data() + done, line.size() - done);
      if(n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  int fd_;
};

// Counts the reports the catalog reader makes itself (a query file that
// cannot be read) as failures of the current group.
class ParentListener : public TestSuiteResultListener
{
public:
  void startTestGroup(const std::string &) override {}
  void endTestGroup() override {}
  void reportPass(const TestCase &, const std::string &) override {}
  void reportInspect(const TestCase &, const std::string &, const std::list<std::string> &,
                     const std::string &) override
  {
  }
  void reportSkip(const TestCase &, const std::string &) override {}
  void reportFail(const TestCase &t, const std::string &, const std::list<std::string> &,
                  const std::string &comment) override
  {
    if(onFail) onFail(t, comment);
  }
  void reportFailNoError(const TestCase &, const std::string &, const std::string &) override {}
  void reportFailUnexpectedError(const TestCase &, const std::string &, const std::string &) override {}

  std::function<void(const TestCase &, const std::string &)> onFail;
};

class ForkingRunner : public UpdateSuiteRunner
{
public:
  ForkingRunner(ParentListener *listener, const std::string &scratch, int seconds, long megabytes, bool verbose)
    : UpdateSuiteRunner(listener, scratch), seconds_(seconds), megabytes_(megabytes), verbose_(verbose)
  {
    listener->onFail = [this](const TestCase &t, const std::string &comment) { count(t.caseName, 'F', comment); };
  }

  void print() const
  {
    size_t width = 5;
    for(const std::string &g : order_) width = std::max(width, g.size());
    Counts total;
    std::printf("%-*s %6s %6s %6s\n", static_cast<int>(width), "group", "pass", "fail", "error");
    for(const std::string &g : order_) {
      const Counts &c = counts_.at(g);
      std::printf("%-*s %6d %6d %6d\n", static_cast<int>(width), g.c_str(), c.pass, c.fail, c.error);
      total.pass += c.pass;
      total.fail += c.fail;
      total.error += c.error;
    }
    std::printf("%-*s %6d %6d %6d\n", static_cast<int>(width), "total", total.pass, total.fail, total.error);
  }

protected:
  void runCase(const std::vector<TestCase> &states) override
  {
    int fds[2];
    if(pipe(fds) != 0) {
      count(states.front().caseName, 'E', std::string("pipe: ") + std::strerror(errno));
      return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if(pid < 0) {
      close(fds[0]);
      close(fds[1]);
      count(states.front().caseName, 'E', std::string("fork: ") + std::strerror(errno));
      return;
    }
    if(pid == 0) {
      close(fds[0]);
      struct rlimit cpu = {static_cast<rlim_t>(seconds_), static_cast<rlim_t>(seconds_ + 1)};
      setrlimit(RLIMIT_CPU, &cpu);
      struct rlimit as = {static_cast<rlim_t>(megabytes_) << 20, static_cast<rlim_t>(megabytes_) << 20};
      setrlimit(RLIMIT_AS, &as);
      PipeListener pipeListener(fds[1]);
      listener = &pipeListener;
      int status = 0;
      try {
        runStates(states);
      }
      catch(const std::bad_alloc &) {
        status = 3;
      }
      catch(...) {
        status = 4;
      }
      close(fds[1]);
      _exit(status);
    }
    close(fds[1]);
    std::string reports;
    bool timedOut = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds_ + 2);
    for(;;) {
      long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
      if(left <= 0) {
        timedOut = true;
        break;
      }
      struct pollfd p = {fds[0], POLLIN, 0};
      int ready = poll(&p, 1, static_cast<int>(left));
      if(ready < 0 && errno == EINTR) continue;
      if(ready <= 0) continue;
      char buf[4096];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if(n <= 0) break;
      reports.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if(timedOut) kill(pid, SIGKILL);
    int status = 0;
    while(waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string &name = states.front().caseName;
    if(timedOut) return count(name, 'E', "time limit");
    if(WIFSIGNALED(status))
      return count(name, 'E', std::string("signal ") + std::to_string(WTERMSIG(status)) +
                                (WTERMSIG(status) == SIGXCPU ? " (time limit)" : ""));
    if(!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return count(name, 'E', WEXITSTATUS(status) == 3   ? "out of memory"
                              : WEXITSTATUS(status) == 4 ? "exception outside the engine's errors"
                                                         : "exit status " + std::to_string(WEXITSTATUS(status)));
    size_t lines = std::count(reports.begin(), reports.end(), '\n');
    if(lines < states.size()) return count(name, 'E', "a state reported nothing");
    std::string::size_type failed = reports.find('F');
    if(failed == std::string::npos) return count(name, 'P', "");
    count(name, 'F', reports.substr(failed, reports.find('\n', failed) - failed));
  }

private:
  void count(const std::string &name, char outcome, const std::string &why)
  {
    std::string group = groupPath();
    if(counts_.find(group) == counts_.end()) order_.push_back(group);
    Counts &c = counts_[group];
    if(outcome == 'P') ++c.pass;
    else if(outcome == 'F') ++c.fail;
    else ++c.error;
    if(verbose_ && outcome != 'P')
      std::cerr << (outcome == 'F' ? "fail  " : "error ") << group << ":" << name << ": " << why << "\n";
  }

  int seconds_;
  long megabytes_;
  bool verbose_;
  std::map<std::string, Counts> counts_;
  std::vector<std::string> order_;
};

} // namespace

int main(int argc, char **argv)
{
  std::string catalog;
  int seconds = 10;
  long megabytes = 1024;
  bool verbose = false;
  for(int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if(a == "--time" && i + 1 < argc) seconds = std::max(1, std::atoi(argv[++i]));
    else if(a == "--memory" && i + 1 < argc) megabytes = std::max(16L, std::atol(argv[++i]));
    else if(a == "--verbose") verbose = true;
    else if(catalog.empty() && a.compare(0, 2, "--") != 0) catalog = a;
    else {
      std::cerr << "usage: " << argv[0] << " CATALOG [--time SECONDS] [--memory MEGABYTES] [--verbose]\n";
      return 2;
    }
  }
  if(catalog.empty()) {
    std::cerr << "usage: " << argv[0] << " CATALOG [--time SECONDS] [--memory MEGABYTES] [--verbose]\n";
    return 2;
  }

  Vintrel engine;
  std::string tmpl = (std::filesystem::temp_directory_path() / "update-suite.XXXXXX").string();
  if(mkdtemp(&tmpl[0]) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  ParentListener listener;
  ForkingRunner runner(&listener, tmpl, seconds, megabytes, verbose);
  TestSuiteParser parser(catalog, &runner);
  parser.run();
  runner.finish();
  runner.print();
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  return 0;
}
