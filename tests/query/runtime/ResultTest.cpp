// Lazy results: ownership of Result, the general-purpose results, tail
// calls at constant stack depth, and closures.
#include <pthread.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "../support/Fakes.hpp"
#include "context/VarStoreImpl.hpp"
#include "ast/ClosureResult.hpp"
#include "runtime/EmptyResult.hpp"
#include "runtime/ItemResult.hpp"
#include "runtime/ResultBuffer.hpp"
#include "runtime/Result.hpp"
#include "runtime/SequenceResult.hpp"
#include "runtime/SingleResult.hpp"

using fakes::Str;
using fakes::text;
using fakes::texts;

namespace {

// A result that yields its texts one by one and counts live instances.
class ListResult : public ResultImpl
{
public:
  // Shared by the instances: up in the constructor, down in the destructor. A test that ends with
  // 0 here has leaked no ListResult and deleted none twice.
  static int live;
  explicit ListResult(std::initializer_list<const char16_t *> items) : ResultImpl(0), items_(items) { ++live; }
  ~ListResult() override { --live; }
  Item::Ptr next(DynamicContext *) override
  {
    // At the end pos_ no longer moves, so further calls keep returning null.
    if(pos_ == items_.size()) return 0;
    return Str::make(items_[pos_++]);
  }

private:
  std::vector<const char16_t *> items_;
  size_t pos_ = 0;
};
int ListResult::live = 0;

// Reads through the Result handle on each round instead of keeping the implementation pointer,
// because a call to next() can replace or delete the implementation behind the handle, as
// Countdown does.
Sequence drain(Result &r, DynamicContext *c)
{
  Sequence s(c->getMemoryManager());
  Item::Ptr item;
  while((item = r->next(c)).notNull()) s.addItem(item);
  return s;
}

TEST(Result, CopyMovesOwnership)
{
  fakes::Context c;
  {
    Result a(new ListResult({u"x"}));
    ResultImpl *impl = a.get();
    // Copying empties the source: an implementation has one owning handle at a time.
    Result b(a);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(b.get(), impl);
    // The implementation points back at its owner, and the pointer has to follow each move.
    // Adopting the raw pointer further down relies on it to find the handle that must be emptied.
    EXPECT_EQ(impl->getResultPointer(), &b);

    b = b; // nothing happens
    EXPECT_EQ(b.get(), impl);

    Result d(new ListResult({u"y"}));
    EXPECT_EQ(ListResult::live, 2);
    // The live count falls from 2 to 1: "y" is deleted and "x" only changes hands from b to d.
    d = b; // deletes d's old implementation once
    EXPECT_EQ(ListResult::live, 1);
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(impl->getResultPointer(), &d);

    Result e(impl); // adopting takes it from its owner
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(text(e->next(&c)), u"x");
  }
  EXPECT_EQ(ListResult::live, 0);
}

TEST(Result, NullResultIsEmptyAndLeavesTheSharedEmptyUsable)
{
  fakes::Context c;
  // Repeated because null handles share one empty implementation. Reading it, turning it into a
  // sequence or buffering it must leave it fit for the next round.
  for(int i = 0; i < 3; ++i) {
    Result r;
    EXPECT_TRUE(r.isNull());
    EXPECT_EQ(r.get(), Result::getEmpty());
    EXPECT_TRUE(r->next(&c).isNull());
    EXPECT_TRUE(r->toSequence(&c).isEmpty());
    EXPECT_TRUE(ResultBuffer(r).createResult()->next(&c).isNull());
  }
  // The shared object belongs to no handle; a back pointer left here would name one that has
  // already been destroyed.
  EXPECT_EQ(Result::getEmpty()->getResultPointer(), nullptr);
}

// Delivers its items in a single getResult() call and counts those calls outside the object, which
// shows whether the sequence is kept or computed again.
class Three : public LazySequenceResult
{
public:
  Three(DynamicContext *c, int *calls) : LazySequenceResult(0, c), calls_(calls) {}
  void getResult(Sequence &toFill, DynamicContext *) const override
  {
    ++*calls_;
    toFill.addItem(Str::make(u"a"));
    toFill.addItem(Str::make(u"b"));
    toFill.addItem(Str::make(u"c"));
  }

private:
  int *calls_;
};

// Computes at most one item; a null text stands for the empty result.
class One : public SingleResult
{
public:
  One(const char16_t *t) : SingleResult(0), t_(t) {}
  Item::Ptr getSingleResult(DynamicContext *) const override { return t_ ? Str::make(t_) : 0; }

private:
  const char16_t *t_;
};

// Reading one item and then asking for the whole sequence: which results
// keep their implementation, and what the sequence holds.
TEST(Result, ToSequenceAfterOneNext)
{
  fakes::Context c;
  int lazyCalls = 0;
  Sequence abc(c.getMemoryManager());
  for(auto t : {u"a", u"b", u"c"}) abc.addItem(Str::make(t));

  // Here keepsImpl tells whether the handle is still non-null after toSequence(), whole is the
  // sequence of an unread result, and afterOne the sequence once one item has been taken.
  struct Case
  {
    const char *what;
    // A factory and not a stored Result, because each pass needs a fresh, unread one.
    std::function<Result()> make;
    bool keepsImpl;
    std::u16string whole, afterOne;
  } cases[] = {
    {"sequence", [&] { return Result(abc); }, true, u"a,b,c", u"a,b,c"},
    {"lazy sequence", [&] { return Result(new Three(&c, &lazyCalls)); }, true, u"a,b,c", u"a,b,c"},
    {"list (default)", [] { return Result(new ListResult({u"a", u"b", u"c"})); }, false, u"a,b,c", u"b,c"},
    {"item", [] { return Result(Str::make(u"a")); }, false, u"a", u""},
    {"single", [] { return Result(new One(u"a")); }, false, u"a", u""},
    {"empty", [] { return Result(new EmptyResult(0)); }, true, u"", u""},
  };
  // First pass: toSequence() on results that nobody has read yet.
  for(const Case &k : cases) {
    Result r = k.make();
    Sequence s = r->toSequence(&c);
    EXPECT_EQ(texts(s), k.whole) << k.what;
    EXPECT_EQ(!r.isNull(), k.keepsImpl) << k.what;
  }
  // Second pass: one item is taken first. Results backed by a sequence still return the whole of
  // it, "a,b,c", while the default implementation collects only what is left, "b,c".
  for(const Case &k : cases) {
    Result r = k.make();
    Item::Ptr first = r->next(&c);
    if(std::string(k.what) != "empty") {
      EXPECT_EQ(text(first), u"a") << k.what;
    }
    // A finished ItemResult or SingleResult has already gone.
    bool stillHeld = !r.isNull();
    Sequence s = r->toSequence(&c);
    EXPECT_EQ(texts(s), k.afterOne) << k.what;
    // When next() has already released the implementation, keepsImpl has nothing left to describe,
    // so the check is skipped.
    if(stillHeld) {
      EXPECT_EQ(!r.isNull(), k.keepsImpl) << k.what;
    }
  }
  // The lazy case is built once in each pass, which makes two calls. In the second pass next() and
  // toSequence() share a single one.
  EXPECT_EQ(lazyCalls, 2); // once per result, however often it is read
  EXPECT_EQ(ListResult::live, 0);
}

TEST(Result, ItemsInOrderThenNullForever)
{
  fakes::Context c;
  struct Case
  {
    const char *what;
    std::function<Result()> make;
    std::u16string items;
  } cases[] = {
    {"null item", [] { return Result(Item::Ptr()); }, u""},
    {"one item", [] { return Result(Str::make(u"x")); }, u"x"},
    {"single null", [] { return Result(new One(0)); }, u""},
    {"sequence", [&] {
       Sequence s(c.getMemoryManager());
       for(auto t : {u"1", u"2", u"3"}) s.addItem(Str::make(t));
       return Result(s);
     }, u"1,2,3"},
  };
  for(const Case &k : cases) {
    Result r = k.make();
    EXPECT_EQ(texts(drain(r, &c)), k.items) << k.what;
    // Asking again after the end must go on giving null, even where the finished implementation
    // has been replaced in the handle.
    for(int i = 0; i < 3; ++i) EXPECT_TRUE(r->next(&c).isNull()) << k.what;
  }
}

// Hands over to a fresh result `left` times, then yields one item.
class Countdown : public ResultImpl
{
public:
  explicit Countdown(long left) : ResultImpl(0), left_(left) {}
  // Returning null with tail set means "carry on with tail", not "finished". Starting from 2, the
  // handle passes to a Countdown of 1, then of 0, then to an item result that yields "done".
  Item::Ptr nextOrTail(Result &tail, DynamicContext *) override
  {
    if(left_ == 0) {
      tail = Result(Str::make(u"done"));
      return 0;
    }
    long left = left_ - 1;
    tail = Result(new Countdown(left)); // deletes this: only locals from here
    return 0;
  }

private:
  long left_;
};

// Carries the input and the output through the single pointer argument of a thread function. It
// lives in the test's frame, so the test must join the thread before leaving.
struct TailCallRun
{
  fakes::Context *context;
  std::u16string got;
};

// Thread entry point. It only stores the text; the test compares it after the join.
void *runTailCalls(void *arg)
{
  TailCallRun *run = static_cast<TailCallRun *>(arg);
  // With 262144 bytes of stack for 1000000 handovers there is about a quarter of a byte for each,
  // so the handovers have to run in a loop and cannot nest calls.
  Result r(new Countdown(1000000));
  run->got = texts(drain(r, run->context));
  return 0;
}

TEST(Result, AMillionTailCallsRunInASmallStack)
{
  fakes::Context c;
  TailCallRun run{&c, u""};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, runTailCalls, &run), 0);
  // The join comes before run.got is read and before run and c go out of scope, as the thread uses
  // both.
  pthread_join(thread, 0);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(run.got, u"done");
}

