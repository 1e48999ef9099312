// Fuzz target for string analysis.
//
// Input: three texts separated by zero bytes, the pattern, the flags and
// the string to analyse (each byte one UTF-16 unit; a missing text is
// empty). They go through the instruction's node, resolved and typed, with
// the context item as both bodies, so that the pieces put together must
// give back the input.
//
// Rejections (XQException) are the normal outcome. Anything else escaping,
// a sanitizer report, or pieces that do not spell the input, is a finding
// (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQAnalyzeString.hpp"
#include "ast/XQContextItem.hpp"
#include "ast/XQLiteral.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

class FuzzConfiguration : public VintrelConfiguration
{
public:
  DocumentCache *createDocumentCache(xercesc::MemoryManager *mm) override
  {
    return new(mm) SimpleTypeDocumentCache(mm);
  }
  SequenceBuilder *createSequenceBuilder(const DynamicContext *) override { return 0; }
  ItemFactory *createItemFactory(DocumentCache *cache, xercesc::MemoryManager *mm) override
  {
    return new(mm) ItemFactoryImpl(cache, mm);
  }
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *) override { return 0; }
  URIResolver *createDefaultURIResolver(xercesc::MemoryManager *) override { return 0; }
};

// A context renewed now and then, so that interned texts do not pile up.
XQContextImpl *context()
{
  static FuzzConfiguration conf;
  static XQContextImpl *ctx = 0;
  static unsigned uses = 0;
  if(ctx == 0) VintrelPlatformUtils::initialize();
  if(ctx == 0 || ++uses % 4096 == 0) {
    delete ctx;
    ctx = new XQContextImpl(&conf, Vintrel::XQUERY);
  }
  return ctx;
}

ASTNode *literal(const std::u16string &text, XPath2MemoryManager *mm)
{
  return new(mm) XQLiteral(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, xercesc::SchemaSymbols::fgDT_STRING,
                           mm->getPooledString(text.c_str()), AnyAtomicType::STRING, mm);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::u16string parts[3];
  unsigned int part = 0;
  for(size_t i = 0; i < size; ++i) {
    if(data[i] == 0) {
      if(++part == 3) break;
    }
    else
      parts[part] += static_cast<char16_t>(data[i]);
  }

  XQContextImpl *ctx = context();
  XPath2MemoryManager *mm = ctx->getMemoryManager();
  ASTNode *node = new(mm) XQAnalyzeString(literal(parts[2], mm), literal(parts[0], mm), literal(parts[1], mm),
                                          new(mm) XQContextItem(mm), new(mm) XQContextItem(mm), mm);
  try {
    node = node->staticResolution(ctx);
    node = node->staticTyping(ctx, 0);
    std::u16string joined;
    Result result = node->createResult(ctx, 0);
    for(Item::Ptr item = result->next(ctx); item.notNull(); item = result->next(ctx)) {
      const std::u16string piece = item->asString(ctx);
      if(piece.empty()) {
        std::fprintf(stderr, "finding: an empty piece\n");
        std::abort();
      }
      joined += piece;
    }
    if(joined != parts[2]) {
      std::fprintf(stderr, "finding: the pieces do not spell the input\n");
      std::abort();
    }
  }
  catch(const XQException &) {
  }
  node->release();
  return 0;
}
