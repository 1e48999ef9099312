// XSLT2Lexer: the token source of a stylesheet. It reads no characters: a
// subclass (XercesXSLT2Lexer) delivers the stylesheet as document events,
// and this class turns each event into the tokens of the query grammar, so
// that the one grammar parses stylesheets too. XSLT elements and their
// attributes come from a table; expression-valued attributes are scanned by
// a child XQLexer in the start mode that fits; literal result elements,
// their attributes and text become tokens that carry ready-made nodes. One
// scope per open element keeps the namespace bindings and the xml:space
// setting in force there.
#ifndef VINTREL_LEXER_XSLT2LEXER_HPP
#define VINTREL_LEXER_XSLT2LEXER_HPP

#include <memory>
#include <vector>

#include <xercesc/framework/XMLBuffer.hpp>

#include "lexer/XQLexer.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class InputSource;
XERCES_CPP_NAMESPACE_END

class DynamicContext;
class VintrelNSResolverImpl;

class XSLT2Lexer : public Lexer
{
public:
  // The document events, in the order one element's events arrive: its
  // start, its namespace events, its attributes, then content and its end.
  enum EventType {
    EV_START_DOCUMENT = 0,
    EV_END_DOCUMENT = 1,
    EV_START_ELEMENT = 2,
    EV_END_ELEMENT = 3,
    // A namespace declaration, or an xpath-default-namespace attribute.
    EV_NAMESPACE = 4,
    EV_ATTRIBUTE = 5,
    EV_TEXT = 6
  };

  // How an attribute's value reaches the grammar.
  enum AttrType {
    AV_PATTERN = 0,
    AV_SEQUENCE_TYPE = 1,
    AV_EXPRESSION = 2,
    AV_TEMPLATE = 3,
    AV_STRING = 4,
    AV_QNAME = 5,
    AV_YES_NO = 6,
    AV_MODES = 7,
    AV_METHOD = 8,
    AV_QNAMES = 9
  };

  // Whether whitespace-only text inside an XSLT element is kept.
  enum WhitespaceMode {
    WS_STRIP = 0,
    WS_KEEP = 1,
    WS_BY_XML_SPACE = 2
  };

  struct AttrInfo {
    const XMLCh *name;
    int token;
    AttrType type;
  };

  // A row of the table of XSLT elements; `attrs` ends with a null name, or
  // is null for an element without attributes.
  struct ElementInfo {
    const XMLCh *name;
    int token;
    const AttrInfo *attrs;
    WhitespaceMode whitespace;
  };

  // The XSLT namespace.
  static const XMLCh XMLChXSLTURI[];

  // The row of an XSLT element by local name, null for an element the
  // table does not list.
  static const ElementInfo *lookupElement(const XMLCh *localname);

  ~XSLT2Lexer() override;

  int yylex(yystype *value, yyltype *location) override;
  void undoLessThan() override;
  // The bindings of the innermost element scope that declared any below the
  // stylesheet element; null while only the context's bindings apply.
  const xercesc::DOMXPathNSResolver *getNSResolver() const override;

protected:
  // `source` supplies only the system id, the query file of every location
  // and error. Borrows the context.
  XSLT2Lexer(DynamicContext *context, const xercesc::InputSource &source, Vintrel::Language language);

  // The event source. nextEvent makes the next event current; the getters
  // read the current one; the two location operations copy the position of
  // the event (or of its value) into `location` and the lexer's line and
  // column.
  virtual void nextEvent(yyltype *location) = 0;
  virtual EventType getEventType() = 0;
  virtual void getEventName(const XMLCh *&prefix, const XMLCh *&uri, const XMLCh *&localname) = 0;
  virtual void getEventValue(const XMLCh *&value, unsigned int &length,
                             std::vector<XQLexer::ValueOffset> &offsets) = 0;
  virtual void setEventLocation(yyltype *location) = 0;
  virtual void setValueLocation(yyltype *location) = 0;

  DynamicContext *context_;

private:
  struct ElementScope {
    const ElementInfo *info;
    bool preserveSpace;
    VintrelNSResolverImpl *resolver;
    ElementScope *previous;
  };

  // The scanning states of yylex.
  enum State {
    STATE_START = 0,     // nothing returned yet
    STATE_CONSUMED = 1,  // the current event is used up
    STATE_PENDING = 2,   // the current event is still to be lexed
    STATE_END_ELEMENT = 3  // "<XSLT end element>" was returned
  };

  int lexEvents(yystype *value, yyltype *location);
  int lexStartElement(yystype *value, yyltype *location);
  int lexNamespace(yystype *value, yyltype *location);
  int lexAttribute(yystype *value, yyltype *location);
  // The token of the pending text in front of an element's start or end,
  // or 0 when the text is dropped (or there is none).
  int pendingText(yystype *value, yyltype *location, bool startOfParam);
  bool keepsWhitespace(const ElementScope *scope) const;
  void startChildLexer(const XMLCh *text, unsigned int length, XQLexer::StartMode mode);
  void bindNamespace(const XMLCh *prefix, const XMLCh *uri);
  void pushScope();
  void popScope();
  // Stamps the query file and the current position on a node the lexer
  // builds.
  template <class T> T *located(T *node) const;
  ASTNode *qnameLiteral(const XMLCh *uri, const XMLCh *prefix, const XMLCh *localname) const;
  ASTNode *stringLiteral(const XMLCh *text) const;

  std::unique_ptr<XQLexer> childLexer_;
  std::vector<XQLexer::ValueOffset> valueOffsets_;
  ElementScope *scope_;
  State state_;
  xercesc::XMLBuffer textBuffer_;
  bool textPending_;
  // Where the pending text's first piece started.
  yyltype textLocation_;
  int textLine_;
  int textColumn_;
};

#endif
