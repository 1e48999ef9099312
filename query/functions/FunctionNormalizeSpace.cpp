// FunctionNormalizeSpace: fn:normalize-space.
#include "functions/FunctionNormalizeSpace.hpp"

#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "memory/XPath2Utils.hpp"

using namespace FunctionSupport;

// Collapses whitespace in a single pass over the argument, or over the context item's string when
// staticResolution has filled in the missing argument.
const XMLCh FunctionNormalizeSpace::name[] = u"normalize-space";
const unsigned int FunctionNormalizeSpace::minArgs = 0;
const unsigned int FunctionNormalizeSpace::maxArgs = 1;

FunctionNormalizeSpace::FunctionNormalizeSpace(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
}

ASTNode *FunctionNormalizeSpace::staticResolution(StaticContext *context)
{
  defaultToContextString(this, context);
  return resolveArguments(context);
}

ASTNode *FunctionNormalizeSpace::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
  return calculateSRCForArguments(context);
}

Sequence FunctionNormalizeSpace::createSequence(DynamicContext *context, int) const
{
  const XMLCh *p = stringArg(this, 1, context);
  while(isSpace(*p)) ++p;
  // The text left after the leading whitespace bounds the output length, as each run shrinks to at
  // most one space.
  xercesc::XMLBuffer out(XPath2Utils::uintStrlen(p) + 1);
  bool pending = false;
  for(; *p != 0; ++p) {
    if(isSpace(*p)) {
      pending = true;
      continue;
    }
    // A space is written just before the next visible character, so trailing whitespace leaves
    // nothing behind. For "a", two spaces, "b", one space, the result is "a b".
    if(pending) out.append(u' ');
    pending = false;
    out.append(*p);
  }
  return stringResult(out.getRawBuffer(), context);
}
