// Shared pieces of the conformance runner's tests: a scratch directory, a
// listener and a runner that record every call as a line of text, and
// capture of the console streams.
#ifndef TESTS_QUERY_CONFORMANCE_CONFORMANCESUPPORT_HPP
#define TESTS_QUERY_CONFORMANCE_CONFORMANCESUPPORT_HPP

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conformance/TestSuiteRunner.hpp"

namespace conftest {

// Turns the calls made on the conformance runner and its listener into lines of text that tests
// can compare as a whole. RecordingListener and RecordingRunner append a line per call to their
// public lists in the order of arrival, so a missing, extra or misplaced call makes the comparison
// fail. Lists of error texts are joined in brackets, {a, b} becoming [a,b] and an empty list
// becoming []. ScratchDir supplies the files such a run reads, and its destructor removes them.
inline std::string join(const std::list<std::string> &items)
{
  std::string s = "[";
  for (const std::string &i : items) s += (s.size() > 1 ? "," : "") + i;
  return s + "]";
}

// Every report as one line: "kind name|argument|...".
class RecordingListener : public TestSuiteResultListener
{
public:
  void reportVersion(const std::string &v, bool update) override
  {
    // The flag is written as a word, so a wrong kind of catalog shows in the same line as a wrong
    // version.
    calls.push_back("version " + v + (update ? " update" : " query"));
  }
  void startTestGroup(const std::string &name) override { calls.push_back("start " + name); }
  void endTestGroup() override { calls.push_back("end"); }
  void reportPass(const TestCase &t, const std::string &c) override
  {
    add("pass", t, {c});
  }
  void reportInspect(const TestCase &t, const std::string &a, const std::list<std::string> &e,
                     const std::string &c) override
  {
    add("inspect", t, {a, join(e), c});
  }
  void reportSkip(const TestCase &t, const std::string &c) override { add("skip", t, {c}); }
  void reportFail(const TestCase &t, const std::string &a, const std::list<std::string> &e,
                  const std::string &c) override
  {
    add("fail", t, {a, join(e), c});
  }
  void reportFailNoError(const TestCase &t, const std::string &a, const std::string &c) override
  {
    add("failNoError", t, {a, c});
  }
  void reportFailUnexpectedError(const TestCase &t, const std::string &a,
                                 const std::string &c) override
  {
    add("failError", t, {a, c});
  }

  std::vector<std::string> calls;

private:
  // Empty arguments keep their bar, so the position of a field stays readable: a failure of t with
  // no actual text, no expected texts and the comment c becomes "fail t||[]|c".
  void add(const char *kind, const TestCase &t, std::initializer_list<std::string> args)
  {
    std::string line = std::string(kind) + " " + t.caseName;
    for (const std::string &a : args) line += "|" + a;
    calls.push_back(line);
  }
};

// Records the catalog's calls and keeps a copy of every executed case; its
// comparison operations are reachable for the tests.
class RecordingRunner : public TestSuiteRunner
{
public:
  // The overrides below record and do not touch the listener. It matters for testResults and
  // testErrors of the base class, whose outcomes the tests read from it.
  explicit RecordingRunner(TestSuiteResultListener *l) : TestSuiteRunner(l) {}

  void unknownElement(const std::string &name, std::map<std::string, std::string> &attrs) override
  {
    std::string line = "unknown " + name;
    // A std::map is walked in key order, so the attributes appear sorted by name and not as the
    // document has them.
    for (const auto &a : attrs) line += " " + a.first + "=" + a.second;
    calls.push_back(line);
  }
  void defineSource(const std::string &id, const std::string &url, const std::string &schema) override
  {
    calls.push_back("source " + id + " " + url + " " + schema);
  }
  void defineSchema(const std::string &id, const std::string &url, const std::string &uri) override
  {
    calls.push_back("schema " + id + " " + url + " " + uri);
  }
  void defineModule(const std::string &id, const std::string &url) override
  {
    calls.push_back("module " + id + " " + url);
  }
  void addCollection(const std::string &id) override { calls.push_back("collection " + id); }
  void addCollectionMember(const std::string &id, const std::string &doc) override
  {
    calls.push_back("member " + id + " " + doc);
  }
  void enterTestGroup(const std::string &name) override { calls.push_back("enter " + name); }
  void leaveTestGroup() override { calls.push_back("leave"); }
  void executeTestCase(const TestCase &t) override
  {
    calls.push_back("execute " + t.caseName);
    // A copy, because tests look at the cases after the parser that produced them has gone.
    cases.push_back(t);
  }

  using TestSuiteRunner::testErrors;
  using TestSuiteRunner::testResults;

  std::vector<std::string> calls;
  std::vector<TestCase> cases;
};

// A fresh directory per test, removed afterwards.
class ScratchDir
{
public:
  ScratchDir()
  {
    // mkdtemp needs a name ending in six X and overwrites them in place, hence a string of its own
    // that it can write to.
    std::string tmpl = (std::filesystem::temp_directory_path() / "conformance.XXXXXX").string();
    path_ = mkdtemp(&tmpl[0]) != nullptr ? tmpl : std::string();
  }
  ~ScratchDir()
  {
    std::error_code ec;
    // A test may have taken away write permission from the directory, which would stop the removal
    // of its entries. The overloads with an error code are used because a destructor must not
    // throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }
  // Writes `content` to the relative path, creating its directories.
  std::string write(const std::string &relative, const std::string &content) const
  {
    std::filesystem::path p = std::filesystem::path(path_) / relative;
    // Allows a test to name nested files such as Queries/A/q.xq directly; directories that exist
    // already are no error.
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary and is closed at the end of this statement, so the content is on
    // file before the path is returned. Binary mode keeps CR LF and NUL bytes as given, and an
    // existing file is replaced.
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  std::string read(const std::string &relative) const
  {
    // A file that can't be opened reads as an empty string, the same as an empty file.
    std::ifstream in(std::filesystem::path(path_) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Plain concatenation without escapes. The path starts with a slash, which gives the usual
  // three, and a name with characters that need escaping has to be written out by the test.
  std::string url(const std::string &relative) const { return "file://" + path_ + "/" + relative; }

private:
  std::string path_;
};

}  // namespace conftest

#endif
