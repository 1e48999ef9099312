// Fuzz target for string analysis and the computed node constructors.
//
// Input: a selector byte, then three texts separated by zero bytes (each
// byte one UTF-16 unit; a missing text is empty). Selector 0 analyses a
// string: the texts are the pattern, the flags and the string to analyse,
// run through the instruction's node with the context item as both
// bodies, so that the pieces put together must give back the input. Any
// other selector builds a computed constructor from the texts (an element
// with an attribute and a namespace node inside, a processing instruction,
// an XSLT or XQuery comment, a text node, a document), resolves and types
// it and generates its events into a handler that checks they nest.
//
// Rejections (XQException) are the normal outcome. Anything else escaping,
// a sanitizer report, pieces that do not spell the input, or events out of
// order, is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/XQAnalyzeString.hpp"
#include "ast/XQAttributeConstructor.hpp"
#include "ast/XQCommentConstructor.hpp"
#include "ast/XQContextItem.hpp"
#include "ast/XQDocumentConstructor.hpp"
#include "ast/XQElementConstructor.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNamespaceConstructor.hpp"
#include "ast/XQPIConstructor.hpp"
#include "ast/XQTextConstructor.hpp"
#include "events/EventHandler.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

// A context renewed now and then, so that interned texts do not pile up.
XQContextImpl *context()
{
  static FastXDMConfiguration conf;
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

[[noreturn]] void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

// Checks that element and document events nest and that every string is
// there.
class NestingChecker : public EventHandler
{
public:
  void startDocumentEvent(const XMLCh *, const XMLCh *) override { ++depth_; }
  void endDocumentEvent() override { close(); }
  void startElementEvent(const XMLCh *, const XMLCh *, const XMLCh *name) override
  {
    present(name);
    ++depth_;
  }
  void endElementEvent(const XMLCh *, const XMLCh *, const XMLCh *name, const XMLCh *, const XMLCh *) override
  {
    present(name);
    close();
  }
  void piEvent(const XMLCh *target, const XMLCh *value) override
  {
    present(target);
    present(value);
  }
  void textEvent(const XMLCh *value, unsigned int) override { present(value); }
  void textEvent(const XMLCh *value) override { present(value); }
  void commentEvent(const XMLCh *value) override { present(value); }
  void attributeEvent(const XMLCh *, const XMLCh *, const XMLCh *name, const XMLCh *value, const XMLCh *,
                      const XMLCh *) override
  {
    present(name);
    present(value);
  }
  void namespaceEvent(const XMLCh *, const XMLCh *) override {}
  void endEvent() override {}

  bool balanced() const { return depth_ == 0; }

private:
  void present(const XMLCh *s)
  {
    if(s == 0) finding("a null string in an event");
  }
  void close()
  {
    if(--depth_ < 0) finding("an end event without its start");
  }

  int depth_ = 0;
};

VectorOfASTNode *vec(std::initializer_list<ASTNode *> nodes, XPath2MemoryManager *mm)
{
  VectorOfASTNode *v = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(VintrelAllocator<ASTNode *>(mm));
  for(ASTNode *n : nodes) v->push_back(n);
  return v;
}

// A constructor of kind `selector` over the three texts.
ASTNode *constructor(unsigned int selector, const std::u16string *t, XPath2MemoryManager *mm)
{
  switch(selector % 6) {
  case 0: {
    ASTNode *a = new(mm) XQAttributeConstructor(literal(t[1], mm), vec({literal(t[2], mm)}, mm), mm);
    ASTNode *n = new(mm) XQNamespaceConstructor(literal(t[1], mm), vec({literal(t[2], mm)}, mm), mm);
    return new(mm) XQElementConstructor(literal(t[0], mm), 0, vec({n, a, literal(t[2], mm)}, mm), mm);
  }
  case 1: return new(mm) XQPIConstructor(literal(t[0], mm), literal(t[1], mm), mm);
  case 2: return new(mm) XQCommentConstructor(literal(t[0], mm), mm, true);
  case 3: return new(mm) XQCommentConstructor(literal(t[0], mm), mm, false);
  case 4: return new(mm) XQTextConstructor(literal(t[0], mm), mm);
  default:
    return new(mm) XQDocumentConstructor(
      new(mm) XQElementConstructor(literal(t[0], mm), 0,
                                   vec({new(mm) XQAttributeConstructor(literal(t[1], mm), vec({}, mm), mm)}, mm),
                                   mm),
      mm);
  }
}

void constructOne(unsigned int selector, const std::u16string *texts, XQContextImpl *ctx)
{
  XPath2MemoryManager *mm = ctx->getMemoryManager();
  ASTNode *node = constructor(selector, texts, mm);
  try {
    node = node->staticResolution(ctx);
    node = node->staticTyping(ctx, 0);
    NestingChecker checker;
    node->generateAndTailCall(&checker, ctx, true, true);
    if(!checker.balanced()) finding("unbalanced events");
  }
  catch(const XQException &) {
  }
  node->release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if(size == 0) return 0;
  const unsigned int selector = data[0];
  ++data;
  --size;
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
  if(selector != 0) {
    constructOne(selector - 1, parts, ctx);
    return 0;
  }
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
      if(piece.empty()) finding("an empty piece");
      joined += piece;
    }
    if(joined != parts[2]) finding("the pieces do not spell the input");
  }
  catch(const XQException &) {
  }
  node->release();
  return 0;
}