// --- closures ---------------------------------------------------------------

// A store with one rebindable variable x.
class OneVar : public VariableStore
{
public:
  // Keeps the pointer without copying the text; the tests pass string literals, which outlive the
  // store.
  explicit OneVar(const char16_t *value) : value_(value) {}
  Result getVar(const XMLCh *, const XMLCh *name) const override
  {
    // Any name other than x gives a null Result.
    return std::u16string(name) == u"x" ? Result(Str::make(value_)) : Result(0);
  }
  void getInScopeVariables(VarNames &) const override {}
  const char16_t *value_;
};

// Looks x up in whichever store the context holds at the moment of the call, so the value shows
// which environment was active.
Result readX(DynamicContext *c)
{
  return c->getVariableStore()->getVar(u"", u"x");
}

TEST(ClosureResult, KeepsTheVariableValueOfItsCreation)
{
  fakes::Context c;
  fakes::Expr expr(c.getMemoryManager(), readX);
  // The closure captures according to this analysis; without an entry for x there would be no
  // reason to keep the old store.
  expr.analysis().variableUsed(u"", u"x");

  OneVar before(u"old"), after(u"new");
  c.setVariableStore(&before);
  Result closure = ClosureResult::create(&expr, &c);
  c.setVariableStore(&after); // rebinding x does not reach the closure
  EXPECT_EQ(texts(drain(closure, &c)), u"old");
  // Draining swaps the captured store in for the evaluation, and the caller's store must be back
  // afterwards.
  EXPECT_EQ(c.getVariableStore(), &after);

  // From a given store instead of the context's.
  Result fromGiven = ClosureResult::create(&expr, &c, &before);
  EXPECT_EQ(texts(drain(fromGiven, &c)), u"old");
}

