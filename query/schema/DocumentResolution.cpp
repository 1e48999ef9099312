// The shared steps of the document models' URI resolvers.
#include "schema/DocumentResolution.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLURL.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/XMLParseException.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/Sequence.hpp"
#include "schema/DocumentCache.hpp"

XERCES_CPP_NAMESPACE_USE

namespace DocumentResolution {

const XMLCh *absoluteKey(const XMLCh *uri, DynamicContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  try {
    XMLURL url(context->getBaseURI(), uri, mm);
    return mm->getPooledString(url.getURLText());
  }
  catch(const MalformedURLException &) {
    return mm->getPooledString(uri);
  }
}

Node::Ptr load(const XMLCh *uri, DynamicContext *context, const QueryPathNode *projection,
               const XMLCh *functionName, const XMLCh *errorCode)
{
  try {
    return context->getDocumentCache()->loadDocument(uri, context, projection);
  }
  catch(const XMLParseException &e) {
    XMLBuffer msg(1023, context->getMemoryManager());
    msg.set(u"Error parsing resource: ");
    msg.append(uri);
    msg.append(u". Error message: ");
    msg.append(e.getError());
    msg.append(errorCode);
    throw XMLParseException(functionName, msg.getRawBuffer(), 0, __FILE__, __LINE__);
  }
}

void addResolved(Sequence &result, const Node::Ptr &doc, const XMLCh *uri, DynamicContext *context,
                 const XMLCh *functionName, const XMLCh *errorCode)
{
  if(doc.isNull()) {
    XMLBuffer msg(1023, context->getMemoryManager());
    msg.set(u"Error retrieving resource: ");
    msg.append(uri);
    msg.append(errorCode);
    throw XMLParseException(functionName, msg.getRawBuffer(), 0, __FILE__, __LINE__);
  }
  result.addItem(doc);
}

} // namespace DocumentResolution
