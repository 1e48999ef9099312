// The stylesheet lexer: the table of XSLT elements and attributes, the
// event loop that turns document events into tokens, the text and
// whitespace rules, the attribute procedure with its child scanners, and
// the namespace scopes.
#include "lexer/XSLT2Lexer.hpp"

#include <string>

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQAttributeConstructor.hpp"
#include "ast/XQDirectName.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQQNameLiteral.hpp"
#include "context/DynamicContext.hpp"
#include "dom-api/VintrelNSResolverImpl.hpp"
#include "lexer/LexerText.hpp"
#include "lexer/Tokens.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

// Turns a stream of stylesheet events into grammar tokens, one per yylex call. Tokens of an open
// child scanner come first; after that the state decides whether to fetch a new event or lex the
// current one again, and lexEvents passes it to a handler by event type. Handlers that return 0
// produce no token, so the loop moves on. Text is gathered until the next element start or end
// decides its fate. A stack of scopes, pushed at each start and popped after each end, carries the
// table row, whitespace setting and resolver that the handlers consult.
const XMLCh XSLT2Lexer::XMLChXSLTURI[] = u"http://www.w3.org/1999/XSL/Transform";

namespace {

using AI = XSLT2Lexer::AttrInfo;
using EI = XSLT2Lexer::ElementInfo;

// The attribute lists of the XSLT elements, each ending with a null name.
const AI stylesheetAttrs[] = {
  {u"version", Token::XSLT_VERSION, XSLT2Lexer::AV_STRING},
  {u"exclude-result-prefixes", Token::XSLT_EXCLUDE_RESULT_PREFIXES, XSLT2Lexer::AV_STRING},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI templateAttrs[] = {
  {u"match", Token::XSLT_MATCH, XSLT2Lexer::AV_PATTERN},
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_QNAME},
  {u"priority", Token::XSLT_PRIORITY, XSLT2Lexer::AV_EXPRESSION},
  {u"mode", Token::XSLT_MODE, XSLT2Lexer::AV_MODES},
  {u"as", Token::XSLT_AS, XSLT2Lexer::AV_SEQUENCE_TYPE},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI functionAttrs[] = {
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_QNAME},
  {u"as", Token::XSLT_AS, XSLT2Lexer::AV_SEQUENCE_TYPE},
  {u"override", Token::XSLT_OVERRIDE, XSLT2Lexer::AV_YES_NO},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI valueOfAttrs[] = {
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {u"separator", Token::XSLT_SEPARATOR, XSLT2Lexer::AV_TEMPLATE},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI applyTemplatesAttrs[] = {
  {u"mode", Token::XSLT_MODE, XSLT2Lexer::AV_MODES},
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI callTemplateAttrs[] = {
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_QNAME},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI withParamAttrs[] = {
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_QNAME},
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {u"as", Token::XSLT_AS, XSLT2Lexer::AV_SEQUENCE_TYPE},
  {u"tunnel", Token::XSLT_TUNNEL, XSLT2Lexer::AV_YES_NO},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI selectAttrs[] = {
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI paramAttrs[] = {
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_QNAME},
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {u"as", Token::XSLT_AS, XSLT2Lexer::AV_SEQUENCE_TYPE},
  {u"required", Token::XSLT_REQUIRED, XSLT2Lexer::AV_YES_NO},
  {u"tunnel", Token::XSLT_TUNNEL, XSLT2Lexer::AV_YES_NO},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI testAttrs[] = {
  {u"test", Token::XSLT_TEST, XSLT2Lexer::AV_EXPRESSION},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI variableAttrs[] = {
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_QNAME},
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {u"as", Token::XSLT_AS, XSLT2Lexer::AV_SEQUENCE_TYPE},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
// The name is a value template here, not a QName as on a variable, because it may be computed at
// run time. For name="{$n}" the lexer returns XSLT_NAME and a child scanner then supplies the
// tokens of the template.
const AI piAttrs[] = {
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_TEMPLATE},
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI attributeAttrs[] = {
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_TEMPLATE},
  {u"namespace", Token::XSLT_NAMESPACE_AVT, XSLT2Lexer::AV_TEMPLATE},
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {u"separator", Token::XSLT_SEPARATOR, XSLT2Lexer::AV_TEMPLATE},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI analyzeStringAttrs[] = {
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {u"regex", Token::XSLT_REGEX, XSLT2Lexer::AV_TEMPLATE},
  {u"flags", Token::XSLT_FLAGS, XSLT2Lexer::AV_TEMPLATE},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI copyOfAttrs[] = {
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {u"copy-namespaces", Token::XSLT_COPY_NAMESPACES, XSLT2Lexer::AV_YES_NO},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI copyAttrs[] = {
  {u"copy-namespaces", Token::XSLT_COPY_NAMESPACES, XSLT2Lexer::AV_YES_NO},
  {u"inherit-namespaces", Token::XSLT_INHERIT_NAMESPACES, XSLT2Lexer::AV_YES_NO},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI outputAttrs[] = {
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_QNAME},
  {u"method", Token::XSLT_METHOD, XSLT2Lexer::AV_METHOD},
  {u"byte-order-mark", Token::XSLT_BYTE_ORDER_MARK, XSLT2Lexer::AV_YES_NO},
  {u"cdata-section-elements", Token::XSLT_CDATA_SECTION_ELEMENTS, XSLT2Lexer::AV_QNAMES},
  {u"doctype-public", Token::XSLT_DOCTYPE_PUBLIC, XSLT2Lexer::AV_STRING},
  {u"doctype-system", Token::XSLT_DOCTYPE_SYSTEM, XSLT2Lexer::AV_STRING},
  {u"encoding", Token::XSLT_ENCODING, XSLT2Lexer::AV_STRING},
  {u"escape-uri-attributes", Token::XSLT_ESCAPE_URI_ATTRIBUTES, XSLT2Lexer::AV_YES_NO},
  {u"include-content-type", Token::XSLT_INCLUDE_CONTENT_TYPE, XSLT2Lexer::AV_YES_NO},
  {u"indent", Token::XSLT_INDENT, XSLT2Lexer::AV_YES_NO},
  {u"media-type", Token::XSLT_MEDIA_TYPE, XSLT2Lexer::AV_STRING},
  {u"normalization-form", Token::XSLT_NORMALIZATION_FORM, XSLT2Lexer::AV_STRING},
  {u"omit-xml-declaration", Token::XSLT_OMIT_XML_DECLARATION, XSLT2Lexer::AV_YES_NO},
  {u"standalone", Token::XSLT_STANDALONE, XSLT2Lexer::AV_STRING},
  {u"undeclare-prefixes", Token::XSLT_UNDECLARE_PREFIXES, XSLT2Lexer::AV_YES_NO},
  {u"use-character-maps", Token::XSLT_USE_CHARACTER_MAPS, XSLT2Lexer::AV_QNAMES},
  {u"version", Token::XSLT_VERSION, XSLT2Lexer::AV_STRING},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
// The namespace here is a plain string that travels in the token's own value. On element and
// attribute it is a template whose tokens follow from a child scanner, so the two forms need
// different tokens: XSLT_NAMESPACE_STR and XSLT_NAMESPACE_AVT.
const AI importSchemaAttrs[] = {
  {u"namespace", Token::XSLT_NAMESPACE_STR, XSLT2Lexer::AV_STRING},
  {u"schema-location", Token::XSLT_SCHEMA_LOCATION, XSLT2Lexer::AV_STRING},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI elementAttrs[] = {
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_TEMPLATE},
  {u"namespace", Token::XSLT_NAMESPACE_AVT, XSLT2Lexer::AV_TEMPLATE},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};
const AI namespaceAttrs[] = {
  {u"name", Token::XSLT_NAME, XSLT2Lexer::AV_TEMPLATE},
  {u"select", Token::XSLT_SELECT, XSLT2Lexer::AV_EXPRESSION},
  {nullptr, 0, XSLT2Lexer::AV_STRING}};

// Both names of the root element map to one token, so bindNamespace recognises either by testing
// that token. A null attribute list makes lexAttribute report any attribute that has no namespace.
// The whitespace column applies to text directly inside the element, not to text inside its
// children.
const EI elementTable[] = {
  {u"stylesheet", Token::XSLT_STYLESHEET, stylesheetAttrs, XSLT2Lexer::WS_STRIP},
  {u"transform", Token::XSLT_STYLESHEET, stylesheetAttrs, XSLT2Lexer::WS_STRIP},
  {u"template", Token::XSLT_TEMPLATE, templateAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"function", Token::XSLT_FUNCTION, functionAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"value-of", Token::XSLT_VALUE_OF, valueOfAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"text", Token::XSLT_TEXT, nullptr, XSLT2Lexer::WS_KEEP},
  {u"apply-templates", Token::XSLT_APPLY_TEMPLATES, applyTemplatesAttrs, XSLT2Lexer::WS_STRIP},
  {u"call-template", Token::XSLT_CALL_TEMPLATE, callTemplateAttrs, XSLT2Lexer::WS_STRIP},
  {u"with-param", Token::XSLT_WITH_PARAM, withParamAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"sequence", Token::XSLT_SEQUENCE, selectAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"param", Token::XSLT_PARAM, paramAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"choose", Token::XSLT_CHOOSE, nullptr, XSLT2Lexer::WS_STRIP},
  {u"when", Token::XSLT_WHEN, testAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"otherwise", Token::XSLT_OTHERWISE, nullptr, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"if", Token::XSLT_IF, testAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"variable", Token::XSLT_VARIABLE, variableAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"comment", Token::XSLT_COMMENT, selectAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"processing-instruction", Token::XSLT_PI, piAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"document", Token::XSLT_DOCUMENT, nullptr, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"attribute", Token::XSLT_ATTRIBUTE, attributeAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"analyze-string", Token::XSLT_ANALYZE_STRING, analyzeStringAttrs, XSLT2Lexer::WS_STRIP},
  {u"matching-substring", Token::XSLT_MATCHING_SUBSTRING, nullptr, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"non-matching-substring", Token::XSLT_NON_MATCHING_SUBSTRING, nullptr, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"copy-of", Token::XSLT_COPY_OF, copyOfAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"copy", Token::XSLT_COPY, copyAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"for-each", Token::XSLT_FOR_EACH, selectAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"output", Token::XSLT_OUTPUT, outputAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"import-schema", Token::XSLT_IMPORT_SCHEMA, importSchemaAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"element", Token::XSLT_ELEMENT, elementAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
  {u"namespace", Token::XSLT_NAMESPACE, namespaceAttrs, XSLT2Lexer::WS_BY_XML_SPACE},
};

const XMLCh xpathDefaultNamespace[] = u"xpath-default-namespace";

// Null gives an empty string, so a name without a namespace shows up in messages as {}name.
std::string utf8(const XMLCh *text)
{
  std::string out;
  if (text != nullptr) LexerText::appendUTF8(out, text, xercesc::XMLString::stringLen(text));
  return out;
}

}  // namespace

// Searches the table row by row. The row returned is static data, so a scope can hold the pointer
// without owning it.
const XSLT2Lexer::ElementInfo *XSLT2Lexer::lookupElement(const XMLCh *localname)
{
  for (const ElementInfo &row : elementTable)
    if (XPath2Utils::equals(row.name, localname)) return &row;
  return nullptr;
}

// No event is read here: the event operations are pure virtual and the subclass is not built yet
// at this point. The first yylex call does not need one either, since STATE_START returns the
// language token.
XSLT2Lexer::XSLT2Lexer(DynamicContext *context, const xercesc::InputSource &source, Vintrel::Language language)
  : Lexer(context->getMemoryManager(), language, context->getMemoryManager()->getPooledString(source.getSystemId()),
          0, 0),
    context_(context), scope_(nullptr), state_(STATE_START), textBuffer_(1023, context->getMemoryManager()),
    textPending_(false), textLocation_(), textLine_(0), textColumn_(0)
{
}

// Scopes are still open if the token stream stopped before the end of the document, so the whole
// stack is released.
XSLT2Lexer::~XSLT2Lexer()
{
  while (scope_ != nullptr) popScope();
}

// Returns the next token. An attribute that needs scanning produces its own token first and its
// child's tokens on the calls after it: select="$x" gives XSLT_SELECT, then the tokens of $x.
int XSLT2Lexer::yylex(yystype *value, yyltype *location)
{
  if (childLexer_) {
    int raw = childLexer_->yylex(value, location);
    if (raw != Token::END_OF_FILE) {
      // The lexer's own position follows the child's, so that line_ and column_ always describe
      // the token last returned.
      line_ = location->first_line;
      column_ = location->first_column;
      return raw;
    }
    // The child's end of input ends only the attribute value and must not reach the parser.
    // Control falls through to the state switch, where STATE_CONSUMED, set by lexAttribute,
    // fetches the next event.
    childLexer_.reset();
  }
  // A token of the attribute value's owner carries no value unless it sets
  // one below.
  value->stringValue = nullptr;
  switch (state_) {
  case STATE_START:
    state_ = STATE_CONSUMED;
    return Token::LANG_XSLT2;
  case STATE_END_ELEMENT:
    // The scope is closed one call after its end token was returned, so getNSResolver still
    // answers with the element's bindings while the parser handles that token.
    popScope();
    // fall through
  case STATE_CONSUMED:
    nextEvent(location);
    // The new event counts as unlexed until a handler marks it used. At the end of the document
    // nothing does, so further calls see the same event and return END_OF_FILE again.
    state_ = STATE_PENDING;
    // fall through
  case STATE_PENDING:
    break;
  }
  return lexEvents(value, location);
}

// Only a child scanner reads characters, so without one there is nothing to take back.
void XSLT2Lexer::undoLessThan()
{
  if (childLexer_) childLexer_->undoLessThan();
}

const xercesc::DOMXPathNSResolver *XSLT2Lexer::getNSResolver() const
{
  return scope_ != nullptr ? scope_->resolver : nullptr;
}

// Loops until an event yields a token. The document itself gets a scope too, with no table row and
// xml:space off, which serves as the bottom of the stack.
int XSLT2Lexer::lexEvents(yystype *value, yyltype *location)
{
  for (;;) {
    switch (getEventType()) {
    case EV_START_DOCUMENT:
      pushScope();
      break;
    case EV_END_DOCUMENT:
      popScope();
      return Token::END_OF_FILE;
    case EV_START_ELEMENT:
      return lexStartElement(value, location);
    case EV_END_ELEMENT: {
      // Text in front of the end tag goes out first. The end event then stays current and is lexed
      // again on the next call, this time with no text pending: "a" before an end tag takes two
      // calls, XSLT_TEXT_NODE and then XSLT_END_ELEMENT.
      int text = pendingText(value, location, false);
      if (text != 0) return text;
      setEventLocation(location);
      state_ = STATE_END_ELEMENT;
      return Token::XSLT_END_ELEMENT;
    }
    case EV_NAMESPACE: {
      int raw = lexNamespace(value, location);
      if (raw != 0) return raw;
      break;
    }
    case EV_ATTRIBUTE: {
      int raw = lexAttribute(value, location);
      if (raw != 0) return raw;
      break;
    }
    case EV_TEXT: {
      const XMLCh *text;
      unsigned int length;
      getEventValue(text, length, valueOffsets_);
      // Character data can arrive in several pieces, and the whitespace test needs the whole run.
      // A piece " " followed by "x" must become the one text " x"; judged alone, the first piece
      // could be dropped. Only the first piece sets the position.
      if (!textPending_) {
        setEventLocation(location);
        textLocation_ = *location;
        textLine_ = line_;
        textColumn_ = column_;
      }
      // The text is copied because the event's buffer may be reused once nextEvent has been
      // called.
      textBuffer_.append(text, length);
      textPending_ = true;
      break;
    }
    }
    nextEvent(location);
  }
}

// Flushes the text before the tag, then opens the element's scope. The name has to be read first,
// because whether the text survives can depend on which element follows.
int XSLT2Lexer::lexStartElement(yystype *value, yyltype *location)
{
  const XMLCh *prefix, *uri, *localname;
  getEventName(prefix, uri, localname);
  const bool isXSLT = XPath2Utils::equals(uri, XMLChXSLTURI);

  // This must run before pushScope, since the text belongs to the enclosing element and follows
  // its whitespace rule. Whitespace in front of an XSLT param is dropped even where xml:space says
  // preserve.
  int text = pendingText(value, location, isXSLT && XPath2Utils::equals(localname, u"param"));
  if (text != 0) return text;

  // Set only after the pending text is dealt with, because pendingText moves the position back to
  // where the text began.
  setEventLocation(location);
  pushScope();
  state_ = STATE_CONSUMED;
  if (isXSLT) {
    scope_->info = lookupElement(localname);
    // There is no rule for the content of an unknown element, so the token stream ends here
    // instead of going on with a scope that would look like a literal element's.
    if (scope_->info == nullptr) {
      std::string message = "Unrecognized XSLT element {" + utf8(uri) + "}" + utf8(localname);
      error(message.c_str());
      return Token::END_OF_FILE;
    }
    return scope_->info->token;
  }
  // The scope's row stays null, which is how the other handlers recognise a literal result
  // element.
  value->nodeValue = qnameLiteral(uri, prefix, localname);
  return Token::XSLT_ELEMENT_NAME;
}

// Records a namespace binding and, on a literal result element, also returns it as an attribute
// node. For xmlns:p="u" on such an element, p is bound to u and the node is named xmlns:p.
int XSLT2Lexer::lexNamespace(yystype *value, yyltype *location)
{
  const XMLCh *prefix, *uri, *localname;
  getEventName(prefix, uri, localname);
  const XMLCh *text;
  unsigned int length;
  getEventValue(text, length, valueOffsets_);
  // Pooled because the binding and the node are used after the event's buffer has gone.
  const XMLCh *nsValue = memMgr_->getPooledString(text, length);

  // The URI test tells the xpath-default-namespace attribute from a declaration
  // xmlns:xpath-default-namespace, which merely binds a prefix of that name.
  if (!XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLNSURIName) &&
      XPath2Utils::equals(localname, xpathDefaultNamespace)) {
    // A null prefix stands for the default element namespace of expressions. No token is returned,
    // so the attribute does not reach the result even from a literal element.
    bindNamespace(nullptr, nsValue);
    return 0;
  }

  // xmlns:p binds p; a default namespace declaration changes nothing about
  // how unprefixed names in expressions resolve.
  if (prefix != nullptr && *prefix != 0) bindNamespace(localname, nsValue);
  // On an XSLT element a declaration only affects name resolution; there is no result element to
  // carry it.
  if (scope_ == nullptr || scope_->info != nullptr) return 0;

  setEventLocation(location);
  const XMLCh *qname = prefix == nullptr || *prefix == 0
                         ? localname
                         : XPath2Utils::concatStrings(prefix, u":", localname, memMgr_);
  VectorOfASTNode *content =
    new (memMgr_->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(VintrelAllocator<ASTNode *>(memMgr_));
  // The URI becomes a plain string literal, so braces in it are not read as an embedded
  // expression.
  content->push_back(stringLiteral(nsValue));
  ASTNode *name = located(new (memMgr_) XQDirectName(qname, true, memMgr_));
  value->nodeValue = located(new (memMgr_) XQAttributeConstructor(name, content, memMgr_));
  state_ = STATE_CONSUMED;
  return Token::XSLT_XMLNS_ATTR;
}

// Handles one attribute in up to three steps: apply xml:space, look the name up in the XSLT
// element's table, and otherwise treat it as a literal element's attribute, ignore it or report
// it. Needs an open scope, which the element's start event has pushed.
int XSLT2Lexer::lexAttribute(yystype *value, yyltype *location)
{
  const XMLCh *prefix, *uri, *localname;
  getEventName(prefix, uri, localname);
  const XMLCh *text;
  unsigned int length;
  getEventValue(text, length, valueOffsets_);
  setEventLocation(location);
  // The event is used up even if a child scanner is started below. It remains current while the
  // child runs, because nextEvent is not called until the child has finished, so the value's
  // buffer stays valid.
  state_ = STATE_CONSUMED;

  // Attributes come before content, so the setting is in force for the element's first text.
  // Values other than preserve and default leave the inherited setting alone. The code then goes
  // on, since a literal element must still output the attribute.
  if (XPath2Utils::equals(uri, xercesc::XMLUni::fgXMLURIName) && XPath2Utils::equals(localname, u"space")) {
    const XMLCh *space = memMgr_->getPooledString(text, length);
    if (XPath2Utils::equals(space, u"preserve")) scope_->preserveSpace = true;
    else if (XPath2Utils::equals(space, u"default")) scope_->preserveSpace = false;
  } else if (scope_->info != nullptr && uri == nullptr && scope_->info->attrs != nullptr) {
    for (const AttrInfo *attr = scope_->info->attrs; attr->name != nullptr; ++attr) {
      if (!XPath2Utils::equals(attr->name, localname)) continue;
      switch (attr->type) {
      case AV_PATTERN:
      case AV_SEQUENCE_TYPE:
      case AV_EXPRESSION:
        // Must come before startChildLexer, which takes line_ and column_ as the child's starting
        // position.
        setValueLocation(location);
        startChildLexer(text, length, XQLexer::MODE_EXPRESSION);
        break;
      case AV_TEMPLATE:
        setValueLocation(location);
        startChildLexer(text, length, XQLexer::MODE_ATTR_VALUE_TEMPLATE);
        break;
      case AV_MODES:
        setValueLocation(location);
        startChildLexer(text, length, XQLexer::MODE_TEMPLATE_MODES);
        break;
      case AV_METHOD:
        setValueLocation(location);
        startChildLexer(text, length, XQLexer::MODE_OUTPUT_METHOD);
        break;
      case AV_QNAMES:
        setValueLocation(location);
        startChildLexer(text, length, XQLexer::MODE_QNAMES);
        break;
      case AV_STRING:
        value->stringValue = memMgr_->getPooledString(text, length);
        break;
      case AV_QNAME:
        value->stringValue = memMgr_->getPooledString(text, length);
        // The text is checked exactly as written, and only for its form; its prefix is not
        // resolved here.
        if (!xercesc::XMLChar1_0::isValidQName(text, length)) {
          setValueLocation(location);
          std::string message = "The attribute value \"";
          LexerText::appendUTF8(message, text, length);
          error(VintrelError::AttributeValueNotQName, message, VINTREL_SITE);
        }
        break;
      case AV_YES_NO: {
        // collapseWS works in place on a terminated copy.
        XMLCh *scratch = static_cast<XMLCh *>(memMgr_->allocate((length + 1) * sizeof(XMLCh)));
        for (unsigned int i = 0; i < length; ++i) scratch[i] = text[i];
        scratch[length] = 0;
        // Surrounding whitespace is ignored, so " yes " is accepted as yes.
        xercesc::XMLString::collapseWS(scratch, memMgr_);
        if (XPath2Utils::equals(scratch, u"yes")) {
          value->flagValue = true;
        } else if (XPath2Utils::equals(scratch, u"no")) {
          value->flagValue = false;
        } else {
          setValueLocation(location);
          error(VintrelError::AttributeValueNotYesNo, VINTREL_SITE);
        }
        memMgr_->deallocate(scratch);
        break;
      }
      }
      return attr->token;
    }
  }

  if (scope_->info == nullptr) {
    // Every attribute of a literal result element is an attribute value
    // template of the result, xml:space and XSLT attributes included.
    value->nodeValue = qnameLiteral(uri, prefix, localname);
    // The name node above was built first so that it carries the attribute's position; from here
    // on the position is that of the value, where the child starts.
    setValueLocation(location);
    startChildLexer(text, length, XQLexer::MODE_ATTR_VALUE_TEMPLATE);
    return Token::XSLT_ATTR_NAME;
  }
  // xml:space, XSLT and extension attributes of an XSLT element give no
  // token.
  if (uri != nullptr) return 0;
  // Reached by an attribute without a namespace that the element's table does not list, or whose
  // element has no table. Such an attribute on an if element called foo is reported as {}foo, and
  // lexing carries on without a token for it.
  error(VintrelError::XSLTAttributeUnexpected, "Unexpected attribute {" + utf8(uri) + "}" + utf8(localname),
        VINTREL_SITE);
  return 0;
}

// Decides what becomes of the gathered text, judged by scope_, which is still the element that
// contains it. Returning a token leaves the start or end event to be lexed on the next call.
int XSLT2Lexer::pendingText(yystype *value, yyltype *location, bool startOfParam)
{
  if (!textPending_) return 0;
  const XMLCh *text = textBuffer_.getRawBuffer();
  const bool whitespace = xercesc::XMLChar1_0::isAllSpaces(text, textBuffer_.getLen());
  if (whitespace && (startOfParam || !keepsWhitespace(scope_))) {
    textBuffer_.reset();
    textPending_ = false;
    return 0;
  }
  // The token takes the position of the text's first piece.
  *location = textLocation_;
  // The lexer's position is set back too, because stringLiteral stamps its node from line_ and
  // column_.
  line_ = textLine_;
  column_ = textColumn_;
  // The text is pooled before the buffer is reset, since the node must not point into a buffer
  // that the next text overwrites.
  value->nodeValue = stringLiteral(memMgr_->getPooledString(text, static_cast<unsigned int>(textBuffer_.getLen())));
  textBuffer_.reset();
  textPending_ = false;
  // The element start or end that triggered the flush has not been turned into a token yet.
  state_ = STATE_PENDING;
  // Kept whitespace has its own token, so the grammar can tell it from real text.
  return whitespace ? Token::XSLT_WS_TEXT_NODE : Token::XSLT_TEXT_NODE;
}

// The table's rule comes before xml:space: a choose element drops whitespace even under preserve,
// and a text element keeps it even under default. Literal elements and WS_BY_XML_SPACE rows follow
// the setting inherited or declared there.
bool XSLT2Lexer::keepsWhitespace(const ElementScope *scope) const
{
  if (scope == nullptr) return false;
  if (scope->info == nullptr) return scope->preserveSpace;
  switch (scope->info->whitespace) {
  case WS_STRIP:
    return false;
  case WS_KEEP:
    return true;
  case WS_BY_XML_SPACE:
    break;
  }
  return scope->preserveSpace;
}

// Callers must already have fetched the value, which fills valueOffsets_, and set the value's
// position. yylex switches to the child from its next call on.
void XSLT2Lexer::startChildLexer(const XMLCh *text, unsigned int length, XQLexer::StartMode mode)
{
  // Swaps the stylesheet bit for XPath 2 and leaves the other language bits as they are, so
  // attribute values are scanned as expressions.
  const Vintrel::Language language =
    static_cast<Vintrel::Language>((language_ & ~Vintrel::XSLT2) | Vintrel::XPATH2);
  childLexer_.reset(
    new XQLexer(memMgr_, queryFile_, line_, column_, text, length, valueOffsets_, language, mode));
}

// Bindings on the stylesheet element hold for the whole stylesheet and go
// into the context; those below it go into the declaring element's own
// resolver, made the first time the element declares one.
void XSLT2Lexer::bindNamespace(const XMLCh *prefix, const XMLCh *uri)
{
  if (scope_ == nullptr) return;
  if (scope_->info != nullptr && scope_->info->token == Token::XSLT_STYLESHEET) {
    if (prefix != nullptr && *prefix != 0) context_->setNamespaceBinding(prefix, uri);
    else context_->setDefaultElementAndTypeNS(uri);
    return;
  }
  const VintrelNSResolverImpl *inherited = scope_->previous != nullptr ? scope_->previous->resolver : nullptr;
  // A scope starts out sharing its parent's resolver pointer, so equality means this element has
  // declared nothing yet. Adding to the shared one would leak the binding to the parent and its
  // later children. After the first declaration the pointers differ, and a second one on the same
  // element reuses the new resolver.
  if (scope_->resolver == inherited) {
    // With no resolver on the stack yet, the chain starts from the context's, which holds the
    // stylesheet element's bindings.
    const xercesc::DOMXPathNSResolver *enclosing =
      scope_->resolver != nullptr ? scope_->resolver : context_->getNSResolver();
    scope_->resolver = new (memMgr_->allocate(sizeof(VintrelNSResolverImpl)))
      VintrelNSResolverImpl(memMgr_, nullptr, enclosing);
  }
  scope_->resolver->addNamespaceBinding(prefix, uri);
}

// The new scope inherits the xml:space setting and the resolver, but not the table row;
// lexStartElement fills that in for XSLT elements.
void XSLT2Lexer::pushScope()
{
  ElementScope *scope = new ElementScope;
  scope->info = nullptr;
  scope->preserveSpace = scope_ != nullptr && scope_->preserveSpace;
  scope->resolver = scope_ != nullptr ? scope_->resolver : nullptr;
  scope->previous = scope_;
  scope_ = scope;
}

// Frees only the scope record. The resolver comes from the memory manager and may be shared with
// the parent scope, so it is left alone. An empty stack is accepted, as happens when the end of
// the document is lexed more than once.
void XSLT2Lexer::popScope()
{
  if (scope_ == nullptr) return;
  ElementScope *previous = scope_->previous;
  delete scope_;
  scope_ = previous;
}

// Uses whatever position was set last, so callers must set the event's position before building a
// node.
template <class T> T *XSLT2Lexer::located(T *node) const
{
  node->setLocationInfo(queryFile_, static_cast<unsigned int>(line_), static_cast<unsigned int>(column_));
  return node;
}

// Builds an xs:QName constant from name parts the event source has already resolved; the URI and
// prefix may be null.
ASTNode *XSLT2Lexer::qnameLiteral(const XMLCh *uri, const XMLCh *prefix, const XMLCh *localname) const
{
  return located(new (memMgr_) XQQNameLiteral(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                              xercesc::SchemaSymbols::fgDT_QNAME, uri, prefix, localname,
                                              memMgr_));
}

// Builds an xs:string constant. Both callers pass pooled text, which does not depend on the event
// or the text buffer.
ASTNode *XSLT2Lexer::stringLiteral(const XMLCh *text) const
{
  return located(new (memMgr_) XQLiteral(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA,
                                         xercesc::SchemaSymbols::fgDT_STRING, text, AnyAtomicType::STRING,
                                         memMgr_));
}
