// A derived runner that runs an update test case's states together: the
// catalog reader hands them over one by one under the test case's name,
// and the runner runs them in order over one set of input documents, so
// that each state sees what the states before it changed.

#include <gtest/gtest.h>

#include "ConformanceSupport.hpp"
#include "conformance/TestSuiteParser.hpp"

#include "../../../bench/query/update-suite/UpdateSuiteRunner.hpp"

using conftest::RecordingListener;
using conftest::ScratchDir;

namespace {

TEST(UpdateStatesTest, ThreeStatesRunInOrderOverOneDocument)
{
  Vintrel engine;
  ScratchDir dir;
  dir.write("TestSources/d.xml", "<a/>");
  const std::string decl = "declare variable $input-context external; ";
  dir.write("Queries/XQuery/Insert/s0.xq", decl + "insert node <b n='{count($input-context/a/b)}'/> into $input-context/a");
  dir.write("Queries/XQuery/Insert/s1.xq", decl + "insert node <b n='{count($input-context/a/b)}'/> into $input-context/a");
  dir.write("Queries/XQuery/Insert/s2.xq", decl + "$input-context/a");
  dir.write("Queries/XQuery/Insert/one.xq", decl + "count($input-context/a/b)");
  dir.write("ExpectedTestResults/Insert/three-2.xml", "<a><b n='0'/><b n='1'/></a>");
  dir.write("ExpectedTestResults/Insert/one.txt", "0");
  const std::string input = "<input-file variable=\"input-context\">d</input-file>";
  dir.write("catalog.xml",
            "<test-suite xmlns=\"http://www.w3.org/2005/02/query-test-update\" version=\"1\" "
            "XQueryQueryOffsetPath=\"Queries/XQuery/\" ResultOffsetPath=\"ExpectedTestResults/\">"
            "<sources><source ID=\"d\" FileName=\"TestSources/d.xml\"/></sources>"
            "<test-group name=\"Insert\">"
            "<test-case name=\"three\" FilePath=\"Insert/\">"
            "<state time=\"0\"><query name=\"s0\"/>" + input + "</state>"
            "<state time=\"1\"><query name=\"s1\"/>" + input + "</state>"
            "<state time=\"2\"><query name=\"s2\"/>" + input +
            "<output-file compare=\"XML\">three-2.xml</output-file></state></test-case>"
            // The next test case starts from the source as it is in the suite.
            "<test-case name=\"one\" FilePath=\"Insert/\"><query name=\"one\"/>" + input +
            "<output-file compare=\"Text\">one.txt</output-file></test-case>"
            "</test-group></test-suite>");

  RecordingListener listener;
  UpdateSuiteRunner runner(&listener, dir.path() + "/scratch");
  TestSuiteParser parser(dir.path() + "/catalog.xml", &runner);
  parser.run();
  runner.finish();
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"version 1 update", "start Insert", "pass three|", "pass three|",
                                                      "pass three|", "pass one|", "end"}));
  EXPECT_EQ(dir.read("TestSources/d.xml"), "<a/>");
}

}  // namespace
