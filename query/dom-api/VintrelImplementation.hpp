// VintrelImplementation: the engine's single Xerces-C DOM implementation,
// through which the Xerces document model makes its documents and its
// serialisation objects.
#ifndef VINTREL_DOMAPI_VINTRELIMPLEMENTATION_HPP
#define VINTREL_DOMAPI_VINTRELIMPLEMENTATION_HPP

#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>

class VintrelImplementation
{
public:
  // The one implementation; made on first use, lives for the process.
  static VintrelImplementation *getDOMImplementationImpl();

  xercesc::DOMImplementation *getDOMImplementation() const { return impl_; }
  // Serialisation objects that the caller releases.
  xercesc::DOMLSSerializer *createLSSerializer(xercesc::MemoryManager *memMgr);
  xercesc::DOMLSOutput *createLSOutput(xercesc::MemoryManager *memMgr);

private:
  VintrelImplementation();
  xercesc::DOMImplementation *impl_;
};

#endif
