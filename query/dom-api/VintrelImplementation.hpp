// VintrelImplementation: the engine's single Xerces-C DOM implementation,
// registered with Xerces-C's registry for the feature "XPath2" (version
// "3.0"). Its documents are VintrelDocumentImpl, XPath 2.0 evaluators; its
// parsers make such documents. Other operations go to the Xerces default
// implementation, through which the Xerces document model also makes its
// own documents and serialisation objects.
#ifndef VINTREL_DOMAPI_VINTRELIMPLEMENTATION_HPP
#define VINTREL_DOMAPI_VINTRELIMPLEMENTATION_HPP

#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationSource.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "utils/VintrelExport.h"

class VINTREL_EXPORT VintrelImplementation : public xercesc::DOMImplementation, public xercesc::DOMImplementationSource
{
public:
  // The feature name "XPath2" and its version "3.0".
  static const XMLCh gVintrel[];
  static const XMLCh g3_0[];

  // The library's start and stop call these. The instance is made once and
  // lives for the process: Xerces-C's registry keeps every source it is
  // given until Xerces-C itself stops, which may be long after the library
  // stops when the application holds Xerces-C started too. initialize
  // registers the instance with a registry that does not know it yet (a
  // first or restarted Xerces-C); terminate only clears the pointer.
  static void initialize();
  static void terminate();
  // The instance; null while the library is stopped.
  static VintrelImplementation *getDOMImplementationImpl() { return gDomimp; }

  // The Xerces default implementation, asked for at each call: Xerces-C
  // makes it afresh after each start.
  xercesc::DOMImplementation *getDOMImplementation() const;

  // True for "XPath2" (any case) with no version or "3.0"; else Xerces's
  // answer.
  bool hasFeature(const XMLCh *feature, const XMLCh *version) const override;
  xercesc::DOMDocumentType *createDocumentType(const XMLCh *qualifiedName, const XMLCh *publicId,
                                               const XMLCh *systemId) override;
  xercesc::DOMDocument *createDocument(const XMLCh *namespaceURI, const XMLCh *qualifiedName,
                                       xercesc::DOMDocumentType *doctype,
                                       xercesc::MemoryManager *const manager = xercesc::XMLPlatformUtils::fgMemoryManager) override;
  void *getFeature(const XMLCh *feature, const XMLCh *version) const override;
  xercesc::DOMDocument *createDocument(xercesc::MemoryManager *const manager = xercesc::XMLPlatformUtils::fgMemoryManager) override;

  // A parser whose documents are this implementation's; the asynchronous
  // mode is refused (DOMException 9).
  xercesc::DOMLSParser *createLSParser(const DOMImplementationLSMode mode, const XMLCh *const schemaType,
                                       xercesc::MemoryManager *const manager = xercesc::XMLPlatformUtils::fgMemoryManager,
                                       xercesc::XMLGrammarPool *const gramPool = 0) override;
  xercesc::DOMLSSerializer *createLSSerializer(xercesc::MemoryManager *const manager = xercesc::XMLPlatformUtils::fgMemoryManager) override;
  xercesc::DOMLSInput *createLSInput(xercesc::MemoryManager *const manager = xercesc::XMLPlatformUtils::fgMemoryManager) override;
  xercesc::DOMLSOutput *createLSOutput(xercesc::MemoryManager *const manager = xercesc::XMLPlatformUtils::fgMemoryManager) override;

  // The instance when every feature of the white-space-separated list
  // (each optionally followed by a version) passes hasFeature; else null.
  xercesc::DOMImplementation *getDOMImplementation(const XMLCh *features) const override;
  // A list (the caller releases it) holding that answer when there is one.
  xercesc::DOMImplementationList *getDOMImplementationList(const XMLCh *features) const override;

private:
  VintrelImplementation();

  static VintrelImplementation *gDomimp;
};

#endif
