// The hooks drive a recording listener over hand-built trees: the order of
// its calls, the frames, errors, and the plan of a decorated tree.
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DebugTestFixtures.hpp"
#include "QuerySession.hpp"

#include "m_apm.h"

#include "ast/ForTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQVariable.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "debug/ASTDebugHook.hpp"
#include "debug/DebugHookDecorator.hpp"
#include "debug/DebugListener.hpp"
#include "debug/PrintAST.hpp"
#include "debug/TupleDebugHook.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/XQFunction.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "utils/UTF8Str.hpp"
#include "utils/XStr.hpp"

namespace {

using debugtest::Configuration;
using debugtest::FailingExpr;
using debugtest::XS;

// Writes each call as "<call> <frame>", frames numbered in order of first
// appearance, and checks that each call's frame is the context's current one.
class RecordingListener : public DebugListener
{
public:
  // All five callbacks go through record(), so each one is checked against the context's current
  // frame and numbered in the same way.
  void start(const StackFrame *frame, const DynamicContext *context) override { record("start", frame, context); }
  void end(const StackFrame *frame, const DynamicContext *context) override { record("end", frame, context); }
  void enter(const StackFrame *frame, const DynamicContext *context) override { record("enter", frame, context); }
  void exit(const StackFrame *frame, const DynamicContext *context) override { record("exit", frame, context); }
  // The call is recorded before the base class is asked, because DebugListener::error() rethrows
  // and nothing after it would run. With swallow set this returns normally, which tells the hook
  // to carry on without the error.
  void error(const XQException &e, const StackFrame *frame, const DynamicContext *context) override
  {
    record("error", frame, context);
    if(!swallow) DebugListener::error(e, frame, context);
  }
  // Read by the hooks to choose between a result pulled step by step and one evaluated whole
  // inside a single enter/exit pair, so a test must set lazy before it evaluates.
  bool doLazyEvaluation() const override { return lazy; }

  // The separator matters: expectWellNested() and callsOf() split this text on blanks and strip
  // one trailing comma from the frame number.
  std::string calls() const
  {
    std::string out;
    for(const std::string &c : calls_) out += (out.empty() ? "" : ", ") + c;
    return out;
  }

  bool lazy = true;
  bool swallow = false;
  // Maps a frame to the one below it, as seen at that frame's latest call. The frames are gone
  // once evaluation ends, so a test may compare these pointers with null but must not follow them.
  std::map<const StackFrame *, const StackFrame *> previous;

private:
  void record(const char *call, const StackFrame *frame, const DynamicContext *context)
  {
    // A hook has to make its frame current before it calls the listener and may take it away only
    // afterwards; otherwise this check fails and names the call.
    EXPECT_EQ(frame, context->getStackFrame()) << call;
    // A frame stands for either an expression or a clause, and getASTNode() is null for a clause.
    // Numbering goes by the node and not by the frame, so two frames over the same node would
    // share a number.
    const void *node = frame->getASTNode() != nullptr ? static_cast<const void *>(frame->getASTNode())
                                                      : static_cast<const void *>(frame->getTupleNode());
    // The new number is worked out before the insertion: the first node finds an empty map and
    // gets 1, the next gets 2. For a node already known, emplace() changes nothing and returns the
    // entry with its old number.
    auto found = numbers_.emplace(node, numbers_.size() + 1).first;
    calls_.push_back(std::string(call) + " " + std::to_string(found->second));
    previous[frame] = frame->getPreviousFrame();
  }

