// MyDebugListener: the trace lines.
#include "MyDebugListener.hpp"

#include <iostream>

MyDebugListener::MyDebugListener(const std::string &query) : depth_(-1), query_(query) {}

void MyDebugListener::start(const Corvane::XmlStackFrame *stack)
{
  ++depth_;
  printTrace("{START}", stack);
}

void MyDebugListener::end(const Corvane::XmlStackFrame *stack)
{
  printTrace("{END}", stack);
  --depth_;
}

void MyDebugListener::enter(const Corvane::XmlStackFrame *stack)
{
  ++depth_;
  printTrace("[ENTER]", stack);
}

void MyDebugListener::exit(const Corvane::XmlStackFrame *stack)
{
  printTrace("[EXIT]", stack);
  --depth_;
}

void MyDebugListener::printTrace(const char *label, const Corvane::XmlStackFrame *stack) const
{
  const std::string indent(depth_ > 0 ? static_cast<size_t>(depth_) * 4 : 0, ' ');
  const int line = stack->getQueryLine();
  const int column = stack->getQueryColumn();

  // The line: walk the line breaks from the start, the first search from
  // the second character, each later one from the character after the
  // previous break. The line ends before the next break, or runs to the end
  // of the text when there is none or the next break directly follows the
  // previous one (an empty line). A line or column outside the text gives
  // no text.
  std::string text;
  if(line >= 1 && column >= 1 && !query_.empty()) {
    const size_t npos = std::string::npos;
    size_t first = 0;
    size_t next = query_.find('\n', 1);
    for(int i = 1; i < line && first != npos; ++i) {
      if(next == npos) {
        first = npos;
      }
      else {
        first = next + 1;
        next = query_.find('\n', first);
      }
    }
    if(first != npos && first < query_.size()) {
      const size_t last = next == npos || next == first ? query_.size() - 1 : next - 1;
      const size_t offset = static_cast<size_t>(column) - 1;
      if(offset <= last - first) text = query_.substr(first + offset, last - first - offset + 1);
    }
  }

  const char *location = stack->getQueryFile();
  std::cout << indent << label << ":\"" << text << "\" at " << (location != nullptr ? location : "") << ":" << line
            << ":" << column << "\n";
}
