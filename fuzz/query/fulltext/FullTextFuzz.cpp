// Fuzz target for full-text containment over arbitrary node texts and
// selection trees.
//
// Input: the first byte gives the number of UTF-16 code units of the node
// text (at most 16; little-endian pairs of bytes follow; a zero unit ends
// the text early). The rest is read twice as a selection tree, A then B:
// each byte picks a node kind (word, and, or, not, not in, ordered, scope,
// content, distance, window); words are drawn from the text's own words
// and a short list, bounds are arbitrary 64-bit integers. Trees are at most
// five deep with at most three word searches each, so that conjunctions
// stay small. Missing bytes read as 0.
//
// A, B, A ftor B and A ftand B are evaluated as ftcontains over the node;
// each must give a boolean or the not-in error. The answers must satisfy
// (A ftor B) = A or B and (A ftand B) implies A and B; and a window over a
// tree without negation that passes at size n passes at size n + 1. An
// escaping exception other than those errors, a broken rule or a sanitizer
// report is a finding (abort).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../../tests/query/fulltext/FullTextNodes.hpp"

#include "ast/XQLiteral.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "fulltext/FTContains.hpp"
#include "fulltext/FTDistance.hpp"
#include "fulltext/FTLogical.hpp"
#include "fulltext/FTPositional.hpp"
#include "fulltext/FTWords.hpp"
#include "fulltext/Tokenizer.hpp"
#include "ast/XQFunction.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SimpleTypeDocumentCache.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

const XMLCh XS[] = u"http://www.w3.org/2001/XMLSchema";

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

// A context for one input: everything an input allocates goes with it, so
// that the leak check has nothing to look for between inputs.
std::unique_ptr<XQContextImpl> context()
{
  static FuzzConfiguration conf;
  static bool started = false;
  if(!started) VintrelPlatformUtils::initialize();
  started = true;
  return std::unique_ptr<XQContextImpl>(new XQContextImpl(&conf, Vintrel::XQUERY));
}

// Yields the searched node, which the caller keeps (expression nodes are
// never destroyed, so they hold no counted references).
class NodeExpr : public XQFunction
{
public:
  NodeExpr(const Node *node, XPath2MemoryManager *mm)
    : XQFunction(u"node", 0, 0, "empty()", VectorOfASTNode(VintrelAllocator<ASTNode *>(mm)), mm), node_(node)
  {
  }
  ASTNode *staticResolution(StaticContext *) override { return this; }
  ASTNode *staticTypingImpl(StaticContext *) override
  {
    src_.clear();
    src_.getStaticType() = StaticType(StaticType::ELEMENT_TYPE, 1, 1);
    return this;
  }
  Result createResult(DynamicContext *, int) const override { return Result(Item::Ptr(node_)); }

private:
  const Node *node_;
};

class Reader
{
public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size), at_(0) {}
  unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
  int64_t integer()
  {
    uint64_t v = 0;
    for(int i = 0; i < 8; ++i) v |= uint64_t(byte()) << (8 * i);
    return int64_t(v);
  }

private:
  const uint8_t *data_;
  size_t size_, at_;
};

enum Kind { WORD, AND, OR, NOT, MILDNOT, ORDER, SCOPE, CONTENT, DISTANCE, WINDOW, KIND_COUNT };

// A selection tree read from the input, instantiated afresh for every
// evaluation (resolution changes a tree).
struct Plan {
  Kind kind = WORD;
  unsigned option = 0, unit = 0;
  int64_t first = 0, second = 0;
  std::u16string word;
  std::unique_ptr<Plan> left, right;

  bool negates() const
  {
    return kind == NOT || (left && left->negates()) || (right && right->negates());
  }
};

const char16_t *const kWords[] = {u"a", u"B", u"zzz", u"", u"\u00C9", u"a b"};

std::unique_ptr<Plan> read(Reader &in, const std::vector<std::u16string> &textWords, int depth, int &leaves)
{
  std::unique_ptr<Plan> p(new Plan);
  const unsigned b = in.byte();
  p->kind = depth == 0 || leaves == 0 ? WORD : Kind(b % KIND_COUNT);
  p->option = in.byte();
  if(p->kind == WORD) {
    if(leaves > 0) --leaves;
    const unsigned pick = in.byte();
    p->word = pick & 1 && !textWords.empty() ? textWords[(pick >> 1) % textWords.size()]
                                             : kWords[(pick >> 1) % (sizeof(kWords) / sizeof(kWords[0]))];
    return p;
  }
  if(p->kind == DISTANCE || p->kind == WINDOW) {
    p->unit = in.byte() % 3;
    p->first = in.integer();
    p->second = in.integer();
  }
  p->left = read(in, textWords, depth - 1, leaves);
  if(p->kind == AND || p->kind == OR || p->kind == MILDNOT) p->right = read(in, textWords, depth - 1, leaves);
  return p;
}

