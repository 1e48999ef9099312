// Generator chains and GenerateEventsResult, over a fake context and
// expression.
#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

#include "EventScript.hpp"
#include "ast/ASTNode.hpp"
#include "../support/FakeASTNode.hpp"
#include "ast/StaticAnalysis.hpp"
#include "axis/NodeTest.hpp"
#include "context/DynamicContext.hpp"
#include "../support/StubContext.hpp"
#include "events/EventGenerator.hpp"
#include "events/SequenceBuilder.hpp"
#include "items/Node.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"
#include "events/QueryPathNode.hpp"
#include "runtime/Result.hpp"
#include "runtime/Sequence.hpp"

using namespace ev;

namespace {

// Raised by the RecordingBuilder constructor and lowered by its destructor, so 0 after a run means
// the builder was deleted. Nothing resets the count between tests: a builder leaked in one test
// also breaks the checks that follow.
int gLiveBuilders = 0;
// The same count for Countdown. The long-chain test changes it on a second thread; a plain int is
// enough because the test reads it after pthread_join.
int gLiveGenerators = 0;

// Records its events into a string owned by the test.
class RecordingBuilder : public SequenceBuilder
{
public:
  // Keeps the pointer, so the string must outlive the builder.
  explicit RecordingBuilder(std::string *out) : out_(out) { ++gLiveBuilders; }
  // The recording is copied out here and not before: the string holds the events once the builder
  // has been deleted, and a leaked builder leaves it unchanged.
  ~RecordingBuilder() override { --gLiveBuilders; *out_ = rec_.out; }

  void startDocumentEvent(const XMLCh *u, const XMLCh *e) override { rec_.startDocumentEvent(u, e); }
  void endDocumentEvent() override { rec_.endDocumentEvent(); }
  void startElementEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l) override { rec_.startElementEvent(p, u, l); }
  void endElementEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l, const XMLCh *tu, const XMLCh *tn) override
  { rec_.endElementEvent(p, u, l, tu, tn); }
  void piEvent(const XMLCh *t, const XMLCh *v) override { rec_.piEvent(t, v); }
  void textEvent(const XMLCh *v, unsigned int n) override { rec_.textEvent(v, n); }
  void textEvent(const XMLCh *v) override { rec_.textEvent(v); }
  void commentEvent(const XMLCh *v) override { rec_.commentEvent(v); }
  void attributeEvent(const XMLCh *p, const XMLCh *u, const XMLCh *l, const XMLCh *v, const XMLCh *tu,
                      const XMLCh *tn) override { rec_.attributeEvent(p, u, l, v, tu, tn); }
  void namespaceEvent(const XMLCh *p, const XMLCh *u) override { rec_.namespaceEvent(p, u); }
  void endEvent() override { rec_.endEvent(); }
  // An empty sequence, so a result built from this builder yields no items. The tests look at the
  // recorded events instead.
  Sequence getSequence() const override { return Sequence(); }

private:
  Recorder rec_;
  std::string *out_;
};

// Only what the event machinery asks of a context.
class FakeContext : public StubContext
{
public:
  // Set by a test before the run; getProjection hands it to the code under test.
  bool projection = false;
  std::string built;   // the events the last builder received

  // The builder comes from plain new, and the caller has to delete it. The const_cast is needed
  // because this method is const while the builder writes to built; the contexts in these tests
  // are not const objects, so the write is allowed.
  SequenceBuilder *createSequenceBuilder() const override
  { return new RecordingBuilder(const_cast<std::string *>(&built)); }
  bool getProjection() const override { return projection; }
  XPath2MemoryManager *getMemoryManager() const override { return const_cast<XPath2MemoryManagerImpl *>(&mm_); }

  ItemFactory *getItemFactory() const override { return nullptr; }
  const XMLCh *getUriBoundToPrefix(const XMLCh *, const LocationInfo *) const override { return nullptr; }
  const XMLCh *getPrefixBoundToUri(const XMLCh *) const override { return nullptr; }
  const XMLCh *getDefaultElementAndTypeNS() const override { return nullptr; }
  bool isTypeOrDerivedFromType(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *) const override
  { return false; }
  time_t getCurrentTime() const override { return 0; }
  void setCurrentTime(time_t) override {}
  RefCountPointer<const ATDurationOrDerived> getImplicitTimezone() const override
  { throw std::logic_error("not used"); }
  void setImplicitTimezone(const RefCountPointer<const ATDurationOrDerived> &) override {}
  Item::Ptr getContextItem() const override { return Item::Ptr(); }
  void setContextItem(const Item::Ptr &) override {}
  uint64_t getContextPosition() const override { return 0; }
  void setContextPosition(uint64_t) override {}
  uint64_t getContextSize() const override { return 0; }
  void setContextSize(uint64_t) override {}
  DocumentCache *getDocumentCache() const override { return nullptr; }
  void setDocumentCache(DocumentCache *) override {}
  const VariableStore *getVariableStore() const override { return nullptr; }
  void setVariableStore(const VariableStore *) override {}

private:
  XPath2MemoryManagerImpl mm_;
};

