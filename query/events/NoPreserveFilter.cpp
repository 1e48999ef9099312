// NoPreserveFilter: drops the declarations inside copied elements and lets
// the namespace fix-up declare what their names use.

#include "events/NoPreserveFilter.hpp"

NoPreserveFilter::NoPreserveFilter(EventHandler *next, XPath2MemoryManager *mm)
  : NSFixupFilter(next, mm), depth_(0)
{
}

void NoPreserveFilter::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  ++depth_;
  NSFixupFilter::startElementEvent(prefix, uri, localname);
}

void NoPreserveFilter::endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                       const XMLCh *typeURI, const XMLCh *typeName)
{
  NSFixupFilter::endElementEvent(prefix, uri, localname, typeURI, typeName);
  --depth_;
}

void NoPreserveFilter::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  if(depth_ == 0) NSFixupFilter::namespaceEvent(prefix, uri);
}
