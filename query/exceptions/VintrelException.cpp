// VintrelException: the message is kept in the base DOMException, in the
// Xerces-C global memory manager.
#include "exceptions/VintrelException.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "exceptions/XQException.hpp"

XERCES_CPP_NAMESPACE_USE

namespace {

// The decimal digits of n.
void appendNumber(unsigned int n, XMLBuffer &buffer)
{
  XMLCh digits[16];
  int pos = 0;
  do {
    digits[pos++] = static_cast<XMLCh>(u'0' + n % 10);
    n /= 10;
  } while(n != 0);
  while(pos > 0) buffer.append(digits[--pos]);
}

} // namespace

bool VintrelException::debug_ = false;

VintrelException::VintrelException(short code, const XMLCh *message)
  : DOMXPathException(code, 0, XMLPlatformUtils::fgMemoryManager)
{
  setMessage(message);
}

VintrelException::VintrelException(const XQException &e)
  : DOMXPathException(DOMXPathException::INVALID_EXPRESSION_ERR, 0, XMLPlatformUtils::fgMemoryManager)
{
  XMLBuffer buffer(1023, XMLPlatformUtils::fgMemoryManager);
  if(e.getError() != 0) buffer.append(e.getError());
  if(e.getXQueryLine() != 0) {
    buffer.append(u" at ");
    if(e.getXQueryFile() != 0) buffer.append(e.getXQueryFile());
    buffer.append(u':');
    appendNumber(e.getXQueryLine(), buffer);
    buffer.append(u':');
    appendNumber(e.getXQueryColumn(), buffer);
  }
  setMessage(buffer.getRawBuffer());
}

VintrelException::VintrelException(const VintrelException &o) : DOMXPathException(o)
{
}

VintrelException::~VintrelException()
{
}

void VintrelException::setMessage(const XMLCh *message)
{
  // The base built its own message and owns it; it frees `msg` with
  // fMemoryManager when it is destroyed, so the replacement comes from there.
  XMLCh *copy = XMLString::replicate(message, fMemoryManager);
  if(msg != 0) fMemoryManager->deallocate(const_cast<XMLCh *>(msg));
  msg = copy;
}

DOMXPathException::ExceptionCode VintrelException::getCode() const
{
  return static_cast<DOMXPathException::ExceptionCode>(code);
}

const XMLCh *VintrelException::getString() const
{
  return msg;
}