// Sends one text event per step and leaves the rest to a generator.
class Countdown : public EventGenerator
{
public:
  // Sends max(n, 1) texts in total: the text goes out before n_ is looked at, so even 0 gives one.
  explicit Countdown(long n) : n_(n) { ++gLiveGenerators; }
  ~Countdown() override { --gLiveGenerators; }
  Ptr generateEvents(EventHandler *events, DynamicContext *) override
  {
    events->textEvent(u"t");
    // The step does not run its successor, it returns it, and a null pointer ends the chain. With
    // n_ = 3 the steps hold 3, 2 and 1, and the last returns null after the third text.
    return n_ > 1 ? Ptr(new Countdown(n_ - 1)) : Ptr();
  }

private:
  long n_;
};

// Counts plain text events instead of storing them, so a million of them cost no memory. Other
// events, including text with a length, still go to Recorder and appear in out.
class CountingHandler : public Recorder
{
public:
  long texts = 0;
  void textEvent(const XMLCh *) override { ++texts; }
};

// An expression that plays a script, optionally defers a countdown, and
// records the flags it was given.
class ScriptNode : public FakeASTNode
{
public:
  // With deferred at 0 nothing is left over after the script; with fail set the script is still
  // played first.
  explicit ScriptNode(std::vector<Ev> script, long deferred = 0, bool fail = false)
    : script_(std::move(script)), deferred_(deferred), fail_(fail), sa_(nullptr) {}

  // Mutable because generateEvents is const but has to note how it was called.
  mutable int calls = 0;
  mutable bool lastPreserveNS = false, lastPreserveType = false;

  Result createResult(DynamicContext *, int) const override { return Result(); }
  RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *, bool preserveNS,
                                                 bool preserveType) const override
  {
    // The call and its flags are noted before anything can throw, so they can be read after a
    // failure too.
    ++calls;
    lastPreserveNS = preserveNS;
    lastPreserveType = preserveType;
    play(events, script_);
    // Thrown after the script has been played, so the handler is left with a partly built stream,
    // such as a start element without its end.
    if(fail_) throw std::runtime_error("expression failed");
    return deferred_ > 0 ? EventGenerator::Ptr(new Countdown(deferred_)) : EventGenerator::Ptr();
  }
  const StaticAnalysis &getStaticAnalysis() const override { return sa_; }

private:
  std::vector<Ev> script_;
  long deferred_;
  bool fail_;
  StaticAnalysis sa_;
};

// A null pointer is the normal end of a chain, so starting with one has to be accepted and do
// nothing.
TEST(EventGenerator, NullGeneratorSendsNothing)
{
  FakeContext ctx;
  Recorder rec;
  EventGenerator::generateAndTailCall(EventGenerator::Ptr(), &rec, &ctx);
  EXPECT_EQ(rec.out, "");
}

// Thread entry for the long-chain test; arg is the CountingHandler on the test's own stack, which
// stays alive because the test joins the thread. The context is created on the heap, which keeps
// it off this thread's small stack.
void *runLongChain(void *arg)
{
  CountingHandler *h = static_cast<CountingHandler *>(arg);
  FakeContext *ctx = new FakeContext;
  EventGenerator::generateAndTailCall(EventGenerator::Ptr(new Countdown(1000000)), h, ctx);
  delete ctx;
  return nullptr;
}

