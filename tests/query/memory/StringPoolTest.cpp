// The string pool: interning, the length limit, the three overloads,
// growth and its counters.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/util/XMLUni.hpp>

#include "memory/StringPool.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

namespace {

// A snapshot of the four pool counters, so that one EXPECT_EQ checks them together. Rows are
// written in the order count, hits, misses, tooBig.
struct PoolCounts
{
  unsigned count, hits, misses, tooBig;
  bool operator==(const PoolCounts &o) const
  {
    return count == o.count && hits == o.hits && misses == o.misses && tooBig == o.tooBig;
  }
};

// GoogleTest finds this operator when a comparison fails and prints the counters by name instead
// of as raw bytes.
std::ostream &operator<<(std::ostream &os, const PoolCounts &c)
{
  return os << "count " << c.count << " hits " << c.hits << " misses " << c.misses << " tooBig " << c.tooBig;
}

// Reads the manager's own pool; a StringPool built separately over the same manager keeps counters
// that do not show here.
PoolCounts counts(const XPath2MemoryManager &mm)
{
  const StringPool *p = mm.getStringPool();
  return {p->getCount(), p->getHits(), p->getMisses(), p->getTooBig()};
}

TEST(StringPool, SameTextSamePointerUpToTheLimit)
{
  struct Case
  {
    size_t length;
    bool interned;
  } cases[] = {{1, true}, {99, true}, {100, true}, {101, false}, {1000, false}};
  for(const Case &c : cases) {
    // A new manager for each row starts the counters at zero, so the expected counts hold for that
    // row alone.
    XPath2MemoryManagerImpl mm;
    std::u16string s(c.length, u'q');
    const XMLCh *a = mm.getPooledString(s.c_str());
    const XMLCh *b = mm.getPooledString(s.c_str());
    EXPECT_EQ(std::u16string(a), s);
    EXPECT_EQ(std::u16string(b), s);
    // The pool answers with a copy, so the caller's buffer may change or go away afterwards.
    EXPECT_NE(a, s.c_str());
    EXPECT_EQ(a == b, c.interned) << c.length;
    // Up to 100 units the first request is a miss that adds the entry and the second a hit, giving
    // 1, 1, 1, 0. At 101 units both requests count as tooBig only, giving 0, 0, 0, 2.
    PoolCounts want = c.interned ? PoolCounts{1, 1, 1, 0} : PoolCounts{0, 0, 0, 2};
    EXPECT_EQ(counts(mm), want) << c.length;
  }
}

TEST(StringPool, EmptyAndNullTextsCountNothing)
{
  XPath2MemoryManagerImpl mm;
  // The pointers are compared, not the texts: an empty text, or a length of 0, answers the one
  // static empty string of Xerces.
  EXPECT_EQ(mm.getPooledString(u""), xercesc::XMLUni::fgZeroLenString);
  EXPECT_EQ(mm.getPooledString(u"abc", 0), xercesc::XMLUni::fgZeroLenString);
  EXPECT_EQ(mm.getPooledString(""), xercesc::XMLUni::fgZeroLenString);
  // The casts choose between the wide and the narrow overload, which a bare 0 would leave
  // ambiguous. Null stays null, even with a length of 3, and is not turned into the empty string.
  EXPECT_EQ(mm.getPooledString(static_cast<const XMLCh *>(0)), nullptr);
  EXPECT_EQ(mm.getPooledString(static_cast<const XMLCh *>(0), 3), nullptr);
  EXPECT_EQ(mm.getPooledString(static_cast<const char *>(0)), nullptr);
  EXPECT_EQ(counts(mm), (PoolCounts{0, 0, 0, 0}));
}

TEST(StringPool, APrefixIsInternedAsItsOwnString)
{
  XPath2MemoryManagerImpl mm;
  const XMLCh *abc = mm.getPooledString(u"abcdef", 3);
  EXPECT_EQ(std::u16string(abc), u"abc");
  EXPECT_EQ(mm.getPooledString(u"abc"), abc);
  EXPECT_NE(mm.getPooledString(u"abcdef"), abc);
  // The prefix "abc" is a miss, the whole "abc" a hit and "abcdef" a second miss, which leaves two
  // entries.
  EXPECT_EQ(counts(mm), (PoolCounts{2, 1, 2, 0}));
}

TEST(StringPool, Utf8TextIsTranscodedAndSharesTheEntry)
{
  XPath2MemoryManagerImpl mm;
  const uint64_t n0 = mm.getAllocatedObjectCount();
  const XMLCh *wide = mm.getPooledString(u"h\u00e9llo \U0001F600");
  const XMLCh *narrow = mm.getPooledString("h\xc3\xa9llo \xf0\x9f\x98\x80");
  EXPECT_EQ(wide, narrow);
  // A found string gives its transcoding buffer back: entry and copy only.
  EXPECT_EQ(mm.getAllocatedObjectCount() - n0, 2u);

  const XMLCh *fresh = mm.getPooledString("new");
  EXPECT_EQ(fresh, mm.getPooledString(u"new"));
  // Two objects from the first text and two more for "new"; the wide request for "new" finds the
  // entry and adds none.
  EXPECT_EQ(mm.getAllocatedObjectCount() - n0, 4u);

  std::string longText(101, 'z');
  const XMLCh *l1 = mm.getPooledString(longText.c_str());
  const XMLCh *l2 = mm.getPooledString(longText.c_str());
  EXPECT_NE(l1, l2);
  EXPECT_EQ(std::u16string(l1), std::u16string(101, u'z'));
  // Two misses made the two entries, the other form of each text was a hit, and the two requests
  // for the 101 unit text were too big.
  EXPECT_EQ(counts(mm), (PoolCounts{2, 2, 2, 2}));
}

// ASCII text is widened without a transcoder; text with other bytes is
// transcoded. Either way a narrow text shares the entry of its wide form,
// up to the limit counted in code units, not bytes.
TEST(StringPool, NarrowTextsShareTheEntriesOfTheirWideForms)
{
  // The limit shows in the rows that end in a two-byte character: 99 letters plus that character
  // are 101 bytes but 100 code units and are interned, while 100 letters plus it are 101 units and
  // are not.
  struct Case
  {
    std::string narrow;
    std::u16string wide;
    bool interned;
  } cases[] = {
    {"7", u"7", true},
    {"-9223372036854775809", u"-9223372036854775809", true},
    {"1.5E-7", u"1.5E-7", true},
    {std::string(100, 'z'), std::u16string(100, u'z'), true},
    {std::string(101, 'z'), std::u16string(101, u'z'), false},
    {"\xc3\xa9" + std::string(98, 'z'), u"\u00e9" + std::u16string(98, u'z'), true},
    {std::string(99, 'z') + "\xc3\xa9", std::u16string(99, u'z') + u"\u00e9", true},
    {std::string(100, 'z') + "\xc3\xa9", std::u16string(100, u'z') + u"\u00e9", false},
    {"\x7f", u"\x7f", true},
  };
  for(const Case &c : cases) {
    XPath2MemoryManagerImpl mm;
    const XMLCh *narrow = mm.getPooledString(c.narrow.c_str());
    EXPECT_EQ(std::u16string(narrow), c.wide) << c.narrow;
    // For a text over the limit the wide request must give a different pointer, since each request
    // gets a copy of its own.
    EXPECT_EQ(mm.getPooledString(c.wide.c_str()) == narrow, c.interned) << c.narrow;
  }
}

// A caller may pool a buffer, then write another text into it: the pool
// answers each text's own entry, whatever it answered for the address.
TEST(StringPool, AReusedSourceBufferPoolsItsNewText)
{
  XPath2MemoryManagerImpl mm;
  XMLCh buffer[8] = u"abc";
  const XMLCh *abc = mm.getPooledString(buffer);
  const char16_t *texts[] = {u"abc", u"abd", u"ab", u"abcd", u"b", u"abc"};
  for(const char16_t *text : texts) {
    std::u16string want(text);
    // The extra unit copies the terminator. Without it, writing "ab" over "abd" would leave the
    // buffer reading "abd".
    std::copy(want.c_str(), want.c_str() + want.size() + 1, buffer);
    const XMLCh *got = mm.getPooledString(buffer);
    EXPECT_EQ(std::u16string(got), want);
    EXPECT_EQ(got, mm.getPooledString(want.c_str())) << "one entry per text";
    EXPECT_EQ(got == abc, want == u"abc");
  }
  // A pooled string answers itself.
  EXPECT_EQ(mm.getPooledString(abc), abc);
  EXPECT_EQ(std::u16string(abc), u"abc");
}

TEST(StringPool, GrowsAtThreeQuartersAndKeepsEveryString)
{
  XPath2MemoryManagerImpl mm;
  std::vector<std::u16string> texts;
  std::vector<const XMLCh *> pooled;
  for(int i = 0; i < 1000; ++i) {
    std::string n = "name" + std::to_string(i);
    texts.push_back(std::u16string(n.begin(), n.end()));
    pooled.push_back(mm.getPooledString(texts.back().c_str()));
    // The table grows when the strings pass three quarters of its size, to twice the size plus
    // one. Three quarters of 233 is 174.75, so string 174 still fits and string 175, at i = 174,
    // brings 467. In the same way string 351 brings 935 and string 702 brings 1871.
    unsigned want = i < 174 ? 233 : i < 350 ? 467 : i < 701 ? 935 : 1871;
    ASSERT_EQ(mm.getStringPool()->getModulus(), want) << "after string " << i + 1;
  }
  // Growth must move entries without copying their texts: pointers handed out before it still have
  // to be valid and still be the answer for their text.
  for(size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(std::u16string(pooled[i]), texts[i]);
    ASSERT_EQ(mm.getPooledString(texts[i].c_str()), pooled[i]);
  }
  EXPECT_EQ(counts(mm), (PoolCounts{1000, 1000, 1000, 0}));
}

TEST(StringPool, StandalonePoolFreesWhatItAllocated)
{
  XPath2MemoryManagerImpl mm;
  const uint64_t n0 = mm.getAllocatedObjectCount();
  {
    // The inner block destroys the pool while its manager is still alive, so what the pool gives
    // back can be counted.
    StringPool pool(&mm);
    for(int i = 0; i < 400; ++i) pool.getPooledString(std::to_string(i).c_str());
    pool.getPooledString(std::u16string(200, u'x').c_str()); // a copy the pool does not own
    // Each of the 400 short strings costs an entry and a copy, 800 objects, and the long string's
    // copy comes on top.
    EXPECT_GT(mm.getAllocatedObjectCount(), n0 + 800);
  }
  // The one object left is the 200 unit copy, which was over the limit and so belongs to the
  // manager, not to the pool.
  EXPECT_EQ(mm.getAllocatedObjectCount(), n0 + 1);
}

} // namespace
