// Fuzz target for the stylesheet front end.
//
// Input: the bytes of a stylesheet document (any encoding Xerces-C detects).
// It is read twice: by XercesXSLT2Lexer alone to the end of its token
// stream (each attribute value scanned by its child scanner), and through
// the grammar into a query, without the static passes.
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
#include <memory>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>

#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "lexer/XercesXSLT2Lexer.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

void check(const XQException &e)
{
  if (std::u16string(e.getError()).find(u"[err:") == std::u16string::npos) finding("error without a code");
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
  {
    XQContextImpl context(conf, Vintrel::XSLT2);
    xercesc::MemBufInputSource source(data, size, "fuzz.xsl");
    try {
      XercesXSLT2Lexer lexer(&context, source, Vintrel::XSLT2);
      yystype value;
      yyltype location;
      while (lexer.yylex(&value, &location) != 0) {
      }
    } catch (const XQException &e) {
      check(e);
    }
  }
  // The query owns the context, also when the parse fails.
  xercesc::MemBufInputSource source(data, size, "fuzz.xsl");
  try {
    std::unique_ptr<XQQuery> query(
      Vintrel::parse(source, Vintrel::createContext(Vintrel::XSLT2, conf), Vintrel::SKIP_STATIC_PASSES));
  } catch (const XQException &e) {
    check(e);
  }
  return 0;
}
