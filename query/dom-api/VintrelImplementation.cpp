// VintrelImplementation: a thin holder of the Xerces-C DOM implementation.
#include "dom-api/VintrelImplementation.hpp"

#include <xercesc/dom/impl/DOMImplementationImpl.hpp>

XERCES_CPP_NAMESPACE_USE

VintrelImplementation::VintrelImplementation() : impl_(DOMImplementationImpl::getDOMImplementationImpl()) {}

VintrelImplementation *VintrelImplementation::getDOMImplementationImpl()
{
  static VintrelImplementation instance;
  return &instance;
}

DOMLSSerializer *VintrelImplementation::createLSSerializer(MemoryManager *memMgr)
{
  return static_cast<DOMImplementationLS *>(impl_)->createLSSerializer(memMgr);
}

DOMLSOutput *VintrelImplementation::createLSOutput(MemoryManager *memMgr)
{
  return static_cast<DOMImplementationLS *>(impl_)->createLSOutput(memMgr);
}
