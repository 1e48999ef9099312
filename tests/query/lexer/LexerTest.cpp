// The token source's error forms: codes appended once, language texts, the
// error switch, and the unsigned 32-bit reading of integer literals.

#include <gtest/gtest.h>

#include <string>

#include "exceptions/XQException.hpp"
#include "lexer/Lexer.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

namespace {

// Exercises the error and integer-reading methods of Lexer with no text behind them: a stub
// subclass supplies the two scanner methods and fixes the start position. Tests that expect a
// throw hand the call to a helper that turns the exception into its message and position. The
// switched-off test checks plain return values instead, and the language test only asks a
// predicate. Each test declares the memory manager before the lexer that points to it.
class TestLexer : public Lexer {
public:
  TestLexer(XPath2MemoryManager *mm, Vintrel::Language language) : Lexer(mm, language, u"f.xq", 3, 7) {}
  int yylex(yystype *, yyltype *) override { return 0; }
  void undoLessThan() override {}
};

// The two outputs are written only when f throws, so callers start them at 0. A call that returns
// normally gives a text that no expected message equals.
template <class F>
std::u16string reasonOf(F f, unsigned *line = nullptr, unsigned *column = nullptr)
{
  try {
    f();
  } catch (const XQException &e) {
    if (line != nullptr) *line = e.getXQueryLine();
    if (column != nullptr) *column = e.getXQueryColumn();
    return e.getError();
  }
  return u"<no error>";
}

TEST(LexerErrors, MessageFormsAndCodes)
{
  XPath2MemoryManagerImpl mm;
  TestLexer lexer(&mm, Vintrel::XQUERY);
  unsigned line = 0, column = 0;
  // No location is passed, so the error stands at the 3 and 7 given to the base constructor.
  EXPECT_EQ(u"syntax error [err:XPST0003]", reasonOf([&] { lexer.error("syntax error"); }, &line, &column));
  EXPECT_EQ(3u, line);
  EXPECT_EQ(7u, column);
  // The message already ends in a code, so it comes back unchanged.
  EXPECT_EQ(u"No namespace binding for prefix 'p' [err:XTSE0280]",
            reasonOf([&] { lexer.error("No namespace binding for prefix 'p' [err:XTSE0280]"); }));
  yyltype location{9, 4, 10, 1, 50, 60};
  // The location's 9 and 4 win over the lexer's own 3 and 7. The bytes C3 A9 are UTF-8 for one
  // character, so the reason holds one unit for them.
  EXPECT_EQ(u"caf\u00E9 [err:XPST0003]", reasonOf([&] { lexer.error(location, "caf\xC3\xA9"); }, &line, &column));
  EXPECT_EQ(9u, line);
  EXPECT_EQ(4u, column);
}

TEST(LexerErrors, LanguageTexts)
{
  XPath2MemoryManagerImpl mm;
  TestLexer lexer(&mm, Vintrel::XQUERY);
  const struct {
    int language;
    const char *construct;
    const char16_t *reason;
  } cases[] = {
    {Vintrel::XPATH2 | Vintrel::FULLTEXT, "TypeDeclaration",
     u"Invalid XPath 2.0 Full-Text syntax: TypeDeclaration [err:XPST0003]"},
    {Vintrel::XSLT2, "Constructor", u"Invalid XQuery syntax: Constructor [err:XPST0003]"},
    {Vintrel::FULLTEXT | Vintrel::UPDATE, "DereferencedFunctionCall",
     u"Invalid XQuery Full-Text Update syntax: DereferencedFunctionCall [err:XPST0003]"},
    {Vintrel::EXTENSIONS, "X", u"Invalid XQuery with extensions syntax: X [err:XPST0003]"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.reason, reasonOf([&] { lexer.error(static_cast<Vintrel::Language>(c.language), c.construct, 1, 2); }));
}

TEST(LexerErrors, SwitchedOffNothingIsThrown)
{
  XPath2MemoryManagerImpl mm;
  TestLexer lexer(&mm, Vintrel::XQUERY);
  lexer.setGenerateErrorException(false);
  yyltype location{};
  EXPECT_EQ(0, lexer.error("x"));
  EXPECT_EQ(0, lexer.error(location, "x"));
  EXPECT_EQ(0, lexer.error(Vintrel::XPATH2, "Constructor", 1, 1));
}

TEST(LexerErrors, LanguageTests)
{
  XPath2MemoryManagerImpl mm;
  EXPECT_TRUE(TestLexer(&mm, static_cast<Vintrel::Language>(0x0E)).isXQuery());
  EXPECT_FALSE(TestLexer(&mm, Vintrel::XPATH2).isXQuery());
  // False here, although the syntax errors of this language are worded as XQuery ones.
  EXPECT_FALSE(TestLexer(&mm, Vintrel::XSLT2).isXQuery());
}

TEST(LexerErrors, Unsigned32Literals)
{
  XPath2MemoryManagerImpl mm;
  TestLexer lexer(&mm, Vintrel::XQUERY);
  yyltype location{2, 5, 2, 15, 0, 9};
  // The greatest value that fits, 2^32 - 1; one more must fail at the start of the location, 2:5.
  EXPECT_EQ(4294967295u, lexer.readUnsigned32(location, u"4294967295"));
  EXPECT_EQ(0u, lexer.readUnsigned32(location, u"0"));
  unsigned line = 0, column = 0;
  EXPECT_EQ(u"Integer literal too large: 4294967296 [err:XPST0003]",
            reasonOf([&] { lexer.readUnsigned32(location, u"4294967296"); }, &line, &column));
  EXPECT_EQ(2u, line);
  EXPECT_EQ(5u, column);
  // These 23 digits overflow 64 bits as well, so a wrapped sum must not pass as a small number.
  EXPECT_EQ(u"Integer literal too large: 99999999999999999999999 [err:XPST0003]",
            reasonOf([&] { lexer.readUnsigned32(location, u"99999999999999999999999"); }));
}

}  // namespace
