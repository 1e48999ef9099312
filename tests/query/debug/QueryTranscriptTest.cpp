// Console sessions over a query parsed from text and written to a file, so
// that stops and listings show its lines: the exact standard output and
// standard error of each session. DIR in the expected texts stands for the
// scratch directory.
#include <string>

#include <gtest/gtest.h>

#include "QuerySession.hpp"

namespace {

using querysession::ScratchDir;
using querysession::Session;
using querysession::fileSession;

// Line 3 holds only the return clause, line 5 an operator at stack size 4
// with operands of its own, line 6 starts with a tab, and the literals run
// on past line 13.
const char *const LINES = "(: a query for the console sessions :)\n"
                          "let $x := 3\n"
                          "return (\n"
                          "  42\n"
                          "  , $x idiv 1 +\n"
                          "\t$x,\n"
                          "  \"seven\",\n"
                          "  \"eight\",\n"
                          "  \"nine\",\n"
                          "  \"ten\",\n"
                          "  \"eleven\",\n"
                          "  \"twelve\",\n"
                          "  \"thirteen\",\n"
                          "  \"fourteen\")\n";

const char *const RESULT_AFTER_6 = "seven\neight\nnine\nten\neleven\ntwelve\nthirteen\nfourteen\n";

class QueryTranscriptTest : public ::testing::Test
{
protected:
  // A session over `text` written at DIR/`relative`.
  Session session(const std::string &commands, const std::string &relative = "home/u/test.xq",
                  const std::string &text = LINES)
  {
    Session s = fileSession(dir.write(relative, text), text, commands);
    s.out = withoutDir(s.out);
    s.err = withoutDir(s.err);
    return s;
  }
  std::string withoutDir(std::string text) const
  {
    for(size_t at; (at = text.find(dir.path())) != std::string::npos;) text.replace(at, dir.path().size(), "DIR");
    return text;
  }

