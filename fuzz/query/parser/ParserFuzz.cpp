// Fuzz target for the query parser.
//
// Input: the first byte holds the language bits (its low four bits: XPath,
// Full-Text, Update, extensions); the rest is the query text, two bytes
// (little-endian) per UTF-16 code unit. The text is parsed into a query
// without the static passes.
//
// A query, or an XQException whose reason holds "[err:" and a code, are the
// normal outcomes. Any other exception escaping, an exception without a
// code, or a sanitizer report is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "context/DynamicContext.hpp"
#include "exceptions/XQException.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool started = false;
  if (!started) {
    VintrelPlatformUtils::initialize();
    started = true;
  }
  if (size == 0) return 0;
  // Stylesheets have a target of their own.
  const auto language = static_cast<Vintrel::Language>(data[0] & 0x0F);
  const size_t units = (size - 1) / 2;
  std::u16string text(units, u'\0');
  for (size_t i = 0; i < units; ++i)
    text[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));

  std::unique_ptr<DynamicContext> context(Vintrel::createContext(language));
  try {
    std::unique_ptr<XQQuery> query(Vintrel::parse(text.c_str(), context.get(), u"fuzz",
                                                  Vintrel::SKIP_STATIC_PASSES | Vintrel::CONTEXT_BORROWED));
  } catch (const XQException &e) {
    if (std::u16string(e.getError()).find(u"[err:") == std::u16string::npos) finding("error without a code");
  } catch (...) {
    finding("an exception that is not an XQException");
  }
  return 0;
}
