// MyDebugListener: prints one line to standard output for each step of a
// traced evaluation, indented four blanks for each level of nesting, with
// the part of the query text the step stands for and where it stands.
#ifndef EXAMPLES_DEBUG_MYDEBUGLISTENER_HPP
#define EXAMPLES_DEBUG_MYDEBUGLISTENER_HPP

#include <cstdint>
#include <string>

#include "Corvane.hpp"

class MyDebugListener : public Corvane::XmlDebugListener
{
public:
  // `query` is the text of the query traced; the listener keeps a copy.
  explicit MyDebugListener(const std::string &query);

  // start and enter go one level deeper before they print; end and exit
  // print, then come back one level. A balanced sequence of calls leaves
  // the depth where it started, -1.
  void start(const Corvane::XmlStackFrame *stack) override;
  void end(const Corvane::XmlStackFrame *stack) override;
  void enter(const Corvane::XmlStackFrame *stack) override;
  void exit(const Corvane::XmlStackFrame *stack) override;

private:
  // Writes `label`:"text" at location:line:column, where text is the rest
  // of the frame's line of the query from its column on.
  void printTrace(const char *label, const Corvane::XmlStackFrame *stack) const;

  int32_t depth_;
  std::string query_;
};

#endif
