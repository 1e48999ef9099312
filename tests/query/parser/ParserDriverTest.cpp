// The parser driver over a scripted token stream: the syntax-error texts,
// the undefined token, the call of undoLessThan before the token after
// "<" is read, the result without error exceptions, and the location of an
// empty rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GrammarSupport.hpp"
#include "lexer/Tokens.hpp"

using grammartest::Parse;
using grammartest::parse;

namespace {

// Hands out the scripted raw tokens (the integer literals with the text
// "1"), then 0; the position after the n-th call is line 1, column n + 1.
class ScriptLexer : public Lexer
{
public:
  ScriptLexer(XPath2MemoryManager *mm, std::vector<int> tokens)
    : Lexer(mm, Vintrel::XQUERY, u"s.xq", 1, 1), tokens_(std::move(tokens))
  {
  }
  int yylex(yystype *value, yyltype *location) override
  {
    int raw = next_ < tokens_.size() ? tokens_[next_] : 0;
    ++next_;
    value->stringValue = u"1";
    *location = yyltype{1, column_, 1, column_ + 1, column_ - 1, column_ - 1};
    ++column_;
    return raw;
  }
  void undoLessThan() override { undoneAfter_ = next_; }

  size_t undoneAfter_ = 0;

private:
  std::vector<int> tokens_;
  size_t next_ = 0;
};

struct Scripted {
  int result = -1;
  std::u16string error;
  unsigned int column = 0;
  size_t undoneAfter = 0;
};

Scripted run(std::vector<int> tokens, bool raising = true)
{
  Parse holder = parse(u"1");
  ScriptLexer lexer(holder.context->getMemoryManager(), std::move(tokens));
  lexer.setGenerateErrorException(raising);
  ParserArgs args;
  args.lexer_ = &lexer;
  args.context_ = holder.context;
  args.query_ = holder.query.get();
  Scripted s;
  try {
    s.result = QueryGrammar::parse(&args);
  } catch(const XQException &e) {
    s.error = e.getError();
    s.column = e.getXQueryColumn();
  }
  s.undoneAfter = lexer.undoneAfter_;
  return s;
}

using namespace Token;

TEST(ParserDriver, SyntaxErrorTexts)
{
  const struct {
    std::vector<int> tokens;
    const char16_t *reason;
    unsigned int column;
  } cases[] = {
    // The comma keeps its quotes, the parenthesis does not.
    {{LANG_XQUERY, LPAR, INTEGER_NUMBER}, u"syntax error, unexpected <end of file>, expecting \",\" or ) [err:XPST0003]",
     5},
    {{LANG_XQUERY, INTEGER_NUMBER, INTEGER_NUMBER},
     u"syntax error, unexpected <integer literal>, expecting <end of file> [err:XPST0003]", 4},
    {{LANG_XQUERY, IF, LPAR, INTEGER_NUMBER, RPAR}, u"syntax error, unexpected <end of file>, expecting then [err:XPST0003]",
     7},
    // More than four tokens could follow: none is listed.
    {{LANG_XQUERY, INTEGER_NUMBER, PLUS}, u"syntax error, unexpected <end of file> [err:XPST0003]", 5},
    {{LANG_XQUERY, SLASH, ASTERISK, INTEGER_NUMBER},
     u"syntax error, unexpected <integer literal>, expecting <end of file> [err:XPST0003]", 5},
    // Raw numbers that name no token are the undefined symbol.
    {{LANG_XQUERY, INTEGER_NUMBER, 600}, u"syntax error, unexpected $undefined, expecting <end of file> [err:XPST0003]",
     4},
    {{LANG_XQUERY, INTEGER_NUMBER, 257}, u"syntax error, unexpected $undefined, expecting <end of file> [err:XPST0003]",
     4},
    {{LANG_XQUERY, INTEGER_NUMBER, 65}, u"syntax error, unexpected $undefined, expecting <end of file> [err:XPST0003]",
     4},
    // The display name of the ancestor-or-self keyword.
    {{LANG_XQUERY, INTEGER_NUMBER, ANCESTOR_OR_SELF},
     u"syntax error, unexpected ancestor-of-self, expecting <end of file> [err:XPST0003]", 4},
  };
  for(const auto &c : cases) {
    Scripted s = run(c.tokens);
    EXPECT_EQ(std::u16string(c.reason), s.error);
    EXPECT_EQ(c.column, s.column);
  }
}

TEST(ParserDriver, UndoLessThanRunsBeforeTheNextTokenIsRead)
{
  Scripted s = run({LANG_XQUERY, INTEGER_NUMBER, LESS_THAN_OP_OR_TAG, INTEGER_NUMBER});
  EXPECT_EQ(0, s.result);
  // Three tokens had been read: the selector, the literal and "<".
  EXPECT_EQ(3u, s.undoneAfter);
}

TEST(ParserDriver, WithoutErrorExceptionsTheResultTells)
{
  EXPECT_EQ(1, run({LANG_XQUERY, INTEGER_NUMBER, INTEGER_NUMBER}, false).result);
  EXPECT_EQ(0, run({LANG_XQUERY, INTEGER_NUMBER}, false).result);
  EXPECT_EQ(0, run({LANG_XPATH2, SLASH}, false).result);
  // Any raw number below 1 ends the input.
  EXPECT_EQ(0, run({LANG_XQUERY, INTEGER_NUMBER, -5}, false).result);
  // A token stream without its selector.
  EXPECT_EQ(1, run({INTEGER_NUMBER}, false).result);
}

TEST(ParserDriver, AnEmptyRuleIsLocatedWhereTheSymbolBeforeItEnds)
{
  // The missing type of $a is item()*, located just after the name.
  Parse p = parse(u"declare function local:f($a ) { 1 }; 1");
  ASSERT_EQ(0, p.result) << std::string(p.error.begin(), p.error.end());
  const SequenceType *type = (*p.query->getFunctions()[0]->getArgumentSpecs())[0]->getDeclaredType();
  EXPECT_EQ(1u, type->getLine());
  EXPECT_EQ(28u, type->getColumn());
}

}  // namespace
