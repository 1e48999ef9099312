// The token source's error reporting.
#include "lexer/Lexer.hpp"

#include <cstring>
#include <string>

#include "exceptions/XQException.hpp"
#include "lexer/LexerText.hpp"

Lexer::Lexer(XPath2MemoryManager *memMgr, Vintrel::Language language, const XMLCh *queryFile, int line,
             int column)
  : memMgr_(memMgr), language_(language), queryFile_(queryFile), line_(line), column_(column),
    generateErrorException_(true)
{
}

int Lexer::error(const char *message)
{
  Error(message, line_, column_);
  return 0;
}

int Lexer::error(const yyltype &location, const char *message)
{
  Error(message, location.first_line, location.first_column);
  return 0;
}

int Lexer::error(Vintrel::Language language, const char *construct, unsigned int line, unsigned int column)
{
  Error(language, construct, line, column);
  return 0;
}

// Syntax errors are plain XQExceptions located in the query text, the one
// exception of the engine that is not raised from the error table: its
// message is built by the scanners and the grammar.
void Lexer::Error(const char *message, int line, int column)
{
  if (!generateErrorException_) return;
  std::u16string reason = LexerText::fromUTF8(message);
  if (std::strstr(message, "[err:") == nullptr) reason += u" [err:XPST0003]";
  throw XQException(reason.c_str(), queryFile_, line, column, __FILE__, __LINE__);
}

void Lexer::Error(Vintrel::Language language, const char *construct, unsigned int line, unsigned int column)
{
  if (!generateErrorException_) return;
  std::string message = "Invalid ";
  message += (language & Vintrel::XPATH2) != 0 ? "XPath 2.0" : "XQuery";
  if ((language & Vintrel::FULLTEXT) != 0) message += " Full-Text";
  if ((language & Vintrel::UPDATE) != 0) message += " Update";
  if ((language & Vintrel::EXTENSIONS) != 0) message += " with extensions";
  message += " syntax: ";
  message += construct;
  message += " [err:XPST0003]";
  std::u16string reason = LexerText::fromUTF8(message.c_str());
  throw XQException(reason.c_str(), queryFile_, line, column, __FILE__, __LINE__);
}

unsigned int Lexer::readUnsigned32(const yyltype &location, const XMLCh *digits)
{
  unsigned long long value = 0;
  const XMLCh *p = digits;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + (*p - u'0');
    if (value > 0xFFFFFFFFull) break;
  }
  if (value > 0xFFFFFFFFull) {
    std::string message = "Integer literal too large: ";
    size_t length = 0;
    while (digits[length] != 0) ++length;
    LexerText::appendUTF8(message, digits, length);
    error(location, message.c_str());
    return 0;
  }
  return static_cast<unsigned int>(value);
}
