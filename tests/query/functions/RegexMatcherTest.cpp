// The engine's regular-expression matcher (RegexMatcher): its results
// against a table and against the Xerces-C matcher on random patterns, the
// step budget on patterns that backtrack without end, and long inputs.
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/regx/Match.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>

#include "FunctionTestSupport.hpp"
#include "exceptions/XQException.hpp"
#include "items/RegexMatcher.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

using namespace qtest;

// The fixture sets up the library and the engine.
class RegexMatcherTest : public FunctionTest
{
};

xercesc::MemoryManager *heap() { return xercesc::XMLPlatformUtils::fgMemoryManager; }

// "start,end" of each group of the first match ("-" for none), and the
// input with every match replaced by `replacement` ("!" and the library's
// error code when it refuses).
template<class Regex>
std::u16string firstMatch(Regex &regex, const XMLCh *input)
{
  xercesc::Match match;
  if(!regex.matches(input, &match)) return u"-";
  std::u16string out;
  for(int g = 0; g < match.getNoGroups(); ++g) {
    if(g != 0) out += u' ';
    const std::string pair = std::to_string(match.getStartPos(g)) + "," + std::to_string(match.getEndPos(g));
    out += std::u16string(pair.begin(), pair.end());
  }
  return out;
}

template<class Regex>
std::u16string replaced(Regex &regex, const XMLCh *input, const XMLCh *replacement)
{
  try {
    XMLCh *r = regex.replace(input, replacement, heap());
    std::u16string out(r);
    heap()->deallocate(r);
    return out;
  }
  catch(const xercesc::XMLException &e) {
    const std::string code = "!" + std::to_string(e.getCode());
    return std::u16string(code.begin(), code.end());
  }
}

std::u16string withH(const XMLCh *flags) { return std::u16string(flags) + u"H"; }

