// Fuzz target for the trace lines of the example program's listener.
//
// Input: the frame's line and column (four bytes each, little-endian, as
// signed numbers), then the query text. The listener prints a start and an
// end line for the frame into a buffer. Each line must have the trace form,
// and its text must be a piece of the query: a line or column outside the
// text gives an empty text, never a read outside it. Any exception, a text
// that is no piece of the query, or a sanitizer report is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "MyDebugListener.hpp"

namespace {

void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

class Frame : public Corvane::XmlStackFrame
{
public:
  Frame(int line, int column) : line_(line), column_(column) {}
  const char *getQueryFile() const override { return "f"; }
  int getQueryLine() const override { return line_; }
  int getQueryColumn() const override { return column_; }

private:
  int line_, column_;
};

int32_t number(const uint8_t *p)
{
  uint32_t v = 0;
  for(int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  int32_t n;
  std::memcpy(&n, &v, sizeof(n));
  return n;
}

// The text of `line`, between `label:"` and `" at f:<line>:<column>\n`.
std::string textOf(const std::string &line, const std::string &label, int32_t l, int32_t c)
{
  const std::string head = label + ":\"";
  const std::string tail = "\" at f:" + std::to_string(l) + ":" + std::to_string(c) + "\n";
  if(line.size() < head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
     line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    finding("a trace line without the trace form");
  return line.substr(head.size(), line.size() - head.size() - tail.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if(size < 8) return 0;
  const int32_t line = number(data);
  const int32_t column = number(data + 4);
  // The text in a buffer of its own size, so that a read past its end is
  // a sanitizer report.
  const std::string query(reinterpret_cast<const char *>(data + 8), size - 8);

  std::ostringstream out;
  std::streambuf *old = std::cout.rdbuf(out.rdbuf());
  try {
    MyDebugListener listener(query);
    Frame frame(line, column);
    listener.start(&frame);
    const std::string started = out.str();
    out.str("");
    listener.end(&frame);
    const std::string ended = out.str();
    std::cout.rdbuf(old);

    const std::string text = textOf(started, "{START}", line, column);
    if(textOf(ended, "{END}", line, column) != text) finding("start and end show different texts");
    if(query.find(text) == std::string::npos) finding("a text that is no piece of the query");
    if((line < 1 || column < 1) && !text.empty()) finding("a text for a frame outside the query");
  }
  catch(...) {
    std::cout.rdbuf(old);
    finding("an exception");
  }
  return 0;
}
