// Fuzz target for the regular-expression, string and URI functions over
// arbitrary UTF-16, lone surrogates included.
//
// Input: the first byte picks the function; the rest is read as UTF-16
// code units (little-endian pairs of bytes) and cut at each zero unit into
// the string arguments (missing ones are the zero-length string). The call
// is resolved through the context and evaluated as a query would. For
// vintrel:analyze-string the arguments are the input, the pattern and the
// flags, and the function it calls reads regex groups of each match.
//
// An error of the engine (XQException) is a normal outcome. Anything else
// escaping, a sanitizer report, or an escaped URI that is not printable
// ASCII, is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../QueryFuzzSupport.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "ast/VintrelFunction.hpp"
#include "ast/XQFunction.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/FunctionRef.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"

namespace {

using fuzzsupport::finding;

// The function analyze-string calls: it answers the piece and the groups
// 0, 1, 9 and 2^31 of the current match through fn:regex-group.
class GroupsCallback : public FunctionRef
{
public:
  explicit GroupsCallback(const std::vector<ASTNode *> &groups) : groups_(groups) {}

  const XMLCh *asString(const DynamicContext *) const override { return u"callback"; }
  void generateEvents(EventHandler *, const DynamicContext *, bool, bool) const override {}
  void *getInterface(const XMLCh *) const override { return 0; }
  void typeToBuffer(DynamicContext *, xercesc::XMLBuffer &) const override {}
  RefCountPointer<const ATQNameOrDerived> getName(const DynamicContext *) const override { return 0; }
  size_t getNumArgs() const override { return 2; }
  FunctionRef::Ptr partialApply(const Result &, unsigned int, DynamicContext *, const LocationInfo *) const override
  {
    return 0;
  }
  Result execute(const std::vector<Result> &args, DynamicContext *context, const LocationInfo *) const override
  {
    Sequence out(context->getMemoryManager());
    Result piece = args[0];
    out.addItem(piece->next(context));
    for(ASTNode *group : groups_) out.joinSequence(group->createResult(context, 0)->toSequence(context));
    return out;
  }

private:
  const std::vector<ASTNode *> &groups_;
};

std::vector<ASTNode *> groupCalls(XQContextImpl *ctx)
{
  XPath2MemoryManager *mm = ctx->getMemoryManager();
  std::vector<ASTNode *> calls;
  for(const XMLCh *n : {u"0", u"1", u"9", u"2147483648"}) {
    VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
    args.push_back(new(mm) XQLiteral(u"http://www.w3.org/2001/XMLSchema", u"integer", n, AnyAtomicType::DECIMAL, mm));
    ASTNode *call = ctx->lookUpFunction(XQFunction::XMLChFunctionURI, u"regex-group", args);
    calls.push_back(call->staticResolution(ctx)->staticTyping(ctx, 0));
  }
  return calls;
}

struct Target
{
  const XMLCh *name;
  unsigned int args;
  // The result must be printable ASCII.
  bool escapes;
};

const Target kTargets[] = {
  {u"matches", 3, false},          {u"replace", 4, false},          {u"tokenize", 3, false},
  {u"encode-for-uri", 1, true},    {u"iri-to-uri", 1, false},       {u"escape-html-uri", 1, true},
  {u"upper-case", 1, false},       {u"lower-case", 1, false},       {u"normalize-unicode", 2, false},
  {u"normalize-space", 1, false},  {u"translate", 3, false},        {u"contains", 2, false},
  {u"starts-with", 2, false},      {u"ends-with", 2, false},        {u"substring-before", 2, false},
  {u"substring-after", 2, false},  {u"compare", 2, false},          {u"string-length", 1, false},
  {u"string-to-codepoints", 1, false}, {u"codepoint-equal", 2, false}, {u"concat", 3, false},
  {u"analyze-string", 3, false},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if(size == 0) return 0;
  const Target &target = kTargets[data[0] % (sizeof(kTargets) / sizeof(kTargets[0]))];
  std::vector<std::u16string> fields(1);
  for(size_t i = 1; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if(unit == 0) fields.emplace_back();
    else fields.back() += unit;
  }
  fields.resize(target.args);

  static std::vector<ASTNode *> groups;
  XQContextImpl *ctx = fuzzsupport::context([](XQContextImpl *renewed) {
    groups.clear();
    if(renewed != 0) groups = groupCalls(renewed);
  });
  XPath2MemoryManager *mm = ctx->getMemoryManager();
  VectorOfASTNode args{VintrelAllocator<ASTNode *>(mm)};
  for(const std::u16string &f : fields) args.push_back(fuzzsupport::stringLiteral(f, mm));
  const bool analysis = std::u16string(target.name) == u"analyze-string";
  const Item::Ptr callback(new GroupsCallback(groups));
  // Typed as a function of two arguments.
  const StaticType callbackType(mm, 2, StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED));
  if(analysis) args.insert(args.begin() + 2, new(mm) fuzzsupport::ItemLeaf(callback.get(), callbackType, mm));
  ASTNode *node = ctx->lookUpFunction(analysis ? VintrelFunction::XMLChFunctionURI : XQFunction::XMLChFunctionURI,
                                      target.name, args);
  if(node == 0) finding("function not found", target.name);

  try {
    node = node->staticResolution(ctx);
    node = node->staticTyping(ctx, 0);
    Result result = node->createResult(ctx, 0);
    for(Item::Ptr item = result->next(ctx); item.notNull(); item = result->next(ctx)) {
      const std::u16string text = item->asString(ctx);
      if(!target.escapes) continue;
      for(char16_t ch : text)
        if(ch < 0x20 || ch > 0x7E) finding("escaped text is not printable ASCII", text);
    }
  }
  catch(const XQException &) {
  }
  return 0;
}
