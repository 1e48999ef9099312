// Selection trees built by hand: the expansion of words selections, the
// logical selections and the positional, distance and window options, each
// printed as the matches it yields over a small node.
#include "FullTextTestSupport.hpp"

using namespace fttest;

namespace {

class SelectionTest : public FullTextTest
{
protected:
  // Resolved and typed as the ftcontains would, then run over `text`.
  std::string run(FTSelection *selection, const XMLCh *text, bool withQuery = false)
  {
    selection = selection->staticResolution(ctx.get());
    selection = selection->staticTyping(ctx.get(), nullptr);
    return matches(selection, text, withQuery);
  }
  ASTNode *twoStrings() { return seq({str(u"a b"), str(u"c d")}); }
};

TEST_F(SelectionTest, WordsOptions)
{
  const XMLCh *text = u"a b c d . c d a b . b a";
  struct Case {
    FTWords::FTAnyallOption option;
    const char *expected;
  } cases[] = {
    // Two alternative phrases.
    {FTWords::ANY, "[a@0 b@1][a@6 b@7][c@2 d@3][c@4 d@5]"},
    // Four alternative words.
    {FTWords::ANY_WORD, "[a@0][a@6][a@9][b@1][b@7][b@8][c@2][c@4][d@3][d@5]"},
    // Both phrases.
    {FTWords::ALL, "[a@0 b@1 c@2 d@3][a@0 b@1 c@4 d@5][a@6 b@7 c@2 d@3][a@6 b@7 c@4 d@5]"},
    // One phrase of four words in query order.
    {FTWords::PHRASE, "[a@0 b@1 c@2 d@3]"},
  };
  for(const Case &c : cases) EXPECT_EQ(c.expected, run(words(twoStrings(), c.option), text)) << c.option;

  // All words: any order, any distance.
  std::string all = run(words(twoStrings(), FTWords::ALL_WORDS), u"d x c b a");
  EXPECT_EQ("[a@4 b@3 c@2 d@0]", all);
}

TEST_F(SelectionTest, WordsThatMatchNothingOrOneWord)
{
  for(FTWords::FTAnyallOption o : {FTWords::ANY, FTWords::ALL, FTWords::PHRASE, FTWords::ANY_WORD, FTWords::ALL_WORDS}) {
    EXPECT_EQ("none", run(words(empty(), o), u"a")) << o;
    EXPECT_EQ("none", run(words(u"", o), u"a")) << o;
    EXPECT_EQ("none", run(words(u" , ", o), u"a")) << o;
  }
  // A single word loses its phrase wrappers.
  FTSelection *one = words(u"Word", FTWords::PHRASE);
  one = one->staticResolution(ctx.get())->staticTyping(ctx.get(), nullptr);
  DefaultTokenizer tokenizer;
  FTContext ftcontext(&tokenizer, TokenStore::Ptr(), dc());
  const FTSelection *optimized = one->optimize(&ftcontext, true);
  ASSERT_NE(nullptr, optimized);
  EXPECT_EQ(FTSelection::WORD, optimized->getType());
  // Capitals and accents find the plain occurrences.
  EXPECT_EQ("[WORD@1]", run(words(u"WORD"), u"x wörd"));
}

TEST_F(SelectionTest, QueryPositionsRestartForEveryNode)
{
  FTSelection *s = words(seq({str(u"x"), str(u"y")}), FTWords::ALL_WORDS);
  s = s->staticResolution(ctx.get())->staticTyping(ctx.get(), nullptr);
  EXPECT_EQ("[x@0q0 y@1q1]", matches(s, u"x y", true));
  EXPECT_EQ("[x@1q0 y@0q1]", matches(s, u"y x", true));
}

TEST_F(SelectionTest, ConjunctionAndDisjunction)
{
  const XMLCh *text = u"a b a b";
  EXPECT_EQ("[a@0 b@1][a@0 b@3][a@2 b@1][a@2 b@3]", matches(new(mm) FTAnd(word(u"a"), word(u"b"), mm), text));
  // Shared tokens are not merged.
  EXPECT_EQ("[a@0][a@2][a@0 b@1 a@2]", run(new(mm) FTOr(word(u"a"), words(u"a b a", FTWords::PHRASE), mm), text));
  EXPECT_EQ("[a@0][a@2][b@1][b@3]", matches(new(mm) FTOr(word(u"a"), word(u"b"), mm), text));
  // An operand without occurrences empties the conjunction.
  EXPECT_EQ("", matches(new(mm) FTAnd(word(u"a"), word(u"zzz"), mm), text));
  // Operands that can never match: dropped by the disjunction, fatal to
  // the conjunction.
  EXPECT_EQ("[a@0][a@2]", run(new(mm) FTOr(words(u""), word(u"a"), mm), text));
  EXPECT_EQ("none", run(new(mm) FTAnd(word(u"a"), words(u""), mm), text));
  EXPECT_EQ("none", run(new(mm) FTOr(words(u""), words(empty()), mm), text));
  EXPECT_EQ("", run(new(mm) FTOr(word(u"x"), word(u"y"), mm), text));
}

TEST_F(SelectionTest, MildNegation)
{
  const XMLCh *text = u"new york is new";
  // The occurrences of new inside the phrase new york are dropped.
  EXPECT_EQ("[new@3]", run(new(mm) FTMildnot(words(u"new"), words(u"new york", FTWords::PHRASE), mm), text));
  // A right operand that can never match leaves the left one alone.
  EXPECT_EQ("[new@0][new@3]", run(new(mm) FTMildnot(words(u"new"), words(u""), mm), text));
  // A negation on the right.
  std::string message = narrow(errorOf([&] {
    run(new(mm) FTMildnot(words(u"new"), new(mm) FTUnaryNot(words(u"york"), mm), mm), text);
  }));
  EXPECT_EQ("Invalid expression on the right-hand side of a not-in", message);
}

TEST_F(SelectionTest, Negation)
{
  EXPECT_EQ("[ / a@0 a@2]", run(new(mm) FTUnaryNot(words(u"a"), mm), u"a b a"));
  EXPECT_EQ("[]", run(new(mm) FTUnaryNot(words(u"zzz"), mm), u"a b a"));
  // A negated selection that can never match holds like one that does not
  // occur.
  EXPECT_EQ("[]", run(new(mm) FTUnaryNot(words(u""), mm), u"a b a"));
  EXPECT_EQ("[]", run(new(mm) FTUnaryNot(new(mm) FTUnaryNot(words(u""), mm), mm), u"a"));
  // Its excludes become includes.
  EXPECT_EQ("[a@0]", run(new(mm) FTUnaryNot(new(mm) FTUnaryNot(words(u"a"), mm), mm), u"a"));
}

TEST_F(SelectionTest, OrderAndScope)
{
  struct Case {
    const char *name;
    FTSelection *selection;
    const char *expected;
  } cases[] = {
    {"ordered, equal query positions",
     new(mm) FTOrder(fixed({match({{5, 0, 0, 0}, {2, 0, 0, 0}})}), mm), "[w@5 w@2]"},
    {"ordered, contradicting", new(mm) FTOrder(fixed({match({{5, 0, 0, 0}, {2, 1, 0, 0}})}), mm), ""},
    {"ordered, one include keeps agreeing excludes",
     new(mm) FTOrder(fixed({match({{3, 1, 0, 0}}, {{4, 2, 0, 0}, {2, 0, 0, 0}, {4, 0, 0, 0}})}), mm),
     "[w@3 / w@4 w@2]"},
    {"ordered, no includes", new(mm) FTOrder(fixed({match({}, {{1, 1, 0, 0}})}), mm), "[]"},
    {"same sentence 2 2 3",
     new(mm) FTScope(fixed({match({{0, 0, 2, 0}, {1, 1, 2, 0}, {2, 2, 3, 0}})}), FTScope::SAME, FTOption::SENTENCES, mm),
     ""},
    {"same sentence drops other excludes",
     new(mm) FTScope(fixed({match({{0, 0, 2, 0}, {1, 1, 2, 0}}, {{5, 2, 3, 0}, {6, 2, 2, 0}})}), FTScope::SAME,
                     FTOption::SENTENCES, mm),
     "[w@0 w@1 / w@6]"},
    {"same paragraph, no includes",
     new(mm) FTScope(fixed({match({}, {{5, 2, 3, 7}})}), FTScope::SAME, FTOption::PARAGRAPHS, mm), "[ / w@5]"},
    {"different sentence, shared sentence",
     new(mm) FTScope(fixed({match({{0, 0, 1, 0}, {1, 1, 1, 0}})}), FTScope::DIFFERENT, FTOption::SENTENCES, mm), ""},
    {"different sentence keeps the excludes of its sentences",
     new(mm) FTScope(fixed({match({{0, 0, 0, 0}, {4, 1, 1, 0}}, {{5, 2, 1, 0}, {9, 2, 4, 0}})}), FTScope::DIFFERENT,
                     FTOption::SENTENCES, mm),
     "[w@0 w@4 / w@5]"},
  };
  for(const Case &c : cases) EXPECT_EQ(c.expected, matches(c.selection, u"")) << c.name;
  // Over a single word the options disappear; over nothing they are nothing.
  DefaultTokenizer tokenizer;
  FTContext ftcontext(&tokenizer, TokenStore::Ptr(), dc());
  EXPECT_EQ(FTSelection::WORD, FTOrder(word(u"a"), mm).optimize(&ftcontext, true)->getType());
  EXPECT_EQ(FTSelection::WORD,
            FTScope(word(u"a"), FTScope::SAME, FTOption::SENTENCES, mm).optimize(&ftcontext, true)->getType());
  EXPECT_EQ("none", run(new(mm) FTOrder(words(u""), mm), u"a"));
  EXPECT_EQ("none", run(new(mm) FTContent(words(u""), FTContent::AT_START, mm), u"a"));
}

TEST_F(SelectionTest, Content)
{
  struct Case {
    const char *name;
    FTSelection *selection;
    const char *expected;
  } cases[] = {
    {"at start marks the first lowest include",
     new(mm) FTContent(fixed({match({{4, 0, 0, 0}, {2, 1, 0, 0}, {2, 2, 0, 0}}, {{1, 3, 0, 0}})}),
                       FTContent::AT_START, mm),
     "[w@4 w@2^ w@2 / w@1]"},
    {"at end marks the first highest include",
     new(mm) FTContent(fixed({match({{4, 0, 0, 0}, {2, 1, 0, 0}, {4, 2, 0, 0}})}), FTContent::AT_END, mm),
     "[w@4$ w@2 w@4]"},
    {"at start without includes", new(mm) FTContent(fixed({match({}, {{1, 0, 0, 0}})}), FTContent::AT_START, mm), ""},
  };
  for(const Case &c : cases) EXPECT_EQ(c.expected, matches(c.selection, u"")) << c.name;
  // Entire content over one token carries both anchors.
  EXPECT_EQ("[a@0^$]", run(new(mm) FTContent(words(u"a"), FTContent::ENTIRE_CONTENT, mm), u"a"));
}

} // namespace
