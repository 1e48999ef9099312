// The catalog reader over small catalogs written for each test: the calls
// that the runner and the listener receive, and the test cases they get.

#include <gtest/gtest.h>

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/Locator.hpp>

#include "ConformanceSupport.hpp"
#include "conformance/ConformanceText.hpp"
#include "conformance/TestSuiteParser.hpp"
#include "utils/XStr.hpp"

using conftest::RecordingListener;
using conftest::RecordingRunner;
using conftest::ScratchDir;

namespace {

// Runs small catalogs through a TestSuiteParser and checks the calls that reach a recording runner
// and a recording listener, together with the test cases handed over. A test writes its files into
// a ScratchDir, lets runCatalog parse the catalog while standard error is captured, and then
// compares the recorded lines and the fields of the copied cases. The suite helper wraps a body in
// a root element whose namespace tells query catalogs from update catalogs, and expand puts the
// directory's URL where an expected line says $D. The recorded state sits in a CatalogRun, so a
// clean record needs a new one.
const char *const QUERY_NS = "http://www.w3.org/2005/02/query-test-XQTSCatalog";
const char *const UPDATE_NS = "http://www.w3.org/2005/02/query-test-update";

// The fixed attributes decide what the tests expect later: version 1.0.2 comes back in the
// listener's version line, queries are looked up below Queries/ and expected results below
// Results/, both relative to the catalog's directory.
std::string suite(const char *ns, const std::string &body)
{
  return std::string("<test-suite xmlns=\"") + ns +
         "\" version=\"1.0.2\" XQueryQueryOffsetPath=\"Queries/\" ResultOffsetPath=\"Results/\">" +
         body + "</test-suite>";
}

// Replaces every "$D" by the URL of the scratch directory.
std::vector<std::string> expand(const std::vector<std::string> &lines, const ScratchDir &dir)
{
  std::vector<std::string> out;
  // The line is taken by value, so the replacement edits a copy and the caller's list stays as it
  // was.
  for (std::string line : lines) {
    // The search restarts at the front after a replacement, so several marks in one line are all
    // handled. It ends because the inserted URL holds no "$D" itself; a scratch path containing
    // that text would keep the loop going.
    for (std::string::size_type at; (at = line.find("$D")) != std::string::npos;)
      line.replace(at, 2, "file://" + dir.path());
    out.push_back(line);
  }
  return out;
}

// The runner keeps a pointer to the listener beside it, so a copied CatalogRun would still report
// to the listener of the original. That is why runCatalog fills one in place by reference. Members
// are destroyed in reverse order, so the listener outlives the runner.
struct CatalogRun {
  RecordingListener listener;
  RecordingRunner runner{&listener};
  std::string err;
};

// The parser lives just for this call, and what a test examines afterwards is what the recorders
// have kept. The names in passThrough are registered before the run, as they have to be known when
// the elements are met.
void runCatalog(CatalogRun &run, const std::string &catalogPath,
                const std::vector<std::string> &passThrough = {})
{
  TestSuiteParser parser(catalogPath, &run.runner);
  for (const std::string &name : passThrough) parser.handleUnknownElement(name);
  // Capture spans the run alone and is ended right after it, so that the text of one catalog can't
  // end up in the result of the next.
  testing::internal::CaptureStderr();
  parser.run();
  run.err = testing::internal::GetCapturedStderr();
}

// One case that uses nearly all the elements of a query catalog, so that a field filled from the
// wrong element shows up. The catalog-level input-document "outside" stands in no collection and
// must give no member call.
TEST(CatalogReaderTest, MiniQueryCatalogReachesRunnerAndListener)
{
  ScratchDir dir;
  // The explicit length keeps the NUL in the middle, where a conversion from a plain literal would
  // stop. Fourteen characters are spelled out and the fifteenth is the literal's own terminator,
  // so the file ends in a NUL too.
  dir.write("Queries/A/issue 2.xq", std::string("(: q :)\n1 +\0 1", 15));
  dir.write("Queries/A/iq.xq", "2");
  // ScratchDir::write returns the path of the new file, so this holds the catalog's path and not
  // its text.
  std::string catalog = dir.write("catalog.xml", suite(QUERY_NS, R"(
  <source ID="s1" FileName="TestSources/s1.xml" schema="sch"/>
  <schema ID="sch" FileName="TestSources/s.xsd" uri="urn:s"/>
  <module ID="m1" FileName="mods/m1"/>
  <collection ID="c1"><input-document>s1</input-document></collection>
  <input-document>outside</input-document>
  <test-group name="G">
    <test-case name="t1" FilePath="A">
      <description>de<![CDATA[sc]]></description>
      <query name="issue 2"/>
      <input-file variable="x">s1</input-file>
      <input-URI variable="u"> s1 </input-URI>
      <input-query name="iq" variable="v"/>
      <contextItem>s1</contextItem>
      <defaultCollection>c1</defaultCollection>
      <module namespace="urn:m">m1</module>
      <output-file compare="XML">r1.xml</output-file>
      <expected-error>XPTY0004</expected-error>
    </test-case>
  </test-group>)"));

  CatalogRun run;
  runCatalog(run, catalog);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.listener.calls, std::vector<std::string>{"version 1.0.2 query"});
  // The definitions arrive in document order with their file names already resolved against the
  // catalog's directory, and the group's calls enclose the execution of its case.
  EXPECT_EQ(run.runner.calls, expand({"source s1 $D/TestSources/s1.xml sch",
                                      "schema sch $D/TestSources/s.xsd urn:s",
                                      "module m1 $D/mods/m1", "collection c1", "member c1 s1",
                                      "enter G", "execute t1", "leave"},
                                     dir));
  // An ASSERT, because the next line takes the first element and must not be reached when there is
  // none.
  ASSERT_EQ(run.runner.cases.size(), 1u);
  const TestCase &t = run.runner.cases[0];
  EXPECT_EQ(t.queryLocation, "file://" + dir.path() + "/Queries/A/issue 2.xq");
  EXPECT_EQ(t.queryText, std::string("(: q :)\n1 +\0 1", 15));  // bytes as they are
  EXPECT_EQ(t.caseDescription, "desc");
  EXPECT_FALSE(t.isUpdateState);
  EXPECT_FALSE(t.isStylesheetCase);
  // A case without a state element carries -1, which keeps it apart from an update case whose
  // first state is 0.
  EXPECT_EQ(t.stateNumber, -1);
  EXPECT_EQ(t.fileInputs, (std::map<std::string, std::string>{{"x", "s1"}}));
  // The blanks around the value are part of the expectation: the text of the element is passed on
  // untrimmed.
  EXPECT_EQ(t.uriInputs, (std::map<std::string, std::string>{{"u", " s1 "}}));
  // The input query is found as the main query is: the offset Queries/, the case's FilePath A,
  // then the name iq with .xq added.
  EXPECT_EQ(t.queryInputs,
            (std::map<std::string, std::string>{{"v", dir.url("Queries/A/iq.xq")}}));
  EXPECT_EQ(t.contextItemSource, "s1");
  EXPECT_EQ(t.defaultCollectionId, "c1");
  // The catalog-level module definition leaves a pair that the case's reset
  // clears; only the case's own import remains.
  EXPECT_EQ(t.moduleImports,
            (std::list<std::pair<std::string, std::string>>{{"urn:m", "m1"}}));
  // The key is the resolved URL and the value is the compare attribute: Results/, then A, then
  // r1.xml.
  EXPECT_EQ(t.expectedOutputs,
            (std::map<std::string, std::string>{{dir.url("Results/A/r1.xml"), "XML"}}));
  EXPECT_EQ(t.expectedErrorCodes, std::list<std::string>{"XPTY0004"});
}

// Smaller catalogs, each with the calls it must give.
struct CatalogCase {
  const char *name;
  std::string catalog;
  // Relative path and content of the files written before the run; with an empty list, a query
  // named by the catalog is missing on disk.
  std::vector<std::pair<std::string, std::string>> files;
  // Expected lines in the recorders' format, in which "$D" stands for the scratch directory's URL.
  std::vector<std::string> runnerCalls;
  std::vector<std::string> listenerCalls;
};

TEST(CatalogReaderTest, CatalogVariants)
{
  // The stylesheet rows show how groups come from names: abc01 opens abc, abc02 stays in it, xyz01
  // closes it and opens xyz, and 9lives, having no leading letters, closes xyz and runs outside a
  // group. The attributes of a passed element appear sorted by name, and p:b is given as b without
  // its prefix. A root without a version gives an empty version, hence the two blanks in "version
  // query".
  const CatalogCase cases[] = {
    {"missing query is reported, not run",
     suite(QUERY_NS, R"(<test-case name="t" FilePath="A"><query name="q"/></test-case>)"),
     {},
     {},
     {"version 1.0.2 query", "fail t||[]|Bad test! Query not found: $D/Queries/A/q.xq"}},
    {"suffix .xq is not doubled",
     suite(QUERY_NS, R"(<test-case name="t" FilePath="A"><query name="q.xq"/></test-case>)"),
     {{"Queries/A/q.xq", "1"}},
     {"execute t"},
     {"version 1.0.2 query"}},
    {"update catalog by its namespace, one call per state",
     suite(UPDATE_NS, R"(<test-case name="u" FilePath="A">
        <state time="0"><query name="s0"/><input-file variable="x">d</input-file></state>
        <state time="1"><query name="s1"/><output-file compare="XML">r1.xml</output-file></state>
        <state time="x"><query name="s2"/><expected-error>E1</expected-error></state>
      </test-case>)"),
     {{"Queries/A/s0.xq", "0"}, {"Queries/A/s1.xq", "1"}, {"Queries/A/s2.xq", "2"}},
     {"execute u", "execute u", "execute u"},
     {"version 1.0.2 update"}},
    {"stylesheet cases grouped by their leading letters",
     R"(<testcases testSuiteVersion="2.0" InputOffsetPath="In/" ResultOffsetPath="Out/">
        <testcase><name>abc01</name></testcase><testcase><name>abc02</name></testcase>
        <testcase><name>xyz01</name></testcase><testcase><name>9lives</name></testcase>
      </testcases>)",
     {},
     {"enter abc", "execute abc01", "execute abc02", "leave", "enter xyz", "execute xyz01",
      "leave", "execute 9lives"},
     {"version 2.0 query"}},
    {"stylesheet catalog ends its last group",
     R"(<testcases testSuiteVersion="2.0"><testcase><name>abc01</name></testcase></testcases>)",
     {},
     {"enter abc", "execute abc01", "leave"},
     {"version 2.0 query"}},
    {"registered elements pass through, others are ignored",
     suite(QUERY_NS, R"(<spec xmlns:p="urn:p" a="1" p:b="2"/><other c="3"/>)"),
     {},
     {"unknown spec a=1 b=2"},
     {"version 1.0.2 query"}},
    {"a schema element of a stylesheet catalog is no schema definition",
     R"(<testcases><schema ID="s" FileName="f" uri="u"/></testcases>)",
     {},
     {"unknown schema FileName=f ID=s uri=u"},
     {"version  query"}},
  };
  // A new directory and a new record for each row keep files and calls of one catalog out of the
  // next.
  for (const CatalogCase &c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    for (const auto &f : c.files) dir.write(f.first, f.second);
    CatalogRun run;
    // Both names are registered for all rows, though just the last two contain such elements. In
    // the last row the schema element must arrive as unknown and not as a definition.
    runCatalog(run, dir.write("catalog.xml", c.catalog), {"spec", "schema"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.runner.calls, expand(c.runnerCalls, dir));
    EXPECT_EQ(run.listener.calls, expand(c.listenerCalls, dir));
  }
}

TEST(CatalogReaderTest, UpdateStatesCarryOnlyTheirOwnInputs)
{
  ScratchDir dir;
  // Each query file contains its own name, so queryText tells which file a state was given.
  for (const char *q : {"s0", "s1", "s2"}) dir.write(std::string("Queries/A/") + q + ".xq", q);
  CatalogRun run;
  runCatalog(run, dir.write("catalog.xml", suite(UPDATE_NS, R"(<test-case name="u" FilePath="A">
      <description>d</description>
      <state time="0"><query name="s0"/><input-file variable="x">d</input-file></state>
      <state time="1"><query name="s1"/><output-file compare="XML">r1.xml</output-file></state>
      <state time="7x"><query name="s2"/><expected-error>E1</expected-error></state>
      <state time="x"><query name="s2"/></state></test-case>)")));
  const std::vector<TestCase> &c = run.runner.cases;
  // Four states give four cases. The count is asserted first because the indexing below relies on
  // it.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].stateNumber, 0);
  EXPECT_EQ(c[1].stateNumber, 1);
  // The number is taken from the leading digits: "7x" gives 7, and "x", which has none, gives 0.
  EXPECT_EQ(c[2].stateNumber, 7);
  EXPECT_EQ(c[3].stateNumber, 0);
  // The description stands outside the states, so all four cases must carry it.
  for (const TestCase &t : c) {
    EXPECT_TRUE(t.isUpdateState);
    EXPECT_EQ(t.caseDescription, "d");
  }
  // The states follow one another in the same test case, so leftovers would show here: the input x
  // of state 0 must be gone in state 1, and the output of state 1 must be gone in state 2.
  EXPECT_EQ(c[0].fileInputs.size(), 1u);
  EXPECT_TRUE(c[1].fileInputs.empty());
  EXPECT_EQ(c[1].expectedOutputs.size(), 1u);
  EXPECT_TRUE(c[2].expectedOutputs.empty());
  EXPECT_EQ(c[2].expectedErrorCodes, std::list<std::string>{"E1"});
  EXPECT_EQ(c[2].queryText, "s2");
}

TEST(CatalogReaderTest, StylesheetCaseFields)
{
  ScratchDir dir;
  // The principal stylesheet alone is written. The secondary one comes first in the catalog and
  // has no file, so picking the first entry instead of the role would not give the expected text.
  dir.write("In/x/main.xsl", "<xsl/>");
  CatalogRun run;
  runCatalog(run, dir.write("catalog.xml", R"(
    <testcases testSuiteVersion="2.0" InputOffsetPath="In/" ResultOffsetPath="Out/">
      <testcase><name>abc01</name>
        <stylesheet role="secondary" file="x/other.xsl"/>
        <stylesheet role="principal" file="x/main.xsl"/>
        <source-document role="principal" file="x/doc.xml"/>
        <result-document role="principal" file="x/r.out" type="text"/>
        <entry-named-template qname="main"/>
        <param qname="p">v</param>
        <error error-id="XTDE0640"/>
        <error/>
      </testcase></testcases>)"));
  ASSERT_EQ(run.runner.cases.size(), 1u);
  const TestCase &t = run.runner.cases[0];
  EXPECT_TRUE(t.isStylesheetCase);
  EXPECT_EQ(t.queryLocation, dir.url("In/x/main.xsl"));
  EXPECT_EQ(t.queryText, "<xsl/>");
  // The principal source document becomes the context item, resolved below InputOffsetPath, while
  // the result document is resolved below ResultOffsetPath.
  EXPECT_EQ(t.contextItemSource, dir.url("In/x/doc.xml"));
  EXPECT_EQ(t.expectedOutputs, (std::map<std::string, std::string>{{dir.url("Out/x/r.out"), "text"}}));
  EXPECT_EQ(t.entryTemplateQName, "main");
  EXPECT_EQ(t.stylesheetParams, (std::map<std::string, std::string>{{"p", "v"}}));
  // A missing error-id reads as empty: the case still expects an error.
  EXPECT_EQ(t.expectedErrorCodes, (std::list<std::string>{"XTDE0640", ""}));
}

TEST(CatalogReaderTest, MissingAttributesReadAsEmptyText)
{
  ScratchDir dir;
  // A query without a name still gets its suffix, so the file looked up is just ".xq" in the
  // directory A.
  dir.write("A/.xq", "1");
  CatalogRun run;
  runCatalog(run, dir.write("catalog.xml", R"(<test-suite><test-group/>
      <test-case FilePath="A"><query/><input-file>s</input-file><output-file>r</output-file>
      </test-case></test-suite>)"));
  EXPECT_EQ(run.err, "");
  // A root without a namespace counts as a query catalog, and the two blanks enclose the empty
  // version.
  EXPECT_EQ(run.listener.calls, std::vector<std::string>{"version  query"});
  // The blank at the end of "enter " and "execute " is followed by an empty name; the unnamed
  // group and case are still passed on.
  EXPECT_EQ(run.runner.calls, (std::vector<std::string>{"enter ", "leave", "execute "}));
  ASSERT_EQ(run.runner.cases.size(), 1u);
  const TestCase &t = run.runner.cases[0];
  // Missing offsets leave the bases at the catalog's own directory.
  EXPECT_EQ(t.queryLocation, dir.url("A/.xq"));
  EXPECT_EQ(t.fileInputs, (std::map<std::string, std::string>{{"", "s"}}));
  EXPECT_EQ(t.expectedOutputs, (std::map<std::string, std::string>{{dir.url("A/r"), ""}}));
}

TEST(CatalogReaderTest, CatalogPathsBecomeFileUrls)
{
  const std::pair<const char *, const char *> table[] = {
    {"C:\\my dir\\c.xml", "file:///C:/my%20dir/c.xml"},
    {"/tmp/a b#c%d?e.xml", "file:///tmp/a%20b%23c%25d%3Fe.xml"},
    {"/tmp/plain.xml", "file:///tmp/plain.xml"},
  };
  for (const auto &row : table) EXPECT_EQ(conformance::catalogPathToUrl(row.first), row.second);
  // A relative path names a file of the working directory.
  const std::string cwd = std::filesystem::current_path().string();
  // Both sides go through the function, so a working directory with characters that need escaping
  // doesn't disturb the comparison.
  EXPECT_EQ(conformance::catalogPathToUrl("XQUTS/cat.xml"), conformance::catalogPathToUrl(cwd + "/XQUTS/cat.xml"));

  // A catalog in a directory whose name holds every escaped character is
  // read, and its relative references resolve inside that directory.
  ScratchDir dir;
  // The %25 here is literal text in a directory name. Its percent sign is escaped again, giving
  // %2525, so that decoding the URL once leads back to the real name.
  std::string sub = "we ird#dir%25?x";
  dir.write(sub + "/Queries/A/q.xq", "query");
  CatalogRun run;
  runCatalog(run, dir.write(sub + "/catalog.xml",
                            suite(QUERY_NS, R"(<test-case name="t" FilePath="A"><query name="q"/></test-case>)")));
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.runner.cases.size(), 1u);
  EXPECT_EQ(run.runner.cases[0].queryText, "query");
  // Spelled out by hand because ScratchDir::url does no escaping.
  EXPECT_EQ(run.runner.cases[0].queryLocation,
            "file://" + dir.path() + "/we%20ird%23dir%2525%3Fx/Queries/A/q.xq");
}

// The catalog is read from a path relative to the working directory, and
// its references resolve inside the catalog's directory.
TEST(CatalogReaderTest, RelativeCatalogPathIsTakenFromTheWorkingDirectory)
{
  ScratchDir dir;
  dir.write("XQUTS/Queries/A/q.xq", "query");
  dir.write("XQUTS/catalog.xml",
            suite(UPDATE_NS, R"(<test-case name="t" FilePath="A"><query name="q"/></test-case>)"));
  // The working directory belongs to the whole process, so it is remembered here and put back
  // straight after the run. That happens before the assertions, since a failing ASSERT leaves the
  // test at once and later tests would start in a removed directory.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  CatalogRun run;
  runCatalog(run, "XQUTS/catalog.xml");
  std::filesystem::current_path(before);
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.runner.cases.size(), 1u);
  EXPECT_EQ(run.runner.cases[0].queryText, "query");
  EXPECT_EQ(run.runner.cases[0].queryLocation, dir.url("XQUTS/Queries/A/q.xq"));
}

// A catalog that names its schema, on a host that cannot be reached or in a
// file that is not a schema, and an external DTD that is not one either, is
// read without loading any of them.
TEST(CatalogReaderTest, NamedSchemasAndDtdsAreNotLoaded)
{
  ScratchDir dir;
  dir.write("Queries/A/q.xq", "query");
  dir.write("broken.xsd", "<not a schema");
  dir.write("broken.dtd", "<!not a DTD");
  const std::string body = R"(<test-case name="t" FilePath="A"><query name="q"/></test-case>)";
  // The start tag is left open so that the first two catalogs can add their own schemaLocation
  // before closing it. The DOCTYPE rows use suite instead, since a DOCTYPE has to stand before the
  // root element.
  const std::string head = std::string("<test-suite xmlns=\"") + UPDATE_NS +
                           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"1\" "
                           "XQueryQueryOffsetPath=\"Queries/\" ResultOffsetPath=\"Results/\" ";
  // The .invalid domain is reserved and never resolves, so an attempt to load from it would fail.
  // The broken files do exist beside the catalog, so an attempt to load them would meet malformed
  // content.
  const std::string catalogs[] = {
    head + "xsi:schemaLocation=\"" + UPDATE_NS + " http://unreachable.invalid/Catalog.xsd\">" + body + "</test-suite>",
    head + "xsi:schemaLocation=\"" + UPDATE_NS + " broken.xsd\">" + body + "</test-suite>",
    "<!DOCTYPE test-suite SYSTEM \"http://unreachable.invalid/catalog.dtd\">" + suite(UPDATE_NS, body),
    "<!DOCTYPE test-suite SYSTEM \"broken.dtd\">" + suite(UPDATE_NS, body),
  };
  for (const std::string &catalog : catalogs) {
    SCOPED_TRACE(catalog.substr(0, 120));
    CatalogRun run;
    runCatalog(run, dir.write("catalog.xml", catalog));
    // Silence on standard error together with the executed case shows that none of the four
    // references got in the way.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.runner.calls, std::vector<std::string>{"execute t"});
  }
}

TEST(CatalogReaderTest, UnreadableQueryFilesGiveNotFound)
{
  // A directory in place of the query file opens but cannot be read.
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() + "/Queries/A/d.xq");
  // The counterpart of the directory: an empty file can be read, so its case runs with an empty
  // query and is not reported as missing.
  dir.write("Queries/A/empty.xq", "");
  CatalogRun run;
  runCatalog(run, dir.write("catalog.xml", suite(QUERY_NS, R"(
      <test-case name="d" FilePath="A"><query name="d"/></test-case>
      <test-case name="e" FilePath="A"><query name="empty"/></test-case>)")));
  EXPECT_EQ(run.listener.calls,
            expand({"version 1.0.2 query", "fail d||[]|Bad test! Query not found: $D/Queries/A/d.xq"},
                   dir));
  // Case d went to the listener as a failure, so the single case recorded by the runner is e.
  ASSERT_EQ(run.runner.cases.size(), 1u);
  EXPECT_EQ(run.runner.cases[0].queryText, "");
}

TEST(CatalogReaderTest, CatalogErrorsGoToStandardError)
{
  ScratchDir dir;
  CatalogRun missing;
  runCatalog(missing, dir.path() + "/none.xml");
  // Searching backwards from position 0 can match at the start alone, which makes this a test for
  // the prefix. The rest of the message is left open.
  EXPECT_EQ(missing.err.rfind("FATAL ERROR parsing catalog: ", 0), 0u) << missing.err;

  CatalogRun broken;
  // The group is never closed, so the end tag of the suite doesn't match and parsing stops there.
  runCatalog(broken, dir.write("catalog.xml", suite(QUERY_NS, "<test-group name=\"G\">")));
  EXPECT_EQ(broken.err.rfind("FATAL ERROR parsing catalog: ", 0), 0u) << broken.err;
  // Calls made before the error are not taken back, and no leave follows for the group that was
  // open.
  EXPECT_EQ(broken.runner.calls, std::vector<std::string>{"enter G"});

  // The reader reports recoverable errors through the same handler.
  CatalogRun recoverable;
  // This parser is never run, so the missing file doesn't matter; it serves as the handler for an
  // exception built by hand.
  TestSuiteParser parser(dir.path() + "/none.xml", &recoverable.runner);
  XStr message("bad thing"), empty("");
  xercesc::SAXParseException exc(message.str(), empty.str(), empty.str(), 1, 1);
  testing::internal::CaptureStderr();
  // Called through the handler interface, as the XML reader does. The expected prefix is "ERROR"
  // without "FATAL", which tells the two kinds apart.
  static_cast<xercesc::ErrorHandler &>(parser).error(exc);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR parsing catalog: bad thing\n");
}

}  // namespace
