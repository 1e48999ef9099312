// Fuzz target for the optimiser chain.
//
// Input: bytes that a small generator reads as a random expression tree:
// integer, decimal, double and boolean literals, the empty sequence,
// arithmetic, value comparisons, and/or, if, some/every, predicates over
// literal sequences, and FLWOR expressions that bind variables to literals
// and use them. The same tree is built twice and run through the chain
// with and without the partial evaluator, then evaluated.
//
// The two runs must agree: the same items, or both an error. The language
// lets an implementation skip an operand whose value is not needed and
// report any one of several errors, so the error codes may differ (an `or`
// decided by a constant true operand reports the comparison's error, not
// its other operand's), the partial evaluator may raise at compile time
// the error of a constant test that the plain run never evaluates, and it
// may answer a value where the plain run fails in an operand that is not
// needed (an arithmetic with an empty operand is empty). Other items, or a
// run-time error only with the partial evaluator, is a finding (abort), as
// are sanitizer reports.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQContextItem.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQPredicate.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQVariable.hpp"
#include "context/impl/XQContextImpl.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "items/AnyAtomicType.hpp"
#include "m_apm.h"
#include "ast/And.hpp"
#include "operators/Divide.hpp"
#include "ast/Equals.hpp"
#include "operators/IntegerDivide.hpp"
#include "operators/LessThan.hpp"
#include "operators/Minus.hpp"
#include "operators/Mod.hpp"
#include "ast/Multiply.hpp"
#include "ast/Or.hpp"
#include "operators/Plus.hpp"
#include "ast/Optimizer.hpp"
#include "optimizer/OptimizerChain.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"

namespace {

const XMLCh *const XS = xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA;
const XMLCh *const VARS[] = {u"a", u"b", u"c", u"d"};

XQContextImpl *context()
{
  static FastXDMConfiguration conf;
  static XQContextImpl *ctx = 0;
  static unsigned uses = 0;
  if(ctx == 0) VintrelPlatformUtils::initialize();
  if(ctx == 0 || ++uses % 1024 == 0) {
    delete ctx;
    ctx = new XQContextImpl(&conf, Vintrel::XQUERY);
  }
  return ctx;
}

// Reads the input as a stream of choices; past its end every choice is 0.
class Generator
{
public:
  Generator(const uint8_t *data, size_t size, XPath2MemoryManager *mm) : data_(data), size_(size), mm_(mm) {}

  ASTNode *expression(unsigned depth, unsigned bound)
  {
    const uint8_t choice = next();
    if(depth == 0 || choice < 96) return leaf(choice, bound);
    switch(choice % 9) {
    case 0: return arithmetic(depth, bound);
    case 1: return comparison(depth, bound);
    case 2: return logical(depth, bound);
    case 3:
      return new(mm_) XQIf(expression(depth - 1, bound), expression(depth - 1, bound), expression(depth - 1, bound),
                           mm_);
    case 4: return quantified(depth, bound);
    case 5: return predicate(depth, bound);
    case 6: return flwor(depth, bound);
    case 7: return arithmetic(depth, bound);
    default: return sequence(depth, bound);
    }
  }

private:
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }

  ASTNode *leaf(uint8_t choice, unsigned bound)
  {
    const int small = static_cast<int>(next() % 7) - 2;
    switch(choice % 7) {
    case 0: return integer(small);
    case 1: return number(u"decimal", small, AnyAtomicType::DECIMAL, u".5");
    case 2: return number(u"double", small, AnyAtomicType::DOUBLE, u"e0");
    case 3: return XQLiteral::create((small & 1) != 0, mm_, 0);
    case 4: return new(mm_) XQSequence(mm_);
    default:
      if(bound == 0) return integer(small);
      return new(mm_) XQVariable(static_cast<const XMLCh *>(0), VARS[next() % bound], mm_);
    }
  }
  ASTNode *integer(int value) { return new(mm_) XQNumericLiteral(XS, u"integer", MAPM(value), AnyAtomicType::DECIMAL, mm_); }
  ASTNode *number(const XMLCh *type, int value, AnyAtomicType::AtomicObjectType index, const XMLCh *suffix)
  {
    std::u16string text;
    if(value < 0) text += u'-';
    text += static_cast<char16_t>(u'0' + (value < 0 ? -value : value));
    text += suffix;
    return new(mm_) XQLiteral(XS, type, mm_->getPooledString(text.c_str()), index, mm_);
  }
  VectorOfASTNode pair(unsigned depth, unsigned bound)
  {
    VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm_)};
    v.push_back(expression(depth - 1, bound));
    v.push_back(expression(depth - 1, bound));
    return v;
  }
  ASTNode *arithmetic(unsigned depth, unsigned bound)
  {
    const uint8_t kind = next() % 6;
    VectorOfASTNode v = pair(depth, bound);
    switch(kind) {
    case 0: return new(mm_) Plus(v, mm_);
    case 1: return new(mm_) Minus(v, mm_);
    case 2: return new(mm_) Multiply(v, mm_);
    case 3: return new(mm_) Divide(v, mm_);
    case 4: return new(mm_) IntegerDivide(v, mm_);
    default: return new(mm_) Mod(v, mm_);
    }
  }
  ASTNode *comparison(unsigned depth, unsigned bound)
  {
    const bool equals = next() & 1;
    VectorOfASTNode v = pair(depth, bound);
    if(equals) return new(mm_) Equals(v, mm_);
    return new(mm_) LessThan(v, mm_);
  }
  ASTNode *logical(unsigned depth, unsigned bound)
  {
    const bool isAnd = next() & 1;
    VectorOfASTNode v = pair(depth, bound);
    if(isAnd) return new(mm_) And(v, mm_);
    return new(mm_) Or(v, mm_);
  }
  ASTNode *sequence(unsigned depth, unsigned bound)
  {
    VectorOfASTNode v = pair(depth, bound);
    return new(mm_) XQSequence(v, mm_);
  }
  ASTNode *quantified(unsigned depth, unsigned bound)
  {
    const XQQuantified::Type type = (next() & 1) ? XQQuantified::EVERY : XQQuantified::SOME;
    if(bound == 4) return expression(depth - 1, bound);
    ASTNode *domain = expression(depth - 1, bound);
    TupleNode *clause = new(mm_) ForTuple(new(mm_) ContextTuple(mm_), VARS[bound], 0, domain, mm_);
    return new(mm_) XQQuantified(type, clause, expression(depth - 1, bound + 1), mm_);
  }
  ASTNode *predicate(unsigned depth, unsigned bound)
  {
    ASTNode *filtered = sequence(depth, bound);
    ASTNode *test = 0;
    if(next() & 1) {
      VectorOfASTNode v{VintrelAllocator<ASTNode *>(mm_)};
      v.push_back(new(mm_) XQContextItem(mm_));
      v.push_back(expression(depth - 1, bound));
      test = new(mm_) LessThan(v, mm_);
    }
    else
      test = expression(depth - 1, bound);
    return new(mm_) XQPredicate(filtered, test, mm_);
  }
  ASTNode *flwor(unsigned depth, unsigned bound)
  {
    if(bound == 4) return expression(depth - 1, bound);
    ASTNode *bound_expr = expression(depth - 1, bound);
    TupleNode *clause = 0;
    if(next() & 1)
      clause = new(mm_) LetTuple(new(mm_) ContextTuple(mm_), VARS[bound], bound_expr, mm_);
    else
      clause = new(mm_) ForTuple(new(mm_) ContextTuple(mm_), VARS[bound], 0, bound_expr, mm_);
    return new(mm_) XQReturn(clause, expression(depth - 1, bound + 1), mm_);
  }

  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
  XPath2MemoryManager *mm_;
};

struct Outcome
{
  bool compileError = false;
  std::u16string value;  // items, or the error code
};

std::u16string errorCode(const XQException &e)
{
  const std::u16string text = e.getError();
  const size_t start = text.find(u"[err:");
  if(start == std::u16string::npos) return text;
  return text.substr(start, text.find(u']', start) - start);
}

Outcome run(const uint8_t *data, size_t size, unsigned int flags)
{
  XQContextImpl *ctx = context();
  Outcome out;
  Generator generator(data, size, ctx->getMemoryManager());
  ASTNode *tree = generator.expression(6, 0);
  std::unique_ptr<Optimizer> chain(OptimizerChain::build(flags, ctx));
  try {
    tree = chain->startOptimize(tree);
  }
  catch(const XQException &e) {
    out.compileError = true;
    out.value = u"!" + errorCode(e);
    return out;
  }
  try {
    Result result = tree->createResult(ctx, 0);
    for(Item::Ptr item; (item = result->next(ctx)).notNull();) {
      const AnyAtomicType *atom = static_cast<const AnyAtomicType *>(item.get());
      out.value += std::u16string(atom->getTypeName()) + u" " + atom->asString(ctx) + u",";
    }
  }
  catch(const XQException &e) {
    out.value = u"!" + errorCode(e);
  }
  ctx->clearDynamicContext();
  tree->release();
  return out;
}

std::string narrow(const std::u16string &text)
{
  std::string out;
  for(char16_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const Outcome optimised = run(data, size, 0);
  const Outcome plain = run(data, size, OptimizerChain::NO_PARTIAL_EVALUATION);
  if(optimised.value == plain.value) return 0;
  const bool plainFailed = plain.value.compare(0, 1, u"!") == 0;
  if(optimised.compileError || plainFailed) return 0;
  std::fprintf(stderr, "finding: with the partial evaluator \"%s\", without \"%s\"\n", narrow(optimised.value).c_str(),
               narrow(plain.value).c_str());
  std::abort();
}
