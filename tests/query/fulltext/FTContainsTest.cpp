// The ftcontains expression: the searched sequence, the anchor and exclude
// tests, and typing with and without a static context.
#include "FullTextTestSupport.hpp"

#include <functional>

using namespace fttest;

namespace {

// Builds ftcontains expressions directly as AST nodes, without parsing a query, and compares the
// evaluated result, as text, with the expected answer. Errors come back as text too, so failing
// input is checked in the same way as true and false. The cases go from the searched sequence and
// the result type through a table of selections to the ignore operand and copying, with nodes
// allocated from the fixture's memory manager.
class FTContainsTest : public FullTextTest
{
};

TEST_F(FTContainsTest, SearchedSequence)
{
  Item::Ptr number = dc()->getItemFactory()->createInteger(1, dc());
  EXPECT_EQ(u"false", contains(items({}), words(u"a")));
  // The first node has no match and the second does, so the answer is settled before the number is
  // reached. With the number in front, as in the next check, the same kind of sequence is a type
  // error.
  EXPECT_EQ(u"true", contains(items({node(u"b"), node(u"x a"), number}), words(u"a")));
  EXPECT_EQ(u"The argument to ftcontains contains non nodes [err:XPTY0004]",
            contains(items({number, node(u"a")}), words(u"a")));
  // A node with empty text is still a node: it gives false, not an error.
  EXPECT_EQ(u"false", contains(u"", words(u"a")));
  // A words expression that is not made of strings.
  EXPECT_NE(std::u16string::npos, contains(u"1", words(integer(1))).find(u"err:XPTY0004"));
}

TEST_F(FTContainsTest, TypedBoolean)
{
  ASTNode *e = compile(new(mm) FTContains(items({}), words(u"a"), nullptr, mm));
  EXPECT_EQ(u"xs:boolean", typeOf(e));
}

// Each case is run with the static typing pass given the static context
// (which optimises the selection at compile time) and without it.
TEST_F(FTContainsTest, SameAnswersWithAndWithoutStaticContext)
{
  // The selection is held as a function so that each run builds a tree of its own, and static
  // typing in one run cannot affect the next. Anchors count tokens: in "a b b" the first b is the
  // second token, so "at start" gives false.
  struct Case {
    const char *name;
    const XMLCh *text;
    std::function<FTSelection *()> selection;
    const char16_t *expected;
  } cases[] = {
    {"word", u"x Word y", [&] { return words(u"word"); }, u"true"},
    {"empty string", u"x", [&] { return words(u""); }, u"false"},
    {"not empty string", u"x", [&] { return new(mm) FTUnaryNot(words(u""), mm); }, u"true"},
    {"not absent word", u"x", [&] { return new(mm) FTUnaryNot(words(u"zzz"), mm); }, u"true"},
    {"not present word", u"x", [&] { return new(mm) FTUnaryNot(words(u"x"), mm); }, u"false"},
    {"word and not other", u"x y",
     [&] { return new(mm) FTAnd(words(u"x"), new(mm) FTUnaryNot(words(u"y"), mm), mm); }, u"false"},
    {"phrase", u"a b c", [&] { return words(u"b c", FTWords::PHRASE); }, u"true"},
    {"phrase out of order", u"a b c", [&] { return words(u"c b", FTWords::PHRASE); }, u"false"},
    {"at start, word later", u"a b b",
     [&] { return new(mm) FTContent(words(u"b"), FTContent::AT_START, mm); }, u"false"},
    {"at start, word first", u"b a b",
     [&] { return new(mm) FTContent(words(u"b"), FTContent::AT_START, mm); }, u"true"},
    {"at end", u"b a b", [&] { return new(mm) FTContent(words(u"b"), FTContent::AT_END, mm); }, u"true"},
    {"entire content, one token", u"a", [&] { return new(mm) FTContent(words(u"a"), FTContent::ENTIRE_CONTENT, mm); },
     u"true"},
    {"entire content, two tokens", u"a b",
     [&] { return new(mm) FTContent(words(u"a"), FTContent::ENTIRE_CONTENT, mm); }, u"false"},
    {"entire content, all words", u"b a",
     [&] { return new(mm) FTContent(words(u"a b", FTWords::ALL_WORDS), FTContent::ENTIRE_CONTENT, mm); }, u"true"},
    // The exclude is at the end of the node, so it applies only there.
    {"anchored exclude", u"a b",
     [&] { return new(mm) FTUnaryNot(new(mm) FTContent(words(u"a"), FTContent::AT_END, mm), mm); }, u"true"},
  };
  for(const Case &c : cases)
    for(bool withContext : {true, false})
      EXPECT_EQ(c.expected, contains(c.text, c.selection(), withContext)) << c.name << " " << withContext;
}

TEST_F(FTContainsTest, IgnoreTakesNoPart)
{
  // The ignored node is a separate one with the searched word as its text, and the answer stays
  // true.
  ASTNode *e = new(mm) FTContains(items({node(u"a b")}), words(u"b"), items({node(u"b")}), mm);
  EXPECT_EQ(u"true", eval(compile(e)));
}

TEST_F(FTContainsTest, CopyAndRelease)
{
  ASTNode *e = compile(new(mm) FTContains(seq({}), words(u"b"), seq({}), mm));
  FTContains *copy = static_cast<FTContains *>(e->copy(dc()));
  // Stops the test on a wrong type before members of FTContains are called through the cast
  // pointer.
  ASSERT_EQ(ASTNode::FT_CONTAINS, copy->getType());
  EXPECT_NE(e, copy);
  EXPECT_NE(static_cast<FTContains *>(e)->getArgument(), copy->getArgument());
  EXPECT_NE(nullptr, copy->getIgnore());
  // The argument is copied, but the selection is the same object in both expressions.
  EXPECT_EQ(static_cast<FTContains *>(e)->getSelection(), copy->getSelection());
  EXPECT_EQ(u"false", eval(copy));
  copy->release();
  e->release();
}

} // namespace
