// Fuzz target for the stylesheet lexers.
//
// Input: the bytes of a stylesheet document (any encoding Xerces-C detects),
// read by XercesXSLT2Lexer to the end of its token stream, with each
// attribute value scanned by its child scanner.
//
// Tokens, or an XQException whose reason holds "[err:" and a code, are the
// normal outcomes: a document that is not well-formed, or whose entities
// expand beyond the scanner's limit, gives "Error parsing document: ...".
// Any other exception escaping, an exception without a code, or a
// sanitizer report is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>

#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "lexer/XercesXSLT2Lexer.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static FastXDMConfiguration *conf = nullptr;
  if (conf == nullptr) {
    VintrelPlatformUtils::initialize();
    conf = new FastXDMConfiguration;
  }
  // A context per input: the stylesheet element's bindings go into it.
  XQContextImpl context(conf, Vintrel::XSLT2);
  xercesc::MemBufInputSource source(data, size, "fuzz.xsl");
  try {
    XercesXSLT2Lexer lexer(&context, source, Vintrel::XSLT2);
    yystype value;
    yyltype location;
    while (lexer.yylex(&value, &location) != 0) {
    }
  } catch (const XQException &e) {
    if (std::u16string(e.getError()).find(u"[err:") == std::u16string::npos) finding("error without a code");
  }
  return 0;
}