  std::map<const void *, size_t> numbers_;
  std::vector<std::string> calls_;
};

class DebugHookTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The context gets the address of conf, so conf is declared before ctx and outlives it.
    ctx.reset(new(xercesc::XMLPlatformUtils::fgMemoryManager)
                XQContextImpl(&conf, Vintrel::XQUERY, xercesc::XMLPlatformUtils::fgMemoryManager));
    // The nodes the helpers build come from the context's own memory manager. No test deletes
    // them, and none may be used once ctx is reset.
    mm = ctx->getMemoryManager();
    ctx->setDebugListener(&listener);
  }
  // Members are destroyed in reverse order, so listener would go before ctx. Dropping the context
  // here means it never holds a pointer to a dead listener.
  void TearDown() override { ctx.reset(); }

  ASTNode *integer(int value)
  {
    return new(mm) XQNumericLiteral(XS, u"integer", MAPM(value), AnyAtomicType::DECIMAL, mm);
  }
  ASTNode *seq(std::initializer_list<ASTNode *> children)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm)};
    for(ASTNode *c : children) v.push_back(c);
    return new(mm) XQSequence(v, mm);
  }
  // Hooks this one node and leaves its children bare, so the calls show a single frame. Use
  // decorate() when the children are to report as well.
  ASTNode *hook(ASTNode *expr) { return new(mm) ASTDebugHook(expr, mm); }
  // Runs the decorator over a whole tree, so a sequence of two literals yields three frames. The
  // returned node is the new root and is the one to evaluate.
  ASTNode *decorate(ASTNode *tree)
  {
    DebugHookDecorator decorator(ctx.get());
    return decorator.decorate(tree);
  }
  std::string eval(const ASTNode *node)
  {
    // toSequence() pulls the result to its end, and the temporary result dies with this statement.
    // The end call of a lazy hook is therefore recorded before eval() returns.
    Sequence s = node->createResult(ctx.get())->toSequence(ctx.get());
    std::string out;
    for(size_t i = 0; i < s.getLength(); ++i) {
      if(i != 0) out += ",";
      // Each character is narrowed to one byte, which is enough for the ASCII digits these trees
      // produce.
      for(const XMLCh *p = s.item(i)->asString(ctx.get()); *p != 0; ++p) out += static_cast<char>(*p);
    }
    return out;
  }

  Configuration conf;
  std::unique_ptr<XQContextImpl> ctx;
  XPath2MemoryManager *mm = nullptr;
  RecordingListener listener;
};

TEST_F(DebugHookTest, EagerEvaluationNestsEveryHookBetweenItsParentsEnterAndExit)
{
  // With lazy evaluation off, the outer hook evaluates both literals between its own enter and
  // exit. The sequence is frame 1 and the literals are frames 2 and 3, in the order they are
  // reached.
  listener.lazy = false;
  ASTNode *tree = decorate(seq({integer(1), integer(2)}));
  EXPECT_EQ("1,2", eval(tree));
  EXPECT_EQ("start 1, enter 1, start 2, enter 2, exit 2, end 2, start 3, enter 3, exit 3, end 3, exit 1, end 1",
            listener.calls());
  // Each hook has to put back the frame that was current before it, so the outermost one leaves
  // null behind.
  EXPECT_EQ(nullptr, ctx->getStackFrame());
  // The inner frames were made inside the outer evaluation.
  size_t linked = 0;
  // The comparison adds 0 or 1. The sequence's frame has nothing below it and the frames of the
  // two literals have the sequence's, which makes 2 of 3.
  for(const auto &p : listener.previous) linked += p.second != nullptr;
  EXPECT_EQ(2u, linked);
}

TEST_F(DebugHookTest, ALazyHookReportsOnePairPerPullAndEndWhenDropped)
{
  // Only the sequence is hooked, so the literals add no calls and the pairs can be counted against
  // the pulls.
  ASTNode *tree = hook(seq({integer(1), integer(2), integer(3)}));
  {
    // Making the result reports start and nothing else, since enter waits for the first pull. The
    // inner block ends the result's life, so the end call is already there when the full list is
    // compared.
    Result result = tree->createResult(ctx.get());
    EXPECT_EQ("start 1", listener.calls());
    int items = 0;
    while(result->next(ctx.get()).notNull()) ++items;
    EXPECT_EQ(3, items);
  }
  // Four pairs for three items: the loop's last pull returns null, but it still enters and leaves
  // the hook.
  EXPECT_EQ("start 1, enter 1, exit 1, enter 1, exit 1, enter 1, exit 1, enter 1, exit 1, end 1", listener.calls());
  EXPECT_EQ(nullptr, ctx->getStackFrame());
}

