// Result buffers: lazy pulling, several readers, read counts and sharing.
#include <stdexcept>

#include <gtest/gtest.h>

#include "../support/Fakes.hpp"
#include "runtime/ResultBuffer.hpp"

using fakes::Str;
using fakes::text;

namespace {

// Yields n items and counts how often it was asked; can fail once at a
// given position.
class Source : public ResultImpl
{
public:
  Source(int n, int *reads, bool *alive, int failAt = -1)
    : ResultImpl(0), n_(n), reads_(reads), alive_(alive), failAt_(failAt)
  {
    *alive_ = true;
  }
  ~Source() override { *alive_ = false; }
  Item::Ptr next(DynamicContext *) override
  {
    ++*reads_;
    if(pos_ == failAt_) {
      failAt_ = -1;
      throw std::runtime_error("source failed");
    }
    if(pos_ == n_) return 0;
    return Str::make(std::u16string(1, u'a' + pos_++));
  }

private:
  int n_, *reads_;
  bool *alive_;
  int failAt_, pos_ = 0;
};

TEST(ResultBuffer, AlternatingReadersPullTheSourceOnce)
{
  fakes::Context c;
  int reads = 0;
  bool alive = false;
  ResultBuffer buf(Result(new Source(3, &reads, &alive)));
  Result r1 = buf.createResult(), r2 = buf.createResult();
  EXPECT_EQ(reads, 0); // nothing is read before a reader asks

  for(auto want : {u"a", u"b", u"c"}) {
    EXPECT_EQ(text(r1->next(&c)), want);
    EXPECT_EQ(text(r2->next(&c)), want);
  }
  EXPECT_TRUE(r1->next(&c).isNull());
  EXPECT_TRUE(r2->next(&c).isNull());
  EXPECT_EQ(reads, 4); // three items and one final null
  EXPECT_FALSE(alive); // the exhausted source is released at once
}

TEST(ResultBuffer, ReadCountLimitsTheReaders)
{
  fakes::Context c;
  int reads = 0;
  bool alive = false;
  struct Case
  {
    unsigned readCount;
    int readers;
  } cases[] = {{1, 1}, {2, 2}, {5, 5}, {ResultBufferImpl::UNLIMITED_COUNT, 20}};
  for(const Case &k : cases) {
    ResultBuffer buf(Result(new Source(2, &reads, &alive)), k.readCount);
    std::vector<Result> readers;
    for(int i = 0; i < 20; ++i) {
      Result r = buf.createResult();
      if(r.isNull()) break;
      readers.push_back(r);
    }
    EXPECT_EQ(static_cast<int>(readers.size()), k.readers) << k.readCount;
    EXPECT_EQ(buf.isNull(), k.readCount != ResultBufferImpl::UNLIMITED_COUNT);
    // The buffer outlives the handle while readers hold it.
    for(Result &r : readers) {
      EXPECT_EQ(text(r->next(&c)), u"a");
      EXPECT_EQ(text(r->next(&c)), u"b");
      EXPECT_TRUE(r->next(&c).isNull());
    }
  }
}

TEST(ResultBuffer, IncreaseMaxReadCount)
{
  const unsigned U = ResultBufferImpl::UNLIMITED_COUNT;
  EXPECT_EQ(U, 4294967295u);
  struct Case
  {
    unsigned max, n, want;
  } cases[] = {{2, 3, 5}, {2, U, U}, {U, 3, U}, {0, 1, 1}};
  for(const Case &k : cases) {
    ResultBufferImpl::Ptr b(new ResultBufferImpl(Result(0), k.max));
    b->increaseMaxReadCount(k.n);
    EXPECT_EQ(b->getMaxReadCount(), k.want);
  }
}

TEST(ResultBuffer, EmptyAndOneItemBuffers)
{
  fakes::Context c;
  // Made from no result, from an item, and from results of one item or of
  // none (a null item), which hand their item over at once.
  struct Case
  {
    ResultBuffer buffer;
    const char16_t *item; // null: empty
  } cases[] = {
    {ResultBuffer(Result(0)), nullptr},
    {ResultBuffer(Str::make(u"only")), u"only"},
    {ResultBuffer(Result(Str::make(u"only"))), u"only"},
    {ResultBuffer(Result(Item::Ptr())), nullptr},
  };
  for(Case &k : cases) {
    for(int i = 0; i < 3; ++i) {
      Result r = k.buffer.createResult();
      if(k.item != nullptr) EXPECT_EQ(text(r->next(&c)), k.item);
      EXPECT_TRUE(r->next(&c).isNull());
      EXPECT_TRUE(r->next(&c).isNull());
    }
  }
}

TEST(ResultBuffer, BufferingAReaderSharesTheBuffer)
{
  fakes::Context c;
  int reads = 0;
  bool alive = false;
  ResultBuffer outer(Result(new Source(2, &reads, &alive)), 1);
  Result reader = outer.createResult();
  EXPECT_EQ(text(reader->next(&c)), u"a");

  ResultBuffer inner(reader, 2); // no second buffer over the first
  EXPECT_FALSE(reader.isNull()); // the reader is not consumed
  Result again = inner.createResult();
  EXPECT_EQ(text(again->next(&c)), u"a"); // from the start of the buffer
  EXPECT_EQ(text(again->next(&c)), u"b");
  EXPECT_EQ(text(reader->next(&c)), u"b");
  EXPECT_EQ(reads, 2);
}

TEST(ResultBuffer, ASourceErrorKeepsWhatWasRead)
{
  fakes::Context c;
  int reads = 0;
  bool alive = false;
  ResultBuffer buf(Result(new Source(3, &reads, &alive, 1)));
  Result r1 = buf.createResult();
  EXPECT_EQ(text(r1->next(&c)), u"a");
  EXPECT_THROW(r1->next(&c), std::runtime_error);
  Result r2 = buf.createResult();
  EXPECT_EQ(text(r2->next(&c)), u"a");
  EXPECT_EQ(text(r2->next(&c)), u"b"); // the source is asked again
  EXPECT_EQ(text(r1->next(&c)), u"b");
}

} // namespace
