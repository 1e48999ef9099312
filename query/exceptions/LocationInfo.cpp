// The query position of an exception taken from a LocationInfo.
#include "exceptions/LocationInfo.hpp"

#include "exceptions/XQException.hpp"

void XQException::setXQueryPosition(const LocationInfo *info)
{
  if(info != 0) setXQueryPosition(info->getFile(), info->getLine(), info->getColumn());
}
