// The trace lines of MyDebugListener over fake frames: the text found for a
// line and column, frames outside the text, and the indentation of nested
// calls.
#include <climits>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "MyDebugListener.hpp"

namespace {

const std::string programQuery = "for $a in collection('debugContainer.corvane')/root/a\n"
                                 "where $a>'2'\n"
                                 "return $a";

class FakeFrame : public Corvane::XmlStackFrame
{
public:
  FakeFrame(int line, int column, const char *file = "q") : file_(file), line_(line), column_(column) {}

  const char *getQueryFile() const override { return file_; }
  int getQueryLine() const override { return line_; }
  int getQueryColumn() const override { return column_; }

private:
  const char *file_;
  int line_, column_;
};

// Standard output while it lives.
class CapturedOutput
{
public:
  CapturedOutput() : old_(std::cout.rdbuf(out_.rdbuf())) {}
  ~CapturedOutput() { std::cout.rdbuf(old_); }
  std::string text() const { return out_.str(); }

private:
  std::ostringstream out_;
  std::streambuf *old_;
};

// The line `start` prints for a frame at (line, column) of `query`.
std::string startLine(const std::string &query, int line, int column)
{
  MyDebugListener listener(query);
  FakeFrame frame(line, column);
  CapturedOutput out;
  listener.start(&frame);
  return out.text();
}

std::string expected(const std::string &text, int line, int column)
{
  return "{START}:\"" + text + "\" at q:" + std::to_string(line) + ":" + std::to_string(column) + "\n";
}

struct TraceCase
{
  const char *query;
  int line, column;
  const char *text;
};

TEST(MyDebugListener, TraceShowsTheRestOfTheFramesLineFromItsColumn)
{
  const std::string withEmptyLine = "ab\n\ncd\nef";
  const TraceCase cases[] = {
    // The whole first line, without its line break.
    {programQuery.c_str(), 1, 1, "for $a in collection('debugContainer.corvane')/root/a"},
    {programQuery.c_str(), 2, 7, "$a>'2'"},
    {programQuery.c_str(), 3, 8, "$a"},
    // The last line runs to the end of the text.
    {programQuery.c_str(), 3, 1, "return $a"},
    {programQuery.c_str(), 3, 9, "a"},
    {"x", 1, 1, "x"},
    {"ab\ncd\n", 2, 2, "d"},
    // An empty line runs to the end of the text; the lines after it are
    // found as usual.
    {withEmptyLine.c_str(), 2, 1, "\ncd\nef"},
    {withEmptyLine.c_str(), 3, 2, "d"},
    {withEmptyLine.c_str(), 4, 1, "ef"},
  };
  for(const TraceCase &c : cases)
    EXPECT_EQ(expected(c.text, c.line, c.column), startLine(c.query, c.line, c.column))
      << c.line << ":" << c.column << " of " << c.query;
}

TEST(MyDebugListener, AFrameOutsideTheTextShowsNoText)
{
  const TraceCase cases[] = {
    {programQuery.c_str(), 0, 1, ""},
    {programQuery.c_str(), 1, 0, ""},
    {programQuery.c_str(), -1, 1, ""},
    {programQuery.c_str(), 1, -5, ""},
    {programQuery.c_str(), INT_MIN, INT_MIN, ""},
    // Beyond the last line, and beyond the end of a line.
    {programQuery.c_str(), 4, 1, ""},
    {programQuery.c_str(), INT_MAX, 1, ""},
    {programQuery.c_str(), 2, 13, ""},
    {programQuery.c_str(), 3, 10, ""},
    {programQuery.c_str(), 1, INT_MAX, ""},
    // The empty line after a final line break, and an empty text.
    {"ab\n", 2, 1, ""},
    {"", 1, 1, ""},
  };
  for(const TraceCase &c : cases)
    EXPECT_EQ(expected(c.text, c.line, c.column), startLine(c.query, c.line, c.column))
      << c.line << ":" << c.column << " of " << c.query;
}

TEST(MyDebugListener, NestedCallsIndentFourBlanksALevelAndABalancedSequenceEndsAtTheStart)
{
  MyDebugListener listener("abc");
  FakeFrame frame(1, 2, "loc");
  CapturedOutput out;
  listener.start(&frame);
  listener.enter(&frame);
  listener.start(&frame);
  listener.enter(&frame);
  listener.exit(&frame);
  listener.end(&frame);
  listener.exit(&frame);
  listener.end(&frame);
  // Back at the depth a new listener has: a start prints at the left
  // margin and an enter inside it four blanks further right.
  listener.start(&frame);
  listener.enter(&frame);
  EXPECT_EQ("{START}:\"bc\" at loc:1:2\n"
            "    [ENTER]:\"bc\" at loc:1:2\n"
            "        {START}:\"bc\" at loc:1:2\n"
            "            [ENTER]:\"bc\" at loc:1:2\n"
            "            [EXIT]:\"bc\" at loc:1:2\n"
            "        {END}:\"bc\" at loc:1:2\n"
            "    [EXIT]:\"bc\" at loc:1:2\n"
            "{END}:\"bc\" at loc:1:2\n"
            "{START}:\"bc\" at loc:1:2\n"
            "    [ENTER]:\"bc\" at loc:1:2\n",
            out.text());
}

} // namespace
