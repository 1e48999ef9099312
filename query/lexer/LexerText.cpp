// UTF-8 and UTF-16 conversions of the lexers' messages.
#include "lexer/LexerText.hpp"

namespace {

// Converts between the UTF-16 of token text and the UTF-8 of messages, going through whole code
// points in both directions. appendUTF8 joins surrogate pairs and hands each code point to
// appendCodePoint, which picks a form of one to four bytes by size and does no range check of its
// own, relying on its caller to pass no surrogates. fromUTF8 goes the other way, gathering the
// bits of a sequence and splitting code points above U+FFFF into pairs again.
void appendCodePoint(std::string &out, unsigned long c)
{
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte holds the bits above the low six, and each following byte holds six: U+00E9
    // becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isHigh(unsigned c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(unsigned c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Adds to what `out` already holds. The end is set by `length` and not by a terminator, so a zero
// code unit inside it is converted like any other.
void LexerText::appendUTF8(std::string &out, const XMLCh *text, size_t length)
{
  for (size_t i = 0; i < length; ++i) {
    unsigned c = text[i];
    // The bound on i + 1 keeps a high surrogate at the very end from reading past the text; it
    // then counts as unpaired.
    if (isHigh(c) && i + 1 < length && isLow(text[i + 1])) {
      // Each half supplies ten bits, and the pairs start at U+10000: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200, which is U+1F600.
      appendCodePoint(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      // The low half has been used up; without this step the next round would see it as unpaired
      // and add a U+FFFD.
      ++i;
    } else if (isHigh(c) || isLow(c)) {
      appendCodePoint(out, 0xFFFD);
    } else {
      appendCodePoint(out, c);
    }
  }
}

std::u16string LexerText::fromUTF8(const char *text)
{
  std::u16string out;
  // Read as unsigned, bytes from 0x80 up stay positive where plain char is signed, which the
  // comparisons and shifts below need.
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p != 0) {
    unsigned long c = *p;
    // The lead byte tells how many bytes follow; -1 marks one that cannot start a sequence, such
    // as a stray 0x80.
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    ++p;
    // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes.
    if (more > 0) c &= 0x3F >> more;
    bool good = more >= 0;
    for (int i = 0; good && i < more; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) good = false;
      else c = (c << 6) | (*p & 0x3F);
    }
    // A sequence with the right bit pattern can still give a number that is no character: ED A0 80
    // yields the surrogate D800, and F4 90 80 80 yields 0x110000, above the last code point.
    if (!good || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      // The reverse of the joining in appendUTF8: U+1F600 less 0x10000 is 0xF600, whose upper bits
      // 0x3D give D83D and whose low ten bits 0x200 give DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}
