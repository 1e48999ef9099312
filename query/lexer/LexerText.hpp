// Text conversions of the lexers' messages: UTF-16 token text into the
// UTF-8 of a message, and a UTF-8 message into the UTF-16 of an exception.
// Both accept any input: an unpaired surrogate or a malformed UTF-8
// sequence becomes U+FFFD, so that a message about bad input can always be
// built.
#ifndef VINTREL_LEXER_LEXERTEXT_HPP
#define VINTREL_LEXER_LEXERTEXT_HPP

#include <string>

#include <xercesc/util/XercesDefs.hpp>

namespace LexerText {

void appendUTF8(std::string &out, const XMLCh *text, size_t length);
std::u16string fromUTF8(const char *text);

}  // namespace LexerText

#endif
