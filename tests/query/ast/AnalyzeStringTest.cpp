// String analysis: the pieces with their focus, the flag and pattern
// errors (also on empty input), the regex group store with groups that
// took no part in the match, and nested analyses that install and restore
// their stores around every pull.
#include "PathTestSupport.hpp"

#include <xercesc/util/ParseException.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>

#include "ast/XQAnalyzeString.hpp"
#include "context/RegexGroupStore.hpp"

using namespace asttest;

namespace {

class AnalyzeStringTest : public PathTest
{
protected:
  // "M(piece,position/size)" or "N(...)", read from the focus.
  FnExpr *body(const char16_t *tag)
  {
    std::u16string t(tag);
    FnExpr *e = fn(
      [t](DynamicContext *c) -> Item::Ptr {
        std::u16string s = t + u"(" + c->getContextItem()->asString(c) + u"," +
                           static_cast<char16_t>(u'0' + c->getContextPosition()) + u"/" +
                           static_cast<char16_t>(u'0' + c->getContextSize()) + u")";
        return c->getItemFactory()->createString(s.c_str(), c);
      },
      StaticType(StaticType::STRING_TYPE, 1, 1));
    return e->usesFocus(true, true, true);
  }
  // The groups of the installed store, "-" for null, joined by "|".
  FnExpr *groups(int count)
  {
    return fn(
      [count](DynamicContext *c) -> Item::Ptr {
        const RegexGroupStore *store = c->getRegexGroupStore();
        std::u16string s;
        for(int i = 0; i < count; ++i) {
          const XMLCh *g = store == nullptr ? nullptr : store->getGroup(i);
          s += (i ? u"|" : u"") + (g == nullptr ? std::u16string(u"-") : std::u16string(g));
        }
        return c->getItemFactory()->createString(s.c_str(), c);
      },
      StaticType(StaticType::STRING_TYPE, 1, 1));
  }
  ASTNode *analyze(const XMLCh *input, const XMLCh *pattern, const XMLCh *flags, ASTNode *match, ASTNode *nonMatch)
  {
    return compile(new(mm) XQAnalyzeString(str(input), str(pattern), flags == nullptr ? nullptr : str(flags), match,
                                           nonMatch, mm));
  }
};

TEST_F(AnalyzeStringTest, PiecesInOrderWithTheirFocus)
{
  EXPECT_EQ(eval(analyze(u"xay", u"a", nullptr, body(u"M"), body(u"N"))), u"N(x,1/3),M(a,2/3),N(y,3/3)");
  EXPECT_EQ(eval(analyze(u"aaa", u"a", nullptr, body(u"M"), body(u"N"))), u"M(a,1/3),M(a,2/3),M(a,3/3)");
  EXPECT_EQ(eval(analyze(u"xyz", u"a", u"imsx", body(u"M"), body(u"N"))), u"N(xyz,1/1)");
  FnExpr *m = body(u"M");
  EXPECT_EQ(eval(analyze(u"", u"a", u"", m, body(u"N"))), u"");
  EXPECT_EQ(m->evaluations(), 0);
}

TEST_F(AnalyzeStringTest, FlagAndPatternErrors)
{
  struct Case
  {
    const XMLCh *input, *pattern, *flags;
    std::u16string error;
  };
  const std::u16string refersToOpen =
    u"Invalid regular expression: a back-reference stands before the end of the group it refers to [err:XTDE1140]";
  const Case cases[] = {
    {u"abc", u"a", u"I", u"Invalid regular expression flags [err:XTDE1145]."},
    {u"", u"a", u"q", u"Invalid regular expression flags [err:XTDE1145]."},
    {u"", u"a*", nullptr, u"The pattern matches the zero-length string [err:XTDE1150]"},
    {u"bbb", u"x|", u"", u"The pattern matches the zero-length string [err:XTDE1150]"},
    // Back-references before the end of their group, inside it or ahead
    // of it (the library searched for ever for the first's matches).
    {u"39-3", u"(\\1+)-(\\d+)?", nullptr, refersToOpen},
    {u"39-4)xrl?", u"(\\1)xrl?", nullptr, refersToOpen},
    {u"ab", u"a(b\\1)", nullptr, refersToOpen},
    {u"ab", u"\\2(a)(b)", nullptr, refersToOpen},
  };
  for(const Case &c : cases) {
    std::u16string function;
    EXPECT_EQ(errorOf([&] { eval(analyze(c.input, c.pattern, c.flags, body(u"M"), body(u"N"))); }, &function),
              c.error)
      << narrow(c.pattern);
    EXPECT_EQ(function, u"AnalyzeStringResult::next");
  }

  // The library's own message, in the engine's frame.
  std::u16string library;
  try {
    xercesc::RegularExpression bad(u"a(", u"H");
  }
  catch(const xercesc::ParseException &e) {
    library = e.getMessage();
  }
  ASSERT_FALSE(library.empty());
  EXPECT_EQ(errorOf([&] { eval(analyze(u"a", u"a(", nullptr, body(u"M"), body(u"N"))); }),
            u"Invalid regular expression: " + library + u" [err:XTDE1140]");
}

TEST_F(AnalyzeStringTest, RepetitionsThatCannotLoopStillRun)
{
  EXPECT_EQ(eval(analyze(u"ababc", u"(ab)+?c", nullptr, body(u"M"), body(u"N"))), u"M(ababc,1/1)");
  EXPECT_EQ(eval(analyze(u"xabab", u"(ab)+", nullptr, body(u"M"), body(u"N"))), u"N(x,1/2),M(abab,2/2)");
  // Bounded: the library copes.
  EXPECT_EQ(eval(analyze(u"aac", u"(a|){2,5}?c", nullptr, body(u"M"), body(u"N"))), u"M(aac,1/1)");
  // Back-references to groups that always capture something, repeated,
  // and an escaped digit in a class.
  EXPECT_EQ(eval(analyze(u"xaaa", u"(a)\\1+", nullptr, body(u"M"), body(u"N"))), u"N(x,1/2),M(aaa,2/2)");
  EXPECT_EQ(eval(analyze(u"abab", u"(a)(b\\1)*b", nullptr, body(u"M"), body(u"N"))), u"M(abab,1/1)");
  EXPECT_EQ(eval(analyze(u"x11", u"x[\\d]+", nullptr, body(u"M"), body(u"N"))), u"M(x11,1/1)");
  // Unbounded repeats of what can match nothing (the library recursed
  // without end on them): an iteration that matched nothing ends its loop.
  struct Case
  {
    const XMLCh *input, *pattern, *pieces;
  };
  const Case cases[] = {
    {u"aac", u"((a)|)+?c", u"M(aac,1/1)"},
    {u"xab", u"x(a*){1,}", u"M(xa,1/2),N(b,2/2)"},
    {u"ab", u"(a*)*c", u"N(ab,1/1)"},
    {u"b", u"(a?)\\1*b", u"M(b,1/1)"},
    {u"xb", u"(a|)x\\1{2,}", u"M(x,1/2),N(b,2/2)"},
    {u"abaa", u"(a*)b(\\1)+", u"M(abaa,1/1)"},
  };
  for(const Case &c : cases)
    EXPECT_EQ(eval(analyze(c.input, c.pattern, nullptr, body(u"M"), body(u"N"))), c.pieces) << narrow(c.pattern);
}

TEST_F(AnalyzeStringTest, GroupsOfTheCurrentMatch)
{
  // Group 2 does not exist; the non-matching pieces see no groups.
  EXPECT_EQ(eval(analyze(u"xaby", u"a(b)", nullptr, groups(3), groups(1))), u"-,ab|b|-,-");
  // (a)|b on "b": group 1 took no part in the match.
  EXPECT_EQ(eval(analyze(u"ba", u"(a)|b", nullptr, groups(2), groups(1))), u"b|-,a|a");
  // Outside any analysis the store is gone again.
  EXPECT_EQ(dc()->getRegexGroupStore(), nullptr);
}

TEST_F(AnalyzeStringTest, NestedAnalysesRestoreTheOuterStore)
{
  // The outer match body is (inner analysis of "k", outer groups): the
  // inner items see the inner match, the item after them the outer one.
  ASTNode *inner = new(mm) XQAnalyzeString(str(u"k"), str(u"(k)"), nullptr, groups(2), groups(1), mm);
  ASTNode *outer = analyze(u"1a2", u"([a-z])", nullptr, seq({inner, groups(2)}), groups(1));
  Result r = outer->createResult(dc());
  std::u16string out;
  for(Item::Ptr i = r->next(dc()); i.notNull(); i = r->next(dc())) {
    EXPECT_EQ(dc()->getRegexGroupStore(), nullptr);
    out += text(i) + u";";
  }
  EXPECT_EQ(out, u"-;k|k;a|a;-;");
}

} // namespace
