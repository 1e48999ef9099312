// The query-text scanner around its rules: construction, location
// counting, comments, the start-condition stack, token strings and their
// decoding, the look-ahead and the hand-off to the parser.
#include "lexer/XQLexer.hpp"

#include <new>
#include <string>

#include "lexer/LexerText.hpp"
#include "lexer/Tokens.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

int languageSelector(Vintrel::Language language)
{
  // The XPATH2 bit wins: when it is set, the FULLTEXT and UPDATE bits have no say in the selector.
  if ((language & Vintrel::XPATH2) != 0) return Token::LANG_XPATH2;
  bool fullText = (language & Vintrel::FULLTEXT) != 0;
  bool update = (language & Vintrel::UPDATE) != 0;
  if (fullText && update) return Token::LANG_XQUERY_FULLTEXT_UPDATE;
  if (fullText) return Token::LANG_XQUERY_FULLTEXT;
  if (update) return Token::LANG_XQUERY_UPDATE;
  return Token::LANG_XQUERY;
}

// The longest token text that an "Unbalanced" message quotes.
const size_t unbalancedTextLimit = 256;

// Zero is not accepted, so a character reference from which no digit was read fails this test as
// well.
bool isXMLChar(unsigned long c)
{
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

int hexValue(XMLCh c)
{
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool startsWith(const XMLCh *p, const XMLCh *end, const char16_t *prefix)
{
  // The end is tested before the read because a child scanner's text need not be terminated.
  for (; *prefix != 0; ++p, ++prefix)
    if (p == end || *p != *prefix) return false;
  return true;
}

}  // namespace

// The length and both cursors are computed from queryText_, so that member must stay declared
// before them in the class.
XQLexer::XQLexer(XPath2MemoryManager *memMgr, const XMLCh *queryFile, const XMLCh *query,
                 Vintrel::Language language)
  : Lexer(memMgr, language, queryFile, 1, 1), tokenLocation_(), firstToken_(languageSelector(language)),
    startMode_(MODE_EXPRESSION), queryText_(XPath2Utils::normalizeEOL(query != nullptr ? query : u"", memMgr)),
    ownsQueryText_(true), queryLength_(static_cast<int>(XPath2Utils::uintStrlen(queryText_))),
    position_(0), nextOffsetIndex_(0), commentDepth_(0), condition_(INITIAL), cursor_(queryText_),
    matchStart_(queryText_), lookAheadDepth_(0)
{
  tokenValue_.stringValue = nullptr;
}

// The text is borrowed, not copied: it must outlive the scanner, and the destructor leaves it
// alone.
XQLexer::XQLexer(XPath2MemoryManager *memMgr, const XMLCh *queryFile, int line, int column, const XMLCh *text,
                 unsigned int length, const std::vector<ValueOffset> &offsets, Vintrel::Language language,
                 StartMode mode)
  : Lexer(memMgr, language, queryFile, line, column), tokenLocation_(), firstToken_(0), startMode_(mode),
    queryText_(text), ownsQueryText_(false), queryLength_(static_cast<int>(length)), valueOffsets_(offsets),
    position_(0), nextOffsetIndex_(0), commentDepth_(0), condition_(INITIAL), cursor_(text), matchStart_(text),
    lookAheadDepth_(0)
{
  tokenValue_.stringValue = nullptr;
}

// The copy needs no value offsets: its locations are never seen.
XQLexer::XQLexer(const XQLexer *other)
  : Lexer(other->memMgr_, other->language_, other->queryFile_, 1, 1), tokenLocation_(), firstToken_(0),
    startMode_(MODE_EXPRESSION), queryText_(other->queryText_ + other->position_), ownsQueryText_(false),
    queryLength_(other->queryLength_ - other->position_), position_(0), nextOffsetIndex_(0), commentDepth_(0),
    condition_(other->condition_), cursor_(queryText_), matchStart_(queryText_),
    lookAheadDepth_(other->lookAheadDepth_ + 1)
{
  tokenValue_.stringValue = nullptr;
  // The scanner that made the copy reads the same text again later, so a mistake found here is
  // left for that pass to report.
  generateErrorException_ = false;
}

XQLexer::~XQLexer()
{
  if (ownsQueryText_) memMgr_->deallocate(const_cast<XMLCh *>(queryText_));
}

int XQLexer::yylex(yystype *value, yyltype *location)
{
  // The rules leave their results in tokenValue_ and tokenLocation_, which are copied out only
  // after the scan has filled them.
  int raw = yylex();
  *value = tokenValue_;
  *location = tokenLocation_;
  // The failure helpers also return END_OF_FILE, so this check runs after a failed match too, not
  // just at the real end of the text.
  if (raw == Token::END_OF_FILE && !isCommentClosed()) error(VintrelError::UnterminatedComment, VINTREL_SITE);
  return raw;
}

void XQLexer::undoLessThan()
{
  // The pop normally replaces INITIAL with the saved condition; INITIAL stays only if the stack is
  // empty and the error call returns.
  condition_ = INITIAL;
  yy_pop_state();
}

const char *XQLexer::conditionName(int condition)
{
  // The order must follow enum Condition, since the condition number is the index.
  static const char *const names[CONDITION_COUNT] = {
    "INITIAL", "EXPR_COMMENT", "PRAGMA", "PRAGMAWS", "PRAGMACONTENTS", "START_TAG", "END_TAG",
    "ELEMENT_CONTENT", "QUOT_ATTRIBUTE_CONTENT", "APOS_ATTRIBUTE_CONTENT", "PROCESSING_INSTRUCTION",
    "PROCESSING_INSTRUCTION_CONTENT", "XML_COMMENT", "COMPUTED_CONSTRUCTOR", "ATTR_VALUE_TEMPLATE",
    "TEMPLATE_MODES", "OUTPUT_METHOD", "QNAMES",
  };
  return condition >= 0 && condition < CONDITION_COUNT ? names[condition] : "unknown";
}

void XQLexer::userAction(const XMLCh *text, int length)
{
  tokenLocation_.first_line = line_;
  tokenLocation_.first_column = column_;
  tokenLocation_.first_offset = position_;
  position_ += length;
  for (int i = 0; i < length; ++i) {
    if (text[i] == u'\n') {
      ++line_;
      column_ = 1;
    } else if (text[i] != u'\r') {
      ++column_;
    }
  }
  // The entries must be in ascending offset order, because the index only moves forward and stops
  // at the first one not yet passed. An entry with offset 5 takes effect once the position is 6 or
  // more.
  while (nextOffsetIndex_ < static_cast<int>(valueOffsets_.size()) &&
         valueOffsets_[nextOffsetIndex_].offset < position_) {
    line_ += valueOffsets_[nextOffsetIndex_].line;
    column_ += valueOffsets_[nextOffsetIndex_].column;
    ++nextOffsetIndex_;
  }
  tokenLocation_.last_line = line_;
  tokenLocation_.last_column = column_;
  tokenLocation_.last_offset = position_ - 1;
}

// Only the location goes back here; cursor_ still stands after the match until giveBack resets it.
void XQLexer::undoUserAction()
{
  line_ = tokenLocation_.last_line = tokenLocation_.first_line;
  column_ = tokenLocation_.last_column = tokenLocation_.first_column;
  position_ = tokenLocation_.last_offset = tokenLocation_.first_offset;
}

void XQLexer::endComment()
{
  // An unmatched close leaves the depth at 0 rather than negative, so isCommentClosed keeps its
  // meaning.
  if (commentDepth_ == 0) error(VintrelError::UnbalancedComment, VINTREL_SITE);
  else --commentDepth_;
}

void XQLexer::LexerError(const char *message)
{
  error(message);
}

void XQLexer::yy_push_state(int condition)
{
  startStack_.push_back(condition_);
  condition_ = condition;
}

void XQLexer::yy_pop_state()
{
  // With nothing to restore, the current condition is kept and the error quotes the matched text,
  // cut to the limit.
  if (startStack_.empty()) {
    std::string message = "Unbalanced '";
    size_t length = static_cast<size_t>(tokenLength());
    LexerText::appendUTF8(message, matchStart_, length < unbalancedTextLimit ? length : unbalancedTextLimit);
    message += "' token";
    LexerError(message.c_str());
    return;
  }
  condition_ = startStack_.back();
  startStack_.pop_back();
}

const XMLCh *XQLexer::allocate_string(const XMLCh *text)
{
  return memMgr_->getPooledString(text);
}

const XMLCh *XQLexer::allocate_string(const XMLCh *text, int length)
{
  return memMgr_->getPooledString(text, static_cast<unsigned int>(length));
}

// One pass that never writes more than it reads: each escape is longer than what it stands for,
// even when a reference becomes two code units. So length + 1 units hold the result and its
// terminator.
const XMLCh *XQLexer::allocate_string_and_unescape(const XMLCh *text, int length, XMLCh quoteChar, bool braces,
                                                   bool references, bool cdata)
{
  XMLCh *out = static_cast<XMLCh *>(memMgr_->allocate((static_cast<size_t>(length) + 1) * sizeof(XMLCh)));
  XMLCh *o = out;
  const XMLCh *end = text + length;
  for (const XMLCh *p = text; p < end; ++p) {
    XMLCh c = *p;
    switch (c) {
    // Whitespace becomes a space only when both a quote character and braces are given. String
    // literals pass braces as false and so keep their line ends.
    case u'\t':
    case u'\n':
    case u'\r':
      *o++ = quoteChar != 0 && braces ? u' ' : c;
      break;
    case u'"':
    case u'\'':
      *o++ = c;
      // With a double quote as quoteChar, a""b becomes a"b; a doubled apostrophe in the same text
      // stays doubled.
      if (c == quoteChar && p + 1 < end && p[1] == c) ++p;
      break;
    case u'{':
    case u'}':
      *o++ = c;
      if (braces && p + 1 < end && p[1] == c) ++p;
      break;
    case u'&': {
      if (!references) {
        *o++ = c;
        break;
      }
      static const struct {
        const char16_t *name;
        XMLCh value;
      } entities[] = {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
      bool named = false;
      for (const auto &entity : entities) {
        if (startsWith(p, end, entity.name)) {
          *o++ = entity.value;
          // This stops on the semicolon, and the loop's own increment then steps past it.
          p += std::char_traits<char16_t>::length(entity.name) - 1;
          named = true;
          break;
        }
      }
      if (named) break;
      // A character reference; the value stops growing once it is too
      // large to be a character, so no digit count can overflow it.
      bool hex = p + 2 < end && p[2] == u'x';
      // Skips "&#" or "&#x", so that "&#x41;" is read as 4 * 16 + 1 = 65, the letter A.
      const XMLCh *q = p + (hex ? 3 : 2);
      unsigned long value = 0;
      for (; q < end && *q != u';'; ++q) {
        int digit = hex ? hexValue(*q) : (*q >= u'0' && *q <= u'9' ? *q - u'0' : -1);
        if (digit < 0) break;
        if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
      }
      p = q < end ? q : end - 1;
      // Values from 0x10000 up need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives
      // 0xD83D and 0xDE00. A rejected value adds nothing to the output.
      if (!isXMLChar(value)) {
        error(VintrelError::EntityReferenceNotXMLChar, VINTREL_SITE);
      } else if (value >= 0x10000) {
        *o++ = static_cast<XMLCh>(0xD800 + ((value - 0x10000) >> 10));
        *o++ = static_cast<XMLCh>(0xDC00 + ((value - 0x10000) & 0x3FF));
      } else {
        *o++ = static_cast<XMLCh>(value);
      }
      break;
    }
    case u'<':
      if (cdata && startsWith(p, end, u"<![CDATA[")) {
        // The section's content is copied as it stands, so references and doubled braces inside it
        // are not decoded.
        for (p += 9; p < end && !startsWith(p, end, u"]]>"); ++p) *o++ = *p;
        p += 2;
      } else {
        *o++ = c;
      }
      break;
    default:
      *o++ = c;
    }
  }
  *o = 0;
  return out;
}

// The copy starts at position_, so the current match must be recorded first, or it would be
// scanned again. The copy has its own position, condition and stack, which leaves this scanner
// unchanged.
int XQLexer::lookAhead()
{
  try {
    XQLexer copy(this);
    return copy.yylex();
  } catch (const std::bad_alloc &) {
    // Running out of memory looks like the end of the text, so a keyword decision falls to `no`
    // unless END_OF_FILE is among the tokens sought.
    return Token::END_OF_FILE;
  }
}

int XQLexer::token(int raw)
{
  // tokenValue_ is left as it was; only the actions that go through valueToken set it.
  skip();
  return raw;
}

int XQLexer::textToken(int raw)
{
  skip();
  return valueToken(raw, allocate_string(matchStart_, tokenLength()));
}

int XQLexer::valueToken(int raw, const XMLCh *value)
{
  tokenValue_.stringValue = value;
  return raw;
}

int XQLexer::trimmedToken(int raw)
{
  skip();
  return valueToken(raw, allocate_string(matchStart_, tokenLength() - 2));
}

int XQLexer::stringLiteral(bool references)
{
  // Without `references`, the literal is an error in XQuery but valid in XPath, where an ampersand
  // is ordinary text and is never decoded.
  if (!references && !isXPath()) return failureWithText("Bad escaping in string literal: ");
  skip();
  return valueToken(Token::STRING_LITERAL,
                    allocate_string_and_unescape(matchStart_ + 1, tokenLength() - 2, matchStart_[0], false,
                                                 references && !isXPath(), false));
}

// Doubled braces are always reduced here. A quoteChar of 0 leaves quotes and whitespace as
// written.
int XQLexer::content(int raw, XMLCh quoteChar, bool references, bool cdata)
{
  skip();
  return valueToken(raw,
                    allocate_string_and_unescape(matchStart_, tokenLength(), quoteChar, true, references, cdata));
}

int XQLexer::failure(const char *message)
{
  skip();
  error(message);
  return Token::END_OF_FILE;
}

int XQLexer::failure(VintrelError error, const ErrorSite &site)
{
  skip();
  // The parameter hides the method of the same name, hence the qualified call.
  Lexer::error(error, site);
  return Token::END_OF_FILE;
}

// The match is not recorded here because failure does that; recording it twice would move the
// position twice.
int XQLexer::failureWithText(const char *message)
{
  std::string text = message;
  LexerText::appendUTF8(text, matchStart_, static_cast<size_t>(tokenLength()));
  return failure(text.c_str());
}

int XQLexer::unrecognized()
{
  std::string message = "Unrecognized character '";
  // A zero code unit is left out of the quotes, where it would end the C string early; its number
  // is still shown.
  if (*matchStart_ != 0) LexerText::appendUTF8(message, matchStart_, 1);
  message += "' (" + std::to_string(static_cast<unsigned>(*matchStart_)) + ")";
  return failure(message.c_str());
}

int XQLexer::keyword(bool test, int yes, int no)
{
  return textToken(test ? yes : no);
}

int XQLexer::lookAheadKeyword(int yes, int no, std::initializer_list<int> next)
{
  skip();
  bool found = false;
  // A copy may meet such a keyword itself and start a further copy. The limit stops the chain at
  // depth 2, so a long run of keywords cannot nest a scanner for each.
  if (lookAheadDepth_ < 2) {
    int following = lookAhead();
    for (int raw : next) found = found || raw == following;
  }
  return valueToken(found ? yes : no, allocate_string(matchStart_, tokenLength()));
}

int XQLexer::computedConstructorKeyword(int raw)
{
  // The condition is replaced without a push, so a later pop returns to whatever was saved before
  // this keyword.
  condition_ = COMPUTED_CONSTRUCTOR;
  return textToken(raw);
}

// The match must already have been recorded, since the position is restored from tokenLocation_.
// Position and cursor go back together, or later locations would not fit the text.
void XQLexer::giveBack()
{
  undoUserAction();
  cursor_ = matchStart_;
}
