// FunctionCodepointsToString: fn:codepoints-to-string.
#include "functions/FunctionCodepointsToString.hpp"

#include <xercesc/util/XMLChar.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATDecimalOrDerived.hpp"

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

Sequence FunctionCodepointsToString::createSequence(DynamicContext *context, int) const
{
  Sequence codes = getParamNumber(1, context)->toSequence(context);
  xercesc::XMLBuffer text(BUFFER_SIZE, context->getMemoryManager());
  // Every item is converted (raising for one of 0 or below) before the
  // assembled text is checked.
  bool tooLarge = false;
  for(Sequence::const_iterator i = codes.begin(); i != codes.end(); ++i) {
    const unsigned int code = static_cast<const ATDecimalOrDerived *>(i->get())->treatAsCodepoint(context);
    if(code < 0x10000) {
      text.append(static_cast<XMLCh>(code));
    }
    else if(code <= 0x10FFFF) {
      text.append(static_cast<XMLCh>(0xD800 + ((code - 0x10000) >> 10)));
      text.append(static_cast<XMLCh>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
    else {
      tooLarge = true;
    }
  }

  bool valid = !tooLarge;
  const XMLCh *p = text.getRawBuffer(), *end = p + text.getLen();
  while(valid && p < end) {
    if(*p >= 0xD800 && *p <= 0xDBFF) {
      valid = p + 1 < end && p[1] >= 0xDC00 && p[1] <= 0xDFFF && XMLChar1_0::isXMLChar(p[0], p[1]);
      p += 2;
    }
    else {
      valid = XMLChar1_0::isXMLChar(*p);
      ++p;
    }
  }
  if(!valid)
    throw XPath2ErrorException(u"FunctionCodepointsToString::createSequence",
                               u"String contains an invalid XML character [err:FOCH0001].", this, __FILE__, __LINE__);
  return stringResult(text.getRawBuffer(), context);
}
