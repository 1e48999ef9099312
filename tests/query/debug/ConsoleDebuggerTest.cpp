// The console debugger's command parser, command table and command loop,
// driven with scripted input over a scripted run: each test feeds standard
// input and compares what reaches standard output and standard error.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debug/BaseInteractiveDebugger.hpp"
#include "debug/DebugCommand.hpp"
#include "debug/InputParser.hpp"

#include "ScriptedDebugger.hpp"

namespace {

std::vector<std::string> parse(const std::string &text, int *lines = nullptr)
{
  std::istringstream in(text);
  InputParser parser;
  InputParser::Args args;
  const int n = parser.parse(in, args);
  if(lines != nullptr) *lines = n;
  return args;
}

typedef std::vector<std::string> Args;

// Quotes group words only where they enclose a whole argument: "a b" loses its quotes, but x"a b"
// and "x"y keep them. Braces nest, so just the outer pair is dropped. Empty quotes yield one empty
// argument, a blank line none.
TEST(InputParserTest, SplitsQuotesBracesEscapesAndComments)
{
  const struct {
    const char *line;
    Args args;
  } cases[] = {
    {"query {$x + 1}", {"query", "$x + 1"}},
    {"print \"a b\" c", {"print", "a b", "c"}},
    {"frame 2 # a comment", {"frame", "2"}},
    {"frame 2#x", {"frame", "2"}},
    {"a\\tb", {"a\tb"}},
    {"\"x\"y", {"\"x\"y"}},
    {"x\"a b\"", {"x\"a b\""}},
    {"'it''s'", {"'it''s'"}},
    {"print \"a # b\"", {"print", "a # b"}},
    {"{a {b} c}", {"a {b} c"}},
    {"  \t ", {}},
    {"\"\"", {""}},
    {"a\\nb \\q", {"a\nb", "q"}},
  };
  for(const auto &c : cases) EXPECT_EQ(c.args, parse(c.line)) << c.line;
}

TEST(InputParserTest, OpenBracesQuotesAndBackslashesContinueOnTheNextLine)
{
  int lines = 0;
  // The parser stops after the line that closes the brace, leaving next unread, so the count is 2.
  // A line break inside braces or quotes stays in the argument; one after a backslash separates
  // arguments.
  EXPECT_EQ((Args{"query", "count(\n1)"}), parse("query {count(\n1)}\nnext\n", &lines));
  EXPECT_EQ(2, lines);
  EXPECT_EQ((Args{"print", "a", "b"}), parse("print a\\\nb\n", &lines));
  EXPECT_EQ(2, lines);
  EXPECT_EQ((Args{"print", "a\nb"}), parse("print \"a\nb\"", &lines));
}

TEST(InputParserTest, AtTheEndOfTheInputItReturnsWhatItHas)
{
  // Unclosed quotes and braces are not errors here: the text gathered so far becomes the last
  // argument, without its opening mark. A lone final backslash adds nothing.
  EXPECT_EQ((Args{"print", "abc"}), parse("print \"abc"));
  EXPECT_EQ((Args{"query", "count("}), parse("query {count("));
  EXPECT_EQ((Args{"a"}), parse("a \\"));
  EXPECT_EQ((Args{}), parse(""));
}

class ConsoleDebuggerTest : public ::testing::Test
{
protected:
  // Runs the debugger over `script`; standard output and error are kept.
  void transcript(const std::string &script)
  {
    std::istringstream in(script);
    std::ostringstream out, err;
    // The debugger uses the global streams, so their buffers are swapped for the run. The old ones
    // must be back before this function returns, or the globals would point into destroyed string
    // streams.
    std::streambuf *oldIn = std::cin.rdbuf(in.rdbuf());
    std::streambuf *oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf *oldErr = std::cerr.rdbuf(err.rdbuf());
    std::cin.clear();
    debugger.debug();
    std::cin.rdbuf(oldIn);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    std::cin.clear();
    stdout_ = out.str();
    stderr_ = err.str();
  }

