// FunctionStringLength: fn:string-length.
#include "functions/FunctionStringLength.hpp"

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATDecimalOrDerived.hpp"

using namespace FunctionSupport;

// Counts the characters of one string by stepping through its zero-terminated code units. Static
// resolution first supplies the context item's string where the call has no argument, so
// evaluation can read argument 1 in both cases. An empty argument counts 0.
const XMLCh FunctionStringLength::name[] = u"string-length";
const unsigned int FunctionStringLength::minArgs = 0;
const unsigned int FunctionStringLength::maxArgs = 1;

namespace {

bool isHighSurrogate(XMLCh c)
{
  return c >= 0xD800 && c <= 0xDBFF;
}

}

FunctionStringLength::FunctionStringLength(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
}

ASTNode *FunctionStringLength::staticResolution(StaticContext *context)
{
  // Must come before the arguments are resolved, so that an appended fn:string() is resolved along
  // with them.
  defaultToContextString(this, context);
  return resolveArguments(context);
}

ASTNode *FunctionStringLength::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // The result is an xs:integer, which derives from xs:decimal, hence the decimal type.
  src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 1, 1);
  return calculateSRCForArguments(context);
}

Sequence FunctionStringLength::createSequence(DynamicContext *context, int) const
{
  Item::Ptr item = firstItem(this, 1, context);
  // The units 0x61, 0xD83D, 0xDE00 are passed in steps of 1 and 2, which gives 2.
  int count = 0;
  if(item.notNull()) {
    // A high surrogate takes the unit after it along, whatever it is; a
    // high surrogate at the end counts alone.
    for(const XMLCh *p = item->asString(context); *p != 0; ++count)
      p += isHighSurrogate(*p) && p[1] != 0 ? 2 : 1;
  }
  return Sequence(context->getItemFactory()->createInteger(count, context), context->getMemoryManager());
}