TEST(ClosureResult, KeepsTheFocusAndRestoresTheContext)
{
  fakes::Context c;
  int readsDuringNext = 0;
  fakes::Expr expr(c.getMemoryManager(), [&](DynamicContext *) -> Result {
    struct Focus : public ResultImpl
    {
      Focus(int *n) : ResultImpl(0), n_(n) {}
      // Reads the focus when an item is requested, not when the result is created. The closure
      // therefore has to reinstate the focus around next() itself.
      Item::Ptr next(DynamicContext *ctx) override
      {
        if(done_) return 0;
        done_ = true;
        ++*n_;
        // Position 99 selects the failing path, so one expression serves both halves of the test.
        if(ctx->getContextPosition() == 99) throw std::runtime_error("inner failure");
        // Adding the position to '0' gives a single character, which works for positions 0 to 9: 2
        // gives "ctx@2".
        return Str::make(text(ctx->getContextItem()) + u"@" + std::u16string(1, u'0' + ctx->getContextPosition()));
      }
      int *n_;
      bool done_ = false;
    };
    return new Focus(&readsDuringNext);
  });
  // Only the item is marked as used, yet the position is kept with it: the closure reports 2 after
  // the context has moved on to 7.
  expr.analysis().contextItemUsed(true);

  c.setContextItem(Str::make(u"ctx"));
  c.setContextPosition(2);
  c.setContextSize(5);
  Result closure = ClosureResult::create(&expr, &c);

  c.setContextItem(Str::make(u"later"));
  c.setContextPosition(7);
  EXPECT_EQ(text(closure->next(&c)), u"ctx@2");
  EXPECT_EQ(text(c.getContextItem()), u"later");
  EXPECT_EQ(c.getContextPosition(), 7u);
  EXPECT_EQ(c.getContextSize(), 5u);

  // The guards restore the context when an exception passes.
  c.setContextPosition(99);
  // Created while the position is 99 and read when it is 3, so the exception itself shows that the
  // captured position was in force.
  Result failing = ClosureResult::create(&expr, &c);
  c.setContextPosition(3);
  EXPECT_THROW(failing->next(&c), std::runtime_error);
  EXPECT_EQ(c.getContextPosition(), 3u);
  EXPECT_EQ(text(c.getContextItem()), u"later");
}

