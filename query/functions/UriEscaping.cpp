// The percent-escaping of the URI functions.
#include "functions/UriEscaping.hpp"

#include <xercesc/framework/XMLBuffer.hpp>

#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "memory/XPath2Utils.hpp"

namespace UriEscaping {

namespace {

// Percent-escapes the characters that a caller's rule picks. escape walks the UTF-16 text, joins
// surrogate pairs into code points and asks the rule about each; picked ones go to appendEscaped,
// which splits them into UTF-8 bytes, and appendByte writes each byte, high digit first.
void appendByte(unsigned int byte, xercesc::XMLBuffer &out)
{
  static const XMLCh digits[] = u"0123456789ABCDEF";
  out.append(u'%');
  out.append(digits[(byte >> 4) & 0xF]);
  out.append(digits[byte & 0xF]);
}

void appendEscaped(unsigned int ch, xercesc::XMLBuffer &out)
{
  if(ch < 0x80) {
    appendByte(ch, out);
  }
  else if(ch < 0x800) {
    // U+00E9 gives 0xC0 | 0x03 and 0x80 | 0x29, written "%C3%A9".
    appendByte(0xC0 | (ch >> 6), out);
    appendByte(0x80 | (ch & 0x3F), out);
  }
  else if(ch < 0x10000) {
    // A lone surrogate lands here as well: 0xD800 becomes "%ED%A0%80".
    appendByte(0xE0 | (ch >> 12), out);
    appendByte(0x80 | ((ch >> 6) & 0x3F), out);
    appendByte(0x80 | (ch & 0x3F), out);
  }
  else {
    appendByte(0xF0 | (ch >> 18), out);
    appendByte(0x80 | ((ch >> 12) & 0x3F), out);
    appendByte(0x80 | ((ch >> 6) & 0x3F), out);
    appendByte(0x80 | (ch & 0x3F), out);
  }
}

}

Sequence escape(const XQFunction *func, DynamicContext *context, Rule escapes)
{
  const XMLCh *text = FunctionSupport::stringArg(func, 1, context);
  xercesc::XMLBuffer out(XPath2Utils::uintStrlen(text) + 1, context->getMemoryManager());
  for(const XMLCh *p = text; *p != 0; ++p) {
    unsigned int ch = *p;
    // Reading p[1] is in bounds at the last character, where it is the terminator; that is no low
    // surrogate, so a high one at the end counts as lone.
    const bool pair = ch >= 0xD800 && ch <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF;
    // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if(pair) ch = 0x10000 + ((ch - 0xD800) << 10) + (p[1] - 0xDC00);
    if(escapes(ch)) {
      appendEscaped(ch, out);
    }
    else {
      out.append(p[0]);
      if(pair) out.append(p[1]);
    }
    // The low half was consumed with the high one; without this step it would be handled again as
    // a lone surrogate.
    if(pair) ++p;
  }
  return FunctionSupport::stringResult(out.getRawBuffer(), context);
}

}
