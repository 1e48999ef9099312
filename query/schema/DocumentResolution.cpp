// The shared steps of the document models' URI resolvers.
#include "schema/DocumentResolution.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLURL.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/XMLParseException.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/Sequence.hpp"
#include "items/DocumentCache.hpp"
#include "exceptions/ErrorTable.hpp"

// Both failure paths raise the caller's own error code at the caller's site, with the URI in the
// message. A null document is no failure to load, which returns it as it is; only addResolved
// turns it into an error.
XERCES_CPP_NAMESPACE_USE

namespace DocumentResolution {

const XMLCh *absoluteKey(const XMLCh *uri, DynamicContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  try {
    XMLURL url(context->getBaseURI(), uri, mm);
    // The URL text belongs to the local url and is freed with it, so the pooled string is returned
    // instead.
    return mm->getPooledString(url.getURLText());
  }
  catch(const MalformedURLException &) {
    return mm->getPooledString(uri);
  }
}

Node::Ptr load(const XMLCh *uri, DynamicContext *context, const QueryPathNode *projection, const ErrorSite &site,
               VintrelError error)
{
  try {
    // Only XMLParseException is translated below; any other exception reaches the caller
    // unchanged.
    return context->getDocumentCache()->loadDocument(uri, context, projection);
  }
  catch(const XMLParseException &e) {
    XMLBuffer msg(1023, context->getMemoryManager());
    msg.set(u"Error parsing resource: ");
    msg.append(uri);
    msg.append(u". Error message: ");
    msg.append(e.getError());
    // No return follows, so raiseError must throw here.
    raiseError(error, msg.getRawBuffer(), site, 0);
  }
}

void addResolved(Sequence &result, const Node::Ptr &doc, const XMLCh *uri, DynamicContext *context,
                 const ErrorSite &site, VintrelError error)
{
  // This test comes before addItem, so a null document leaves the result unchanged.
  if(doc.isNull()) {
    XMLBuffer msg(1023, context->getMemoryManager());
    msg.set(u"Error retrieving resource: ");
    msg.append(uri);
    raiseError(error, msg.getRawBuffer(), site, 0);
  }
  result.addItem(doc);
}

} // namespace DocumentResolution
