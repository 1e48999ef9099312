// The query position of an exception taken from a LocationInfo: defined here,
// beside the class it reads, so that the exceptions' own sources need nothing
// above them.
#include "ast/LocationInfo.hpp"

#include "exceptions/XQException.hpp"

void XQException::setXQueryPosition(const LocationInfo *info)
{
  if(info != 0) setXQueryPosition(info->getFile(), info->getLine(), info->getColumn());
}
