// The console debugger as the listener of a hand-built, hooked tree:
// scripted input, exact standard error, frames, and the listener slot.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "DebugTestFixtures.hpp"

#include "m_apm.h"

#include "ast/XQNumericLiteral.hpp"
#include "ast/XQSequence.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "debug/DebugHookDecorator.hpp"
#include "debug/InteractiveDebugger.hpp"
#include "debug/PrintAST.hpp"
#include "debug/StackFrame.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/XQFunction.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"

namespace {

using debugtest::Configuration;
using debugtest::FailingExpr;
using debugtest::XS;

// Runs a hooked tree in place of a compiled query.
class TreeDebugger : public InteractiveDebugger
{
public:
  // The base class gets no query, so the overrides below stand in for the steps that would need
  // one. The tree is borrowed and must outlive the debugger.
  TreeDebugger(const ASTNode *tree, DynamicContext *context) : InteractiveDebugger(nullptr, context), tree_(tree) {}

  // Quit is thrown from inside a command, perhaps deep in an evaluation, and is caught here as the
  // normal end of a session. Running out of input simply returns from readCommand().
  void debug()
  {
    try {
      readCommand();
    }
    catch(Quit &) {
    }
  }
  void run() override
  {
    // A run command given while the query is stopped arrives as a thrown Run. It unwinds the
    // evaluation, and the loop starts it again from the beginning.
    while(true) {
      next_ = 0;
      // The frames of an abandoned run are gone by now, so neither pointer may survive into the
      // next one.
      top_ = current_ = nullptr;
      queryStarted_ = true;
      try {
        // Draining the result keeps the whole evaluation, with all its stops, inside this try
        // block. Quit is not caught here and passes on to debug().
        Sequence result = tree_->createResult(context_)->toSequence(context_);
        queryStarted_ = false;
        std::cout << "\nQuery completed." << std::endl;
        return;
      }
      catch(Run &) {
        queryStarted_ = false;
      }
    }
  }
  void outputCurrentFrameQueryPlan() const override
  {
    // Without a selected frame, as before the first run, the plan is that of the whole tree.
    std::cout << (current_ != nullptr ? current_->getQueryPlan() : PrintAST::print(tree_, context_, 0)) << std::endl;
  }
  // Evaluates nothing: it only reports whether there is a frame in which text could be evaluated.
  bool queryCurrentFrame(const char *) const override { return current_ != nullptr; }

private:
  const ASTNode *tree_;
};

class InteractiveDebuggerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // No listener is set here, since the debugger puts itself into the context's slot when it is
    // constructed.
    ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager)
                XQContextImpl(&conf, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
    mm = ctx->getMemoryManager();
  }
  void TearDown() override { ctx.reset(); }

  // The position is part of each line the debugger prints, so every node gets its own and the
  // transcripts can tell them apart.
  ASTNode *integer(int value, unsigned int line, unsigned int column)
  {
    ASTNode *n = new(mm) XQNumericLiteral(XS, u"integer", MAPM(value), AnyAtomicType::DECIMAL, mm);
    n->setLocationInfo(u"q.xq", line, column);
    return n;
  }
  ASTNode *hooked(std::initializer_list<ASTNode *> children)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    for(ASTNode *c : children) v.push_back(c);
    ASTNode *s = new(mm) XQSequence(v, mm);
    // Set before decorating, so the sequence that gets hooked already has the place that SEQ
    // names.
    s->setLocationInfo(u"q.xq", 1, 1);
    DebugHookDecorator decorator(ctx.get());
    return decorator.decorate(s);
  }
  void transcript(const ASTNode *tree, const std::string &script)
  {
    std::istringstream in(script);
    std::ostringstream out, err;
    // The three streams are pointed at local buffers for the session, and the old buffers are
    // kept. They must be back in place before the local ones are destroyed at the end of this
    // method.
    std::streambuf *oldIn = std::cin.rdbuf(in.rdbuf());
    std::streambuf *oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf *oldErr = std::cerr.rdbuf(err.rdbuf());
    std::cin.clear();
    {
      // The inner block destroys the debugger before the method returns, so a test can check
      // afterwards what is left in the listener slot.
      TreeDebugger debugger(tree, ctx.get());
      EXPECT_EQ(&debugger, static_cast<DebugListener *>(ctx->getDebugListener()));
      debugger.debug();
    }
    std::cin.rdbuf(oldIn);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    std::cin.clear();
    stdout_ = out.str();
    stderr_ = err.str();
  }

  Configuration conf;
  std::unique_ptr<XQContextImpl> ctx;
  XPath2MemoryManager *mm = nullptr;
  std::string stdout_, stderr_;
};

