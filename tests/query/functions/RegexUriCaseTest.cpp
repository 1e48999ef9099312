// The regular-expression functions, the URI escaping functions and the
// case, normalisation and translation functions.
#include "FunctionTestSupport.hpp"

#include "functions/FunctionMatches.hpp"

namespace {

using namespace qtest;

// Checks the regular-expression, URI, case, normalisation and translation functions by comparing
// one string per call. fn() takes a function name and argument nodes and gives the result as text,
// with a sequence's items joined by commas and an error written as "!" and its message. call()
// builds a node without running it, so that it can be nested in another call or handed to run()
// later. The regex tests put the same pattern through matches, replace and tokenize, since the
// three may differ in what they refuse.
class RegexUriCaseTest : public FunctionTest
{
};

// A back-reference before the end of the group it names makes the pattern
// invalid (the regex library searched for ever for matches of the first);
// one after its group's end runs.
TEST_F(RegexUriCaseTest, BackReferencesToOpenGroupsAreRefused)
{
  const XMLCh *refused =
    u"!Invalid regular expression: a back-reference stands before the end of the group it refers to [err:FORX0002]";
  // Groups count by their opening parenthesis. In the last pattern \1 names the outer group, which
  // is still open there, though the inner (a) has closed; \2 in the third comes before its group
  // has begun.
  for(const XMLCh *pattern : {u"(\\1)xrl?", u"a(b\\1)", u"\\2(a)(b)", u"((a)\\1)"}) {
    SCOPED_TRACE(narrow(pattern));
    EXPECT_EQ(refused, fn(u"matches", {str(u"39-4)xrl?"), str(pattern)}));
    EXPECT_EQ(refused, fn(u"replace", {str(u"39-4)xrl?"), str(pattern), str(u"x")}));
    EXPECT_EQ(refused, fn(u"tokenize", {str(u"39-4)xrl?"), str(pattern)}));
  }
  EXPECT_EQ(u"x-c", fn(u"replace", {str(u"abab-c"), str(u"(ab)\\1"), str(u"x")}));
  EXPECT_EQ(u"true", fn(u"matches", {str(u"aa"), str(u"((a)\\2)")}));
  // The pattern the engine sees is [\\1], a class of a backslash and the digit 1, so it holds no
  // back-reference to refuse.
  EXPECT_EQ(u"true", fn(u"matches", {str(u"[\\1]"), str(u"[\\\\1]")}));
}

// Patterns that repeat without bound a group matching the zero-length
// string (the regex library recursed without end on them, so they were
// refused) run: an iteration that matched nothing ends its loop, and a
// back-reference to a group that took no part matches nothing.
TEST_F(RegexUriCaseTest, UnboundedRepeatsOfEmptyGroupsRun)
{
  // Raised by replace and tokenize for a pattern that can match nothing, whatever the input;
  // matches has no such rule and answers true for the same rows.
  const XMLCh *zeroLength = u"!The pattern matches the zero-length string [err:FORX0003]";
  struct Case
  {
    const XMLCh *pattern, *input, *matches, *replaced, *tokens;
  };
  // In "(a)|\1+b" on "ab" the first match sets group 1 to a, and the capture carries over to the
  // next match, so \1+ fails at b and the result is xb. In the tokens column the final comma of
  // "a," stands for an empty last token, while an empty first token leaves no mark, as in the
  // plain "b".
  const Case cases[] = {
    {u"(a*)*c", u"ab", u"false", u"ab", u"ab"},
    {u"(a*)*b", u"aaab", u"true", u"x", u""},
    {u"(a*)*b", u"aaaa", u"false", u"aaaa", u"aaaa"},
    {u"(a|)+?", u"ab", u"true", zeroLength, zeroLength},
    {u"((a)*)+", u"ab", u"true", zeroLength, zeroLength},
    {u"(a?)\\1*b", u"ab", u"true", u"x", u""},
    {u"(b)?(\\1+)+c", u"ab", u"false", u"ab", u"ab"},
    {u"(b)?(\\1+)+c", u"abbbc", u"true", u"ax", u"a,"},
    {u"(b)?\\1*a", u"ab", u"true", u"xb", u"b"},
    {u"(a)|\\1+b", u"ab", u"true", u"xb", u"b"},
    {u"((x)?)\\2+", u"ab", u"true", zeroLength, zeroLength},
  };
  for(const Case &c : cases) {
    SCOPED_TRACE(narrow(c.pattern));
    EXPECT_EQ(c.matches, fn(u"matches", {str(c.input), str(c.pattern)}));
    EXPECT_EQ(c.replaced, fn(u"replace", {str(c.input), str(c.pattern), str(u"x")}));
    EXPECT_EQ(c.tokens, fn(u"tokenize", {str(c.input), str(c.pattern)}));
  }
  // The groups of such a repeat, as replace reads them.
  EXPECT_EQ(u"[aaa|]", fn(u"replace", {str(u"aaab"), str(u"((a*)*)b"), str(u"[$1|$2]")}));
  // The match starts at the first b, which group 1 takes; \1+ takes the other two, so $2 is bb.
  // The leading a lies outside the match and is kept.
  EXPECT_EQ(u"a[b|bb]", fn(u"replace", {str(u"abbbc"), str(u"(b)?(\\1+)+c"), str(u"[$1|$2]")}));
  // Bounded repeats, and repeats of groups that cannot match nothing, run.
  EXPECT_EQ(u"true", fn(u"matches", {str(u"ab"), str(u"(a*){0,3}b")}));
  EXPECT_EQ(u"xb", fn(u"replace", {str(u"aab"), str(u"(a)+"), str(u"x")}));
  EXPECT_EQ(u"xb", fn(u"replace", {str(u"aaab"), str(u"(a)\\1+"), str(u"x")}));
  // The dot takes the first a and \1* the next two, then gives one back for the final a; the match
  // is aaa and b remains.
  EXPECT_EQ(u"xb", fn(u"replace", {str(u"aaab"), str(u"(.)\\1*a"), str(u"x")}));
  // A parenthesis in a class or after a backslash opens no group, so neither pattern here is
  // unbalanced.
  EXPECT_EQ(u"a,b", fn(u"tokenize", {str(u"a(b"), str(u"[(]")}));
  EXPECT_EQ(u"true", fn(u"matches", {str(u"(("), str(u"\\(*")}));
}

TEST_F(RegexUriCaseTest, Matches)
{
  const XMLCh *badFlags = u"!Invalid regular expression flags [err:FORX0001].";
  EXPECT_EQ(u"true", fn(u"matches", {str(u"x"), str(u"")}));
  EXPECT_EQ(badFlags, fn(u"matches", {str(u"x"), str(u""), str(u"q")}));
  EXPECT_EQ(u"true", fn(u"matches", {empty(), str(u"^$")}));
  // A repeated flag is accepted, but an upper-case letter or a space among the flags, as below, is
  // an error.
  EXPECT_EQ(u"true", fn(u"matches", {str(u"aBc"), str(u"b"), str(u"iimx")}));
  EXPECT_EQ(u"false", fn(u"matches", {str(u"aBc"), str(u"b"), str(u"")}));
  EXPECT_EQ(badFlags, fn(u"matches", {str(u"a"), str(u"a"), str(u"I")}));
  EXPECT_EQ(badFlags, fn(u"matches", {str(u"a"), str(u"a"), str(u" i")}));

  std::u16string error = fn(u"matches", {str(u"x"), str(u"(")});
  EXPECT_EQ(0u, error.find(u"!Invalid regular expression: ")) << narrow(error);
  // The compared text has an empty detail between prefix and code, so a longer message proves that
  // some reason is given.
  EXPECT_GT(error.size(), std::u16string(u"!Invalid regular expression:  [err:FORX0002]").size());
  // 15 is the length of the code with its leading space, so the code must end the message.
  EXPECT_EQ(error.size() - 15, error.rfind(u" [err:FORX0002]"));

  // A high surrogate without its low one is an invalid pattern in each
  // function, not an error code escaping from the engine.
  const XMLCh lone[] = {u'[', 0xD927, u']', 0};
  for(ASTNode *node : {call(u"matches", {str(u"a"), str(lone)}), call(u"replace", {str(u"a"), str(lone), str(u"x")}),
                       call(u"tokenize", {str(u"a"), str(lone)})}) {
    std::u16string message = run(node);
    EXPECT_EQ(0u, message.find(u"!Invalid regular expression: ")) << narrow(message);
    EXPECT_NE(std::u16string::npos, message.find(u"[err:FORX0002]"));
  }
}

TEST_F(RegexUriCaseTest, Replace)
{
  const XMLCh *dollar = u"!Invalid replacement pattern - '$' without following digit [err:FORX0004]";
  const XMLCh *backslash = u"!Invalid replacement pattern - '\\' without following '$' or '\\' [err:FORX0004]";
  EXPECT_EQ(u"xbx", fn(u"replace", {str(u"aba"), str(u"a"), str(u"x")}));
  EXPECT_EQ(u"[b]", fn(u"replace", {str(u"b"), str(u"(b)"), str(u"[$1]")}));
  EXPECT_EQ(dollar, fn(u"replace", {str(u"a"), str(u"a"), str(u"$")}));
  EXPECT_EQ(backslash, fn(u"replace", {str(u"a"), str(u"a"), str(u"\\")}));
  EXPECT_EQ(backslash, fn(u"replace", {str(u"a"), str(u"a"), str(u"\\n")}));
  // Without the C++ escapes the replacement is \$\\, which stands for a dollar sign and one
  // backslash.
  EXPECT_EQ(u"$\\", fn(u"replace", {str(u"a"), str(u"a"), str(u"\\$\\\\")}));
  // The replacement is checked before the flags and the pattern.
  EXPECT_EQ(dollar, fn(u"replace", {str(u"a"), str(u"("), str(u"$"), str(u"q")}));
  // The pattern is bad too, so this fixes the order of the last two checks: flags, then pattern.
  EXPECT_EQ(u"!Invalid regular expression flags [err:FORX0001].",
            fn(u"replace", {str(u"a"), str(u"("), str(u"x"), str(u"q")}));
  EXPECT_EQ(u"!The pattern matches the zero-length string [err:FORX0003]",
            fn(u"replace", {str(u"abc"), str(u"b*"), str(u"x")}));
  EXPECT_EQ(u"", fn(u"replace", {empty(), str(u"a"), str(u"x")}));
}

TEST_F(RegexUriCaseTest, Tokenize)
{
  EXPECT_EQ(u"a,b,,c", fn(u"tokenize", {str(u"a b  c"), str(u" ")}));
  // An empty input, as a sequence or a string, returns before the pattern is compiled, so the
  // unclosed parenthesis raises no error.
  EXPECT_EQ(u"", fn(u"tokenize", {empty(), str(u"(")}));
  EXPECT_EQ(u"", fn(u"tokenize", {str(u""), str(u"(")}));
  EXPECT_EQ(u"!The pattern matches the zero-length string [err:FORX0003]", fn(u"tokenize", {str(u"abc"), str(u"x*")}));
  EXPECT_EQ(u"!Invalid regular expression flags [err:FORX0001].", fn(u"tokenize", {str(u"abc"), str(u"b"), str(u"q")}));
}

TEST_F(RegexUriCaseTest, UriEscaping)
{
  // The surrogate pair for U+10000, whose UTF-8 form is the four bytes F0 90 80 80. Encoding each
  // half by itself would give six bytes.
  const XMLCh supplementary[] = {0xD800, 0xDC00, 0};
  // %AZ is not read as an existing escape: its percent sign becomes %25 like any other.
  EXPECT_EQ(u"%C3%A9%20%2F%25AZaz09-_.~", fn(u"encode-for-uri", {str(u"\u00e9 /%AZaz09-_.~")}));
  EXPECT_EQ(u"%F0%90%80%80", fn(u"encode-for-uri", {str(supplementary)}));
  EXPECT_EQ(u"%F0%90%80%80", fn(u"escape-html-uri", {str(supplementary)}));
  EXPECT_EQ(supplementary, fn(u"iri-to-uri", {str(supplementary)}));
  EXPECT_EQ(u"", fn(u"encode-for-uri", {empty()}));
  // Escaping twice is not the same as once: % gives %25, whose own percent sign is escaped again.
  EXPECT_EQ(u"%2525", fn(u"encode-for-uri", {call(u"encode-for-uri", {str(u"%")})}));

  // iri-to-uri leaves every ASCII character but the space.
  EXPECT_EQ(u"%20%<>\"{}|\\^`\t\u007f\u009f", fn(u"iri-to-uri", {str(u" %<>\"{}|\\^`\t\u007f\u009f")}));
  struct Point
  {
    XMLCh ch;
    // Null means that the character comes back unchanged; the loop then compares with the input
    // text.
    const XMLCh *escaped;
  } points[] = {
    {0xA0, u"%C2%A0"},        {0xD7FF, u"%ED%9F%BF"}, {0xE000, u"%EE%80%80"}, {0xF8FF, u"%EF%A3%BF"},
    {0xF900, u"%EF%A4%80"},   {0xFDCF, u"%EF%B7%8F"}, {0xFDF0, u"%EF%B7%B0"}, {0xFFEF, u"%EF%BF%AF"},
    {0xFDD0, nullptr},        {0xFFF0, nullptr},
  };
  for(const Point &p : points) {
    const XMLCh text[] = {p.ch, 0};
    EXPECT_EQ(p.escaped == nullptr ? text : p.escaped, fn(u"iri-to-uri", {str(text)})) << std::hex << p.ch;
  }
  // Space and tilde are the ends of the printable ASCII range, which stays; the tab and U+007F on
  // either side are escaped.
  EXPECT_EQ(u" ~%09%7F", fn(u"escape-html-uri", {str(u" ~\t\u007f")}));
}

TEST_F(RegexUriCaseTest, CaseNormalisationTranslation)
{
  // The result can be longer than the input, since one letter maps to two.
  EXPECT_EQ(u"SS", fn(u"upper-case", {str(u"\u00df")}));
  EXPECT_EQ(u"abc", fn(u"lower-case", {str(u"ABC")}));
  EXPECT_EQ(u"", fn(u"upper-case", {empty()}));
  EXPECT_EQ(u"a b", fn(u"normalize-space", {str(u" a\t\nb  ")}));
  EXPECT_EQ(u"", fn(u"normalize-space", {str(u" \t ")}));

  // U+FB01 (the fi ligature) has a compatibility decomposition only.
  EXPECT_EQ(u"fi", fn(u"normalize-unicode", {str(u"\ufb01"), str(u" nfkc ")}));
  // The default form is NFC, which uses canonical mappings only and so keeps the ligature.
  EXPECT_EQ(u"\ufb01", fn(u"normalize-unicode", {str(u"\ufb01")}));
  EXPECT_EQ(u"e\u0301", fn(u"normalize-unicode", {str(u"\u00e9"), str(u"NFD")}));
  EXPECT_EQ(u"\ufb01", fn(u"normalize-unicode", {str(u"\ufb01"), str(u"  ")}));
  // A known form that is not supported and an unknown name share the code but differ in message.
  EXPECT_EQ(u"!Unsupported normalization form [err:FOCH0003].",
            fn(u"normalize-unicode", {str(u"a"), str(u"FULLY-NORMALIZED")}));
  EXPECT_EQ(u"!Invalid normalization form [err:FOCH0003].", fn(u"normalize-unicode", {str(u"a"), str(u"NFX")}));
  // An empty input returns before the form is looked at, so the bad name raises no error.
  EXPECT_EQ(u"", fn(u"normalize-unicode", {empty(), str(u"NFX")}));
  const XMLCh loneHigh[] = {u'n', 0xDADA, 0};
  EXPECT_EQ(u"!Invalid normalization form [err:FOCH0003].", fn(u"normalize-unicode", {str(u"a"), str(loneHigh)}));

  const XMLCh supplementary[] = {u'a', 0xD800, 0xDC00, 0};
  // For a character repeated in the map the first place counts, so a becomes X, not Y.
  EXPECT_EQ(u"Xbc", fn(u"translate", {str(u"abc"), str(u"aa"), str(u"XY")}));
  // b has no counterpart in the shorter replacement string and is dropped.
  EXPECT_EQ(u"XcXc", fn(u"translate", {str(u"abcabc"), str(u"ab"), str(u"X")}));
  EXPECT_EQ(u"abc", fn(u"translate", {str(u"abc"), str(u""), str(u"X")}));
  // Adding 1 skips the a, so the map is the surrogate pair alone. It must count as one character:
  // a single z replaces both units.
  EXPECT_EQ(u"az", fn(u"translate", {str(supplementary), str(supplementary + 1), str(u"z")}));
}

} // namespace
