// The query-text scanner: token kinds and values per language, keyword
// decisions, decoding, locations, child scanners, the look-ahead and the
// lexical errors with their positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exceptions/XQException.hpp"
#include "lexer/LexerText.hpp"
#include "lexer/Tokens.hpp"
#include "lexer/XQLexer.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

namespace {

// Runs short texts through the scanner and compares the tokens, values, positions and errors that
// come out. The table tests drain yylex until it returns 0 and join what they get into one string,
// with a thrown error as its last entry; the others call yylex by hand to look at locations and at
// the state between tokens. A scanner built from a whole text and a language first gives a
// language selector, which has to be read before the query's own tokens; one built with a start
// mode gives none. The memory manager sits in the fixture and outlives the scanners made in a
// test.
const Vintrel::Language XQ = Vintrel::XQUERY;
const Vintrel::Language XP = Vintrel::XPATH2;
const Vintrel::Language EXT = Vintrel::EXTENSIONS;

// Null gives the empty string. The length is found by the terminating zero, so anything behind an
// embedded zero would be left out.
std::string utf8(const XMLCh *text)
{
  std::string out;
  if (text != nullptr) LexerText::appendUTF8(out, text, std::char_traits<char16_t>::length(text));
  return out;
}

// Whether the token carries a string value (the others keep a stale one).
bool hasValue(int raw)
{
  // This rests on the numeric order of the token constants: a kind moved across one of these
  // bounds would gain or lose its "=value" part in the expected strings.
  return (raw >= Token::INTEGER_NUMBER && raw <= Token::MODE && raw != Token::WHITESPACE) || raw >= Token::XML;
}

std::string render(int raw, const yystype &value)
{
  std::string out = Token::name(raw);
  if (hasValue(raw)) out += "=" + utf8(value.stringValue);
  return out;
}

class ScanTest : public ::testing::Test {
protected:
  // The tokens after the language selector, up to the end, as
  // "name=value | name ..."; an error ends the list with "! reason @line:column".
  std::string scan(XQLexer &lexer, bool selector = true)
  {
    std::string out;
    yystype value;
    yyltype location;
    try {
      // Callers that use a start mode must pass false, or their first real token would be dropped
      // here.
      if (selector) lexer.yylex(&value, &location);
      for (int raw; (raw = lexer.yylex(&value, &location)) != 0;) {
        if (!out.empty()) out += " | ";
        out += render(raw, value);
      }
    } catch (const XQException &e) {
      // Tokens gathered before the throw are kept, so a row fixes how far the scanner got as well
      // as what it reported.
      if (!out.empty()) out += " | ";
      out += "! " + utf8(e.getError()) + " @" + std::to_string(e.getXQueryLine()) + ":" +
             std::to_string(e.getXQueryColumn());
    }
    return out;
  }
  std::string scan(Vintrel::Language language, const std::u16string &text)
  {
    // A new scanner for each text, so that no open brace, tag or keyword state carries over from
    // one row to the next.
    XQLexer lexer(&mm_, u"q.xq", text.c_str(), language);
    return scan(lexer);
  }

