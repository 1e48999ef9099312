// The collation-based string functions and the functions that build and
// measure strings.
#include "FunctionTestSupport.hpp"

#include "ast/FunctionString.hpp"

namespace {

using namespace qtest;

// Runs the string functions at their edges: empty sequences in place of strings, zero-length
// search strings, surrogate pairs and calls that fall back on the context item. The fixture adds
// nothing to FunctionTest beyond a suite name of its own. Outcomes are compared as text, errors
// marked by a leading "!", except where the last tests inspect the compiled node or the caught
// exception. Changes to the static context act on later calls in the same test, so statement order
// counts.
class StringFunctionsTest : public FunctionTest
{
};

TEST_F(StringFunctionsTest, CollationFunctions)
{
  const XMLCh *none = u"urn:none";
  const XMLCh *undefined = u"!The requested collation ('urn:none') is not defined [err:FOCH0002]";
  EXPECT_EQ(u"-1", fn(u"compare", {str(u"a"), str(u"b")}));
  EXPECT_EQ(u"1", fn(u"compare", {str(u"b"), str(u"a")}));
  EXPECT_EQ(u"0", fn(u"compare", {str(u""), str(u"")}));
  // An empty operand answers before the collation is looked up, so the undefined name goes
  // unreported; with two strings it is an error.
  EXPECT_EQ(u"", fn(u"compare", {empty(), str(u"x"), str(none)}));
  EXPECT_EQ(undefined, fn(u"compare", {str(u"a"), str(u"x"), str(none)}));
  EXPECT_EQ(u"-1", fn(u"compare", {str(u"a"), str(u"b"), str(u"http://www.w3.org/2005/xpath-functions/collation/codepoint")}));
  // The item factory's own error for an invalid URI passes unchanged.
  EXPECT_EQ(u"!value '::' is invalid anyURI", fn(u"compare", {str(u"a"), str(u"b"), str(u"::")}));

  // contains looks up the collation even for a zero-length search string, whereas starts-with and
  // ends-with below answer true without doing so.
  EXPECT_EQ(undefined, fn(u"contains", {str(u"x"), str(u""), str(none)}));
  EXPECT_EQ(u"true", fn(u"contains", {empty(), str(u"")}));
  EXPECT_EQ(u"false", fn(u"contains", {empty(), str(u"a")}));
  EXPECT_EQ(u"true", fn(u"contains", {str(u"abcd"), str(u"bc")}));

  EXPECT_EQ(u"true", fn(u"starts-with", {str(u""), str(u""), str(none)}));
  EXPECT_EQ(u"true", fn(u"ends-with", {str(u"abc"), str(u""), str(none)}));
  EXPECT_EQ(u"false", fn(u"starts-with", {str(u"ab"), str(u"abc")}));
  EXPECT_EQ(u"true", fn(u"starts-with", {str(u"abc"), str(u"ab")}));
  EXPECT_EQ(u"true", fn(u"ends-with", {str(u"abc"), str(u"bc")}));
  EXPECT_EQ(u"false", fn(u"ends-with", {str(u"abc"), str(u"ab")}));
  EXPECT_EQ(undefined, fn(u"ends-with", {str(u"abc"), str(u"c"), str(none)}));

  // The first match counts: ca starts at the third character of abcabc, leaving ab before it and
  // bc after it.
  EXPECT_EQ(u"ab", fn(u"substring-before", {str(u"abcabc"), str(u"ca")}));
  EXPECT_EQ(u"bc", fn(u"substring-after", {str(u"abcabc"), str(u"ca")}));
  // A zero-length search string answers here before the collation matters, but substring-after in
  // the next case reports the undefined collation first.
  EXPECT_EQ(u"", fn(u"substring-before", {str(u"abc"), str(u""), str(none)}));
  EXPECT_EQ(undefined, fn(u"substring-after", {str(u"abc"), str(u""), str(none)}));
  EXPECT_EQ(u"abc", fn(u"substring-after", {str(u"abc"), str(u"")}));
  EXPECT_EQ(u"", fn(u"substring-after", {str(u"abc"), str(u"x")}));

  // Under another collation: compare answers its raw value, contains still
  // matches code units, codepoint-equal keeps to code units.
  caseBlind();
  // Ignoring case, the strings differ at b and d, two code units apart, and the -2 is not reduced
  // to -1.
  EXPECT_EQ(u"-2", fn(u"compare", {str(u"Ab"), str(u"ad"), str(u"urn:test:ci")}));
  EXPECT_EQ(u"false", fn(u"contains", {str(u"ABC"), str(u"b"), str(u"urn:test:ci")}));
  EXPECT_EQ(u"true", fn(u"starts-with", {str(u"ABC"), str(u"ab"), str(u"urn:test:ci")}));
  // Set on the static context, so it governs the calls compiled after it. ends-with names no
  // collation and now matches bc in abC.
  ctx->setDefaultCollation(u"urn:test:ci");
  EXPECT_EQ(u"false", fn(u"codepoint-equal", {str(u"a"), str(u"A")}));
  EXPECT_EQ(u"true", fn(u"ends-with", {str(u"abC"), str(u"bc")}));
  EXPECT_EQ(u"true", fn(u"codepoint-equal", {str(u"ab"), str(u"ab")}));
  EXPECT_EQ(u"", fn(u"codepoint-equal", {empty(), str(u"ab")}));
}

TEST_F(StringFunctionsTest, Substring)
{
  const XMLCh pair[] = {0xD800, 0xDC00, u'b', 0};
  struct Case
  {
    // Kept are the positions p with round(start) <= p < round(start) + round(length). For 1.5 and
    // 2.6 that is 2 <= p < 5, hence 234; for -3 and 5 it is p < 2, hence 1. -INF + INF is NaN,
    // which keeps nothing. A null length selects the two-argument call.
    const XMLCh *start, *length, *expected;
  } cases[] = {
    {u"1.5", u"2.6", u"234"}, {u"0", u"3", u"12"},      {u"-3", u"5", u"1"},      {u"5", u"-3", u""},
    {u"NaN", u"3", u""},      {u"1", u"NaN", u""},      {u"-42", u"INF", u"12345"}, {u"-INF", u"INF", u""},
    {u"2", nullptr, u"2345"},
  };
  for(const Case &c : cases) {
    ASTNode *node = c.length == nullptr ? call(u"substring", {str(u"12345"), dbl(c.start)})
                                        : call(u"substring", {str(u"12345"), dbl(c.start), dbl(c.length)});
    EXPECT_EQ(c.expected, run(node)) << narrow(c.start);
  }
  // Positions count characters, not code units: the surrogate pair is position 1, so b is position
  // 2 although it is the third unit.
  EXPECT_EQ(u"b", fn(u"substring", {str(pair), dbl(u"2")}));
  EXPECT_EQ(u"", fn(u"substring", {empty(), dbl(u"1")}));
}

TEST_F(StringFunctionsTest, ConstructionAndMeasurement)
{
  const XMLCh supplementary[] = {0xD800, 0xDC00, 0};
  const XMLCh loneHigh[] = {u'a', 0xD800, 0};
  EXPECT_EQ(u"Hi", fn(u"codepoints-to-string", {seq({integer(72), integer(105)})}));
  // 0x10000 is the first code point that needs two units, D800 and DC00.
  EXPECT_EQ(supplementary, fn(u"codepoints-to-string", {integer(0x10000)}));
  EXPECT_EQ(u"", fn(u"codepoints-to-string", {empty()}));
  EXPECT_EQ(u"!Codepoint not legal [err:FOCH0001].", fn(u"codepoints-to-string", {integer(0)}));
  for(int bad : {1, 0xFFFF, 0xD800, 0x110000})
    EXPECT_EQ(u"!String contains an invalid XML character [err:FOCH0001].",
              fn(u"codepoints-to-string", {integer(bad)}))
      << bad;
  // Zero has a message of its own, and it is the one raised even though the illegal 0x110000 comes
  // first.
  EXPECT_EQ(u"!Codepoint not legal [err:FOCH0001].",
            fn(u"codepoints-to-string", {seq({integer(0x110000), integer(0)})}));

  EXPECT_EQ(u"65536", fn(u"string-to-codepoints", {str(supplementary)}));
  // A high surrogate with no partner passes as one character with its own value, 0xD800 = 55296.
  EXPECT_EQ(u"97,55296", fn(u"string-to-codepoints", {str(loneHigh)}));
  EXPECT_EQ(u"1", fn(u"string-length", {str(supplementary)}));
  EXPECT_EQ(u"2", fn(u"string-length", {str(loneHigh)}));
  EXPECT_EQ(u"0", fn(u"string-length", {empty()}));

  EXPECT_EQ(u"x1", fn(u"concat", {str(u"x"), empty(), integer(1)}));
  EXPECT_EQ(u"", fn(u"concat", {empty(), empty()}));
  EXPECT_EQ(u"a-b-c", fn(u"string-join", {seq({str(u"a"), str(u"b"), str(u"c")}), str(u"-")}));
  EXPECT_EQ(u"", fn(u"string-join", {empty(), str(u"-")}));
  EXPECT_EQ(u"", fn(u"string", {empty()}));
  EXPECT_EQ(u"1.5", fn(u"string", {lit(u"decimal", u"1.5")}));
}

TEST_F(StringFunctionsTest, ContextItemWhenNoArgument)
{
  // Has to run before the context item is set below.
  EXPECT_EQ(u"!It is an error for the context item to be undefined when using it [err:XPDY0002]",
            fn(u"string-length", {}));
  ctx->setContextItem(atom(u"string", u"  a \t b "));
  EXPECT_EQ(u"8", fn(u"string-length", {}));
  EXPECT_EQ(u"a b", fn(u"normalize-space", {}));
  EXPECT_EQ(u"  a \t b ", fn(u"string", {}));

  // The implicit argument is the context item expression, so the calls use
  // the focus and are never folded.
  for(const XMLCh *name : {u"string", u"string-length", u"normalize-space"}) {
    SCOPED_TRACE(narrow(name));
    XQFunction *node = static_cast<XQFunction *>(compile(call(name, {})));
    // An ASSERT, because the next lines read argument 0.
    ASSERT_EQ(1u, node->getNumArgs());
    EXPECT_TRUE(node->getStaticAnalysis().isContextItemUsed());
    // The context item may sit beneath wrapping function calls, so the loop follows first
    // arguments down to the leaf.
    const ASTNode *arg = node->getArguments()[0];
    while(arg->getType() == ASTNode::FUNCTION) arg = static_cast<const XQFunction *>(arg)->getArguments()[0];
    EXPECT_EQ(ASTNode::CONTEXT_ITEM, arg->getType());
  }
}

TEST_F(StringFunctionsTest, BuiltInErrorsSurfaceAsXQExceptionCopies)
{
  ASTNode *node = compile(call(u"codepoints-to-string", {integer(0)}));
  node->setLocationInfo(u"q.xq", 3, 1);
  try {
    eval(node);
    FAIL();
  }
  catch(const XQException &e) {
    EXPECT_EQ(std::u16string(u"XPath2ErrorException"), e.getType());
    // getType still names the original class, but the object caught is not of that class.
    EXPECT_EQ(nullptr, dynamic_cast<const XPath2ErrorException *>(&e));
    EXPECT_EQ(3u, e.getXQueryLine());
  }
}

} // namespace