TEST(ClosureResult, NoClosureWhenNothingIsCaptured)
{
  fakes::Context c;
  fakes::Expr expr(c.getMemoryManager(), [](DynamicContext *) { return Result(new ListResult({u"plain"})); });
  Result r = ClosureResult::create(&expr, &c);
  // With nothing marked as used, create() hands back the expression's own result without a
  // wrapper.
  EXPECT_NE(dynamic_cast<ListResult *>(r.get()), nullptr);
}

TEST(ClosureResult, ATailCallInsideReplacesTheClosure)
{
  fakes::Context c;
  fakes::Expr expr(c.getMemoryManager(), [](DynamicContext *) { return Result(new Countdown(1000)); });
  // Marking the context size alone is enough to make create() build a closure.
  expr.analysis().contextSizeUsed(true);
  Result r = ClosureResult::create(&expr, &c);
  EXPECT_NE(dynamic_cast<ClosureResult *>(r.get()), nullptr);
  // The thousand handovers start inside the closure, and the same handle still ends with the one
  // item.
  EXPECT_EQ(texts(drain(r, &c)), u"done");
}

TEST(ClosureEventGenerator, GeneratesInTheCapturedEnvironment)
{
  fakes::Context c;
  std::u16string seen;
  // Records what the context holds while events are generated, plus the two flags, for comparison
  // after the call.
  fakes::Expr expr(c.getMemoryManager(), readX, [&](DynamicContext *ctx, bool ns, bool type) {
    seen = texts(ctx->getVariableStore()->getVar(u"", u"x")->toSequence(ctx)) + u" " + text(ctx->getContextItem()) +
           (ns ? u" ns" : u"") + (type ? u" type" : u"");
  });
  expr.analysis().variableUsed(u"", u"x");

  OneVar before(u"old"), after(u"new");
  c.setVariableStore(&before);
  c.setContextItem(Str::make(u"focus"));
  EventGenerator::Ptr gen(new ClosureEventGenerator(&expr, &c, true, false));
  c.setVariableStore(&after);
  c.setContextItem(Str::make(u"other"));

  EXPECT_TRUE(gen->generateEvents(0, &c).isNull());
  // The flags given to the constructor were true and false, hence "ns" without "type". The focus
  // is the captured one although the analysis marks only the variable.
  EXPECT_EQ(seen, u"old focus ns");
  EXPECT_EQ(c.getVariableStore(), &after);
  EXPECT_EQ(text(c.getContextItem()), u"other");
}

} // namespace