  ScriptedDebugger debugger;
  std::string stdout_, stderr_;
};

// Prefixes count for names and aliases alike, and table order settles ties: b gives backtrace, br
// gives break, and pri, which projection does not start with, reaches query through an alias. An
// empty word finds nothing.
TEST_F(ConsoleDebuggerTest, WordsSelectTheFirstMatchingCommandByNameOrAlias)
{
  const struct {
    const char *typed, *command;
  } cases[] = {{"b", "backtrace"},  {"br", "break"},     {"breakp", "breakpoints"}, {"bp", "breakpoints"},
               {"bps", "breakpoints"}, {"bt", "backtrace"}, {"l", "lazy"},        {"li", "list"},
               {"p", "projection"}, {"pr", "projection"}, {"pri", "query"},   {"q", "query"},            {"qp", "queryplan"},
               {"queryp", "queryplan"}, {"qui", "quit"}, {"ex", "quit"},           {"t", "break"},
               {"tb", "break"},     {"?", "help"},      {"HELP", "help"},          {"Help", "help"},
               {"h", "help"},       {"", nullptr},      {"breakpointsx", nullptr}, {"optimizefocus", "optimizeFocus"}};
  for(const auto &c : cases) {
    std::string word = c.typed;
    DebugCommand *command = debugger.findCommand(word);
    if(c.command == nullptr) EXPECT_EQ(nullptr, command) << c.typed;
    else {
      ASSERT_NE(nullptr, command) << c.typed;
      EXPECT_STREQ(c.command, command->getCommandName()) << c.typed;
      // On success findCommand has rewritten its argument to the full command name, so each case
      // needs its own copy of the typed word.
      EXPECT_EQ(c.command, word);
    }
  }
}

TEST_F(ConsoleDebuggerTest, UnknownCommandsAreReportedAndTheEndOfInputEndsTheLoop)
{
  // The quoted empty word counts as a command with an empty name. Two commands give three prompts
  // because the last one meets the end of the input.
  transcript("frobnicate\n\"\"\n");
  EXPECT_EQ("\ndebug> \ndebug> \ndebug> ", stdout_);
  EXPECT_EQ("Unknown command: frobnicate\nUnknown command: \n", stderr_);
}

TEST_F(ConsoleDebuggerTest, HelpPrintsTheSummaryAndDetails)
{
  // The empty second line repeats the command before it. Unlike command lookup, help b does not
  // stop at the first match: backtrace, break and breakpoints are all described.
  transcript("help\n\nhelp b\nhelp zz\nhelp a b\n");
  EXPECT_NE(std::string::npos, stdout_.find("\ndebug> \nCommand Summary\n---------------\n\nbacktrace     - Prints a "
                                            "stack trace of the currently evaluating query\n"));
  EXPECT_NE(std::string::npos,
            stdout_.find("optimizeFocus - Enables or disable focus optimisations\n"));
  EXPECT_NE(std::string::npos, stdout_.find("disable       - Disables the break point indentified by the numeric "
                                            "argument\n"));
  // The repeated empty line prints the summary again.
  EXPECT_NE(std::string::npos, stdout_.find("Command Summary", stdout_.find("Command Summary") + 1));
  EXPECT_NE(std::string::npos, stdout_.find("\nbacktrace -- Prints a stack trace of the currently evaluating "
                                            "query\n\nUsage: backtrace\n\n\nbreak -- Sets a break point\n\nUsage: "
                                            "break [file:line:column]\n"));
  EXPECT_NE(std::string::npos, stdout_.find("\nbreakpoints -- Lists the break points set\n\nUsage: breakpoints\n"));
  EXPECT_EQ(std::string::npos, stdout_.find("\ncontinue --"));
  EXPECT_EQ("Unknown command: zz\nWrong number of arguments\n", stderr_);
}

TEST_F(ConsoleDebuggerTest, BreakpointsAreSetListedEnabledAndDisabled)
{
  // Numbers start at 1 in order of creation, so with two break points 0 and 99 are both refused. A
  // missing column is shown as 0. A line without a file, or a bare break, needs a running query.
  transcript("breakpoints\nbreak q.xq:12:5\ntbreak t.xq:3\ntb 7\nbreak q.xq\nbreak\ndisable 0\ndisable 99\n"
             "disable 1\nbps\nenable 1\nbreak a b\n");
  EXPECT_EQ("\ndebug> \ndebug> Breakpoint #1 set at q.xq:12:5\n"
            "\ndebug> Breakpoint #2 set at t.xq:3:0\n"
            "\ndebug> \ndebug> \ndebug> \ndebug> \ndebug> \ndebug> "
            "\ndebug> [disabled] Breakpoint #1 set at q.xq:12:5\n[temporary] Breakpoint #2 set at t.xq:3:0\n"
            "\ndebug> \ndebug> \ndebug> ",
            stdout_);
  EXPECT_EQ("No breakpoints set\nNo query execution in progress.\nBreakpoint not recognized: q.xq\n"
            "No query execution in progress.\nInvalid break point number: 0\nInvalid break point number: 99\n"
            "Wrong number of arguments\n",
            stderr_);
}

TEST_F(ConsoleDebuggerTest, SwitchesAndCommandsThatNeedARunningQuery)
{
  // The switches and queryplan work with no query running, while the stepping and frame commands
  // report on standard error. After lazy yes evaluation is reported off; it takes the word on.
  transcript("lazy yes\nlazy on\noptimizeFocus off\nprojection on\ncontinue\nnext\nbacktrace\ncontinue now\n"
             "frame 0\nlist\nquery {.}\nqueryplan\n");
  EXPECT_FALSE(debugger.focus);
  EXPECT_TRUE(debugger.lazy);
  EXPECT_EQ("\ndebug> Lazy evaluation off\n\ndebug> Lazy evaluation on\n\ndebug> Focus optimizations off\n"
            "\ndebug> Document projection on\n\ndebug> \ndebug> \ndebug> \ndebug> \ndebug> \ndebug> \ndebug> "
            "\ndebug> <Plan/>\n\ndebug> ",
            stdout_);
  EXPECT_EQ("No query execution in progress.\nNo query execution in progress.\nNo query execution in progress.\n"
            "Wrong number of arguments\nInvalid frame number: 0\nThere is no current frame\n"
            "There is no current frame\n",
            stderr_);
}

TEST_F(ConsoleDebuggerTest, BreakpointsMatchTheFileOrItsBaseName)
{
  // An event holds its kind (e for entry, x for exit), stack size, file, line and column. Break
  // point 2 matches the first event by base name and, being temporary, is then disabled, so the
  // exit passes. Break point 1 stays silent: q/test.xq is neither the full path nor the base name
  // of the third event.
  debugger.events = {{'e', 1, "/home/u/test.xq", 3, 0}, {'x', 1, "/home/u/test.xq", 3, 0},
                     {'e', 1, "/home/u/q/test.xq", 3, 4}, {'e', 1, "/home/u/other.xq", 3, 4}};
  transcript("break q/test.xq:3\ntbreak test.xq:3\nrun\ncontinue\nbreakpoints\nquit\n");
  EXPECT_EQ("Breakpoint #2, Entering #0 at /home/u/test.xq:3:0 (0)\n", stderr_);
  EXPECT_NE(std::string::npos, stdout_.find("\nQuery completed.\n"));
  EXPECT_NE(std::string::npos, stdout_.find("Breakpoint #1 set at q/test.xq:3:0\n[disabled] [temporary] Breakpoint #2 "
                                            "set at test.xq:3:0\n"));
}

TEST_F(ConsoleDebuggerTest, NextStopsAfterTheExitAtTheSameStackSize)
{
  debugger.events = {{'e', 4, "f", 1, 1}, {'e', 5, "f", 2, 1}, {'x', 5, "f", 2, 1},
                     {'x', 4, "f", 1, 1}, {'e', 4, "f", 3, 1}, {'x', 4, "f", 3, 1}};
  transcript("step\nnext\ncontinue\n");
  EXPECT_EQ("Entering #0 at f:1:1 (0)\nEntering #0 at f:3:1 (0)\n", stderr_);
  EXPECT_NE(std::string::npos, stdout_.find("\nQuery completed.\n"));
}

TEST_F(ConsoleDebuggerTest, AFailedQueryCannotResumeAndTheEndOfInputEndsIt)
{
  debugger.events = {{'e', 1, "f", 1, 1}, {'!', 1, "f", 1, 1}};
  transcript("run\ncontinue\n");
  EXPECT_EQ("Error: boom\n#0 at f:1:1 (0)\nAn error has occurred - query execution cannot resume\n", stderr_);
  EXPECT_EQ(std::string::npos, stdout_.find("Query completed."));
}

TEST_F(ConsoleDebuggerTest, RunRestartsAStoppedQuery)
{
  // Each run replays the events from the start, so the entry stop is reported twice. A break point
  // matches exits too, so the first continue stops again and the second completes the query.
  debugger.events = {{'e', 1, "f", 1, 1}, {'x', 1, "f", 1, 1}};
  transcript("break f:1\nrun\nrun\ncontinue\ncontinue\n");
  EXPECT_EQ("Breakpoint #1, Entering #0 at f:1:1 (0)\nBreakpoint #1, Entering #0 at f:1:1 (0)\n"
            "Breakpoint #1, Exiting #0 at f:1:1 (0)\n",
            stderr_);
  EXPECT_NE(std::string::npos, stdout_.find("\nQuery completed.\n"));
}

std::string listing(const XMLCh *text, unsigned int line, unsigned int column, unsigned int context)
{
  std::ostringstream err;
  std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
  BaseInteractiveDebugger::outputLocationFromString(text, line, column, context);
  std::cerr.rdbuf(old);
  return err.str();
}

TEST(SourceListingTest, LinesAroundThePositionAndTheCaretLine)
{
  // CR LF, CR and LF each end one line, and the window is cut to the five lines there are.
  EXPECT_EQ("  1: one\n  2: two\n  3: three\n  4: four\n  5: five\n",
            listing(u"one\ntwo\r\nthree\rfour\nfive", 2, 1, 6));
  std::u16string many;
  for(int i = 1; i <= 120; ++i) many += u"l" + std::u16string(1, u'a' + i % 26) + u"\n";
  EXPECT_EQ("  7: lh\n  8: li\n  9: lj\n 10: lk\n 11: ll\n 12: lm\n 13: ln\n", listing(many.c_str(), 10, 1, 6));
  EXPECT_EQ("100: lw\n101: lx\n", listing(many.c_str(), 100, 1, 1));
  // With context 0 the line is printed unnumbered above a caret line. Tabs are copied into that
  // line so the caret stays aligned, and column 3 of ab puts it just past the end.
  EXPECT_EQ("a\tbc\n \t^ \n", listing(u"a\tbc", 1, 3, 0));
  EXPECT_EQ("ab\n  ^\n", listing(u"ab\ncd", 1, 3, 0));
  EXPECT_EQ("", listing(u"ab", 0, 1, 6));
  EXPECT_EQ("", listing(u"ab\ncd", 7, 1, 0));
}

TEST(RegexFindTest, GroupsOfTheFirstMatch)
{
  // The greedy first part runs to the last slash, so group 1 is the base name; a path with
  // backslashes alone has no match and gives an empty string.
  EXPECT_EQ("test.xq", BaseInteractiveDebugger::regexFind(".*/(.*)", "/home/u/test.xq", 1));
  EXPECT_EQ("", BaseInteractiveDebugger::regexFind(".*/(.*)", "c:\\q\\test.xq", 1));
  EXPECT_EQ("<Literal value=\"1\"/>",
            BaseInteractiveDebugger::regexFind("(<[^>]+>)", "<Literal value=\"1\"/>\n<X>", 1));
  EXPECT_EQ("", BaseInteractiveDebugger::regexFind("([0-9]+)(:([0-9]+))?", "12", 3));
  std::ostringstream err;
  std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
  // An unclosed group is an invalid pattern: the exception is reported on standard error and the
  // result is empty.
  EXPECT_EQ("", BaseInteractiveDebugger::regexFind("(", "x", 1));
  std::cerr.rdbuf(old);
  EXPECT_EQ(0u, err.str().find("Regex exception: "));
}

} // namespace