ASTNode *integer(int64_t v, XPath2MemoryManager *mm)
{
  const std::string digits = std::to_string(v);
  const std::u16string text(digits.begin(), digits.end());
  return new(mm) XQLiteral(XS, u"integer", mm->getPooledString(text.c_str()), AnyAtomicType::DECIMAL, mm);
}

FTSelection *build(const Plan &p, XPath2MemoryManager *mm, int64_t windowDelta = 0)
{
  const FTOption::FTUnit unit = FTOption::FTUnit(p.unit);
  switch(p.kind) {
  case WORD: {
    ASTNode *s = new(mm) XQLiteral(XS, u"string", mm->getPooledString(p.word.c_str()), AnyAtomicType::STRING, mm);
    return new(mm) FTWords(s, FTWords::FTAnyallOption(p.option % 5), mm);
  }
  case AND: return new(mm) FTAnd(build(*p.left, mm), build(*p.right, mm), mm);
  case OR: return new(mm) FTOr(build(*p.left, mm), build(*p.right, mm), mm);
  case NOT: return new(mm) FTUnaryNot(build(*p.left, mm), mm);
  case MILDNOT: return new(mm) FTMildnot(build(*p.left, mm), build(*p.right, mm), mm);
  case ORDER: return new(mm) FTOrder(build(*p.left, mm), mm);
  case SCOPE:
    return new(mm) FTScope(build(*p.left, mm), FTScope::Type(p.option & 1),
                           (p.option & 2) ? FTOption::PARAGRAPHS : FTOption::SENTENCES, mm);
  case CONTENT: return new(mm) FTContent(build(*p.left, mm), FTContent::Type(p.option % 3), mm);
  case DISTANCE: {
    const FTRange::Type type = FTRange::Type(p.option % 4);
    FTRange range(type, integer(p.first, mm), type == FTRange::FROM_TO ? integer(p.second, mm) : 0);
    return new(mm) FTDistance(range, unit, build(*p.left, mm), mm);
  }
  case WINDOW: return new(mm) FTWindow(build(*p.left, mm), integer(p.first + windowDelta, mm), unit, mm);
  case KIND_COUNT: break;
  }
  std::abort();
}

[[noreturn]] void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

// 1 true, 0 false, -1 the not-in error.
int evaluate(FTSelection *selection, const Node::Ptr &node, XQContextImpl *ctx)
{
  XPath2MemoryManager *mm = ctx->getMemoryManager();
  try {
    ASTNode *e = new(mm) FTContains(new(mm) NodeExpr(node.get(), mm), selection, 0, mm);
    e = e->staticResolution(ctx);
    e = e->staticTyping(ctx, 0);
    Result r = e->createResult(ctx, 0);
    Item::Ptr item = r->next(ctx);
    if(item.isNull() || r->next(ctx).notNull()) finding("ftcontains did not give one item");
    return static_cast<const ATBooleanOrDerived *>(item.get())->isTrue() ? 1 : 0;
  }
  catch(const XQException &e) {
    if(std::u16string(e.getError()) != u"Invalid expression on the right-hand side of a not-in")
      finding("unexpected error");
    return -1;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Reader in(data, size);
  std::u16string text;
  const unsigned length = in.byte() % 17;
  for(unsigned i = 0; i < length; ++i) {
    const char16_t unit = static_cast<char16_t>(in.byte() | (in.byte() << 8));
    if(unit == 0) break;
    text += unit;
  }

  std::unique_ptr<XQContextImpl> owner = context();
  XQContextImpl *ctx = owner.get();
  XPath2MemoryManager *mm = ctx->getMemoryManager();
  std::vector<std::u16string> textWords;
  DefaultTokenizer tokenizer;
  TokenStream::Ptr tokens = tokenizer.tokenize(text.c_str(), mm);
  for(TokenInfo::Ptr t = tokens->next(); t.notNull(); t = tokens->next()) textWords.push_back(t->getWord());

  int leavesA = 3, leavesB = 3;
  std::unique_ptr<Plan> a = read(in, textWords, 5, leavesA);
  std::unique_ptr<Plan> b = read(in, textWords, 5, leavesB);
  const Node::Ptr node = fttest::textNode(text.c_str(), ctx);

  const int ra = evaluate(build(*a, mm), node, ctx);
  const int rb = evaluate(build(*b, mm), node, ctx);
  const int ror = evaluate(new(mm) FTOr(build(*a, mm), build(*b, mm), mm), node, ctx);
  const int rand = evaluate(new(mm) FTAnd(build(*a, mm), build(*b, mm), mm), node, ctx);
  if(ra >= 0 && rb >= 0 && ror >= 0 && ror != (ra | rb)) finding("A ftor B differs from A or B");
  if(ra >= 0 && rb >= 0 && rand == 1 && !(ra && rb)) finding("A ftand B holds without A and B");

  if(a->kind == WINDOW && !a->negates() && a->first < INT64_MAX && ra == 1 &&
     evaluate(build(*a, mm, 1), node, ctx) != 1)
    finding("a window passes at n but not at n + 1");
  return 0;
}