  XPath2MemoryManagerImpl mm_;
};

// One row: the text, scanned in the language, must give exactly these tokens in the notation of
// scan. An expected error is part of that string, not a field of its own.
struct Case {
  Vintrel::Language language;
  std::u16string text;
  const char *tokens;
};

// Whether a name is a keyword depends on the language and on what follows it. "let" is one before
// $x in XQuery but a plain name in XPath; "module" is one before a string or a namespace
// declaration but a name before a slash. The look at what follows passes over comments: "with (: c
// :) default" gives the full-text kind of "with", while "with $y" gives the ordinary one.
TEST_F(ScanTest, TokenKindsAndValues)
{
  const Case cases[] = {
    {XQ, u"for fortune for-each for:x return", "for=for | <qualified name>=fortune | <qualified name>=for-each | "
                                              "<qualified name>=for:x | return=return"},
    {XQ, u"let $x", "let=let | $ | <qualified name>=x"},
    {XP, u"let for", "<qualified name>=let | for=for"},
    {XQ, u"... 1.2.3 1e+5 .5", ".. | . | <decimal literal>=1.2 | <decimal literal>=.3 | <double literal>=1e+5 | "
                                "<decimal literal>=.5"},
    {XQ, u"x:* *:y #default #defaults", "<NCName>:*=x | *:<NCName>=y | #default | #default | <qualified name>=s"},
    {EXT, u"# template", "# | template=template"},
    {XQ, u"template function", "<qualified name>=template | function=function"},
    {EXT, u"function", "function (ext)=function"},
    {XQ, u"namespace::x", "<qualified name>=namespace | :: | <qualified name>=x"},
    {XP, u"namespace::*", "namespace=namespace | :: | *"},
    {XQ, u"namespace::*", "<qualified name>=namespace | :: | *"},
    {XQ, u"module namespace m", "module=module | namespace=namespace | <qualified name>=m"},
    {XQ, u"module 'x' module/x", "module=module | '...'=x | <qualified name>=module | / | <qualified name>=x"},
    {XQ, u"module namespace::x", "<qualified name>=module | <qualified name>=namespace | :: | <qualified name>=x"},
    {XQ, u"xquery version xquery(", "xquery=xquery | version=version | <qualified name>=xquery | ("},
    {XQ, u"case sensitive case $x at least at 1", "case (followed by (in)sensitive)=case | sensitive=sensitive | "
                                                  "case=case | $ | <qualified name>=x | "
                                                  "at (followed by least or most)=at | least=least | at=at | "
                                                  "<integer literal>=1"},
    {XQ, u"with (: c :) default with $y without content",
     "with (ft option)=with | default=default | with=with | $ | <qualified name>=y | "
     "without (followed by content)=without | content=content"},
    {XQ, u"element foo {1}", "element=element | <computed constructor qualified name>=foo | "
                             "{ (expression enclosure) | <integer literal>=1 | }"},
    {XQ, u"element foo bar element(element {", "element=element | <qualified name>=foo | <qualified name>=bar | "
                                               "element=element | ( | element=element | "
                                               "{ (expression enclosure)"},
    {XP, u"\"a&b\" 'x''y' \"a\"\"b\"", "'...'=a&b | '...'=x'y | '...'=a\"b"},
    {XQ, u"\"a&amp;b&#65;\"", "'...'=a&bA"},
    {XP, u"\"a&amp;b\"", "'...'=a&amp;b"},
    {XQ, u"(: a (: b :) c :) 1", "<integer literal>=1"},
    {XQ, u"(# ext:p #)", "(# | <whitespace> | <qualified name>=ext:p | <whitespace> | <pragma content>="},
    {XQ, u"(# ext:p#)", "(# | <whitespace> | <qualified name>=ext:p | <pragma content>="},
    {EXT, u"(# ext:p a##) + 1 #)", "(# | <whitespace> | <qualified name>=ext:p | <whitespace> | "
                                   "<pragma content>=a# | + | <integer literal>=1 | # | )"},
  };
  // Rows have no names, so a failure prints the text that was scanned.
  for (const Case &c : cases) EXPECT_EQ(c.tokens, scan(c.language, c.text)) << utf8(c.text.c_str());
}

// Element content is gathered into one token as far as it goes: {{x}} becomes {x}, and a CDATA
// section joins the text on both sides of it, giving x<b>y. Content of blanks alone has a kind of
// its own, and so has an xmlns name.
TEST_F(ScanTest, DirectConstructors)
{
  const Case cases[] = {
    {XQ, u"<a>{{x}}</a>", "< | <qualified name>=a | > (start tag close) | <element content>={x} | </ | "
                          "<qualified name>=a | > (end tag close)"},
    {XQ, u"<a>x<![CDATA[<b>]]>y</a>", "< | <qualified name>=a | > (start tag close) | <element content>=x<b>y | </ | "
                                      "<qualified name>=a | > (end tag close)"},
    {XQ, u"<a><![CDATA[a]]]>&amp;</a>", "< | <qualified name>=a | > (start tag close) | <element content>=a]& | </ | "
                                        "<qualified name>=a | > (end tag close)"},
    {XQ, u"<a>  </a>", "< | <qualified name>=a | > (start tag close) | <whitespace element content>=   | </ | "
                       "<qualified name>=a | > (end tag close)"},
    {XQ, u"<a b='x''y' xmlns:p=\"{1}\"/>", "< | <qualified name>=a | <whitespace> | <qualified name>=b | = | ' (open) | "
                                           "<apos attribute content>=x'y | ' (close) | <whitespace> | "
                                           "<xmlns qualified name>=xmlns:p | = | \\\" (open) | { | "
                                           "<integer literal>=1 | } | \\\" (close) | />"},
    {XQ, u"<a b='\t&#9;'/>", "< | <qualified name>=a | <whitespace> | <qualified name>=b | = | ' (open) | "
                             "<apos attribute content>= \t | ' (close) | />"},
    {XQ, u"<for/>", "< | <qualified name>=for | />"},
    {XQ, u"<?xml-stylesheet href='a'?><?a?><?a x?" u"?>", "<? | <processing instruction target>=xml-stylesheet | "
                                                      "<whitespace> | <processing instruction content>=href='a' | "
                                                      "<? | <processing instruction target>=a | "
                                                      "<processing instruction content>= | <? | "
                                                      "<processing instruction target>=a | <whitespace> | "
                                                      "<processing instruction content>=x?"},
    {XQ, u"<!-- a-b -->", "<!-- | <xml comment content>= a-b  | -->"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.tokens, scan(c.language, c.text)) << utf8(c.text.c_str());
}

// Every column is one past the text the scanner had consumed when it gave up. 1abc fills columns 1
// to 4 and reports 5; an unclosed string matches only its opening quote and reports 2. A bad
// reference inside a string is found once the whole literal is read, so "&#0;" with its quotes,
// six units, reports 7.
TEST_F(ScanTest, LexicalErrorsAtTheirPosition)
{
  // The character references probe the edges of what XML allows: 0, FFFE, and 110000, one above
  // the last Unicode code point. The decimal one has 20 digits and exceeds 64 bits, so it must be
  // refused rather than wrap round to some valid character. For 1e+ the message holds only 1e, as
  // the sign is not consumed without a digit behind it.
  const Case cases[] = {
    {XQ, u"1e", "! Invalid literal found: 1e [err:XPST0003] @1:3"},
    {XQ, u"1abc", "! Invalid literal found: 1abc [err:XPST0003] @1:5"},
    {XQ, u"1e+", "! Invalid literal found: 1e [err:XPST0003] @1:3"},
    {XQ, u"x:", "<qualified name>=x | ! Unrecognized character ':' (58) [err:XPST0003] @1:3"},
    {XQ, u"\"abc", "! Unrecognized character '\"' (34) [err:XPST0003] @1:2"},
    {XQ, u"'abc", "! Unrecognized character ''' (39) [err:XPST0003] @1:2"},
    {XQ, u"#", "! Unrecognized token '#' [err:XPST0003] @1:2"},
    {XQ, u"1 }", "<integer literal>=1 | ! Unbalanced '}' token [err:XPST0003] @1:4"},
    {XQ, u"(: a", "! Unterminated comment [err:XPST0003] @1:5"},
    {XQ, u"\"a&b\"", "! Bad escaping in string literal: \"a&b\" [err:XPST0003] @1:6"},
    {XQ, u"\"&#0;\"", "! Entity reference is not a valid XML character [err:XQST0090] @1:7"},
    {XQ, u"\"&#xFFFE;\"", "! Entity reference is not a valid XML character [err:XQST0090] @1:11"},
    {XQ, u"\"&#x110000;\"", "! Entity reference is not a valid XML character [err:XQST0090] @1:13"},
    {XQ, u"\"&#99999999999999999999;\"",
     "! Entity reference is not a valid XML character [err:XQST0090] @1:26"},
    {XQ, u"<a>}</a>", "< | <qualified name>=a | > (start tag close) | "
                      "! It is an error for a right brace to appear in element or attribute content [err:XPST0003] @1:5"},
    {XQ, u"<a>&foo;</a>", "< | <qualified name>=a | > (start tag close) | "
                          "! It is an error for an ampersand to appear in element or attribute content "
                          "[err:XPST0003] @1:5"},
    {XQ, u"<a b='<'/>", "< | <qualified name>=a | <whitespace> | <qualified name>=b | = | ' (open) | "
                        "! It is an error for a left angle bracket to appear in attribute content [err:XPST0003] @1:8"},
    {XQ, u"<?Xml x?>", "<? | ! The target of a processing instruction must not be 'XML' [err:XPST0003] @1:6"},
    {XQ, u"<!-- a--b -->", "<!-- | <xml comment content>= a | "
                           "! It is an error for a double dash to appear in an XML comment [err:XPST0003] @1:9"},
    {XQ, u"<!-- a --->", "<!-- | <xml comment content>= a  | "
                         "! It is an error for a double dash to appear in an XML comment [err:XPST0003] @1:10"},
    {XQ, u"<a/ >", "< | <qualified name>=a | ! Unrecognized character '/' (47) [err:XPST0003] @1:4"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.tokens, scan(c.language, c.text)) << utf8(c.text.c_str());
}

TEST_F(ScanTest, LocationsCountCodeUnitsAfterLineEndsAreNormalised)
{
  // CR LF counts as one unit and a lone CR also ends a line. The text is therefore measured as
  // "for" at offsets 0 to 2, a line end at 3, "$x" at 4 and 5, a line end at 6 and "in" at 7 and
  // 8. Counting the raw units would put $ at 5.
  XQLexer lexer(&mm_, nullptr, u"for\r\n$x\rin\n  \xD83D\xDE00", XQ);
  yystype value;
  yyltype loc;
  ASSERT_EQ(Token::LANG_XQUERY, lexer.yylex(&value, &loc));
  struct Expected {
    int raw, firstLine, firstColumn, lastLine, lastColumn, firstOffset, lastOffset;
  };
  // The two kinds of end differ: a last column is one past the token, a last offset is on its last
  // unit. "for" runs from column 1 to 4 but from offset 0 to 2.
  const Expected expected[] = {
    {Token::FOR, 1, 1, 1, 4, 0, 2},
    {Token::DOLLAR, 2, 1, 2, 2, 4, 4},
    {Token::QNAME, 2, 2, 2, 3, 5, 5},
    {Token::IN, 3, 1, 3, 3, 7, 8},
  };
  for (const Expected &e : expected) {
    ASSERT_EQ(e.raw, lexer.yylex(&value, &loc));
    EXPECT_EQ((std::vector<int>{e.firstLine, e.firstColumn, e.lastLine, e.lastColumn, e.firstOffset, e.lastOffset}),
              (std::vector<int>{loc.first_line, loc.first_column, loc.last_line, loc.last_column, loc.first_offset,
                                loc.last_offset}));
  }
  // A surrogate pair is two units and two columns; neither unit is a name
  // character, so the first is reported after the indentation.
  try {
    lexer.yylex(&value, &loc);
    FAIL() << "no error";
  } catch (const XQException &e) {
    // 55357 is D83D in decimal. Half a surrogate pair has no UTF-8 form, so the message shows the
    // replacement character in its place.
    EXPECT_EQ(u"Unrecognized character '\xFFFD' (55357) [err:XPST0003]", std::u16string(e.getError()));
    EXPECT_EQ(4u, e.getXQueryLine());
    // The indentation fills columns 1 and 2 and the first unit stands in 3, so the position after
    // it is 4.
    EXPECT_EQ(4u, e.getXQueryColumn());
  }
}

TEST_F(ScanTest, ChildScannerStartsAtItsPositionAndReadsOnlyItsLength)
{
  // Only the first six units, "$x + 1", are handed over. The closing brackets behind them must not
  // be seen, and the scan ends after the 1.
  const std::u16string text = u"$x + 1 )))";
  // The entry moves the position by 2 lines and 5 columns. The plus sign, at offset 3, is still
  // located at 5:13; the position after it would be 5:14 and becomes 7:19.
  std::vector<XQLexer::ValueOffset> offsets{{3, 2, 5}};
  XQLexer lexer(&mm_, u"s.xsl", 5, 10, text.c_str(), 6, offsets, Vintrel::XPATH2, XQLexer::MODE_EXPRESSION);
  yystype value;
  yyltype loc;
  // With a start mode there is no selector, so the first call already gives the dollar sign.
  ASSERT_EQ(Token::DOLLAR, lexer.yylex(&value, &loc));
  EXPECT_EQ(5, loc.first_line);
  EXPECT_EQ(10, loc.first_column);
  ASSERT_EQ(Token::QNAME, lexer.yylex(&value, &loc));
  ASSERT_EQ(Token::PLUS, lexer.yylex(&value, &loc));
  EXPECT_EQ(5, loc.first_line);
  EXPECT_EQ(13, loc.first_column);
  // The offset entry applies once the text beyond offset 3 is consumed.
  EXPECT_EQ(7, lexer.getLine());
  EXPECT_EQ(19, lexer.getColumn());
  ASSERT_EQ(Token::INTEGER_NUMBER, lexer.yylex(&value, &loc));
  EXPECT_EQ(0, lexer.yylex(&value, &loc));
}

// Each mode makes the scanner start as if it were already inside a certain stylesheet attribute,
// so the same characters can give other tokens than at the start of a query.
TEST_F(ScanTest, StylesheetAttributeModes)
{
  struct ModeCase {
    XQLexer::StartMode mode;
    std::u16string text;
    const char *tokens;
  };
  // A value template begins in attribute content without an opening quote token. Doubled braces
  // are text, a single one opens an expression, and its partner returns to content, where &amp; is
  // left undecoded. In the output method mode xhtml and text are keywords, while a prefixed name
  // stays a name.
  const ModeCase cases[] = {
    {XQLexer::MODE_ATTR_VALUE_TEMPLATE, u"a{{b}}c{$x}d&amp;",
     "<quot attribute content>=a{b}c | { | $ | <qualified name>=x | } | <quot attribute content>=d&amp;"},
    {XQLexer::MODE_TEMPLATE_MODES, u"#default mymode", "#default | <qualified name>=mymode"},
    {XQLexer::MODE_OUTPUT_METHOD, u"xhtml my:method text", "xhtml=xhtml | <qualified name>=my:method | text=text"},
    {XQLexer::MODE_QNAMES, u"a b:c", "<qualified name>=a | <qualified name>=b:c"},
  };
  for (const ModeCase &c : cases) {
    // This constructor takes the length explicitly, here the whole text, and the empty braces mean
    // that no position is shifted.
    XQLexer lexer(&mm_, nullptr, 1, 1, c.text.c_str(), static_cast<unsigned>(c.text.size()), {}, XP, c.mode);
    EXPECT_EQ(c.tokens, scan(lexer, false)) << utf8(c.text.c_str());
  }
}

TEST_F(ScanTest, DecodedValues)
{
  // A code point above FFFF takes two units in the value: 1F600 is stored as D83D DE00.
  XQLexer lexer(&mm_, nullptr, u"\"&#x1F600;\"", XQ);
  yystype value;
  yyltype loc;
  lexer.yylex(&value, &loc);
  ASSERT_EQ(Token::STRING_LITERAL, lexer.yylex(&value, &loc));
  EXPECT_EQ(u"\xD83D\xDE00", std::u16string(value.stringValue));

  // A long value must come back whole, not cut at some buffer size.
  std::u16string big = u"'" + std::u16string(20000, u'x') + u"'";
  XQLexer bigLexer(&mm_, nullptr, big.c_str(), XQ);
  bigLexer.yylex(&value, &loc);
  ASSERT_EQ(Token::STRING_LITERAL, bigLexer.yylex(&value, &loc));
  EXPECT_EQ(std::u16string(20000, u'x'), std::u16string(value.stringValue));
  // The quotes belong to the token: the opening one is at offset 0, the content fills 1 to 20000
  // and the closing one is at 20001.
  EXPECT_EQ(20001, loc.last_offset);
}

// The using-declarations inherit the constructors and make lookAhead public, so tests can call it
// directly between two tokens.
class ProbeLexer : public XQLexer {
public:
  using XQLexer::XQLexer;
  using XQLexer::lookAhead;
};

TEST_F(ScanTest, LookAheadConsumesNothing)
{
  ProbeLexer lexer(&mm_, nullptr, u"a (: x :) b c", XQ);
  yystype value;
  yyltype loc;
  lexer.yylex(&value, &loc);
  ASSERT_EQ(Token::QNAME, lexer.yylex(&value, &loc));
  // The token seen is b, behind the comment. The position stays at 1:2, just after a, and the next
  // yylex must return b itself and not c.
  EXPECT_EQ(Token::QNAME, lexer.lookAhead());
  EXPECT_EQ(1, lexer.getLine());
  EXPECT_EQ(2, lexer.getColumn());
  ASSERT_EQ(Token::QNAME, lexer.yylex(&value, &loc));
  EXPECT_EQ(u"b", std::u16string(value.stringValue));
  EXPECT_EQ(11, loc.first_column);

  // An error in the copy yields token 0 and throws nothing.
  ProbeLexer bad(&mm_, nullptr, u"a 1e", XQ);
  bad.yylex(&value, &loc);
  bad.yylex(&value, &loc);
  // Read by yylex, 1e would throw. The 0 given here is also the token of the end of the text, so a
  // caller of lookAhead cannot tell the two apart.
  EXPECT_EQ(0, bad.lookAhead());
}

// Reading < puts the scanner into a start tag, because it cannot yet know whether this is a
// comparison. The undo brings it back to the expression, where 2 is scanned as a number.
TEST_F(ScanTest, UndoLessThanLeavesTheStartTag)
{
  XQLexer lexer(&mm_, nullptr, u"1 < 2", XQ);
  yystype value;
  yyltype loc;
  lexer.yylex(&value, &loc);
  lexer.yylex(&value, &loc);
  ASSERT_EQ(Token::LESS_THAN_OP_OR_TAG, lexer.yylex(&value, &loc));
  lexer.undoLessThan();
  EXPECT_EQ(Token::INTEGER_NUMBER, lexer.yylex(&value, &loc));
  // The start tag has been left already, so a second undo has nothing to take back and throws.
  EXPECT_THROW(lexer.undoLessThan(), XQException);
}

// The token text of an "Unbalanced" message keeps its characters, cut after
// 256 code units.
TEST_F(ScanTest, UnbalancedTextIsUTF8AndCut)
{
  // The second name has 301 units and its expected text 1 + 255 = 256. The accented letter is one
  // unit but two bytes in UTF-8, so a cut counted in bytes would leave one n fewer.
  const std::u16string names[] = {u"caf\u00E9", u"\u00E9" + std::u16string(300, u'n')};
  const std::u16string expected[] = {u"caf\u00E9", u"\u00E9" + std::u16string(255, u'n')};
  for (int i = 0; i < 2; ++i) {
    XQLexer lexer(&mm_, nullptr, names[i].c_str(), XQ);
    yystype value;
    yyltype loc;
    lexer.yylex(&value, &loc);
    ASSERT_EQ(Token::QNAME, lexer.yylex(&value, &loc));
    try {
      // No < has been read, so the call fails and names the token read last.
      lexer.undoLessThan();
      FAIL() << "no error";
    } catch (const XQException &e) {
      EXPECT_EQ(u"Unbalanced '" + expected[i] + u"' token [err:XPST0003]", std::u16string(e.getError()));
    }
  }
}

TEST_F(ScanTest, LanguageSelectorsAndNames)
{
  // A combination does not always change the selector: UPDATE beside XPATH2 still gives the plain
  // XPath one, and EXTENSIONS alone gives the plain XQuery one.
  const std::pair<int, int> selectors[] = {
    {Vintrel::XPATH2 | Vintrel::UPDATE, Token::LANG_XPATH2},
    {Vintrel::FULLTEXT | Vintrel::UPDATE, Token::LANG_XQUERY_FULLTEXT_UPDATE},
    {Vintrel::FULLTEXT, Token::LANG_XQUERY_FULLTEXT},
    {Vintrel::UPDATE, Token::LANG_XQUERY_UPDATE},
    {Vintrel::EXTENSIONS, Token::LANG_XQUERY},
  };
  for (const auto &s : selectors) {
    // Even an empty text gives its selector first, and only then the end.
    XQLexer lexer(&mm_, nullptr, u"", static_cast<Vintrel::Language>(s.first));
    yystype value;
    yyltype loc;
    EXPECT_EQ(s.second, lexer.yylex(&value, &loc));
    EXPECT_EQ(0, lexer.yylex(&value, &loc));
  }
  EXPECT_STREQ("<end of file>", Token::name(0));
  EXPECT_STREQ("$undefined", Token::name(257));
  EXPECT_STREQ("$undefined", Token::name(65));
  // One past 572, which has a name; a number outside the named ones gets the fallback text.
  EXPECT_STREQ("$undefined", Token::name(573));
  EXPECT_STREQ("ancestor-of-self", Token::name(Token::ANCESTOR_OR_SELF));
  EXPECT_STREQ("\\\" (open)", Token::name(301));
  EXPECT_STREQ("xhtml", Token::name(572));
  // Likewise 18 is one past QNAMES and gives a fallback name.
  EXPECT_STREQ("unknown", XQLexer::conditionName(18));
  EXPECT_STREQ("QNAMES", XQLexer::conditionName(17));
}

// Deep nesting is counted on the heap, never on the stack.
TEST_F(ScanTest, DeepNestingNeedsNoStack)
{
  std::string tokens = scan(XQ, std::u16string(100000, u'('));
  // The name of this token is the bracket itself, so counting brackets in the output counts the
  // tokens.
  EXPECT_EQ(100000, std::count(tokens.begin(), tokens.end(), '('));
  std::u16string comments;
  for (int i = 0; i < 100000; ++i) comments += u"(:";
  // Each "(:" opens a further level and none is closed. The error comes at the end of the text,
  // 200000 units long, hence column 200001.
  EXPECT_EQ("! Unterminated comment [err:XPST0003] @1:200001", scan(XQ, comments));
  std::u16string namespaces;
  // How "module" is read depends on the "namespace" behind it, and that in turn on what follows,
  // as the namespace::x row of the first table shows. Here this chain runs through 100000 pairs,
  // and settling it must not take one nested call for each.
  for (int i = 0; i < 100000; ++i) namespaces += u"module namespace ";
  EXPECT_NE(std::string::npos, scan(XQ, namespaces).find("module=module | namespace=namespace"));
}

}  // namespace
