// The console listener (marks, counting, totals, detail blocks) and the XML
// result report.

#include <gtest/gtest.h>

#include <ctime>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "ConformanceSupport.hpp"
#include "conformance/ConformanceText.hpp"
#include "conformance/ConsoleResultListener.hpp"
#include "conformance/XMLReportResultListener.hpp"
#include "utils/UTF8Str.hpp"
#include "utils/XStr.hpp"

namespace {

// Only the name is filled in, so the other TestCase fields keep their defaults. A detail block for
// such a case therefore has an empty query URL and an empty query text.
TestCase named(const std::string &name)
{
  TestCase t;
  t.caseName = name;
  return t;
}

const std::string STARS = conformance::STAR_LINE;

// What one printReport() call gave back and wrote. For the XML listener result is a constant true
// and says nothing about the tests.
struct Printed {
  bool result;
  std::string out, err;
};

// These overloads let print() serve both listeners. The console listener's own return value is
// passed on, because the tests check it against the failures reported.
bool printOf(const ConsoleResultListener &l) { return l.printReport(); }
bool printOf(const XMLReportResultListener &l)
{
  l.printReport();
  return true;
}

// Runs printReport() with both streams captured, since the console listener writes its totals to
// stdout and its detail blocks to stderr. GoogleTest allows one capture per stream at a time, so a
// caller must end its own stdout capture before calling this.
template <class L>
Printed print(const L &listener)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Printed p;
  p.result = printOf(listener);
  p.err = testing::internal::GetCapturedStderr();
  p.out = testing::internal::GetCapturedStdout();
  return p;
}

TEST(ConsoleResultListenerTest, MarksUnderNestedGroupsAndTotals)
{
  // The marks appear while the reports are made, before printReport() runs, so they get a capture
  // of their own. A pass gives '.', an inspection ',', a skip '^', and all three kinds of failure
  // '!'.
  ConsoleResultListener l;
  testing::internal::CaptureStdout();
  l.startTestGroup("A");
  l.reportPass(named("t1"), "");
  l.startTestGroup("B");
  l.reportInspect(named("t2"), "", {}, "");
  l.reportSkip(named("t3"), "");
  l.reportFail(named("t4"), "", {}, "");
  l.endTestGroup();
  l.reportFailNoError(named("t5"), "", "");
  l.reportFailUnexpectedError(named("t6"), "", "");
  l.endTestGroup();
  // The nested group starts on a new line, indented by two spaces. Ending it breaks the line, so
  // the marks of t5 and t6 follow without a second "A:" heading.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "A: .\n  B: ,^!\n!!");

  Printed p = print(l);
  EXPECT_FALSE(p.result);
  // The percentage leaves out skipped and inspected tests: 1 pass out of 1 + 3 decided tests is
  // 25%, although 6 tests are counted.
  EXPECT_EQ(p.out, STARS + "\n6 Tests, 1 passed, 3 failed, 1 skipped, 1 for inspection (25%)\n");
  // The group path names the groups open at each report.
  EXPECT_NE(p.err.find("* Test-case 'A:B:t2':\n"), std::string::npos);
  EXPECT_NE(p.err.find("* Test-case 'A:B:t4':\n"), std::string::npos);
  // B was closed before t5 was reported, so the path has gone back to A alone.
  EXPECT_NE(p.err.find("* Test-case 'A:t5':\n"), std::string::npos);
}

