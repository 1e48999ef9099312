// What the grammar tests share: a parse of query text in a language into
// a query of its own, without static resolution, and the tree it built
// written as nested kind names.
#ifndef TESTS_QUERY_PARSER_GRAMMARSUPPORT_HPP
#define TESTS_QUERY_PARSER_GRAMMARSUPPORT_HPP

#include <memory>
#include <string>

#include "context/DynamicContext.hpp"
#include "exceptions/XQException.hpp"
#include "lexer/XQLexer.hpp"
#include "parser/ParserArgs.hpp"
#include "parser/QueryGrammar.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"

namespace grammartest {

// One parse: the query (which owns its context) and the parser's result.
struct Parse {
  std::unique_ptr<XQQuery> query;
  DynamicContext *context = nullptr;
  int result = -1;
  // The reason, line and column of the exception that ended it, if any.
  std::u16string error;
  unsigned int line = 0;
  unsigned int column = 0;

  const ASTNode *body() const { return query->getQueryBody(); }
};

// Parses `text` as `language` from file "q.xq" into a query of its own.
// With `raising` false the lexer reports nothing and the result tells.
inline Parse parse(const char16_t *text, int language = Vintrel::XQUERY, bool raising = true)
{
  Parse p;
  // The context of the query text (stylesheet text would go to the
  // stylesheet lexer); the lexer below has the whole language.
  p.context = Vintrel::createContext(static_cast<Vintrel::Language>(language & ~Vintrel::XSLT2));
  // A query object to build into; its own text is a one-token query.
  p.query.reset(Vintrel::parse(u"1", p.context, u"q.xq", Vintrel::SKIP_STATIC_PASSES));
  p.query->setFile(u"q.xq");
  XQLexer lexer(p.context->getMemoryManager(), u"q.xq", text, static_cast<Vintrel::Language>(language));
  lexer.setGenerateErrorException(raising);
  ParserArgs args;
  args.lexer_ = &lexer;
  args.context_ = p.context;
  args.query_ = p.query.get();
  try {
    p.result = QueryGrammar::parse(&args);
  } catch(const XQException &e) {
    p.error = e.getError();
    p.line = e.getXQueryLine();
    p.column = e.getXQueryColumn();
  }
  return p;
}

// The tree's kind names, each node's children in parentheses:
// "Sequence(Literal,Literal)". Made from the debug printer's output.
std::string shape(const ASTNode *node, const DynamicContext *context);

}  // namespace grammartest

#endif
