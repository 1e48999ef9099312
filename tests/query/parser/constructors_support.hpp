// The case tables that the constructor, full-text, update and template
// grammar tests share: a parse's error against its reason, line and column,
// a parse's tree against its shape, and a parsed query run through static
// resolution and typing and evaluated.
#ifndef TESTS_QUERY_PARSER_CONSTRUCTORS_SUPPORT_HPP
#define TESTS_QUERY_PARSER_CONSTRUCTORS_SUPPORT_HPP

#include <gtest/gtest.h>

#include <string>

#include "GrammarSupport.hpp"
#include "items/Item.hpp"
#include "runtime/Result.hpp"

namespace grammar2test {

using grammartest::Parse;
using grammartest::parse;
using grammartest::shape;

const int XQ = Vintrel::XQUERY;
const int XP = Vintrel::XPATH2;
const int FT = Vintrel::FULLTEXT;
const int UP = Vintrel::UPDATE;
const int EXT = Vintrel::EXTENSIONS;

inline std::string utf8(const std::u16string &text)
{
  std::string out;
  for(char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

struct ErrorCase {
  int language;
  const char16_t *text;
  const char16_t *reason;
  unsigned int line;
  unsigned int column;
};

template <size_t N> void expectErrors(const ErrorCase (&cases)[N])
{
  for(const ErrorCase &c : cases) {
    SCOPED_TRACE(utf8(c.text));
    Parse p = parse(c.text, c.language);
    EXPECT_EQ(std::u16string(c.reason), p.error);
    EXPECT_EQ(c.line, p.line);
    EXPECT_EQ(c.column, p.column);
  }
}

struct ShapeCase {
  int language;
  const char16_t *text;
  const char *shape;
};

template <size_t N> void expectShapes(const ShapeCase (&cases)[N])
{
  for(const ShapeCase &c : cases) {
    SCOPED_TRACE(utf8(c.text));
    Parse p = parse(c.text, c.language);
    ASSERT_EQ("", utf8(p.error));
    ASSERT_EQ(0, p.result);
    EXPECT_EQ(c.shape, shape(p.body(), p.context));
  }
}

// Parses `text`, resolves and types the query and evaluates it: the string
// values of its items, one space between two, or the reason of the error
// that stopped it, after "error: ".
inline std::string run(const char16_t *text, int language)
{
  Parse p = parse(text, language);
  if(p.result != 0) return "error: " + utf8(p.error);
  std::string out;
  try {
    p.query->staticResolution();
    p.query->staticTyping();
    std::unique_ptr<DynamicContext> context(p.query->createDynamicContext());
    Result result = p.query->execute(context.get());
    for(Item::Ptr item = result->next(context.get()); item.notNull(); item = result->next(context.get())) {
      if(!out.empty()) out += ' ';
      out += utf8(item->asString(context.get()));
    }
  } catch(const XQException &e) {
    return "error: " + utf8(e.getError());
  }
  return out;
}

struct RunCase {
  int language;
  const char16_t *text;
  const char *result;
};

template <size_t N> void expectRuns(const RunCase (&cases)[N])
{
  for(const RunCase &c : cases) {
    SCOPED_TRACE(utf8(c.text));
    EXPECT_EQ(c.result, run(c.text, c.language));
  }
}

}  // namespace grammar2test

#endif
