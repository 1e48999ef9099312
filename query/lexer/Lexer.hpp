// Lexer: the token source that the query parser pulls from. It knows the
// language bits of the text, the query file and the current position, hands
// out one raw token at a time with its value and location, and is the one
// place where syntax errors become exceptions: every scanner, the parser and
// the grammar actions report through `error`.
#ifndef VINTREL_LEXER_LEXER_HPP
#define VINTREL_LEXER_LEXER_HPP

#include <string>

#include <xercesc/util/XercesDefs.hpp>

#include "ast/XQApplyTemplates.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQTypeswitch.hpp"
#include "exceptions/ErrorTable.hpp"
#include "fulltext/FTSelection.hpp"
#include "ast/XQUserFunction.hpp"
#include "schema/DocumentCache.hpp"
#include "schema/SequenceType.hpp"
#include "simple-api/Vintrel.hpp"
#include "update/UTransform.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DOMXPathNSResolver;
XERCES_CPP_NAMESPACE_END

class ASTNode;
class NodeTest;
class QualifiedName;
class TupleNode;
class XPath2MemoryManager;
class XQGlobalVariable;

typedef std::vector<FTOption *, VintrelAllocator<FTOption *> > VectorOfFTOptions;

// The value of a token or grammar symbol; copied bitwise, owns nothing. The
// scanners set stringValue (the stylesheet lexers also flagValue and
// nodeValue); the other members carry what the grammar actions build, all of
// it from the context's memory manager.
union yystype {
  const XMLCh *stringValue;
  ASTNode *nodeValue;
  int enumValue;
  bool flagValue;
  // A full-text range (its type and bound expressions).
  FTRange *rangeValue;

  VectorOfASTNode *itemList;
  SequenceType::VectorOfSequenceTypes *sequenceTypeList;
  VectorOfStrings *stringList;
  VectorOfFTOptions *ftOptionList;
  XQUserFunction::ArgumentSpecs *argSpecList;
  XQUserFunction::ModeList *modeList;
  TemplateArguments *templateArgList;
  XQTypeswitch::Cases *caseList;
  VectorOfCopyBinding *copyBindingList;
  VectorOfPredicates *predicateList;

  QualifiedName *qName;
  SequenceType *sequenceType;
  SequenceType::ItemType *itemType;
  NodeTest *nodeTest;
  TupleNode *tupleNode;
  XQUserFunction *functDecl;
  XQUserFunction::ArgumentSpec *argSpec;
  XQUserFunction::Mode *mode;
  XQGlobalVariable *globalVariable;
  XQTemplateArgument *templateArg;
  XQTypeswitch::Case *caseClause;
  CopyBinding *copyBinding;
  FTSelection *ftSelection;
  FTOption *ftOption;
};

// The location of a token or grammar symbol. The last line and column are
// those of the position just after it; the offsets, in UTF-16 code units,
// are those of its first and last code unit.
struct yyltype {
  int first_line;
  int first_column;
  int last_line;
  int last_column;
  int first_offset;
  int last_offset;
};

class Lexer
{
public:
  virtual ~Lexer() {}

  // The raw number of the next token (0 at the end of the input), with its
  // value and location.
  virtual int yylex(yystype *value, yyltype *location) = 0;
  // Called by the parser once it has taken "<" as the less-than operator:
  // leaves the start-tag state that "<" entered.
  virtual void undoLessThan() = 0;
  // The namespace bindings in scope at the current token; null to resolve
  // through the context.
  virtual const xercesc::DOMXPathNSResolver *getNSResolver() const { return nullptr; }

  Vintrel::Language getLanguage() const { return language_; }
  bool isXQuery() const { return Vintrel::isXQuery(language_); }
  bool isXPath() const { return (language_ & Vintrel::XPATH2) != 0; }
  bool isFullText() const { return (language_ & Vintrel::FULLTEXT) != 0; }
  bool isUpdate() const { return (language_ & Vintrel::UPDATE) != 0; }
  bool isExtensions() const { return (language_ & Vintrel::EXTENSIONS) != 0; }
  bool isXSLT() const { return (language_ & Vintrel::XSLT2) != 0; }

  XPath2MemoryManager *getMemoryManager() const { return memMgr_; }
  const XMLCh *getQueryFile() const { return queryFile_; }
  int getLine() const { return line_; }
  int getColumn() const { return column_; }

  void setGenerateErrorException(bool generate) { generateErrorException_ = generate; }

  // Each form throws an XQException while error exceptions are on, and
  // returns 0 otherwise. A message is UTF-8; one without "[err:" gets
  // " [err:XPST0003]" appended (the table's SyntaxError). An error of the
  // table is raised from `site` with its own code, after `text` where one
  // is given.
  // At the current position.
  int error(const char *message);
  int error(VintrelError error, const ErrorSite &site);
  int error(VintrelError error, const std::string &text, const ErrorSite &site);
  // At the location's first line and column.
  int error(const yyltype &location, const char *message);
  int error(const yyltype &location, VintrelError error, const ErrorSite &site);
  int error(const yyltype &location, VintrelError error, const std::string &text, const ErrorSite &site);
  // "Invalid <language words> syntax: <construct> [err:XPST0003]".
  int error(Vintrel::Language language, const char *construct, unsigned int line, unsigned int column);

  // The value of a decimal integer literal read as an unsigned 32-bit
  // number (a function arity); one too large reports
  // "Integer literal too large: <text>" at the literal's location.
  unsigned int readUnsigned32(const yyltype &location, const XMLCh *digits);

protected:
  Lexer(XPath2MemoryManager *memMgr, Vintrel::Language language, const XMLCh *queryFile, int line,
        int column);
  Lexer(const Lexer &) = default;
  Lexer &operator=(const Lexer &) = default;

  // `text` (UTF-8, may be null) and the row's text, at the query position.
  void raise(VintrelError error, const char *text, int line, int column, const ErrorSite &site);
  void Error(Vintrel::Language language, const char *construct, unsigned int line, unsigned int column);

  XPath2MemoryManager *memMgr_;
  Vintrel::Language language_;
  const XMLCh *queryFile_;
  int line_;
  int column_;
  bool generateErrorException_;
};

#endif