const char *const SEQ = " in <Sequence> at q.xq:1:1";
const std::string LIT2 =
  " in <NumericLiteral value=\"2.0E0\" typeuri=\"http://www.w3.org/2001/XMLSchema\" typename=\"integer\"/> at q.xq:2:3";

TEST_F(InteractiveDebuggerTest, StepsThroughFramesAndInspectsThem)
{
  ASTNode *tree = hooked({integer(1, 2, 1), integer(2, 2, 3)});
  // The two empty lines repeat step, which goes on to the exit of literal 1 and then to the entry
  // of literal 2. There bt lists two frames, 0 and 1, so frame 1 is accepted and frame 2 is not.
  // From frame 1, next passes over the literal's exit and stops at the sequence's.
  transcript(tree, "step\nbt\nstep\n\n\nbt\nframe 1\nframe 2\nqueryplan\nbreak\nnext\ncontinue\n");
  EXPECT_EQ(std::string("Entering #0") + SEQ + "\n\n" + "#0" + SEQ + "\n" +
              "Entering #0 in <NumericLiteral value=\"1.0E0\" typeuri=\"http://www.w3.org/2001/XMLSchema\" "
              "typename=\"integer\"/> at q.xq:2:1\n\n" +
              "Exiting #0 in <NumericLiteral value=\"1.0E0\" typeuri=\"http://www.w3.org/2001/XMLSchema\" "
              "typename=\"integer\"/> at q.xq:2:1\n\n" +
              "Entering #0" + LIT2 + "\n\n" + "#0" + LIT2 + "\n#1" + SEQ + "\n" + "#1" + SEQ + "\n\n" +
              "Invalid frame number: 2\n" + "Exiting #0" + SEQ + "\n\n",
            stderr_);
  // After frame 1 the sequence is the selected frame, so queryplan starts at it and break without
  // an argument takes its position, 1:1.
  EXPECT_NE(std::string::npos, stdout_.find("<Sequence>\n  <NumericLiteral value=\"1.0E0\""));
  EXPECT_NE(std::string::npos, stdout_.find("Breakpoint #1 set at q.xq:1:1\n"));
  EXPECT_NE(std::string::npos, stdout_.find("\nQuery completed.\n"));
  // The slot was empty before the session and has to be empty again after it.
  EXPECT_EQ(nullptr, ctx->getDebugListener());
}

TEST_F(InteractiveDebuggerTest, AnErrorStopsInTheFailedFrameUntilTheInputEnds)
{
  ASTNode *tree = hooked({integer(1, 2, 1), new(mm) FailingExpr(mm, 3, 5)});
  // The first literal runs without a stop, and the failing leaf at 3:5 stops the run by itself.
  // Its frame is still on the stack for bt, with the sequence as #1. The refused continue is the
  // last command, so the session then ends.
  transcript(tree, "run\nbt\ncontinue\n");
  EXPECT_EQ(std::string("Error: wrong type [err:XPTY0004]\n#0 in <Function name=\"{http://www.w3.org/2005/xpath-functions}fail\"/> at q.xq:3:5\n\n") +
              "#0 in <Function name=\"{http://www.w3.org/2005/xpath-functions}fail\"/> at q.xq:3:5\n#1" + SEQ + "\n" +
              "An error has occurred - query execution cannot resume\n",
            stderr_);
  EXPECT_EQ(std::string::npos, stdout_.find("Query completed."));
  EXPECT_EQ(nullptr, ctx->getDebugListener());
}

TEST_F(InteractiveDebuggerTest, TheDebuggerGivesTheListenerSlotBack)
{
  // A plain listener already in the slot. The script quits before any run, so the tree is never
  // evaluated and only taking and returning the slot is tested.
  DebugListener host;
  ctx->setDebugListener(&host);
  transcript(hooked({integer(1, 1, 1)}), "quit\n");
  EXPECT_EQ(&host, ctx->getDebugListener());
}

} // namespace
