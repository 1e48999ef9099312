// The known-error filter: what it forwards, what it reports as unexpected,
// and its file, read and written.

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ConformanceSupport.hpp"
#include "conformance/ConformanceText.hpp"
#include "conformance/KnownErrorChecker.hpp"

using conftest::RecordingListener;
using conftest::ScratchDir;

namespace {

// Checks KnownErrorChecker as a filter between a runner and a listener: reports go in by hand, the
// forwarded calls are read from a RecordingListener, and the verdict and printed text come from
// printReport. Error files are loaded, saved and compared byte for byte, also when loading or
// saving fails. A test case needs nothing but its name here, since that is the key that ties a
// report to an entry of the file.
TestCase named(const std::string &name)
{
  TestCase t;
  t.caseName = name;
  return t;
}

// Ties a checker to its own listener and keeps the printed report. The checker holds a pointer to
// the neighbouring member, so objects of this type are used in place and not copied.
struct Checker {
  RecordingListener listener;
  KnownErrorChecker checker{&listener};
  std::string out;
  // Returns the checker's verdict and leaves the printed text in out. The capture is ended before
  // returning, so that later output goes to the console again.
  bool report()
  {
    testing::internal::CaptureStdout();
    bool ok = checker.printReport();
    out = testing::internal::GetCapturedStdout();
    return ok;
  }
};

// Opens a printed report. The tests expect it just when there is something to list; otherwise the
// output is empty.
const std::string STARS = std::string(conformance::STAR_LINE) + "\n";

TEST(KnownErrorCheckerTest, NewFailureIsUnexpectedAndSavedExactly)
{
  ScratchDir dir;
  Checker c;
  c.checker.reportFail(named("t"), "act", {"exp"}, "a \"b\" &");
  // A failure that isn't known yet is passed on unchanged, with the quotes and the ampersand still
  // raw. Escaping concerns the file alone.
  EXPECT_EQ(c.listener.calls, std::vector<std::string>{"fail t|act|[exp]|a \"b\" &"});
  EXPECT_FALSE(c.report());
  EXPECT_EQ(c.out, STARS + "1 unexpected failures:\n\tt\n");

  const std::string file = dir.path() + "/errors.xml";
  ASSERT_TRUE(c.checker.saveErrors(file));
  const std::string saved =
    "<errors>\n  <error id=\"t\" reason=\"result failure\" comment=\"a &quot;b&quot; &amp;\"/>\n</errors>\n";
  EXPECT_EQ(dir.read("errors.xml"), saved);

  Checker again;
  // Loading and saving without a report in between must give the same bytes, so that an untouched
  // file shows no differences.
  ASSERT_TRUE(again.checker.loadErrors(file));
  ASSERT_TRUE(again.checker.saveErrors(dir.path() + "/copy.xml"));
  EXPECT_EQ(dir.read("copy.xml"), saved);
  // A known failure is no longer unexpected.
  again.checker.reportFail(named("t"), "act", {}, "other");
  // The comment from the file replaces "other", the one given with the report.
  EXPECT_EQ(again.listener.calls, std::vector<std::string>{"fail t|act|[]|a \"b\" &"});
  EXPECT_TRUE(again.report());
  EXPECT_EQ(again.out, "");
}

TEST(KnownErrorCheckerTest, SavedTextsReadBackUnchanged)
{
  ScratchDir dir;
  // An XML reader turns a raw tab or line break in an attribute into a blank, so this text comes
  // back unchanged just if those characters are written as character references.
  const std::string comment = "<a href=\"x\">&amp;</a>\tline one\nline two\r";
  Checker c;
  c.checker.reportFailUnexpectedError(named("n&<>\""), "", comment);
  ASSERT_TRUE(c.checker.saveErrors(dir.path() + "/errors.xml"));
  Checker again;
  ASSERT_TRUE(again.checker.loadErrors(dir.path() + "/errors.xml"));
  // Reported with an empty comment, so the comment seen by the listener can have come from the
  // file alone.
  again.checker.reportFail(named("n&<>\""), "", {}, "");
  EXPECT_EQ(again.listener.calls, std::vector<std::string>{"fail n&<>\"||[]|" + comment});
}

TEST(KnownErrorCheckerTest, ActionsKnownPassesAndUpdateStates)
{
  ScratchDir dir;
  // The root element is called anything and is accepted all the same; the file saved at the end
  // has errors as its root.
  const std::string file = dir.write("errors.xml", R"(<anything>
    <error id="s" reason="result failure" action="skip" comment="known &lt;s&gt;"/>
    <error id="p" reason="error failure" action="pass"/>
    <error id="k" reason="result failure"/>
    <error id="i" reason="inspect" comment="look"/>
    <error id="u" reason="result failure"/>
    <error id="c" reason="no error failure"/>
    <error id="e" reason="error failure" comment="known comment"/>
  </anything>)");
  Checker c;
  ASSERT_TRUE(c.checker.loadErrors(file));
  // The action skip covers failures and inspections alike, and the known comment takes the place
  // of the runner's.
  c.checker.reportFail(named("s"), "a", {}, "runner");
  c.checker.reportInspect(named("s"), "a", {}, "runner");
  // With the action pass the error is forwarded as a pass, and the runner's comment is dropped.
  c.checker.reportFailUnexpectedError(named("p"), "err", "runner");
  c.checker.reportPass(named("k"), "");
  c.checker.reportPass(named("i"), "");
  // The states of an update case share one name. The pass of the first state must not count as
  // final, because the failure of the next one takes it back and gives the entry a new reason.
  c.checker.reportPass(named("u"), "");
  c.checker.reportFailNoError(named("u"), "r", "");
  // The entry for c has no comment, so "fresh" is forwarded and later saved. The entry for e has
  // one, which wins over the runner's.
  c.checker.reportFailNoError(named("c"), "r", "fresh");
  c.checker.reportFailUnexpectedError(named("e"), "err", "runner");
  c.checker.reportInspect(named("n"), "a", {"b"}, "");
  EXPECT_EQ(c.listener.calls, (std::vector<std::string>{
                                "skip s|known <s>", "skip s|known <s>", "pass p|", "pass k|", "pass i|",
                                "pass u|", "failNoError u|r|", "failNoError c|r|fresh",
                                "failError e|err|known comment", "inspect n|a|[b]|"}));
  // k passed for good; u passed a state and failed the next one; an
  // inspection is never unexpected.
  EXPECT_TRUE(c.report());
  EXPECT_EQ(c.out, STARS + "1 unexpected passes:\n\tk\n");

  ASSERT_TRUE(c.checker.saveErrors(file));
  // The entries are sorted by name. k is gone because it passed, i stays although it passed, and
  // the new inspection n has been added even though it wasn't reported as unexpected.
  EXPECT_EQ(dir.read("errors.xml"),
            "<errors>\n"
            "  <error id=\"c\" reason=\"no error failure\" comment=\"fresh\"/>\n"
            "  <error id=\"e\" reason=\"error failure\" comment=\"known comment\"/>\n"
            "  <error id=\"i\" reason=\"inspect\" comment=\"look\"/>\n"
            "  <error id=\"n\" reason=\"inspect\"/>\n"
            "  <error id=\"p\" reason=\"error failure\" action=\"pass\"/>\n"
            "  <error id=\"s\" reason=\"result failure\" action=\"skip\" comment=\"known &lt;s&gt;\"/>\n"
            "  <error id=\"u\" reason=\"no error failure\"/>\n"
            "</errors>\n");
}

TEST(KnownErrorCheckerTest, ForwardsGroupsVersionAndSkips)
{
  Checker c;
  c.checker.reportVersion("1.0", true);
  c.checker.startTestGroup("G");
  c.checker.reportSkip(named("t"), "why");
  c.checker.endTestGroup();
  EXPECT_EQ(c.listener.calls,
            (std::vector<std::string>{"version 1.0 update", "start G", "skip t|why", "end"}));
  // A skip coming from the runner is neither a failure nor a pass, so nothing is left to report.
  EXPECT_TRUE(c.report());
  EXPECT_EQ(c.out, "");
}

TEST(KnownErrorCheckerTest, UnreadableFilesAreReported)
{
  ScratchDir dir;
  Checker c;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(c.checker.loadErrors(dir.path() + "/missing.xml"));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Error while reading error file: ", 0), 0u) << out;

  // What was read before the error stays merged.
  const std::string broken =
    dir.write("broken.xml", "<errors><error id=\"a\" reason=\"result failure\"/><error id=");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(c.checker.loadErrors(broken));
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Error while reading error file: ", 0), 0u) << out;
  // Saving makes the merged entry visible: a was complete before the broken tag and is kept.
  ASSERT_TRUE(c.checker.saveErrors(dir.path() + "/out.xml"));
  EXPECT_EQ(dir.read("out.xml"), "<errors>\n  <error id=\"a\" reason=\"result failure\"/>\n</errors>\n");
}

// A save that cannot complete leaves the old file as it was and no stray
// temporary file beside it.
void expectFailedSaveKeepsOldFile(const ScratchDir &dir, const std::string &file)
{
  Checker c;
  // The long name matters for the file-size limit used below: the output has to exceed 16 bytes
  // for the write to fail.
  c.checker.reportFail(named("a-long-enough-test-name"), "", {}, "");
  EXPECT_FALSE(c.checker.saveErrors(file));
  EXPECT_EQ(dir.read("errors.xml"), "old content");
  int entries = 0;
  // Adds 1 for a regular file and 0 for anything else. A total of 1 means that errors.xml stands
  // alone, with no temporary file left.
  for (const auto &e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

TEST(KnownErrorCheckerTest, FailedSaveLeavesTheOldFile)
{
  ScratchDir dir;
  const std::string file = dir.write("errors.xml", "old content");

  // A read-only directory (meaningless to a privileged user, who may write
  // anyway).
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    expectFailedSaveKeepsOldFile(dir, file);
    // Write access is given back before the next part, whose save has to get as far as writing in
    // order to fail there.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  }

  // A disk that fills up while the file is written: the file-size limit
  // makes the write fail for every user.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process when the limit is passed. Ignored, it lets the write
  // return an error that the checker can handle.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The soft limit alone is lowered. The hard limit stays, since an ordinary user couldn't raise
  // it again afterwards.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  expectFailedSaveKeepsOldFile(dir, file);
  // The limit holds for the whole process, so it goes back first and the signal handler after it.
  // The helper uses EXPECT throughout, so a failure in it doesn't skip these lines.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  // Into a directory that does not exist.
  Checker c;
  EXPECT_FALSE(c.checker.saveErrors(dir.path() + "/no/such/dir/errors.xml"));
}

}  // namespace