// A million deferred steps on a 256 KiB stack: the chain runs in a loop, and
// each generator is released once the next one has taken over.
TEST(EventGenerator, LongChainRunsAtConstantStackDepth)
{
  // Read after the join, so the handler needs no lock although another thread fills it.
  CountingHandler h;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 262144 bytes over 1000000 steps is about a quarter of a byte per step, so a chain that nested
  // one call per step would overflow long before its end.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  // ASSERT and not EXPECT: if no thread was created, t must not be joined.
  ASSERT_EQ(pthread_create(&t, &attr, runLongChain, &h), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(h.texts, 1000000);
  EXPECT_EQ(gLiveGenerators, 0);
}

// The two calls pass opposite flag pairs, true/false and then false/true, so swapped or fixed
// flags would show up.
TEST(EventGenerator, ExpressionGeneratorForwardsFlagsAndRunsDeferredWork)
{
  FakeContext ctx;
  // Two script events are sent directly and three texts are left to a Countdown.
  ScriptNode node({se(u"a"), ee(u"a")}, 3);
  CountingHandler h;
  node.generateAndTailCall(&h, &ctx, true, false);
  EXPECT_EQ(node.calls, 1);
  EXPECT_TRUE(node.lastPreserveNS);
  EXPECT_FALSE(node.lastPreserveType);
  // The texts are missing here because CountingHandler counts them and does not record them.
  EXPECT_EQ(h.out, "<a </a>");
  EXPECT_EQ(h.texts, 3);

  // One step by hand: the generator calls the node with its stored flags, and the Countdown it
  // gets back is returned to this test, hence the non-null rest.
  ASTNodeEventGenerator gen(&node, false, true);
  EventGenerator::Ptr rest = gen.generateEvents(&h, &ctx);
  EXPECT_FALSE(node.lastPreserveNS);
  EXPECT_TRUE(node.lastPreserveType);
  EXPECT_TRUE(rest.notNull());
}

struct BuildCase {
  const char *name;
  bool projection;
  bool withTree;
  std::string expected;
};

// GoogleTest finds this by argument type and prints the case name in messages instead of the bytes
// of the struct.
void PrintTo(const BuildCase &c, std::ostream *os) { *os << c.name; }

class GenerateEventsResultTest : public ::testing::TestWithParam<BuildCase> {};

// The tree keeps element a only; the builder sees the filtered stream when
// projection is on and a tree is given, else the whole stream.
TEST_P(GenerateEventsResultTest, BuildsThenHandsOver)
{
  const BuildCase &c = GetParam();
  // The tests and the root are locals declared before the result that uses them, so they outlive
  // it.
  NodeTest docTest(Node::document_string, nullptr, nullptr), aTest(Node::element_string, nullptr, u"a");
  QueryPathNode root(&docTest, QueryPathNode::ROOT);
  root.appendChild(new QueryPathNode(&aTest, QueryPathNode::CHILD));

  FakeContext ctx;
  ctx.projection = c.projection;
  // The 1 defers a single text that arrives after the end of the document, which shows whether
  // deferred work also reaches the builder.
  ScriptNode node({sd(), se(u"a"), ee(u"a"), se(u"b"), ee(u"b"), ed()}, 1);
  Result r(new GenerateEventsResult(&node, c.withTree ? &root : nullptr));
  // Null because the fake builder returns an empty sequence. The call still runs the whole build,
  // and the builder must be gone by its return, as its destructor is what fills ctx.built.
  EXPECT_TRUE(r->next(&ctx).isNull());
  EXPECT_EQ(ctx.built, c.expected);
  // The script node is asked to keep both namespaces and types, whatever the projection setting.
  EXPECT_TRUE(node.lastPreserveNS);
  EXPECT_TRUE(node.lastPreserveType);
  EXPECT_EQ(gLiveBuilders, 0);
}

// The text after )doc is the deferred one, and end comes last, after the deferred work. In the
// projected case both element b and that text are filtered out, while end still gets through.
INSTANTIATE_TEST_SUITE_P(Modes, GenerateEventsResultTest, ::testing::Values(
  BuildCase{"ProjectionOff", false, true, "doc( <a </a> <b </b> )doc \"t\" end"},
  BuildCase{"NoTree", true, false, "doc( <a </a> <b </b> )doc \"t\" end"},
  BuildCase{"Projected", true, true, "doc( <a </a> )doc end"}),
  [](const ::testing::TestParamInfo<BuildCase> &i) { return std::string(i.param.name); });

// The node sends the start of a, then throws, so the builder is abandoned halfway.
TEST(GenerateEventsResult, FailureLeavesTailAndFreesBuilder)
{
  FakeContext ctx;
  ScriptNode node({se(u"a")}, 0, true);
  // The raw pointer is kept to compare with later; r owns the object.
  ResultImpl *impl = new GenerateEventsResult(&node, nullptr);
  Result r(impl);
  EXPECT_THROW(r->nextOrTail(r, &ctx), std::runtime_error);
  // nextOrTail may replace the result passed as its first argument. After a failure r must still
  // hold the same object.
  EXPECT_EQ(r.get(), impl);
  EXPECT_EQ(gLiveBuilders, 0);
}

}
