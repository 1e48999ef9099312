// The token source's error reporting.
#include "lexer/Lexer.hpp"

#include <cstring>
#include <string>

#include "exceptions/LocationInfo.hpp"
#include "lexer/LexerText.hpp"

// Turns reports from the scanners, the parser and the grammar actions into exceptions located in
// the query text. The `error` overloads differ in where the position comes from (the current one,
// a token's start, or explicit numbers) and in how the error code is chosen; they all end in
// `raise`, the one that with the lettering `language` going through `Error` first. The flag
// generateErrorException_, on from construction, decides whether `raise` throws or returns
// quietly. In the quiet case `error` returns 0, the number that yylex gives for the end of the
// input.
Lexer::Lexer(XPath2MemoryManager *memMgr, Vintrel::Language language, const XMLCh *queryFile, int line,
             int column)
  : memMgr_(memMgr), language_(language), queryFile_(queryFile), line_(line), column_(column),
    generateErrorException_(true)
{
}

// A message gets the syntax error's code unless it names one.
static VintrelError syntaxErrorOf(const char *message)
{
  // The marker may stand anywhere in the message: "Unexpected token" gets SyntaxError, while "Bad
  // name [err:XPST0081]" gets SyntaxMessage and keeps the code it carries.
  return std::strstr(message, "[err:") == nullptr ? VintrelError::SyntaxError : VintrelError::SyntaxMessage;
}

int Lexer::error(const char *message)
{
  raise(syntaxErrorOf(message), message, line_, column_, VINTREL_SITE);
  return 0;
}

int Lexer::error(VintrelError error, const ErrorSite &site)
{
  raise(error, nullptr, line_, column_, site);
  return 0;
}

int Lexer::error(VintrelError error, const std::string &text, const ErrorSite &site)
{
  raise(error, text.c_str(), line_, column_, site);
  return 0;
}

int Lexer::error(const yyltype &location, const char *message)
{
  raise(syntaxErrorOf(message), message, location.first_line, location.first_column, VINTREL_SITE);
  return 0;
}

int Lexer::error(const yyltype &location, VintrelError error, const ErrorSite &site)
{
  raise(error, nullptr, location.first_line, location.first_column, site);
  return 0;
}

int Lexer::error(const yyltype &location, VintrelError error, const std::string &text, const ErrorSite &site)
{
  raise(error, text.c_str(), location.first_line, location.first_column, site);
  return 0;
}

int Lexer::error(Vintrel::Language language, const char *construct, unsigned int line, unsigned int column)
{
  Error(language, construct, line, column);
  return 0;
}

// Syntax errors are plain XQExceptions located in the query text (the
// table's rows of that class).
void Lexer::raise(VintrelError error, const char *text, int line, int column, const ErrorSite &site)
{
  // With exceptions off nothing is recorded, so the caller has to carry on with the 0 it gets
  // back.
  if (!generateErrorException_) return;
  LocationInfo where(queryFile_, line, column);
  // This call has to leave by throwing: going on with a null `text` would make fromUTF8 read
  // through a null pointer.
  if (text == nullptr) raiseError(error, site, &where);
  std::u16string prefix = LexerText::fromUTF8(text);
  raiseError(error, prefix.c_str(), site, &where);
}

void Lexer::Error(Vintrel::Language language, const char *construct, unsigned int line, unsigned int column)
{
  // `raise` tests the same flag; testing it here as well spares building a message that would be
  // dropped.
  if (!generateErrorException_) return;
  std::string message = "Invalid ";
  // The XPATH2 bit alone picks the language name, and the other bits add words in a fixed order.
  // XQuery with the FULLTEXT and UPDATE bits and the construct "foo" gives "Invalid XQuery
  // Full-Text Update syntax: foo".
  message += (language & Vintrel::XPATH2) != 0 ? "XPath 2.0" : "XQuery";
  if ((language & Vintrel::FULLTEXT) != 0) message += " Full-Text";
  if ((language & Vintrel::UPDATE) != 0) message += " Update";
  if ((language & Vintrel::EXTENSIONS) != 0) message += " with extensions";
  message += " syntax: ";
  message += construct;
  // The code is given outright and not looked for in the text, so a construct that happens to
  // contain "[err:" is still reported as SyntaxError.
  raise(VintrelError::SyntaxError, message.c_str(), line, column, VINTREL_SITE);
}

// Reads digits up to the first other character, so a text that starts with none gives 0.
// 4294967295 is the largest value returned; 4294967296 is reported as too large.
unsigned int Lexer::readUnsigned32(const yyltype &location, const XMLCh *digits)
{
  unsigned long long value = 0;
  const XMLCh *p = digits;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + (*p - u'0');
    // Stopping at the first excess keeps the sum from wrapping, however long the literal is:
    // before each step the value is at most 4294967295, so ten times that plus 9 fits easily in 64
    // bits.
    if (value > 0xFFFFFFFFull) break;
  }
  if (value > 0xFFFFFFFFull) {
    std::string message = "Integer literal too large: ";
    // The length is measured afresh over the whole text because the loop above may have stopped
    // early, and the message is to quote the complete literal.
    size_t length = 0;
    while (digits[length] != 0) ++length;
    LexerText::appendUTF8(message, digits, length);
    error(location, message.c_str());
    // Reached only with error exceptions off. 0 is also the value of the literal "0", so the
    // result alone does not tell the caller that the literal was too large.
    return 0;
  }
  return static_cast<unsigned int>(value);
}
