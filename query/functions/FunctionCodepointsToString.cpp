// FunctionCodepointsToString: fn:codepoints-to-string.
#include "functions/FunctionCodepointsToString.hpp"

#include <xercesc/util/XMLChar.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "exceptions/ErrorTable.hpp"

using namespace FunctionSupport;
using xercesc::XMLChar1_0;

const XMLCh FunctionCodepointsToString::name[] = u"codepoints-to-string";
const unsigned int FunctionCodepointsToString::minArgs = 1;
const unsigned int FunctionCodepointsToString::maxArgs = 1;

FunctionCodepointsToString::FunctionCodepointsToString(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "integer*", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

// Whether `code` is a character of XML 1.0: a surrogate code point alone is
// not, even when the next code point would pair with it.
static bool xmlCharacter(unsigned int code)
{
  if(code < 0x10000) return XMLChar1_0::isXMLChar(static_cast<XMLCh>(code));
  return code <= 0x10FFFF;
}

Sequence FunctionCodepointsToString::createSequence(DynamicContext *context, int) const
{
  // Every item is converted (raising for one of 0 or below) before an
  // invalid character is reported; the items are read one at a time, and
  // nothing more is appended once one code point is not a character, so a
  // long argument costs no memory beyond the valid text before it.
  Result codes = getParamNumber(1, context);
  xercesc::XMLBuffer text(BUFFER_SIZE, context->getMemoryManager());
  bool valid = true;
  for(Item::Ptr item = codes->next(context); item.notNull(); item = codes->next(context)) {
    const unsigned int code = static_cast<const ATDecimalOrDerived *>(item.get())->treatAsCodepoint(context);
    if(!valid) continue;
    if(!xmlCharacter(code)) {
      valid = false;
      text.reset();
    }
    else if(code < 0x10000) {
      text.append(static_cast<XMLCh>(code));
    }
    else {
      text.append(static_cast<XMLCh>(0xD800 + ((code - 0x10000) >> 10)));
      text.append(static_cast<XMLCh>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
  }
  if(!valid)
    VINTREL_RAISE(StringHasInvalidXMLCharacter, this);
  return stringResult(text.getRawBuffer(), context);
}
