// Sequence: building, checked indexing, document order and collation sort;
// VarStoreImpl lookups.
#include <gtest/gtest.h>

#include "../support/Fakes.hpp"
#include "ast/StaticAnalysis.hpp"
#include "context/CollationImpl.hpp"
#include "context/VarStoreImpl.hpp"
#include "exceptions/MiscException.hpp"
#include "runtime/Sequence.hpp"

using fakes::FlatNode;
using fakes::Str;
using fakes::text;
using fakes::texts;

namespace {

TEST(Sequence, Building)
{
  fakes::Context c;
  XPath2MemoryManager *mm = c.getMemoryManager();
  // A null item makes an empty sequence, not a sequence of length 1 that holds null.
  EXPECT_EQ(Sequence(Item::Ptr(), mm).getLength(), 0u);
  Sequence one(Str::make(u"x"), mm);
  EXPECT_EQ(one.getLength(), 1u);
  EXPECT_EQ(text(one.first()), u"x");

  Sequence s(mm);
  s.addItemFront(Str::make(u"b"));
  s.addItemFront(Str::make(u"a"));
  s.addItem(Str::make(u"c"));
  s.joinSequence(one);
  // Joining a sequence to itself must append just the four items present at the start, giving
  // eight, although the source grows during the operation.
  s.joinSequence(s);
  EXPECT_EQ(texts(s), u"a,b,c,x,a,b,c,x");
  EXPECT_EQ(text(s.second()), u"b");

  // The copy uses another memory manager. Clearing s below shows that neither the copy nor the
  // assigned sequence depends on its storage.
  Sequence copy(s, xercesc::XMLPlatformUtils::fgMemoryManager);
  Sequence assigned(mm);
  assigned = s;
  assigned = assigned;
  s.clear();
  EXPECT_TRUE(s.isEmpty());
  EXPECT_EQ(texts(copy), u"a,b,c,x,a,b,c,x");
  EXPECT_EQ(texts(assigned), u"a,b,c,x,a,b,c,x");

  std::u16string backwards;
  for(Sequence::const_reverse_iterator it = copy.rbegin(); it != copy.rend(); ++it) backwards += text(*it);
  EXPECT_EQ(backwards, u"xcbaxcba");
}

// Indexes come from query values: every one outside the sequence is an error.
TEST(Sequence, IndexingIsChecked)
{
  fakes::Context c;
  Sequence s(c.getMemoryManager());
  for(auto t : {u"a", u"b", u"c"}) s.addItem(Str::make(t));

  struct Case
  {
    const char *index;
    const char16_t *want; // null: an error with this reason
    const char16_t *reason;
  } cases[] = {
    {"0", u"a", 0},
    {"2", u"c", 0},
    {"1.5", u"b", 0},
    {"-1", 0, u"Index less than zero"},
    {"-0.5", 0, u"Index less than zero"},
    {"3", 0, u"Index past the end of the sequence"},
    {"2.5", u"c", 0}, // truncated toward zero
    {"4294967296", 0, u"Index past the end of the sequence"},
    {"1e40", 0, u"Index past the end of the sequence"},
  };
  for(const Case &k : cases) {
    // Decimals can express what an integer index cannot. The value 4294967296 is 2^32 and would
    // become 0 if cut to 32 bits, 1e40 does not fit in 64 bits, and -0.5 has to be refused for its
    // sign before truncation turns it into 0.
    ATDecimalOrDerived::Ptr index(new fakes::Dec(k.index));
    if(k.want != 0) {
      EXPECT_EQ(text(s.item(index)), k.want) << k.index;
      continue;
    }
    try {
      s.item(index);
      // Reached only when item() returned normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << k.index;
    }
    catch(const MiscException &e) {
      EXPECT_EQ(std::u16string(e.getError()), k.reason) << k.index;
      EXPECT_EQ(std::u16string(e.getCppFunction()), u"Sequence::item");
    }
  }

  EXPECT_EQ(text(s.item(uint64_t(1))), u"b");
  EXPECT_THROW(s.item(uint64_t(3)), MiscException);
  // The largest 64-bit value: adding one to it wraps to 0, so a bounds check must not compare
  // index + 1 with the length.
  EXPECT_THROW(s.item(~uint64_t(0)), MiscException);
  Sequence empty(c.getMemoryManager());
  EXPECT_THROW(empty.first(), MiscException);
  EXPECT_THROW(Sequence(Str::make(u"x"), c.getMemoryManager()).second(), MiscException);
}

TEST(Sequence, SortIntoDocumentOrder)
{
  fakes::Context c;
  // Sorting also removes duplicates. Nodes of document 0 come before those of document 1, and
  // position decides within a document: five nodes in the second case leave n0.2 and n1.1.
  struct Case
  {
    std::vector<std::pair<int, int> > nodes; // (document, position)
    std::u16string want;
  } cases[] = {
    {{{0, 3}, {0, 1}, {0, 2}, {0, 1}}, u"n0.1,n0.2,n0.3"},
    {{{1, 1}, {0, 2}, {1, 1}, {0, 2}, {0, 2}}, u"n0.2,n1.1"},
    {{{0, 5}}, u"n0.5"},
    {{}, u""},
  };
  for(const Case &k : cases) {
    Sequence s(c.getMemoryManager());
    for(auto n : k.nodes) {
      std::string name = "n" + std::to_string(n.first) + "." + std::to_string(n.second);
      // Each entry is a new object, so equal nodes are recognised by document and position, not by
      // address.
      s.addItem(new FlatNode(n.first, n.second, std::u16string(name.begin(), name.end())));
    }
    s.sortIntoDocumentOrder(&c);
    EXPECT_EQ(texts(s), k.want);
  }

  // Atomic values have no document order and keep the order in which they were added.
  Sequence atomics(c.getMemoryManager());
  for(auto t : {u"c", u"a", u"b"}) atomics.addItem(Str::make(t));
  atomics.sortIntoDocumentOrder(&c);
  EXPECT_EQ(texts(atomics), u"c,a,b");
}

TEST(Sequence, SortWithCollation)
{
  fakes::Context c;
  CodepointCollation helper;
  CollationImpl collation(c.getMemoryManager(), &helper);
  Sequence s(c.getMemoryManager());
  for(auto t : {u"b", u"a", u"c", u"B", u"A", u"ab"}) s.addItem(Str::make(t));
  s.sortWithCollation(&collation, &c);
  // Capitals come first by code unit, and "a" precedes "ab" because a prefix is less than the
  // longer string.
  EXPECT_EQ(texts(s), u"A,B,a,ab,b,c");
}

// A comparison that is no order at all must not make the sort misbehave.
TEST(Sequence, SortSurvivesAnInconsistentCollation)
{
  // Claims that each argument is less than the other, which breaks the strict weak ordering that
  // std::sort requires; with such a comparison its behaviour is undefined.
  struct Liar : public CollationHelper
  {
    const XMLCh *getCollationName() const override { return u"urn:liar"; }
    int compare(const XMLCh *, const XMLCh *) const override { return -1; }
  } liar;
  fakes::Context c;
  CollationImpl collation(c.getMemoryManager(), &liar);
  Sequence s(c.getMemoryManager());
  for(int i = 0; i < 200; ++i) s.addItem(Str::make(u"x"));
  s.sortWithCollation(&collation, &c);
  // No order is right or wrong here, so only the number of items is checked.
  EXPECT_EQ(s.getLength(), 200u);
}

TEST(CodepointCollation, Compare)
{
  CodepointCollation cp;
  // Null behaves like the empty string: equal to it and less than "a". In the last row U+10000 is
  // stored as the units D800 DC00, and FFFF is greater than D800, although the code point is
  // smaller.
  struct Case
  {
    const XMLCh *a, *b;
    int want;
  } cases[] = {
    {u"a", u"b", -1}, {u"b", u"a", 1}, {u"abc", u"abc", 0}, {u"ab", u"abc", -1}, {u"abc", u"ab", 1},
    {0, u"", 0},      {0, u"a", -1},   {u"a", 0, 1},         {0, 0, 0},
    {u"\uffff", u"\U00010000", 1}, // by UTF-16 code unit, not by code point
  };
  for(const Case &k : cases) EXPECT_EQ(cp.compare(k.a, k.b), k.want);
  EXPECT_EQ(std::u16string(cp.getCollationName()), u"http://www.w3.org/2005/xpath-functions/collation/codepoint");
}

// Answers any name with a text built from the URI and the name it received, so a lookup shows what
// was asked for. A null URI prints as empty, giving "parent::x".
class Fixed : public VariableStore
{
public:
  Result getVar(const XMLCh *uri, const XMLCh *name) const override
  {
    return Str::make(u"parent:" + std::u16string(uri ? uri : u"") + u":" + name);
  }
  void getInScopeVariables(VarNames &v) const override { v.push_back(std::make_pair(u"p", u"q")); }
};

TEST(VarStoreImpl, CachedBindingsShadowAndFallBack)
{
  fakes::Context c;
  Fixed source, parent;
  // Lists the variables that cacheVariableStore() is to copy from source: x and y, but not z.
  StaticAnalysis sa(c.getMemoryManager());
  sa.variableUsed(u"", u"x");
  sa.variableUsed(u"urn:n", u"y");

  VarStoreImpl store(c.getMemoryManager(), &parent);
  store.cacheVariableStore(sa, &source);
  for(int i = 0; i < 2; ++i) // readable any number of times
    EXPECT_EQ(text(store.getVar(0, u"x")->next(&c)), u"parent::x");
  EXPECT_EQ(text(store.getVar(u"urn:n", u"y")->next(&c)), u"parent:urn:n:y");
  // The analysis does not mention z, so the lookup goes on to the parent.
  EXPECT_EQ(text(store.getVar(u"", u"z")->next(&c)), u"parent::z");

  // With neither cached bindings nor a parent, the lookup ends in a null Result.
  VarStoreImpl orphan(c.getMemoryManager(), 0);
  EXPECT_TRUE(orphan.getVar(u"", u"x").isNull());

  VariableStore::VarNames names;
  // The names in scope include the parent's, which come last.
  store.getInScopeVariables(names);
  EXPECT_EQ(names.back(), std::make_pair(static_cast<const XMLCh *>(u"p"), static_cast<const XMLCh *>(u"q")));
  // Clearing the store leaves the parent in place, so x can still be looked up.
  store.clear();
  EXPECT_EQ(text(store.getVar(u"", u"x")->next(&c)), u"parent::x");
}

} // namespace
