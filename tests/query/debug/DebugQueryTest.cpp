// The debugger over queries parsed from text with the debug flag: query
// text evaluated inside a frame, and console sessions driven from standard
// input with their exact output.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ast/ASTNode.hpp"
#include "context/DynamicContext.hpp"
#include "debug/DebugListener.hpp"
#include "debug/InteractiveDebugger.hpp"
#include "debug/StackFrame.hpp"
#include "items/Item.hpp"
#include "runtime/Sequence.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "utils/UTF8Str.hpp"

#include "QuerySession.hpp"

namespace {

using querysession::Session;
using querysession::debugParse;
using querysession::debugSession;

// At the first frame of an operator, the value of query text typed there.
class QueryAtOperator : public DebugListener
{
public:
  // Keeps the pointer only, so the text must outlive the listener. The string literals in the case
  // table do.
  explicit QueryAtOperator(const XMLCh *text) : text_(text) {}
  void enter(const StackFrame *frame, const DynamicContext *context) override
  {
    // Clause frames have no AST node, so null is tested before the type is read.
    if(done_ || frame->getASTNode() == nullptr || frame->getASTNode()->getType() != ASTNode::OPERATOR) return;
    // Set before the query runs, so any call back into this listener during it returns at once,
    // and later operators do not add to the answer.
    done_ = true;
    Sequence value = frame->query(text_);
    for(size_t i = 0; i < value.getLength(); ++i) {
      if(i != 0) answer += " ";
      answer += UTF8Str(value.item(i)->asString(context)).str();
    }
  }
  std::string answer;

private:
  const XMLCh *text_;
  bool done_ = false;
};

TEST(StackFrameQuery, TypedTextSeesTheFramesVariablesAndFocus)
{
  // Each query has an operator that is first entered with a known state. In the second, $x is 5 at
  // that moment, so "$x, $x" gives "5 5". In the third, the focus is still 7, the first item
  // tested, although only 8 passes the predicate.
  struct Case
  {
    const XMLCh *query;
    const XMLCh *typed;
    const char *answer;
  } cases[] = {
    {u"let $x := 2 return $x * 10", u"$x + 1", "3"},
    {u"for $x in (5, 6) return $x * 10", u"$x, $x", "5 5"},
    {u"(7, 8)[. * 2 = 16]", u".", "7"},
  };
  for(const Case &c : cases) {
    std::unique_ptr<XQQuery> query = debugParse(c.query);
    std::unique_ptr<DynamicContext> context(query->createDynamicContext());
    QueryAtOperator listener(c.typed);
    context->setDebugListener(&listener);
    Sequence result = query->execute(context.get())->toSequence(context.get());
    // The listener belongs to this round of the loop and is destroyed before the context, so it is
    // detached first.
    context->setDebugListener(nullptr);
    EXPECT_EQ(c.answer, listener.answer) << UTF8Str(c.query).str();
  }
}

TEST(DebugQuery, RunsTheQueryToStandardOutputAndEndsAtEndOfInput)
{
  // The script is not echoed, so the value 42 follows the prompt directly. After the run the
  // debugger prompts once more, finds no input and ends.
  Session s = debugSession(u"1 + 41", "run\n");
  EXPECT_EQ("\ndebug> 42\n\nQuery completed.\n\ndebug> ", s.out);
  EXPECT_EQ("", s.err);
}

TEST(DebugQuery, StopsAtABreakpointAndEvaluatesTextInTheFrame)
{
  // The breakpoint's column is that of the operator sign: "return $x " takes ten characters, so
  // the star is in column 11. There $x is 2 and the printed text gives 3. Answers go to standard
  // output, while the stop itself is announced on standard error.
  Session s = debugSession(u"let $x := 2\nreturn $x * 10", "break q.xq:2:11\nrun\nprint {$x + 1}\nquit\n");
  EXPECT_EQ("\ndebug> Breakpoint #1 set at q.xq:2:11\n\ndebug> \ndebug> 3\n\ndebug> ", s.out);
  EXPECT_EQ("Breakpoint #1, Entering #0 in <Operator name=\"mul\"> at q.xq:2:11\n\n", s.err);
}

TEST(DebugQuery, AnErrorStopsInItsFrameAndTheRunCannotResume)
{
  // The debugger stops at the failed division and still takes commands, but continue is refused.
  // Only fragments of the message are checked, so its remaining wording is left open.
  Session s = debugSession(u"1 idiv 0", "run\ncontinue\n");
  EXPECT_NE(std::string::npos, s.err.find("Error: ")) << s.err;
  EXPECT_NE(std::string::npos, s.err.find("FOAR0001")) << s.err;
  EXPECT_NE(std::string::npos, s.err.find("An error has occurred - query execution cannot resume")) << s.err;
}

} // namespace