// Per frame: start first, then enter/exit pairs, then end; every frame ends.
void expectWellNested(const std::string &calls)
{
  // Holds the latest call of each frame. A start is accepted only where there is none yet, so this
  // check suits trees in which each node is evaluated once.
  std::map<std::string, std::string> last;
  std::istringstream in(calls);
  std::string call, frame;
  while(in >> call >> frame) {
    if(!frame.empty() && frame.back() == ',') frame.pop_back();
    // The lookup adds an empty entry for a frame not seen before, and the copy keeps the earlier
    // call while the entry is overwritten below.
    const std::string before = last[frame];
    if(call == "start") EXPECT_EQ("", before) << frame;
    else if(call == "enter") EXPECT_TRUE(before == "start" || before == "exit") << frame << " " << before;
    else if(call == "exit") EXPECT_EQ("enter", before) << frame;
    else if(call == "end") EXPECT_TRUE(before == "start" || before == "exit") << frame << " " << before;
    last[frame] = call;
  }
  // A frame whose last call is an exit was left open, and one whose last call is an error fails as
  // well, so this is for runs without errors.
  for(const auto &f : last) EXPECT_EQ("end", f.second) << f.first;
}

TEST_F(DebugHookTest, NestedLazyHooksHandOnTailCallsAndEndEveryFrame)
{
  // Both sequences and all three literals are hooked. The inner sequence is the last child of the
  // outer one, so it is the part that can be handed on as a tail.
  ASTNode *tree = decorate(seq({integer(1), seq({integer(2), integer(3)})}));
  EXPECT_EQ("1,2,3", eval(tree));
  expectWellNested(listener.calls());
  // A position of 0 means the list begins with these calls: the first literal starts while the
  // outer sequence is still entered. The order after that is held only to the rules for each
  // frame.
  EXPECT_EQ(0u, listener.calls().find("start 1, enter 1, start 2"));
  EXPECT_EQ(nullptr, ctx->getStackFrame());
}

TEST_F(DebugHookTest, ATailCallReplacesTheLazyHookWhichThenEnds)
{
  ASTNode *tree = hook(seq({integer(1), integer(2), integer(3)}));
  Result result = tree->createResult(ctx.get());
  std::string items;
  while(!result.isNull()) {
    // The call may replace result with the rest of the stream, or clear it at the end. The loop
    // therefore tests result, and a step that brings no item has to be skipped.
    Item::Ptr item = result->nextOrTail(result, ctx.get());
    if(item.notNull()) items += std::string(1, static_cast<char>(*item->asString(ctx.get())));
  }
  // One character is taken from each item, so the values have to be single digits.
  EXPECT_EQ("123", items);
  // The sequence hands its last child on as the tail: the hook goes with it.
  EXPECT_EQ("start 1, enter 1, exit 1, enter 1, exit 1, enter 1, exit 1, end 1", listener.calls());
  // Three pairs here against the four of plain next() calls: the third pull gives the last child
  // away, and no empty pull comes back through the hook.
  EXPECT_EQ(nullptr, ctx->getStackFrame());
}

TEST_F(DebugHookTest, WithoutAListenerAHookOnlyPassesCallsOn)
{
  // The tree is still fully hooked, but with no listener in the context the hooks must yield the
  // same values and report nothing.
  ctx->setDebugListener(nullptr);
  EXPECT_EQ("1,2", eval(decorate(seq({integer(1), integer(2)}))));
  EXPECT_EQ("", listener.calls());
}

