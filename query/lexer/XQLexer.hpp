// XQLexer: the scanner of XQuery and XPath text (with the Full-Text, Update
// and extension vocabulary), and of the expressions, patterns and attribute
// value templates found in stylesheet attributes. The text is scanned in
// memory as UTF-16 code units; the token rules live in XQLexerRules.re,
// which re2c turns into the argument-less yylex at build time.
#ifndef VINTREL_LEXER_XQLEXER_HPP
#define VINTREL_LEXER_XQLEXER_HPP

#include <initializer_list>
#include <vector>

#include "lexer/Lexer.hpp"

class XQLexer : public Lexer
{
public:
  // The start condition of a child scanner.
  enum StartMode {
    MODE_EXPRESSION = 0,
    MODE_ATTR_VALUE_TEMPLATE = 1,
    MODE_TEMPLATE_MODES = 2,
    MODE_OUTPUT_METHOD = 3,
    MODE_QNAMES = 4
  };

  // Once the scanner has consumed text beyond `offset`, `line` and `column`
  // are added to its position: for a child scanner whose text does not map
  // one to one onto its source.
  struct ValueOffset {
    int offset;
    int line;
    int column;
  };

  // The start conditions, numbered as their stack holds them.
  enum Condition {
    INITIAL,
    EXPR_COMMENT,
    PRAGMA,
    PRAGMAWS,
    PRAGMACONTENTS,
    START_TAG,
    END_TAG,
    ELEMENT_CONTENT,
    QUOT_ATTRIBUTE_CONTENT,
    APOS_ATTRIBUTE_CONTENT,
    PROCESSING_INSTRUCTION,
    PROCESSING_INSTRUCTION_CONTENT,
    XML_COMMENT,
    COMPUTED_CONSTRUCTOR,
    ATTR_VALUE_TEMPLATE,
    TEMPLATE_MODES,
    OUTPUT_METHOD,
    QNAMES,
    CONDITION_COUNT
  };

  // A main scanner over a whole query: it scans a copy of the text with its
  // line ends normalised, and first returns the language selector.
  XQLexer(XPath2MemoryManager *memMgr, const XMLCh *queryFile, const XMLCh *query,
          Vintrel::Language language);
  // A child scanner over `length` code units of `text`, read in place (the
  // text need not be terminated); its first code unit is at line, column.
  XQLexer(XPath2MemoryManager *memMgr, const XMLCh *queryFile, int line, int column, const XMLCh *text,
          unsigned int length, const std::vector<ValueOffset> &offsets, Vintrel::Language language,
          StartMode mode);
  ~XQLexer() override;

  XQLexer(const XQLexer &) = delete;
  XQLexer &operator=(const XQLexer &) = delete;

  // The hand-off to the parser.
  int yylex(yystype *value, yyltype *location) override;
  // The next raw token by the scanner's rules.
  int yylex();
  void undoLessThan() override;

  const XMLCh *getQueryString() const { return queryText_; }

  // The name of a start condition, "unknown" for any other number.
  static const char *conditionName(int condition);

protected:
  // The look-ahead copy: scans the other's text from its position on, in
  // its current start condition, and throws no errors.
  explicit XQLexer(const XQLexer *other);

  // Records the location of the matched text and moves the position past
  // it; undoUserAction puts the position back to the token's start.
  void userAction(const XMLCh *text, int length);
  void undoUserAction();

  void beginComment() { ++commentDepth_; }
  void endComment();
  bool isCommentClosed() const { return commentDepth_ == 0; }

  const XMLCh *allocate_string(const XMLCh *text);
  const XMLCh *allocate_string(const XMLCh *text, int length);
  // Decodes doubled quotes (of quoteChar), doubled braces, references and
  // CDATA sections as the flags say; a character reference that is not an
  // XML character is reported (XQST0090).
  const XMLCh *allocate_string_and_unescape(const XMLCh *text, int length, XMLCh quoteChar, bool braces,
                                            bool references, bool cdata);
  // The raw token that follows the one just matched; nothing is consumed.
  int lookAhead();

  void LexerError(const char *message);
  void yy_push_state(int condition);
  void yy_pop_state();

private:
  // Actions shared by the rules. Each records the match first, except
  // valueToken, which follows a recorded match.
  int tokenLength() const { return static_cast<int>(cursor_ - matchStart_); }
  void skip() { userAction(matchStart_, tokenLength()); }
  int token(int raw);
  int textToken(int raw);
  int valueToken(int raw, const XMLCh *value);
  // The text without its last two code units (a closing "#)" or "?>").
  int trimmedToken(int raw);
  int stringLiteral(bool references);
  int content(int raw, XMLCh quoteChar, bool references, bool cdata);
  int failure(const char *message);
  int failure(VintrelError error, const ErrorSite &site);
  // The message followed by the matched text.
  int failureWithText(const char *message);
  int unrecognized();
  int keyword(bool test, int yes, int no);
  // `yes` when the next token is one of `next`; a copy deep in look-aheads
  // answers `no` without looking, as no decision depends on its answer.
  int lookAheadKeyword(int yes, int no, std::initializer_list<int> next);
  int computedConstructorKeyword(int raw);
  // Puts the recorded match back, to be read again.
  void giveBack();

  yystype tokenValue_;
  yyltype tokenLocation_;
  int firstToken_;
  StartMode startMode_;
  const XMLCh *queryText_;
  bool ownsQueryText_;
  int queryLength_;
  std::vector<ValueOffset> valueOffsets_;
  int position_;
  int nextOffsetIndex_;
  int commentDepth_;
  // The scanner's own state: the current condition, the saved ones, and the
  // text of the current match.
  int condition_;
  std::vector<int> startStack_;
  const XMLCh *cursor_;
  const XMLCh *matchStart_;
  // 0 in a main or child scanner, n in the look-ahead copy of a scanner at
  // depth n - 1.
  int lookAheadDepth_;
};

#endif
