// The display names of the token set.
#include "lexer/Tokens.hpp"

namespace {

const char *const rowNames[] = {
#define VINTREL_TOKEN_NAME(Name, display) display,
  VINTREL_TOKENS(VINTREL_TOKEN_NAME)
#undef VINTREL_TOKEN_NAME
};

}  // namespace

const char *Token::name(int raw)
{
  if (raw == END_OF_FILE) return "<end of file>";
  if (raw == ERROR_SYMBOL) return "error";
  // Row 0 belongs to raw 258, as 258 - 257 - 1 = 0, and the last row, raw 572, is at index 314.
  if (raw > UNDEFINED && raw <= LAST_ROW) return rowNames[raw - UNDEFINED - 1];
  return "$undefined";
}