TEST_F(DebugHookTest, TheDefaultErrorKeepsTheClassReasonAndPosition)
{
  // Each round builds a new failing node, so the eager run is frame 1 and the lazy run is frame 2
  // in the one list compared at the end.
  for(bool lazy : {false, true}) {
    listener.lazy = lazy;
    ASTNode *tree = hook(new(mm) FailingExpr(mm, 7, 3));
    try {
      eval(tree);
      ADD_FAILURE() << "no error";
    }
    catch(const XPath2TypeMatchException &e) {
      EXPECT_EQ(std::u16string(u"wrong type [err:XPTY0004]"), e.getError());
      EXPECT_EQ(7u, e.getXQueryLine());
      EXPECT_EQ(3u, e.getXQueryColumn());
    }
    // The error left through the hook, which still has to restore the frame below it on that way
    // out.
    EXPECT_EQ(nullptr, ctx->getStackFrame());
  }
  // The eager hook has entered before it evaluates. The lazy one fails while its result is being
  // made, before any pull, so it has no enter. Neither reports an exit or an end after the error.
  EXPECT_EQ("start 1, enter 1, error 1, start 2, error 2", listener.calls());
}

TEST_F(DebugHookTest, AnErrorTheListenerLetsPassEndsTheResult)
{
  // The listener returns from error() instead of rethrowing, and the hook then has to give an
  // empty result in place of the failed one.
  listener.swallow = true;
  listener.lazy = false;
  EXPECT_EQ("", eval(hook(new(mm) FailingExpr(mm, 7, 3))));
  EXPECT_EQ("start 1, enter 1, error 1", listener.calls());
}

// A clause whose stream cannot be made.
class FailingClause : public TupleNode
{
public:
  // Sits on a context clause, like the first clause of a real chain. The static passes below
  // return the clause unchanged, so it stays the same node.
  explicit FailingClause(XPath2MemoryManager *mm) : TupleNode(FOR, new(mm) ContextTuple(mm), mm) {}
  TupleNode *staticResolution(StaticContext *) override { return this; }
  TupleNode *staticTypingImpl(StaticContext *) override { return this; }
  TupleNode *staticTypingTeardown(StaticContext *, StaticAnalysis &) override { return this; }
  RefCountPointer<TupleResult> createResult(DynamicContext *) const override
  {
    // Throws while the stream is being made, so no tuple is ever pulled from this clause.
    throw XPath2ErrorException(u"FailingClause::createResult", u"no stream [err:FOER0000]", this, __FILE__,
                               __LINE__);
  }
};

TEST_F(DebugHookTest, ClauseHooksReportEachStepOfTheStream)
{
  listener.lazy = false;
  // Only this clause is hooked by the test. Its context clause, the sequence and the return
  // expression stay bare, so every call belongs to frame 1.
  ForTuple *forClause =
    new(mm) ForTuple(new(mm) ContextTuple(mm), nullptr, u"x", nullptr, nullptr, seq({integer(4), integer(5)}), mm);
  ASTNode *flwor = new(mm) XQReturn(new(mm) TupleDebugHook(forClause, mm), integer(6), mm);
  EXPECT_EQ("6,6", eval(flwor));
  // Two tuples, for 4 and 5, and the pull that finds the stream finished make three pairs. The
  // value 6 is returned once for each tuple.
  EXPECT_EQ("start 1, enter 1, exit 1, enter 1, exit 1, enter 1, exit 1, end 1", listener.calls());
}

TEST_F(DebugHookTest, AFailedClauseTheListenerLetsPassEndsItsStream)
{
  // Lazy evaluation stays on here. The hook reports no enter because the stream fails before the
  // first step, yet an end follows the error once the listener lets it pass.
  listener.swallow = true;
  ASTNode *flwor = new(mm) XQReturn(new(mm) TupleDebugHook(new(mm) FailingClause(mm), mm), integer(6), mm);
  EXPECT_EQ("", eval(flwor));
  EXPECT_EQ("start 1, error 1, end 1", listener.calls());
}

