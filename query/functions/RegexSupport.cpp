// What the regular-expression functions share.
#include "functions/RegexSupport.hpp"

#include "exceptions/ExceptionClasses.hpp"

namespace RegexSupport {

bool validFlags(const XMLCh *flags)
{
  for(const XMLCh *p = flags; p != 0 && *p != 0; ++p)
    if(*p != u'i' && *p != u'm' && *p != u's' && *p != u'x') return false;
  return true;
}

void checkFlags(const XMLCh *flags, const XMLCh *function, const LocationInfo *location)
{
  if(!validFlags(flags))
    throw FunctionException(function, u"Invalid regular expression flags [err:FORX0001].", location, __FILE__,
                            __LINE__);
}

Options::Options(const XMLCh *flags, xercesc::MemoryManager *memMgr) : buf_(1023, memMgr)
{
  if(flags != 0) buf_.set(flags);
  buf_.append(u'H');
}

bool matchesZeroLength(const xercesc::RegularExpression &regex)
{
  return const_cast<xercesc::RegularExpression &>(regex).matches(u"");
}

void invalidPattern(const xercesc::XMLException &e, const XMLCh *function, const LocationInfo *location)
{
  xercesc::XMLBuffer reason(1023);
  reason.set(u"Invalid regular expression: ");
  reason.append(e.getMessage());
  reason.append(u" [err:FORX0002]");
  throw FunctionException(function, reason.getRawBuffer(), location, __FILE__, __LINE__);
}

void runtimeFailure(const xercesc::XMLException &e, bool mapZeroLength, const XMLCh *function,
                    const LocationInfo *location)
{
  if(mapZeroLength && e.getCode() == xercesc::XMLExcepts::Regex_RepPatMatchesZeroString)
    throw FunctionException(function, u"The pattern matches the zero-length string [err:FORX0003]", location,
                            __FILE__, __LINE__);
  if(e.getCode() == xercesc::XMLExcepts::Regex_InvalidRepPattern)
    throw FunctionException(function, u"Invalid replacement pattern [err:FORX0004]", location, __FILE__, __LINE__);
  throw FunctionException(function, e.getMessage(), location, __FILE__, __LINE__);
}

}
