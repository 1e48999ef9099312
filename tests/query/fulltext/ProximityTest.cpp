// The distance and window options: their literal forms over matches made by
// hand, and the reading of bound expressions.
#include "FullTextTestSupport.hpp"

using namespace fttest;

namespace {

class ProximityTest : public FullTextTest
{
protected:
  // b is the upper bound of FROM_TO; cases of the other types leave it at 0, or pass 0 just to
  // reach the unit.
  FTSelection *distance(FTSelection *arg, FTRange::Type type, unsigned a, unsigned b = 0,
                        FTOption::FTUnit unit = FTOption::WORDS)
  {
    return new(mm) FTDistanceLiteral(arg, type, a, b, unit, mm);
  }
  FTSelection *window(FTSelection *arg, unsigned size, FTOption::FTUnit unit = FTOption::WORDS)
  {
    return new(mm) FTWindowLiteral(arg, size, unit, mm);
  }
  // Includes at the word positions, each in sentence `sentence`.
  FTSelection *at(std::initializer_list<unsigned> positions, std::initializer_list<Hand> excludes = {})
  {
    // Only the excludes come from match(). The includes are added in the listed order with query
    // positions from 0, all in sentence 0 and paragraph 0: at({5, 0, 2}) holds w@5, w@0 and w@2
    // under query positions 0, 1 and 2.
    Match::Ptr m = match({}, excludes);
    unsigned q = 0;
    for(unsigned p : positions) m->addStringInclude(u"w", q++, new HandToken(p, 0, 0));
    return fixed({m});
  }
  // Gives one include per listed sentence, with word positions counted from 0: inSentences({2, 4})
  // puts w@0 in sentence 2 and w@1 in sentence 4. The printed numbers are therefore word
  // positions, not sentences.
  FTSelection *inSentences(std::initializer_list<unsigned> sentences)
  {
    Match::Ptr m = new Match();
    unsigned p = 0;
    for(unsigned s : sentences) m->addStringInclude(u"w", 0, new HandToken(p++, s, 0));
    return fixed({m});
  }
};

// Word distance is the gap between neighbouring positions minus one, so 3 and 4 are 0 apart and 3
// and 3 wrap around to 2^32-1. Includes are measured in position order but printed in their own:
// 5, 0, 2 has gaps 1 and 2, while 0, 2, 6 has a gap of 3 and fails. A single include has no gap to
// test, so even the empty range 3 to 2 accepts it. Sentence distance is the plain difference,
// without the minus one.
TEST_F(ProximityTest, DistanceRanges)
{
  struct Case {
    const char *name;
    FTSelection *selection;
    const char *expected;
  } cases[] = {
    {"exactly 0 words accepts neighbours", distance(at({3, 4}), FTRange::EXACTLY, 0), "[w@3 w@4]"},
    {"at least 1 word rejects neighbours", distance(at({3, 4}), FTRange::AT_LEAST, 1), ""},
    {"one position twice is 2^32-1 apart: at most", distance(at({3, 3}), FTRange::AT_MOST, 1000), ""},
    {"one position twice is 2^32-1 apart: at least", distance(at({3, 3}), FTRange::AT_LEAST, 1000), "[w@3 w@3]"},
    {"from 1 to 2 over 0 2 5", distance(at({5, 0, 2}), FTRange::FROM_TO, 1, 2), "[w@5 w@0 w@2]"},
    {"from 1 to 2 over 0 2 6", distance(at({0, 2, 6}), FTRange::FROM_TO, 1, 2), ""},
    {"from 3 to 2 over two", distance(at({0, 4}), FTRange::FROM_TO, 3, 2), ""},
    {"from 3 to 2 over one", distance(at({0}), FTRange::FROM_TO, 3, 2), "[w@0]"},
    {"no include keeps no exclude", distance(at({}, {{1, 0, 0, 0}}), FTRange::AT_LEAST, 0), "[]"},
    {"excludes at an accepted distance stay", distance(at({2}, {{4, 0, 0, 0}, {3, 0, 0, 0}}), FTRange::EXACTLY, 1),
     "[w@2 / w@4]"},
    {"exactly 0 sentences", distance(inSentences({1, 1}), FTRange::EXACTLY, 0, 0, FTOption::SENTENCES), "[w@0 w@1]"},
    {"exactly 1 sentence, neighbours", distance(inSentences({1, 2}), FTRange::EXACTLY, 1, 0, FTOption::SENTENCES),
     "[w@0 w@1]"},
    {"exactly 1 sentence, one sentence", distance(inSentences({1, 1}), FTRange::EXACTLY, 1, 0, FTOption::SENTENCES),
     ""},
  };
  for(const Case &c : cases) EXPECT_EQ(c.expected, matches(c.selection, u"")) << c.name;
}

// The includes must fit the window, last minus first plus one: 4 and 6 need 3 words. Each distinct
// include position then starts a window that selects the excludes: from 4 it covers 4 to 6 and
// keeps 5, from 6 it covers 6 to 8 and keeps 7, and 3 falls in neither. In the huge case the
// window's end, 5 + 0xFFFFFFFF - 1, would wrap to 3 in 32 bits and lose the exclude.
TEST_F(ProximityTest, Windows)
{
  struct Case {
    const char *name;
    FTSelection *selection;
    const char *expected;
  } cases[] = {
    {"3 words over 4 and 6, one match per start",
     window(at({4, 6}, {{5, 0, 0, 0}, {7, 0, 0, 0}, {3, 0, 0, 0}}), 3), "[w@4 w@6 / w@5][w@4 w@6 / w@7]"},
    {"2 words over 4 and 6", window(at({4, 6}), 2), ""},
    {"0 words", window(at({4}), 0), ""},
    {"no includes", window(at({}, {{1, 0, 0, 0}}), 5), ""},
    {"one start for one position", window(at({4, 4}), 1), "[w@4 w@4]"},
    // A size near the top of the range keeps every later exclude.
    {"huge window", window(at({5}, {{4000000000u, 0, 0, 0}}), 0xFFFFFFFFu), "[w@5 / w@4000000000]"},
    {"sentences", window(inSentences({2, 4}), 3, FTOption::SENTENCES), "[w@0 w@1][w@0 w@1]"},
  };
  for(const Case &c : cases) EXPECT_EQ(c.expected, matches(c.selection, u"")) << c.name;
}

TEST_F(ProximityTest, OptionsOverOneWordOrNothing)
{
  DefaultTokenizer tokenizer;
  // A null store is enough here, because these selections are only optimised and never executed.
  FTContext ftcontext(&tokenizer, TokenStore::Ptr(), dc());
  EXPECT_EQ(FTSelection::WORD, distance(word(u"a"), FTRange::EXACTLY, 9)->optimize(&ftcontext, true)->getType());
  EXPECT_EQ(FTSelection::WORD, window(word(u"a"), 0)->optimize(&ftcontext, true)->getType());
  FTSelection *never = new(mm) FTAnd(word(u"a"), words(u""), mm);
  // words() holds an expression, so this tree is resolved and typed before it is optimised; word()
  // above holds a plain string and skips both steps.
  never = never->staticResolution(ctx.get())->staticTyping(ctx.get(), nullptr);
  // A null result means the selection can never match, and the option has to pass it on instead of
  // wrapping it.
  EXPECT_EQ(nullptr, distance(never, FTRange::EXACTLY, 9)->optimize(&ftcontext, true));
  EXPECT_EQ(nullptr, window(never, 9)->optimize(&ftcontext, true));
}

// "a d" as all words over "a b c d" (2 words apart, spanning 4) under a
// range or window read from literal bounds.
class BoundTest : public FullTextTest
{
protected:
  FTSelection *ad() { return words(u"a d", FTWords::ALL_WORDS); }
  std::u16string range(FTRange::Type type, ASTNode *first, ASTNode *second = nullptr)
  {
    return contains(u"a b c d", new(mm) FTDistance(FTRange(type, first, second), FTOption::WORDS, ad(), mm));
  }
  std::u16string window(ASTNode *size)
  {
    return contains(u"a b c d", new(mm) FTWindow(ad(), size, FTOption::WORDS, mm));
  }
  // This is 2^40, whose low 32 bits are all zero. A bound cut to 32 bits would read as 0 and turn
  // the "at most" and window answers to false.
  ASTNode *big() { return new(mm) XQLiteral(XS, u"integer", u"1099511627776", AnyAtomicType::DECIMAL, mm); }
};

TEST_F(BoundTest, BoundsAreReadWithoutWrapping)
{
  // The words stand at positions 0 and 3, so their distance is 3 - 0 - 1 = 2.
  EXPECT_EQ(u"true", range(FTRange::EXACTLY, integer(2)));
  EXPECT_EQ(u"false", range(FTRange::EXACTLY, integer(1)));
  // Below 0: no distance is at most, or exactly, a negative bound.
  EXPECT_EQ(u"false", range(FTRange::AT_MOST, integer(-1)));
  // Read as unsigned, -1 would become the largest distance, and the "at most" case above would
  // hold.
  EXPECT_EQ(u"false", range(FTRange::EXACTLY, integer(-1)));
  EXPECT_EQ(u"false", range(FTRange::FROM_TO, integer(0), integer(-1)));
  EXPECT_EQ(u"true", range(FTRange::AT_LEAST, integer(-1)));
  // A negative lower bound excludes nothing, so the range acts as 0 to 2.
  EXPECT_EQ(u"true", range(FTRange::FROM_TO, integer(-5), integer(2)));
  // Beyond 32 bits: the largest distance.
  EXPECT_EQ(u"true", range(FTRange::AT_MOST, big()));
  EXPECT_EQ(u"false", range(FTRange::AT_LEAST, big()));

  // Positions 0 to 3 span 4 words, so 4 is the smallest window that holds.
  EXPECT_EQ(u"true", window(integer(4)));
  EXPECT_EQ(u"false", window(integer(3)));
  EXPECT_EQ(u"false", window(integer(-1)));
  EXPECT_EQ(u"true", window(big()));
}

TEST_F(BoundTest, BoundsMustBeIntegers)
{
  // Covers a string, an empty sequence and two items as bounds. contains() returns the error text
  // as its result, so a plain "true" or "false" fails the search for the code.
  for(const std::u16string &result : std::vector<std::u16string>{range(FTRange::AT_MOST, str(u"2")), window(str(u"2")), range(FTRange::AT_MOST, empty()),
                               range(FTRange::FROM_TO, integer(1), seq({integer(1), integer(2)}))})
    EXPECT_NE(std::u16string::npos, result.find(u"err:XPTY0004")) << narrow(result);
}

TEST_F(BoundTest, LiteralBoundsAreReadAtCompileTime)
{
  // Compiles the whole expression e but reads the selection from c, the ftcontains inside it,
  // which must therefore remain the node in use. -1 stands for a selection that was optimised
  // away.
  auto selectionType = [&](ASTNode *e, FTContains *c) {
    compile(e);
    return c->getSelection() == nullptr ? -1 : int(c->getSelection()->getType());
  };
  FTContains *c = new(mm) FTContains(items({node(u"a b c d")}),
                                     new(mm) FTDistance(FTRange(FTRange::AT_MOST, integer(2)), FTOption::WORDS, ad(), mm),
                                     nullptr, mm);
  EXPECT_EQ(FTSelection::DISTANCE_LITERAL, selectionType(c, c));

  // A bound on a variable of the enclosing FLWOR waits for evaluation, also
  // beside a literal bound.
  for(bool fromTo : {false, true}) {
    // The second round puts a literal 0 beside the variable, which must not be enough to turn the
    // whole range into its literal form.
    FTRange r = fromTo ? FTRange(FTRange::FROM_TO, integer(0), var(u"n")) : FTRange(FTRange::AT_MOST, var(u"n"));
    c = new(mm) FTContains(items({node(u"a b c d")}), new(mm) FTDistance(r, FTOption::WORDS, ad(), mm), nullptr, mm);
    ASTNode *e = flwor(letClause(start(), u"n", integer(2)), c);
    EXPECT_EQ(FTSelection::DISTANCE, selectionType(e, c));
    // With $n bound to 2, both ranges just admit the distance of 2 between "a" and "d".
    EXPECT_EQ(u"true", eval(e));
  }

  // A constant words selection is expanded once.
  c = new(mm) FTContains(items({node(u"a")}), words(u"a"), nullptr, mm);
  EXPECT_EQ(FTSelection::WORD, selectionType(c, c));
  c = new(mm) FTContains(items({node(u"a")}), words(u""), nullptr, mm);
  EXPECT_EQ(-1, selectionType(c, c));
}

} // namespace