TEST_F(DebugHookTest, WithoutAListenerAFailedClauseRaisesItsError)
{
  // No listener takes the error: it reaches the caller instead of ending
  // the stream as if it were empty.
  ctx->setDebugListener(nullptr);
  // The same tree as in the test before, so only the missing listener accounts for the different
  // outcome.
  ASTNode *flwor = new(mm) XQReturn(new(mm) TupleDebugHook(new(mm) FailingClause(mm), mm), integer(6), mm);
  EXPECT_THROW(eval(flwor), XPath2ErrorException);
  EXPECT_EQ("", listener.calls());
}

TEST_F(DebugHookTest, ADecoratedTreePrintsAsTheUndecoratedOne)
{
  ForTuple *forClause =
    new(mm) ForTuple(new(mm) ContextTuple(mm), nullptr, u"x", nullptr, nullptr, seq({integer(4), integer(5)}), mm);
  ASTNode *flwor = new(mm) XQReturn(forClause, seq({integer(6), new(mm) XQVariable(nullptr, u"x", mm)}), mm);
  // Taken before decorating, so the text to compare with cannot contain a trace of a hook.
  const std::string plain = PrintAST::print(flwor, nullptr, 1);
  ASTNode *decorated = decorate(flwor);
  EXPECT_EQ(ASTNode::AST_DEBUG_HOOK, decorated->getType());
  // Looks beneath the outer hook: the return expression's parent must be a clause hook. Equal
  // plans would prove little if the decorator had left the clauses alone.
  EXPECT_EQ(TupleNode::DEBUG_HOOK,
            static_cast<const XQReturn *>(static_cast<ASTDebugHook *>(decorated)->getExpression())->getParent()->getType());
  EXPECT_EQ(plain, PrintAST::print(decorated, nullptr, 1));
  // A frame built directly over the hooked root must show the same plan as the expression, here
  // from indent 0.
  ASTStackFrame frame(decorated, ctx.get());
  EXPECT_EQ(PrintAST::print(flwor, nullptr, 0), frame.getQueryPlan());
}

} // namespace

namespace {

// The listener's calls over a query parsed from text with the debug flag,
// its result pulled to the end and dropped.
std::string parsedCalls(const XMLCh *text, bool lazy, std::string *values = nullptr)
{
  // With the optimiser skipped, a query such as 1 + 2 keeps its operator and both literals, and
  // the tests count on those three frames. The query is declared before the context and so
  // outlives it.
  std::unique_ptr<XQQuery> query(
    Vintrel::parse(text, nullptr, u"q.xq", Vintrel::INSERT_DEBUG_HOOKS | Vintrel::SKIP_OPTIMISER));
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  RecordingListener listener;
  listener.lazy = lazy;
  context->setDebugListener(&listener);
  {
    // The block drops the result before the frame check and before the listener is taken away, so
    // the last end calls are still recorded.
    Result result = query->execute(context.get());
    for(Item::Ptr item = result->next(context.get()); item.notNull(); item = result->next(context.get()))
      if(values != nullptr) *values += std::string(UTF8Str(item->asString(context.get())).str()) + ";";
  }
  EXPECT_EQ(nullptr, context->getStackFrame());
  // The listener is a local declared after the context and dies first, so the context must let go
  // of it here.
  context->setDebugListener(nullptr);
  return listener.calls();
}

// The calls of frame `frame` alone.
std::string callsOf(const std::string &calls, int frame)
{
  // The whole number is compared, with its leading blank, so asking for frame 1 does not also pick
  // up frame 11.
  const std::string suffix = " " + std::to_string(frame);
  std::string out;
  std::istringstream in(calls);
  std::string call, number;
  while(in >> call >> number) {
    if(!number.empty() && number.back() == ',') number.pop_back();
    if(" " + number == suffix) out += (out.empty() ? "" : ", ") + call + suffix;
  }
  return out;
}

TEST(ParsedQueryHookTest, EagerEvaluationCallsStartEnterExitEndWithNestedHooksInside)
{
  // The operator is frame 1 and its operands are frames 2 and 3: the same list that the hand-built
  // sequence of two literals gives.
  std::string values;
  EXPECT_EQ("start 1, enter 1, start 2, enter 2, exit 2, end 2, start 3, enter 3, exit 3, end 3, exit 1, end 1",
            parsedCalls(u"1 + 2", false, &values));
  EXPECT_EQ("3;", values);
}

TEST(ParsedQueryHookTest, ALazySequenceOfThreeLiteralsHasOnePairPerPull)
{
  std::string values;
  // The literals are hooked here too and mix their calls into the list, so the sequence's own
  // calls are filtered out by frame number.
  const std::string calls = parsedCalls(u"(1, 2, 3)", true, &values);
  EXPECT_EQ("1;2;3;", values);
  // Three items and the final empty pull, then the end when the result goes.
  EXPECT_EQ("start 1, enter 1, exit 1, enter 1, exit 1, enter 1, exit 1, enter 1, exit 1, end 1", callsOf(calls, 1));
  expectWellNested(calls);
}

TEST(ParsedQueryHookTest, ClauseHooksReportEachTupleOfTheirStream)
{
  std::string values;
  const std::string calls = parsedCalls(u"for $x in (4, 5) return $x", false, &values);
  EXPECT_EQ("4;5;", values);
  // Frame 2 is the for clause (two tuples and the end of its stream), 3 the
  // context clause under it (one tuple and the end).
  EXPECT_EQ("start 2, enter 2, exit 2, enter 2, exit 2, enter 2, exit 2, end 2", callsOf(calls, 2));
  EXPECT_EQ("start 3, enter 3, exit 3, enter 3, exit 3, end 3", callsOf(calls, 3));
  // Even with lazy evaluation off the clauses are pulled step by step. Both streams are started,
  // outer before inner, before either is entered, and each step of the for clause then enters the
  // context clause inside its own.
  EXPECT_EQ(0u, calls.find("start 1, enter 1, start 2, start 3, enter 2, enter 3, exit 3"));
}

} // namespace