  ScratchDir dir;
};

TEST_F(QueryTranscriptTest, CommandsAtTheIdlePromptAndTheEndOfInputThere)
{
  Session s = session("frob\nhelp\nbreakpoints\nbreak q.xq:12:5\ntbreak " + dir.path() +
                      "/home/u/test.xq:4:3\ntb 9\nbreakpoints\ndisable 0\nenable 99\ndisable 1\nbreakpoints\n"
                      "frame 1\ncontinue now\nbacktrace\n");
  EXPECT_EQ("\ndebug> "
            "\ndebug> \nCommand Summary\n---------------\n\n"
            "backtrace     - Prints a stack trace of the currently evaluating query\n"
            "break         - Sets a break point\n"
            "breakpoints   - Lists the break points set\n"
            "continue      - Continues execution of the query\n"
            "disable       - Disables the break point indentified by the numeric argument\n"
            "enable        - Enables the break point indentified by the numeric argument\n"
            "optimizeFocus - Enables or disable focus optimisations\n"
            "frame         - Changes the current frame\n"
            "help          - Print help information.  Use 'help commandName' for extended help\n"
            "lazy          - Enables or disable lazy evaluation optimisations\n"
            "list          - Prints the query at the current frame\n"
            "next          - Skips query execution to the end of the current sub-expression\n"
            "projection    - Enables or disable document projection optimisations\n"
            "query         - Executes a query in the context of the current frame\n"
            "queryplan     - Prints the query plan for the expression at the current frame\n"
            "quit          - Exits the debugger\n"
            "run           - Runs the query. If the query is already running it will be re-started\n"
            "step          - Skips query execution forward one sub-expression\n"
            "\ndebug> "
            "\ndebug> Breakpoint #1 set at q.xq:12:5\n"
            "\ndebug> Breakpoint #2 set at DIR/home/u/test.xq:4:3\n"
            "\ndebug> "
            "\ndebug> Breakpoint #1 set at q.xq:12:5\n[temporary] Breakpoint #2 set at DIR/home/u/test.xq:4:3\n"
            "\ndebug> \ndebug> \ndebug> "
            "\ndebug> [disabled] Breakpoint #1 set at q.xq:12:5\n"
            "[temporary] Breakpoint #2 set at DIR/home/u/test.xq:4:3\n"
            "\ndebug> \ndebug> \ndebug> \ndebug> ",
            s.out);
  // A breakpoint in a file that can be read shows its line and column.
  EXPECT_EQ("Unknown command: frob\n"
            "No breakpoints set\n"
            "No query execution in progress.\n"
            "  42\n  ^ \n"
            "Invalid break point number: 0\n"
            "Invalid break point number: 99\n"
            "  42\n  ^ \n"
            "Invalid frame number: 1\n"
            "Wrong number of arguments\n"
            "No query execution in progress.\n",
            s.err);
}

TEST_F(QueryTranscriptTest, ALineBreakpointStopsAtTheEnterAndExitThroughTheBaseName)
{
  Session s = session("break q/test.xq:3\ntbreak test.xq:3\nbreak test.xq:3\nrun\ncontinue\ncontinue\nbreakpoints\n");
  EXPECT_EQ(std::string("\ndebug> Breakpoint #1 set at q/test.xq:3:0\n"
                        "\ndebug> Breakpoint #2 set at test.xq:3:0\n"
                        "\ndebug> Breakpoint #3 set at test.xq:3:0\n"
                        "\ndebug> "
                        "\ndebug> 42\n6\n") +
              RESULT_AFTER_6 +
              "\ndebug> \nQuery completed.\n"
              "\ndebug> Breakpoint #1 set at q/test.xq:3:0\n"
              "[disabled] [temporary] Breakpoint #2 set at test.xq:3:0\n"
              "Breakpoint #3 set at test.xq:3:0\n"
              "\ndebug> ",
            s.out);
  EXPECT_EQ("Breakpoint #2, Entering #0 in <Return> at DIR/home/u/test.xq:3:1\n\nreturn (\n^       \n"
            "Breakpoint #3, Exiting #0 in <Return> at DIR/home/u/test.xq:3:1\n\nreturn (\n^       \n",
            s.err);
}

TEST_F(QueryTranscriptTest, AFolderAndFileBreakpointIsNeitherTheFileNorItsBaseName)
{
  Session s = session("break q/test.xq:3\nrun\n", "home/u/q/test.xq");
  EXPECT_EQ(std::string("\ndebug> Breakpoint #1 set at q/test.xq:3:0\n\ndebug> 42\n6\n") + RESULT_AFTER_6 +
              "\nQuery completed.\n\ndebug> ",
            s.out);
  EXPECT_EQ("", s.err);
}

TEST_F(QueryTranscriptTest, NextAtStackSizeFourStopsAfterThatFramesExit)
{
  Session s = session("break test.xq:5:8\nrun\nbt\nnext\nquit\n");
  EXPECT_EQ("\ndebug> Breakpoint #1 set at test.xq:5:8\n\ndebug> 42\n\ndebug> \ndebug> 6\n\ndebug> ", s.out);
  // The operands of idiv, one level deeper, and its own exit pass by.
  EXPECT_EQ("Breakpoint #1, Entering #0 in <Operator name=\"idiv\"> at DIR/home/u/test.xq:5:8\n"
            "\n  , $x idiv 1 +\n       ^       \n"
            "#0 in <Operator name=\"idiv\"> at DIR/home/u/test.xq:5:8\n"
            "#1 in <Operator name=\"plus\"> at DIR/home/u/test.xq:5:15\n"
            "#2 in <Sequence> at DIR/home/u/test.xq:5:3\n"
            "#3 in <Return> at DIR/home/u/test.xq:3:1\n"
            "Exiting #0 in <Operator name=\"plus\"> at DIR/home/u/test.xq:5:15\n"
            "\n  , $x idiv 1 +\n              ^\n",
            s.err);
}

TEST_F(QueryTranscriptTest, TypedQueriesSeeTheFramesVariablesAndReportTheirErrors)
{
  Session s = session("break test.xq:5:8\nrun\nquery {$x * 10}\nprint \"$x +\"\nqueryplan\nquit\n");
  EXPECT_EQ("\ndebug> Breakpoint #1 set at test.xq:5:8\n\ndebug> 42\n\ndebug> 30\n\ndebug> "
            "\ndebug> <Operator name=\"idiv\">\n"
            "  <Variable name=\"x\"/>\n"
            "  <NumericLiteral value=\"1.0E0\" typeuri=\"http://www.w3.org/2001/XMLSchema\" typename=\"integer\"/>\n"
            "</Operator>\n\n"
            "\ndebug> ",
            s.out);
  // The typed text has no file: its own line is shown, and a column past its
  // end, with no line end after it, gets no caret.
  EXPECT_EQ("Breakpoint #1, Entering #0 in <Operator name=\"idiv\"> at DIR/home/u/test.xq:5:8\n"
            "\n  , $x idiv 1 +\n       ^       \n"
            ":1:5: error: syntax error, unexpected <end of file> [err:XPST0003]\n$x +\n    \n",
            s.err);
}

TEST_F(QueryTranscriptTest, ListingsAndTheCaretLineAndTheEndOfInputWhileStopped)
{
  Session s = session("tbreak test.xq:2:5\ntbreak test.xq:6\nbreak test.xq:10\nrun\nlist\ncontinue\ncontinue\nlist\n"
                      "frame 9\n");
  EXPECT_EQ("\ndebug> Breakpoint #1 set at test.xq:2:5\n"
            "\ndebug> Breakpoint #2 set at test.xq:6:0\n"
            "\ndebug> Breakpoint #3 set at test.xq:10:0\n"
            "\ndebug> \ndebug> \ndebug> 42\n\ndebug> 6\nseven\neight\nnine\n\ndebug> \ndebug> \ndebug> ",
            s.out);
  EXPECT_EQ("Breakpoint #1, Entering #0 in <LetTuple uri=\"\" name=\"x\"> at DIR/home/u/test.xq:2:5\n"
            "\nlet $x := 3\n    ^      \n"
            "#0 in <LetTuple uri=\"\" name=\"x\"> at DIR/home/u/test.xq:2:5\n"
            "\n"
            "  1: (: a query for the console sessions :)\n"
            "  2: let $x := 3\n"
            "  3: return (\n"
            "  4:   42\n"
            "  5:   , $x idiv 1 +\n"
            "  6: \t$x,\n"
            "  7:   \"seven\",\n"
            "Breakpoint #2, Entering #0 in <Variable name=\"x\"/> at DIR/home/u/test.xq:6:2\n"
            "\n\t$x,\n\t^  \n"
            "Breakpoint #3, Entering #0 in <Literal value=\"ten\" typeuri=\"http://www.w3.org/2001/XMLSchema\" "
            "typename=\"string\"/> at DIR/home/u/test.xq:10:3\n"
            "\n  \"ten\",\n  ^     \n"
            "#0 in <Literal value=\"ten\" typeuri=\"http://www.w3.org/2001/XMLSchema\" typename=\"string\"/> at "
            "DIR/home/u/test.xq:10:3\n"
            "\n"
            "  7:   \"seven\",\n"
            "  8:   \"eight\",\n"
            "  9:   \"nine\",\n"
            " 10:   \"ten\",\n"
            " 11:   \"eleven\",\n"
            " 12:   \"twelve\",\n"
            " 13:   \"thirteen\",\n"
            "Invalid frame number: 9\n",
            s.err);
}

TEST_F(QueryTranscriptTest, AnErrorCannotResumeAndTheEndOfInputEndsTheFailedRun)
{
  Session s = session("run\ncontinue\n", "err.xq", "(1,\n  1 idiv 0)");
  EXPECT_EQ("\ndebug> 1\n\ndebug> \ndebug> ", s.out);
  EXPECT_EQ("Error: Division by zero [err:FOAR0001]\n"
            "#0 in <Operator name=\"idiv\"> at DIR/err.xq:2:5\n"
            "\n  1 idiv 0)\n    ^      \n"
            "An error has occurred - query execution cannot resume\n",
            s.err);
}

} // namespace
