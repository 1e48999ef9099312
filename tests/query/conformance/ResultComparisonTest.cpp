// The runner's comparison of results and errors: one outcome per call,
// chosen from the expected outputs (files written for each case) or the
// expected error codes.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ConformanceSupport.hpp"
#include "context/DynamicContext.hpp"
#include "runtime/Result.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "xerces/XercesConfiguration.hpp"

using conftest::RecordingListener;
using conftest::RecordingRunner;
using conftest::ScratchDir;

namespace {

// Feeds actual results and errors to the runner's comparison and checks the single line that the
// listener receives for each. The tables give expected files with their comparison methods, or
// expected error codes, and the matching outcome. A test writes the files into a ScratchDir,
// enters their URLs in a TestCase, calls testResults or testErrors on a RecordingRunner and reads
// the RecordingListener. Both sides of an XML mismatch are shown with the XML 1.1 declaration kept
// here, so expected lines are put together with it.
const std::string DECL = "<?xml version='1.1'?>";

struct Output {
  const char *file;
  // The spelling counts: XML and xml both compare as documents, but a mismatch under Inspect asks
  // for an inspection while one under inspect is a failure.
  const char *method;
  std::optional<std::string> content;  // none: the file does not exist
};

struct ResultCase {
  const char *name;
  // More than one output means alternatives: a match with one of them is enough for a pass.
  std::vector<Output> outputs;
  std::list<std::string> errors;
  // The serialised result as the runner would have it, without a declaration.
  std::string actual;
  std::string expected;  // the listener's line; "$D" stands for the directory URL
  std::string out = "";  // what standard output must show
};

TEST(ResultComparisonTest, TestResults)
{
  // The expected file of the row that uses this holds the same document behind a byte order mark
  // and a declaration, with CR LF line ends and extra line breaks at the end. None of that may
  // turn the pass into a failure.
  const std::string bareDoc = "<a>\n<b x=\"1\"/></a>";
  // XML rows compare parsed documents, so attribute order, the choice of prefix and indentation
  // don't matter, while comments, processing instructions and the namespaces in scope do. The
  // empty xmlns:p is allowed because the documents are read as XML 1.1. Fragment and text rows are
  // compared inside a wrapper element, which then shows in the message. When an expected file is
  // missing, the line carries the plain actual text and the expected texts gathered so far: none
  // if it is the first file, that of r1.xml if r2.xml is missing.
  const ResultCase cases[] = {
    {"no outputs, no errors", {}, {}, "whatever", "pass t|"},
    {"errors only", {}, {"E1"}, "<a/>", "failNoError t|<a/>|"},
    {"expected file normalised", {{"r.xml", "XML", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<a>\r\n<b x=\"1\"/></a>\r\n\n\n"}}, {}, bareDoc, "pass t|"},
    {"three bytes keep their mark", {{"r.xml", "Inspect", "\xEF\xBB\xBF"}}, {}, "\xEF\xBB\xBF", "pass t|"},
    {"attribute order", {{"r.xml", "XML", "<a y='2' x='1'/>"}}, {}, "<a x='1' y='2'/>", "pass t|"},
    {"element prefixes", {{"r.xml", "xml", "<r xmlns:p='u' xmlns:q='u'><q:a/></r>"}}, {}, "<r xmlns:p='u' xmlns:q='u'><p:a/></r>", "pass t|"},
    {"namespace differs", {{"r.xml", "XML", "<a xmlns='v'/>"}}, {}, "<a xmlns='u'/>", "fail t|" + DECL + "<a xmlns='u'/>|[" + DECL + "<a xmlns='v'/>]|"},
    // Namespaces compare as the elements have them in scope, not as
    // attributes: where a declaration stands, or whether it repeats one in
    // scope, makes no difference.
    {"an undeclaration placed elsewhere", {{"r.xml", "XML", "<a><b xmlns=''><c/></b></a>"}}, {}, "<a xmlns=''><b><c/></b></a>", "pass t|"},
    {"a redundant declaration", {{"r.xml", "XML", "<r xmlns:p='u'><p:a xmlns:p='u'/></r>"}}, {}, "<r xmlns:p='u'><p:a/></r>", "pass t|"},
    {"a declaration beside attributes", {{"r.xml", "XML", "<a x='1' xmlns:p='u'/>"}}, {}, "<a xmlns:p='u' x='1'/>", "pass t|"},
    {"a binding in scope on one side only", {{"r.xml", "XML", "<r><a xmlns:p='u' p:x='1'/></r>"}}, {}, "<r xmlns:p='u'><a p:x='1'/></r>", "fail t|" + DECL + "<r xmlns:p='u'><a p:x='1'/></r>|[" + DECL + "<r><a xmlns:p='u' p:x='1'/></r>]|"},
    {"an undeclared prefix", {{"r.xml", "XML", "<r xmlns:p='u'><a/></r>"}}, {}, "<r xmlns:p='u'><a xmlns:p=''/></r>", "fail t|" + DECL + "<r xmlns:p='u'><a xmlns:p=''/></r>|[" + DECL + "<r xmlns:p='u'><a/></r>]|"},
    {"a declaration is no attribute", {{"r.xml", "XML", "<a p='u'/>"}}, {}, "<a xmlns:p='u'/>", "fail t|" + DECL + "<a xmlns:p='u'/>|[" + DECL + "<a p='u'/>]|"},
    {"whitespace-only element is no empty element", {{"r.xml", "XML", "<a/>"}}, {}, "<a> </a>", "fail t|" + DECL + "<a> </a>|[" + DECL + "<a/>]|"},
    {"indentation skipped", {{"r.xml", "XML", "<a>\n  <b/>\n  <!--c-->\n  <?p d?>\n</a>"}}, {}, "<a><b/><!--c--><?p d?></a>", "pass t|"},
    {"comments compared", {{"r.xml", "XML", "<a><!--y--></a>"}}, {}, "<a><!--x--></a>", "fail t|" + DECL + "<a><!--x--></a>|[" + DECL + "<a><!--y--></a>]|"},
    {"processing instructions compared", {{"r.xml", "XML", "<a><?p e?></a>"}}, {}, "<a><?p d?></a>", "fail t|" + DECL + "<a><?p d?></a>|[" + DECL + "<a><?p e?></a>]|"},
    {"whitespace beside CDATA is kept", {{"r.xml", "XML", "<a><![CDATA[x]]> </a>"}}, {}, "<a><![CDATA[x]]></a>", "fail t|" + DECL + "<a><![CDATA[x]]></a>|[" + DECL + "<a><![CDATA[x]]> </a>]|"},
    {"only the first fatal error is not a document", {{"r.xml", "XML", "<a/>"}}, {}, "<a/><b/>", "fail t|" + DECL + "<a/><b/>|[" + DECL + "<a/>]|"},
    {"fragment wrapped", {{"r.xml", "Fragment", "<a/>text<b/>"}}, {}, "<a/>text<b/>", "pass t|"},
    {"fragment mismatch shows the wrapper", {{"r.xml", "xml-frag", "<a/><b/>"}}, {}, "<a/>", "fail t|" + DECL + "<wrapper><a/></wrapper>|[" + DECL + "<wrapper><a/><b/></wrapper>]|"},
    {"text with final newline", {{"r.txt", "Text", "hello world\n"}}, {}, "hello world", "pass t|"},
    {"text with an extra space", {{"r.txt", "text", "hello world"}}, {}, "hello  world", "fail t|" + DECL + "<wrapper>hello  world</wrapper>|[" + DECL + "<wrapper>hello world</wrapper>]|"},
    {"line feed after a removed declaration stays", {{"r.txt", "Text", "<?xml version='1.0'?>\nabc"}}, {}, "abc", "fail t|" + DECL + "<wrapper>abc</wrapper>|[" + DECL + "<wrapper>\nabc</wrapper>]|"},
    {"empty expected file is empty text", {{"r.txt", "Text", ""}}, {}, "", "pass t|"},
    {"Inspect mismatch", {{"r.txt", "Inspect", "exp"}}, {}, "act", "inspect t|act|[exp]|"},
    {"lower-case inspect mismatch fails with empty actual", {{"r.txt", "inspect", "exp"}}, {}, "act", "fail t||[exp]|"},
    {"unsupported method", {{"r.txt", "Ignore", "exp"}}, {}, "act", "fail t||[exp]|", "Test-case 't': Unsupported comparison method Ignore\n"},
    {"missing expected file", {{"r.xml", "XML", std::nullopt}}, {}, "<a/>", "fail t|<a/>|[]|Bad test! Expected result not found: $D/r.xml"},
    {"missing second file after a mismatch", {{"r1.xml", "XML", "<b/>"}, {"r2.xml", "XML", std::nullopt}}, {}, "<a/>", "fail t|<a/>|[" + DECL + "<b/>]|Bad test! Expected result not found: $D/r2.xml"},
    {"first match in URL order wins", {{"r2.xml", "XML", std::nullopt}, {"r1.xml", "XML", "<a/>"}}, {}, "<a/>", "pass t|"},
    {"later output matches", {{"r1.xml", "XML", "<b/>"}, {"r2.xml", "XML", "<a/>"}}, {}, "<a/>", "pass t|"},
  };
  for (const ResultCase &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    TestCase t;
    t.caseName = "t";
    for (const Output &o : c.outputs) {
      // Without content no file is written, but the URL is still entered, which is how the rows
      // with a missing file come about.
      if (o.content) dir.write(o.file, *o.content);
      // The map orders the outputs by URL, whatever their order in the row. With r2.xml listed
      // before r1.xml, r1.xml is still tried first, and its match ends the search before the
      // missing r2.xml matters.
      t.expectedOutputs[dir.url(o.file)] = o.method;
    }
    t.expectedErrorCodes = c.errors;
    RecordingListener listener;
    RecordingRunner runner(&listener);
    testing::internal::CaptureStdout();
    runner.testResults(t, c.actual);
    // Compared for all rows, so a row that leaves out empty also proves that nothing was printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
    std::string expected = c.expected;
    // Replaces all marks in the line; a line without one is left alone.
    for (std::string::size_type at; (at = expected.find("$D")) != std::string::npos;)
      expected.replace(at, 2, "file://" + dir.path());
    // A list with one element, so a second report for the same case would fail as well.
    EXPECT_EQ(listener.calls, std::vector<std::string>{expected});
  }
}

// A result handed over as items is serialised by the comparison: each node
// with the namespaces it has in scope, though its events declare none.
TEST(ResultComparisonTest, ItemsAreSerialisedWithTheirNamespaces)
{
  // Declared first and therefore destroyed last, after the configuration, the query, the context
  // and the items that depend on it.
  Vintrel engine;
  XercesConfiguration conf;
  // The path ends at b, whose parent declares p. The element b has that namespace in scope without
  // declaring it, and e gets q from the name of its computed attribute.
  std::unique_ptr<XQQuery> query(Vintrel::parse(
    u"(1, 2, <p:a xmlns:p='urn:p'><b/></p:a>/b, 'x', element e { attribute { QName('urn:q', 'q:c') } { 1 } })",
    Vintrel::createContext(Vintrel::XQUERY, &conf)));
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  // The items are evaluated once and then serve for both expected outputs.
  Sequence items = query->execute(context.get())->toSequence(context.get());

  // Neighbouring numbers are separated by a blank, but no blank stands between a number or string
  // and a node. The second text differs from the first just in the missing declaration of p on b,
  // and that alone must lead to a failure.
  const std::pair<const char *, const char *> outputs[] = {
    {"1 2<b xmlns:p='urn:p'/>x<e xmlns:q='urn:q' q:c='1'/>", "pass t|"},
    {"1 2<b/>x<e xmlns:q='urn:q' q:c='1'/>", "fail"},
  };
  for (const auto &o : outputs) {
    ScratchDir dir;
    TestCase t;
    t.caseName = "t";
    dir.write("r.xml", o.first);
    // The items have text and two elements at the top level, which is no document, so they are
    // compared as a fragment.
    t.expectedOutputs[dir.url("r.xml")] = "Fragment";
    RecordingListener listener;
    RecordingRunner runner(&listener);
    runner.testResults(t, items, context.get());
    ASSERT_EQ(listener.calls.size(), 1u);
    // Compares as much of the line as the table gives. For the failure that is the kind alone, as
    // the rest would repeat both documents.
    EXPECT_EQ(listener.calls[0].substr(0, std::string(o.second).size()), o.second) << listener.calls[0];
  }
}

TEST(ResultComparisonTest, UnreadableExpectedFileIsNotFound)
{
  ScratchDir dir;
  // On POSIX systems a directory can be opened for reading, but the read fails. The outcome has to
  // be the same line as for a file that doesn't exist.
  std::filesystem::create_directories(dir.path() + "/r.xml");
  TestCase t;
  t.caseName = "t";
  t.expectedOutputs[dir.url("r.xml")] = "XML";
  RecordingListener listener;
  RecordingRunner runner(&listener);
  runner.testResults(t, "<a/>");
  EXPECT_EQ(listener.calls, std::vector<std::string>{
                              "fail t|<a/>|[]|Bad test! Expected result not found: " + dir.url("r.xml")});
}

TEST(ResultComparisonTest, TestErrors)
{
  // A star accepts whatever error comes. Other codes are searched for in the error text with case
  // respected, so XPTY0004 is found in "[err:XPTY0004]" and xpty0004 is not. An empty code matches
  // nothing by itself, although an empty string is contained in any text, but it does not keep E2
  // beside it from matching. With no codes at all, an error is unexpected.
  const struct {
    std::list<std::string> codes;
    const char *error;
    const char *expected;
  } cases[] = {
    {{"*"}, "anything at all", "pass t|"},
    {{"XPTY0004"}, "Type error [err:XPTY0004]", "pass t|"},
    {{"xpty0004"}, "Type error [err:XPTY0004]", "failError t|Type error [err:XPTY0004]|"},
    {{}, "boom", "failError t|boom|"},
    {{""}, "boom", "failError t|boom|"},
    {{"", "E2"}, "fails with E2", "pass t|"},
    {{"E1", "E2"}, "E3", "failError t|E3|"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    TestCase t;
    t.caseName = "t";
    t.expectedErrorCodes = c.codes;
    RecordingListener listener;
    RecordingRunner runner(&listener);
    // The error text is handed on as it is and comes back unchanged in the failError line.
    runner.testErrors(t, c.error);
    EXPECT_EQ(listener.calls, std::vector<std::string>{c.expected});
  }
}

}  // namespace
