// FunctionTranslate: fn:translate.
#include "functions/FunctionTranslate.hpp"

#include <map>

#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"

using namespace FunctionSupport;

// Replaces or deletes characters of a string by a map built from two parallel strings. The strings
// are read as code points, so a surrogate pair is mapped as one character, and written back as
// code units. Code point 0 can't occur in a zero-terminated string, which leaves it free to mean
// deletion.
const XMLCh FunctionTranslate::name[] = u"translate";
const unsigned int FunctionTranslate::minArgs = 3;
const unsigned int FunctionTranslate::maxArgs = 3;

namespace {

// The code point at `p`, moving `p` past it: a surrogate pair is one code
// point, any other unit (a lone surrogate too) one of its own.
unsigned int nextCodePoint(const XMLCh *&p)
{
  unsigned int ch = *p++;
  // At the end of the string *p is the terminating 0, which fails the range test, so the pointer
  // doesn't run past it. 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  if(ch >= 0xD800 && ch <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF) ch = 0x10000 + ((ch - 0xD800) << 10) + (*p++ - 0xDC00);
  return ch;
}

void appendCodePoint(unsigned int ch, xercesc::XMLBuffer &out)
{
  if(ch < 0x10000) {
    out.append(static_cast<XMLCh>(ch));
    return;
  }
  // The inverse of nextCodePoint: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
  // 0xD83D and whose lower ten, 0x200, give 0xDE00.
  out.append(static_cast<XMLCh>(0xD800 + ((ch - 0x10000) >> 10)));
  out.append(static_cast<XMLCh>(0xDC00 + ((ch - 0x10000) & 0x3FF)));
}

const XMLCh *firstString(const Sequence &s, DynamicContext *context)
{
  return s.isEmpty() ? u"" : s.first()->asString(context);
}

}

FunctionTranslate::FunctionTranslate(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?,string,string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionTranslate::createSequence(DynamicContext *context, int) const
{
  Sequence subject = getParamNumber(1, context)->toSequence(context);
  if(subject.isEmpty()) return stringResult(u"", context);
  const XMLCh *input = subject.first()->asString(context);
  const XMLCh *from = firstString(getParamNumber(2, context)->toSequence(context), context);
  const XMLCh *to = firstString(getParamNumber(3, context)->toSequence(context), context);
  // With nothing to map, the input is returned as it is.
  if(*from == 0) return stringResult(input, context);

  // 0 deletes; the first occurrence of a character in `from` decides.
  std::map<unsigned int, unsigned int> map;
  while(*from != 0) {
    const unsigned int c = nextCodePoint(from);
    // `to` advances for repeated characters too, which keeps positions paired; once it runs out,
    // the rest map to 0. From "abca" to "xy" makes a x, b y and c deleted, so "abcab" becomes
    // "xyxy".
    const unsigned int replacement = *to != 0 ? nextCodePoint(to) : 0;
    // insert leaves an existing entry alone, which lets the first occurrence win; assigning by
    // index would let the last one win.
    map.insert(std::make_pair(c, replacement));
  }

  xercesc::XMLBuffer out(BUFFER_SIZE, context->getMemoryManager());
  while(*input != 0) {
    const unsigned int c = nextCodePoint(input);
    std::map<unsigned int, unsigned int>::const_iterator found = map.find(c);
    if(found == map.end()) appendCodePoint(c, out);
    else if(found->second != 0) appendCodePoint(found->second, out);
  }
  return stringResult(out.getRawBuffer(), context);
}
