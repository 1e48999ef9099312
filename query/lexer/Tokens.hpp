// Raw token numbers and their display names, made from the rows of
// TokenTable.hpp.
#ifndef VINTREL_LEXER_TOKENS_HPP
#define VINTREL_LEXER_TOKENS_HPP

#include "lexer/TokenTable.hpp"

namespace Token {

enum Raw
{
  END_OF_FILE = 0,
  ERROR_SYMBOL = 256,
  UNDEFINED = 257,
#define VINTREL_TOKEN_ENUMERATOR(Name, display) Name,
  FIRST_ROW_MINUS_ONE = UNDEFINED,
  VINTREL_TOKENS(VINTREL_TOKEN_ENUMERATOR)
#undef VINTREL_TOKEN_ENUMERATOR
  LAST_ROW = XHTML
};

// The display name of a raw number, without enclosing quotes: "<end of file>"
// for 0, "error" for 256, "$undefined" for 257 and every number that names
// no token.
const char *name(int raw);

}  // namespace Token

static_assert(Token::LANG_XPATH2 == 258, "the token rows start at raw 258");
static_assert(Token::INTEGER_NUMBER == 311 && Token::QNAME == 378 && Token::STRING_LITERAL == 381,
              "token rows out of order");
static_assert(Token::XSLT_END_ELEMENT == 497 && Token::HASH_DEFAULT == 567 && Token::LAST_ROW == 572,
              "the token rows end at raw 572");

#endif
