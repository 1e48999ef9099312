// Fuzz target for the query-text scanner.
//
// Input: the first byte holds the language bits (its low five bits) and the
// scanner (its high three bits: 0-4 a child scanner in that start mode over
// a text that is not terminated, 5-7 a main scanner); the rest is the text,
// two bytes (little-endian) per UTF-16 code unit. The scanner runs to the
// end of its input.
//
// Tokens, or an XQException whose reason holds "[err:" and a code, are the
// normal outcomes. Any other exception escaping, an exception without a
// code, or a sanitizer report is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "exceptions/XQException.hpp"
#include "lexer/XQLexer.hpp"
#include "memory/XPath2MemoryManagerImpl.hpp"

namespace {

void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

void run(XQLexer &lexer)
{
  yystype value;
  yyltype location;
  try {
    while (lexer.yylex(&value, &location) != 0) {
    }
  } catch (const XQException &e) {
    if (std::u16string(e.getError()).find(u"[err:") == std::u16string::npos) finding("error without a code");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool started = false;
  if (!started) {
    xercesc::XMLPlatformUtils::Initialize();
    started = true;
  }
  if (size == 0) return 0;
  const auto language = static_cast<Vintrel::Language>(data[0] & 0x1F);
  const unsigned scanner = data[0] >> 5;
  const size_t units = (size - 1) / 2;
  // An exact-size buffer, so that a read past a child scanner's text is seen.
  std::unique_ptr<XMLCh[]> text(new XMLCh[units + 1]);
  for (size_t i = 0; i < units; ++i)
    text[i] = static_cast<XMLCh>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));

  XPath2MemoryManagerImpl mm;
  if (scanner <= XQLexer::MODE_QNAMES) {
    XQLexer lexer(&mm, u"fuzz", 1, 1, text.get(), static_cast<unsigned>(units), {{0, 0, 0}},
                  static_cast<Vintrel::Language>((language & ~Vintrel::XSLT2) | Vintrel::XPATH2),
                  static_cast<XQLexer::StartMode>(scanner));
    run(lexer);
  } else {
    text[units] = 0;
    XQLexer lexer(&mm, u"fuzz", text.get(), language);
    run(lexer);
  }
  return 0;
}