// Each row: pattern, flags, input, the groups of the first match and the
// input with the matches replaced by "[$1|$2]". A union takes the
// alternative of the longest match, "?" and "??" alike; captures carry over
// from one match to the next; a class subtraction, a block and a category.
TEST_F(RegexMatcherTest, ResultsTable)
{
  struct Case
  {
    const XMLCh *pattern, *flags, *input, *groups, *replaced;
  };
  const Case cases[] = {
    {u"a|ab", u"", u"xabx", u"1,3", u"x[|]x"},
    {u"(a|ab)(c|bcd)(d*)", u"", u"abcd", u"0,4 0,1 1,4 4,4", u"[a|bcd]"},
    {u"(a)|b", u"", u"ab", u"0,1 0,1", u"[a|][a|]"},
    {u"((a)|b)+", u"", u"ab", u"0,2 1,2 0,1", u"[b|a]"},
    {u"a??b", u"", u"ab", u"0,2", u"[|]"},
    {u"(a*?)b", u"", u"aab", u"0,3 0,2", u"[aa|]"},
    {u"(a+?)(a*)", u"", u"aaa", u"0,3 0,1 1,3", u"[a|aa]"},
    {u"a{1,3}?", u"", u"aaaa", u"0,1", u"[|][|][|][|]"},
    {u"(ab){2}", u"", u"xababab", u"1,5 3,5", u"x[ab|]ab"},
    {u"(a{2,})b", u"", u"aaaab", u"0,5 0,4", u"[aaaa|]"},
    {u"(.)\\1", u"", u"xyzzy", u"2,4 2,3", u"xy[z|]y"},
    {u"(a)(b)?\\2c", u"", u"ac", u"0,2 0,1 -1,-1", u"[a|]"},
    {u"(A)\\1", u"i", u"Aa", u"0,2 0,1", u"[A|]"},
    {u"^b", u"", u"a\nb", u"-", u"a\nb"},
    {u"^b", u"m", u"a\nb", u"2,3", u"a\n[|]"},
    {u"a$", u"", u"a\nb", u"-", u"a\nb"},
    {u"a$", u"m", u"a\nb", u"0,1", u"[|]\nb"},
    {u"a.b", u"", u"a\nb", u"-", u"a\nb"},
    {u"a.b", u"s", u"a\nb", u"0,3", u"[|]"},
    {u"^.*$", u"m", u"ab\ncd", u"0,2", u"!263"},
    {u"HeLLo", u"i", u"say hello", u"4,9", u"say [|]"},
    {u"[a-c]+", u"i", u"xABCx", u"1,4", u"x[|]x"},
    {u"\\p{Lu}+", u"", u"abCDe", u"2,4", u"ab[|]e"},
    {u"\\P{L}+", u"", u"ab12c", u"2,4", u"ab[|]c"},
    {u"\\p{IsBasicLatin}+", u"", u"\u00e9ab\u00e9", u"1,3", u"\u00e9[|]\u00e9"},
    {u"[a-z-[aeiou]]+", u"", u"xbeecd", u"0,2", u"[|]ee[|]"},
    {u"[\\d-[5]]+", u"", u"12567", u"0,2", u"[|]5[|]"},
    {u"[^a-c]+", u"", u"abxyc", u"2,4", u"ab[|]c"},
    {u"\\s+(\\w+)", u"", u"a  bc d", u"1,5 3,5", u"a[bc|][d|]"},
    {u"\\i\\c*", u"", u"1ab:c d", u"1,5", u"1[|] [|]"},
    {u"a b c", u"x", u"abc", u"0,3", u"[|]"},
    {u"[a b]+", u"x", u"a b", u"0,1", u"[|] [|]"},
    {u"(\\d+)-(\\d+)", u"", u"tel 12-345", u"4,10 4,6 7,10", u"tel [12|345]"},
    {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", u"", u"abcdefghijk", u"0,11 0,1 1,2 2,3 3,4 4,5 5,6 6,7 7,8 8,9 9,10 10,11", u"[a|b]"},
    {u"x[ab]*", u"", u"xabba", u"0,5", u"[|]"},
    {u"x(ab|a|bc)*", u"", u"xabc", u"0,3 1,3", u"[ab|]c"},
    {u"[a-z]*A", u"", u"abA", u"0,3", u"[|]"},
    {u"\\.", u"", u"a.b", u"1,2", u"a[|]b"},
    {u"\\n", u"", u"a\nb", u"1,2", u"a[|]b"},
    {u"\u00e9+", u"i", u"\u00c9\u00e9", u"0,2", u"[|]"},
    {u"[\\p{Nd}]+", u"", u"x12y", u"1,3", u"x[|]y"},
    {u"a*b|c", u"", u"aac", u"2,3", u"aa[|]"},
    {u"(a|b)*c", u"", u"ababx", u"-", u"ababx"},
    // Sound where the library was not: a closure under "i" gives back a
    // letter that differs only in case from what follows, a match of ".*"
    // may start at an empty line, and a one-character pattern written as an
    // escape (or spaced out under "x") ends after that character.
    {u"[a-z]*A", u"i", u"abA", u"0,3", u"[|]"},
    {u"a*A", u"i", u"aaAa", u"0,4", u"[|]"},
    {u".*\n", u"", u"\n", u"0,1", u"[|]"},
    {u"(.*)\nb", u"", u"a\n\nb", u"2,4 2,2", u"a\n[|]"},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(narrow(c.pattern) + " on " + narrow(c.input));
    RegexMatcher regex(c.pattern, withH(c.flags).c_str());
    EXPECT_EQ(firstMatch(regex, c.input), c.groups);
    EXPECT_EQ(replaced(regex, c.input, u"[$1|$2]"), c.replaced);
  }
}

// Random patterns over a small alphabet, each against a few random inputs,
// give what the Xerces-C matcher gives: the groups of the first match, the
// replacement and the tokens. The patterns avoid what that matcher cannot
// finish (unbounded repeats of what can match nothing, back-references
// inside repeats or before their group closes).
class PatternMaker
{
public:
  explicit PatternMaker(unsigned seed) : rng_(seed) {}

  std::string make()
  {
    groups_ = 0;
    firstClosed_ = false;
    bool nullable;
    return piece(4, nullable, false);
  }
  std::string input()
  {
    std::string s;
    for(int n = pick(8); n > 0; --n) s += "abcAB\n"[pick(6)];
    return s;
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
  std::string group(int depth, bool &nullable, bool inRepeat)
  {
    const int number = ++groups_;
    std::string inner = piece(depth - 1, nullable, inRepeat);
    if(number == 1) firstClosed_ = true;
    return "(" + inner + ")";
  }
  std::string piece(int depth, bool &nullable, bool inRepeat)
  {
    static const char *const atoms[] = {"a", "b", "c", ".", "[ab]", "[^a]", "A", "\\d"};
    static const char *const repeats[] = {"*", "+", "*?", "+?", "{1,2}", "{2}", "{0,2}?", "{2,}"};
    bool a, b;
    switch(depth > 0 ? pick(12) : 0) {
    case 0:
    case 1:
      nullable = false;
      return atoms[pick(8)];
    case 2:
      if(firstClosed_ && !inRepeat) {
        nullable = true;
        return "\\1";
      }
      nullable = false;
      return "a";
    case 3:
      return group(depth, nullable, inRepeat);
    case 4: {
      const int number = ++groups_;
      std::string left = piece(depth - 1, a, inRepeat), right = piece(depth - 1, b, inRepeat);
      if(number == 1) firstClosed_ = true;
      nullable = a || b;
      return "(" + left + "|" + right + ")";
    }
    case 5: {
      std::string g = group(depth, a, true);
      if(a) {
        nullable = true;
        return g + (pick(2) ? "?" : "??");
      }
      const std::string q = repeats[pick(8)];
      nullable = q[0] == '*' || q == "{0,2}?";
      return g + q;
    }
    case 6: {
      nullable = true;
      return pick(2) ? "^" : "$";
    }
    default: {
      std::string left = piece(depth - 1, a, inRepeat), right = piece(depth - 1, b, inRepeat);
      nullable = a && b;
      return left + right;
    }
    }
  }

  std::mt19937 rng_;
  int groups_ = 0;
  bool firstClosed_ = false;
};

template<class Regex>
std::u16string everything(Regex &regex, const XMLCh *input)
{
  std::u16string out = firstMatch(regex, input) + u" / " + replaced(regex, input, u"[$1$2]") + u" /";
  try {
    xercesc::RefArrayVectorOf<XMLCh> *tokens = regex.tokenize(input, heap());
    for(XMLSize_t i = 0; i < tokens->size(); ++i) out += u"|" + std::u16string(tokens->elementAt(i));
    delete tokens;
  }
  catch(const xercesc::XMLException &e) {
    out += u"!";
  }
  return out;
}

TEST_F(RegexMatcherTest, AgreesWithTheLibraryOnRandomPatterns)
{
  static const XMLCh *const flags[] = {u"H", u"iH", u"sH", u"mH"};
  PatternMaker maker(50);
  for(int i = 0; i < 1500; ++i) {
    const std::string p = maker.make();
    const std::u16string pattern(p.begin(), p.end());
    const XMLCh *options = flags[maker.pick(4)];
    xercesc::RegularExpression library(pattern.c_str(), options);
    RegexMatcher ours(pattern.c_str(), options);
    for(int j = 0; j < 3; ++j) {
      const std::string in = maker.input();
      const std::u16string input(in.begin(), in.end());
      ASSERT_EQ(everything(ours, input.c_str()), everything(library, input.c_str()))
        << p << " " << narrow(options) << " on \"" << in << "\"";
    }
  }
}

// Patterns that backtrack exponentially end with the budget's error, in
// each function; the budget is a base and an amount per input unit.
TEST_F(RegexMatcherTest, SpentBudgetIsAnError)
{
  const XMLCh *spent = u"!The regular expression takes too many steps to match this input [err:VINTREL]";
  const std::u16string a30(30, u'a');
  EXPECT_EQ(spent, fn(u"matches", {str((a30 + u"!").c_str()), str(u"(a+)+$")}));
  // A tenth of the default base: the same errors, sooner.
  ctx->setRegexStepLimit(RegexStepLimit{1000000, 1000});
  EXPECT_EQ(spent, fn(u"matches", {str((a30 + u"!").c_str()), str(u"^(a|a)*$")}));
  EXPECT_EQ(spent, fn(u"tokenize", {str(a30.c_str()), str(u"(a+)+b")}));
  EXPECT_EQ(spent, fn(u"replace", {str(a30.c_str()), str(u"(a|aa)+b"), str(u"x")}));
  // The same patterns where they match run.
  EXPECT_EQ(u"true", fn(u"matches", {str(a30.c_str()), str(u"(a+)+$")}));
  EXPECT_EQ(u"x", fn(u"replace", {str((a30 + u"b").c_str()), str(u"(a|aa)+b"), str(u"x")}));
}

TEST_F(RegexMatcherTest, BudgetIsABaseAndAnAmountPerUnit)
{
  const std::u16string input(10000, u'a');
  RegexMatcher regex(u"(a|b)*c", u"H");
  regex.setStepLimit(RegexStepLimit{1000, 0});
  EXPECT_THROW(regex.matches(input.c_str()), XQException);
  // Linear work fits an amount per unit.
  RegexMatcher once(u"x(a|b)*c", u"H");
  once.setStepLimit(RegexStepLimit{0, 50});
  EXPECT_FALSE(once.matches((u"x" + input + u"b").c_str()));
  RegexMatcher linear(u"(a|b)*", u"H");
  linear.setStepLimit(RegexStepLimit{0, 20});
  EXPECT_TRUE(linear.matches(input.c_str()));
  EXPECT_LE(linear.stepsTaken(), 20u * input.size());
}

// The backtracking state is bounded too: a long input that would keep a
// choice point per character stops with its own error under a small cap,
// and runs under the default one.
TEST_F(RegexMatcherTest, BacktrackingStateIsBounded)
{
  const std::u16string input(100000, u'a');
  RegexMatcher capped(u"(a|b)*", u"H");
  RegexStepLimit limit;
  limit.maxStateBytes = 1 << 20;
  capped.setStepLimit(limit);
  try {
    capped.matches(input.c_str());
    ADD_FAILURE() << "no error";
  }
  catch(const XQException &e) {
    EXPECT_EQ(std::u16string(u"The regular expression needs too much memory to match this input [err:VINTREL]"),
              std::u16string(e.getError()));
  }
  RegexMatcher plain(u"(a|b)*", u"H");
  EXPECT_TRUE(plain.matches(input.c_str()));
}

// The limit is set on the context, and the dynamic contexts made from it
// keep it.
TEST_F(RegexMatcherTest, LimitIsSetOnTheContext)
{
  auto answer = [](const RegexStepLimit *limit, const char *query) {
    std::unique_ptr<DynamicContext> staticContext(Vintrel::createContext());
    if(limit != nullptr) staticContext->setRegexStepLimit(*limit);
    const std::u16string text(query, query + std::strlen(query));
    try {
      std::unique_ptr<XQQuery> q(Vintrel::parse(text.c_str(), staticContext.get(), nullptr, Vintrel::CONTEXT_BORROWED));
      std::unique_ptr<DynamicContext> context(q->createDynamicContext());
      if(limit != nullptr) EXPECT_EQ(limit->perUnit, context->getRegexStepLimit().perUnit);
      Result result = q->execute(context.get());
      std::u16string out;
      for(Item::Ptr i = result->next(context.get()); i.notNull(); i = result->next(context.get()))
        out += i->asString(context.get());
      return out;
    }
    catch(const XQException &e) {
      return std::u16string(e.getError());
    }
  };
  const RegexStepLimit small{100, 0};
  const char *const queries[] = {
    "matches(string-join(for $i in 1 to 300 return 'a', ''), '(a|b)*c')",
    "replace(string-join(for $i in 1 to 300 return 'a', ''), '(a|b)+c', 'x')",
    "count(tokenize(string-join(for $i in 1 to 300 return 'a', ''), '(a|b)+c'))",
  };
  const std::u16string spent = u"The regular expression takes too many steps to match this input [err:VINTREL]";
  for(const char *query : queries) {
    SCOPED_TRACE(query);
    EXPECT_EQ(spent, answer(&small, query));
    EXPECT_NE(spent, answer(nullptr, query));
  }
}

// A megabyte of input runs without recursion: closures, unions and the
// captures of every iteration live on the matcher's own stack.
TEST_F(RegexMatcherTest, LongInputs)
{
  const std::u16string input(1 << 20, u'a');
  for(const XMLCh *pattern : {u"(a|b)*", u"a*"}) {
    SCOPED_TRACE(narrow(pattern));
    RegexMatcher regex(pattern, u"H");
    xercesc::Match match;
    ASSERT_TRUE(regex.matches(input.c_str(), &match));
    EXPECT_EQ(0, match.getStartPos(0));
    EXPECT_EQ(1 << 20, match.getEndPos(0));
  }
  RegexMatcher plus(u"(a|b)+", u"H");
  EXPECT_EQ(u"[a]", replaced(plus, input.c_str(), u"[$1]"));
  RegexMatcher lazy(u"(a|b)+?$", u"H");
  EXPECT_EQ(u"[a]", replaced(lazy, input.c_str(), u"[$1]"));
}

} // namespace