namespace {

// The positions of the frames entered, as "line:column" of the given file.
class PositionListener : public DebugListener
{
public:
  explicit PositionListener(const std::string &file) : file_(file) {}
  void enter(const StackFrame *frame, const DynamicContext *) override
  {
    // A frame may have no location or no file, so both are checked before the name is compared.
    // Frames of the main query carry another file name and are left out, and the set folds
    // repeated entries into one.
    const LocationInfo *where = frame->getLocationInfo();
    if(where != nullptr && where->getFile() != nullptr && UTF8Str(where->getFile()).str() == file_)
      seen.insert(std::to_string(where->getLine()) + ":" + std::to_string(where->getColumn()));
  }
  std::set<std::string> seen;

private:
  std::string file_;
};

TEST(ParsedQueryHookTest, ImportedFunctionBodiesAndGlobalsAreHookedToo)
{
  // The directory is declared first, so it outlives the query that imports the module from it.
  querysession::ScratchDir dir;
  const std::string module = dir.write("m.xq", "module namespace m = 'urn:m';\n"
                                               "declare variable $m:v := 8;\n"
                                               "declare function m:f() { 7 };");
  const std::string text = "import module namespace m = 'urn:m' at '" + module + "'; m:f() + $m:v";
  XStr wide(text.c_str());
  std::unique_ptr<XQQuery> query(
    Vintrel::parse(wide.str(), nullptr, u"q.xq", Vintrel::INSERT_DEBUG_HOOKS | Vintrel::SKIP_OPTIMISER));
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  // The path written into the import is also the file name expected in the locations of the
  // module's nodes.
  PositionListener listener(module);
  context->setDebugListener(&listener);
  Sequence result = query->execute(context.get())->toSequence(context.get());
  context->setDebugListener(nullptr);
  ASSERT_EQ(1u, result.getLength());
  EXPECT_EQ(std::string("15"), UTF8Str(result.first()->asString(context.get())).str());
  EXPECT_EQ((std::set<std::string>{"2:26", "3:26"}), listener.seen);
}

} // namespace
