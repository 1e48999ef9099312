// XPath2NodeSerializer: the DOM serializer the engine's implementation
// hands out. It writes an XPath namespace node, which plain DOM
// serializers do not know, as [prefix="uri"], unescaped, and leaves every
// other node to the Xerces serializer.
#ifndef VINTREL_DOMAPI_XPATH2NODESERIALIZER_HPP
#define VINTREL_DOMAPI_XPATH2NODESERIALIZER_HPP

#include <xercesc/dom/impl/DOMLSSerializerImpl.hpp>

#include "utils/VintrelExport.h"

class VINTREL_EXPORT XPath2NodeSerializer : public xercesc::DOMLSSerializerImpl
{
public:
  explicit XPath2NodeSerializer(xercesc::MemoryManager *manager = xercesc::XMLPlatformUtils::fgMemoryManager);

protected:
  bool customNodeSerialize(const xercesc::DOMNode *const nodeToWrite, int level) override;
};

#endif
