// The steps a document model's URI resolver shares when it answers
// fn:doc and fn:collection: the absolute URI that keys its cache, the load
// through the context's document cache, and the error when nothing loads.
#ifndef VINTREL_SCHEMA_DOCUMENTRESOLUTION_HPP
#define VINTREL_SCHEMA_DOCUMENTRESOLUTION_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "items/Node.hpp"

struct ErrorSite;
enum class VintrelError;

class DynamicContext;
class QueryPathNode;
class Sequence;

namespace DocumentResolution {

// `uri` made absolute against the context's base URI, pooled in the
// context's memory manager, so that "f.xml" and "./f.xml" share one key; a
// URI that does not resolve is its own key.
const XMLCh *absoluteKey(const XMLCh *uri, DynamicContext *context);

// The document at `uri` loaded through the context's document cache; a
// parse error is raised again as `error` at `site`.
Node::Ptr load(const XMLCh *uri, DynamicContext *context, const QueryPathNode *projection, const ErrorSite &site,
               VintrelError error);

// Adds `doc` to `result`, or raises `error` ("Error retrieving resource")
// at `site` for `uri` where `doc` is null.
void addResolved(Sequence &result, const Node::Ptr &doc, const XMLCh *uri, DynamicContext *context,
                 const ErrorSite &site, VintrelError error);

} // namespace DocumentResolution

#endif
