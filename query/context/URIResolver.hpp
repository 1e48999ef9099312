// URIResolver: maps document and collection URIs to nodes and stores the
// documents of fn:put. A dynamic context asks its resolvers from the last
// registered to the first and then its default resolver; each operation
// answers true when it handled the request.
#ifndef VINTREL_CONTEXT_URIRESOLVER_HPP
#define VINTREL_CONTEXT_URIRESOLVER_HPP

#include <xercesc/util/XMemory.hpp>

#include "items/Node.hpp"
#include "utils/VintrelExport.h"

class DynamicContext;
class QueryPathNode;
class Sequence;

class VINTREL_EXPORT URIResolver : public xercesc::XMemory
{
public:
  URIResolver() {}
  URIResolver(const URIResolver &) {}
  URIResolver &operator=(const URIResolver &) { return *this; }
  virtual ~URIResolver() {}

  // `projection` (may be null) is the part of the document the query reads.
  virtual bool resolveDocument(Sequence &result, const XMLCh *uri, DynamicContext *context,
                               const QueryPathNode *projection) = 0;
  virtual bool resolveCollection(Sequence &result, const XMLCh *uri, DynamicContext *context,
                                 const QueryPathNode *projection) = 0;
  virtual bool resolveDefaultCollection(Sequence &result, DynamicContext *context,
                                        const QueryPathNode *projection) = 0;
  virtual bool putDocument(const Node::Ptr &document, const XMLCh *uri, DynamicContext *context) = 0;
};

#endif