TEST(ConsoleResultListenerTest, CountsEachNameOnce)
{
  // All the reports of a row use the name "t", so the total stays at 1 and the row shows which
  // state wins. With p, f, f the failure takes the earlier pass back. With p, i, f the inspection
  // holds against the later failure, so the result stays true. With no passed or failed test the
  // percentage is "n/a", not a division by zero.
  const struct {
    const char *name;
    std::vector<char> reports;  // p pass, f failure, i inspection, s skip
    const char *totals;
    bool result;
  } cases[] = {
    {"one pass", {'p'}, "1 Tests, 1 passed, 0 failed, 0 skipped, 0 for inspection (100%)", true},
    {"states pass, fail, fail", {'p', 'f', 'f'}, "1 Tests, 0 passed, 1 failed, 0 skipped, 0 for inspection (0%)", false},
    {"a later pass does not undo a failure", {'f', 'p'}, "1 Tests, 0 passed, 1 failed, 0 skipped, 0 for inspection (0%)", false},
    {"a pass then an inspection", {'p', 'i', 'f'}, "1 Tests, 0 passed, 0 failed, 0 skipped, 1 for inspection (n/a)", true},
    {"no test counts toward the percentage", {'s'}, "1 Tests, 0 passed, 0 failed, 1 skipped, 0 for inspection (n/a)", true},
    {"no test at all", {}, "0 Tests, 0 passed, 0 failed, 0 skipped, 0 for inspection (n/a)", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleResultListener l;
    // The marks are captured and dropped, so that print() below sees the totals alone.
    testing::internal::CaptureStdout();
    for (char r : c.reports) {
      if (r == 'p') l.reportPass(named("t"), "");
      if (r == 'f') l.reportFail(named("t"), "", {}, "");
      if (r == 'i') l.reportInspect(named("t"), "", {}, "");
      if (r == 's') l.reportSkip(named("t"), "");
    }
    testing::internal::GetCapturedStdout();
    Printed p = print(l);
    EXPECT_EQ(p.out, STARS + "\n" + c.totals + "\n");
    EXPECT_EQ(p.result, c.result);
  }

  // A share that is not a whole number keeps its fraction: 7 of 8 is 87.5%. The passes need
  // different names, because a repeated name would count once.
  ConsoleResultListener l;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 8; ++i) {
    if (i < 7)
      l.reportPass(named("p" + std::to_string(i)), "");
    else
      l.reportFail(named("f"), "", {}, "");
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(print(l).out, STARS + "\n8 Tests, 7 passed, 1 failed, 0 skipped, 0 for inspection (87.5%)\n");
}

TEST(ConsoleResultListenerTest, DetailBlocks)
{
  // Each field that can add a line to the block is set, so one description covers all the optional
  // lines.
  TestCase t = named("t");
  t.queryLocation = "file:///q.xq";
  t.queryText = "1 + 1";
  t.contextItemSource = "ctx";
  t.defaultCollectionId = "coll";
  t.fileInputs = {{"x", "s1"}};
  t.uriInputs = {{"u", "s2"}};
  t.queryInputs = {{"v", "file:///v.xq"}};
  t.moduleImports = {{"urn:m", "m1"}};
  t.expectedOutputs = {{"file:///r.xml", "XML"}};
  t.expectedErrorCodes = {"E1", "E2"};
  // Set to show that the description stays out of the block: the expected text below has no line
  // for it.
  t.caseDescription = "not shown";
  // The name starts with a colon because no group is open, which leaves the path before it empty.
  // The four reports on t share this text.
  const std::string description =
    "* Test-case ':t':\n"
    "* Query URL: file:///q.xq\n"
    "* Context Item: ctx\n"
    "* Default collection: coll\n"
    "* Input: x -> s1\n"
    "* Input URI: u -> s2\n"
    "* Variable: v -> file:///v.xq\n"
    "* Module: urn:m -> m1\n"
    "* Output: XML -> file:///r.xml\n"
    "* Errors: E1 E2\n"
    "\n"
    "********** Query: **********\n"
    "1 + 1\n";

  ConsoleResultListener l;
  testing::internal::CaptureStdout();
  // The same test case is reported four times and gets four blocks. Counting a name once applies
  // to the totals, not to the details.
  l.reportInspect(t, "act", {"e1", "e2"}, "note");
  l.reportFail(t, "act", {}, "");
  l.reportFailNoError(t, "res", "c");
  l.reportFailUnexpectedError(t, "err", "");
  // Passes and skips leave no block, even when they carry a comment.
  l.reportPass(named("p"), "ignored");
  l.reportSkip(named("s"), "ignored");
  testing::internal::GetCapturedStdout();
  const std::string actual = "********** Actual result: **********\n";
  // Each expected result gets a heading of its own. An empty comment or an empty list of expected
  // results prints no heading at all, as the second block shows.
  EXPECT_EQ(print(l).err,
            STARS + "\n* For inspection:\n" + description + actual + "act\n\n" +
              "********** Expected result: **********\ne1\n\n" +
              "********** Expected result: **********\ne2\n\n" +
              "********** Comment: **********\nnote\n\n" +
              STARS + "\n" + description + actual + "act\n\n" +
              STARS + "\n" + description + actual + "res\n\n********** Comment: **********\nc\n\n" +
              STARS + "\n" + description + "********** Actual error: **********\nerr\n\n");

  ConsoleResultListener bare;
  testing::internal::CaptureStdout();
  bare.reportFail(named("b"), "", {}, "");
  testing::internal::GetCapturedStdout();
  // The query URL, the query text and the actual result are printed even when empty. The other
  // lines of the description disappear when there is nothing to show.
  EXPECT_EQ(print(bare).err, STARS + "\n* Test-case ':b':\n* Query URL: \n\n"
                                     "********** Query: **********\n\n" + actual + "\n\n");
}

// The local date as YYYY-MM-DD, to match dateRun. tm_year counts from 1900 and tm_mon from 0, so
// the fields 124, 2, 5 give 2024-03-05.
std::string today()
{
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return date;
}

// Expected in both reports below, so it does not depend on any setter being called.
const char *const COMPARISON =
  "    <comparison><p>XML and fragment comparisons are performed by serializing the results, "
  "re-parsing them, and using a custom deep-equal like function. This function currently ignores "
  "any text nodes that consist entirely of whitespace.</p></comparison>\n";

TEST(XMLReportResultListenerTest, FullReport)
{
  XMLReportResultListener l;
  // With true here the root element is in the XQUTSResult namespace. MinimalReport makes no such
  // call and expects XQTSResult with an empty version.
  l.reportVersion("1.0.2", true);
  // The description and the two test run texts are markup and go in as they are, while names and
  // comments are escaped: "Org & Co" becomes "Org &amp; Co".
  l.setImplementation("Impl", "2.1", "<p>An engine</p>");
  l.setOrganization("Org & Co", "http://example.org");
  l.setSubmittor("Sub", "sub@example.org");
  l.setTestRun("<p>none</p>", "<p>other</p>");
  // One setting shows up in two places: anonymous-result-column on the implementation and
  // anonymous on the organization.
  l.setAnonymous(true);
  // The items come out sorted by name, and a repeated name keeps its last value. The calls b=2,
  // a=0, a=1 therefore print a=1 and then b=2.
  l.addImplementationDefinedItem("b", "2");
  l.addImplementationDefinedItem("a", "0");
  l.addImplementationDefinedItem("a", "1");
  l.addFeature("f", false);
  l.addContextProperty("c", "static", "v");
  // Group names leave no trace in the XML report.
  l.startTestGroup("ignored");
  // Two reports in a row on one name share a line, here with the result "fail". The later pass on
  // "a" comes after other names and gets a line of its own, so seven reports give six test-case
  // elements.
  l.reportPass(named("a"), "");
  l.reportFail(named("a"), "", {}, "");
  // An inspection without a comment gets a standard one in the report, "result has not been
  // inspected".
  l.reportInspect(named("b"), "", {}, "");
  l.reportSkip(named("c"), "");
  l.reportFailNoError(named("d"), "", "say \"hi\" & <go>");
  l.reportPass(named("a"), "again");
  l.reportFailUnexpectedError(named("e"), "", "");
  l.endTestGroup();

  std::string expected = std::string() +
    "<test-suite-result xmlns=\"http://www.w3.org/2005/02/query-test-XQUTSResult\">\n\n"
    "  <implementation name=\"Impl\" version=\"2.1\" anonymous-result-column=\"true\">\n\n"
    "    <organization name=\"Org &amp; Co\" website=\"http://example.org\" anonymous=\"true\"/>\n\n"
    "    <submittor name=\"Sub\" email=\"sub@example.org\"/>\n\n"
    "    <description><p>An engine</p></description>\n\n"
    "    <implementation-defined-items>\n"
    "      <implementation-defined-item name=\"a\" value=\"1\"/>\n"
    "      <implementation-defined-item name=\"b\" value=\"2\"/>\n"
    "    </implementation-defined-items>\n\n"
    "    <features>\n      <feature name=\"f\" supported=\"false\"/>\n    </features>\n\n"
    "    <context-properties>\n"
    "      <context-property name=\"c\" context-type=\"static\" value=\"v\"/>\n"
    "    </context-properties>\n\n"
    "  </implementation>\n\n"
    "  <syntax>XQuery</syntax>\n\n"
    "  <test-run dateRun=\"" + today() + "\">\n"
    "    <test-suite version=\"1.0.2\"/>\n"
    "    <transformation><p>none</p></transformation>\n" + COMPARISON +
    "    <otherComments><p>other</p></otherComments>\n"
    "  </test-run>\n\n"
    "  <test-case name=\"a\" result=\"fail\"/>\n"
    "  <test-case name=\"b\" result=\"cannot tell\" comment=\"result has not been inspected\"/>\n"
    "  <test-case name=\"c\" result=\"not applicable\"/>\n"
    "  <test-case name=\"d\" result=\"fail\" comment=\"say &quot;hi&quot; &amp; &lt;go&gt;\"/>\n"
    "  <test-case name=\"a\" result=\"pass\" comment=\"again\"/>\n"
    "  <test-case name=\"e\" result=\"fail\"/>\n"
    "\n</test-suite-result>\n";
  Printed p = print(l);
  EXPECT_EQ(p.out, expected);

  // The report is well-formed and the comment reads back unchanged.
  xercesc::XercesDOMParser parser;
  parser.setDoNamespaces(true);
  // The source reads the bytes of p.out in place, so p must stay alive and unchanged until the
  // parse is over.
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(p.out.data()), p.out.size(),
                                    "report");
  parser.parse(source);
  ASSERT_EQ(parser.getErrorCount(), 0u);
  xercesc::DOMNodeList *cases = parser.getDocument()->getElementsByTagName(XStr("test-case").str());
  // Asserted, not just expected, because item(3) below would be null in a shorter list. Index 3 is
  // test case d, the one whose comment needs escaping.
  ASSERT_EQ(cases->getLength(), 6u);
  UTF8Str comment(static_cast<xercesc::DOMElement *>(cases->item(3))->getAttribute(XStr("comment").str()));
  EXPECT_STREQ(comment.str(), "say \"hi\" & <go>");
}

TEST(XMLReportResultListenerTest, MinimalReport)
{
  XMLReportResultListener l;
  // With no setter called, the optional sections and attributes are left out, while the required
  // names stay as empty attributes.
  l.reportPass(named("only"), "");
  std::string expected = std::string() +
    "<test-suite-result xmlns=\"http://www.w3.org/2005/02/query-test-XQTSResult\">\n\n"
    "  <implementation name=\"\">\n\n"
    "    <organization name=\"\"/>\n\n"
    "    <submittor name=\"\"/>\n\n"
    "  </implementation>\n\n"
    "  <syntax>XQuery</syntax>\n\n"
    "  <test-run dateRun=\"" + today() + "\">\n"
    "    <test-suite version=\"\"/>\n" + COMPARISON +
    "  </test-run>\n\n"
    "  <test-case name=\"only\" result=\"pass\"/>\n"
    "\n</test-suite-result>\n";
  EXPECT_EQ(print(l).out, expected);
  // Printing again gives the same report.
  EXPECT_EQ(print(l).out, expected);
}

}  // namespace
