// The FastXDM configuration, its caching URI resolver and its read-only
// update factory.
#include "fastxdm/FastXDMConfiguration.hpp"

#include "context/DynamicContext.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "exceptions/ErrorTable.hpp"
#include "fastxdm/FastXDMSequenceBuilder.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "schema/DocumentCacheImpl.hpp"
#include "schema/DocumentResolution.hpp"

// Supplies the objects that bind a context to the FastXDM model, and implements the two that carry
// rules of their own. The resolver turns a URI into an absolute key, looks it up in its table and
// loads the document only on a miss, so document and collection requests share one node per key.
// The update factory keeps no state: its steps all end in the same raised error.
XERCES_CPP_NAMESPACE_USE

DocumentCache *FastXDMConfiguration::createDocumentCache(MemoryManager *memMgr)
{
  return new(memMgr) DocumentCacheImpl(memMgr, 0, true);
}

SequenceBuilder *FastXDMConfiguration::createSequenceBuilder(const DynamicContext *context)
{
  return new FastXDMSequenceBuilder(context);
}

ItemFactory *FastXDMConfiguration::createItemFactory(DocumentCache *cache, MemoryManager *memMgr)
{
  return new(memMgr) ItemFactoryImpl(cache, memMgr);
}

UpdateFactory *FastXDMConfiguration::createUpdateFactory(MemoryManager *memMgr)
{
  return new(memMgr) FastXDMUpdateFactory();
}

URIResolver *FastXDMConfiguration::createDefaultURIResolver(MemoryManager *memMgr)
{
  // The memory manager is used twice: to allocate the resolver and, through its constructor, for
  // the resolver's document table.
  return new(memMgr) FastXDMURIResolver(memMgr);
}

// The resolver.

FastXDMURIResolver::FastXDMURIResolver(MemoryManager *memMgr) : documents_(3, true, memMgr) {}

// The table was built to adopt its elements, so its destruction deletes the stored Node::Ptr
// objects and releases the resolver's references. A document still referenced elsewhere stays
// alive.
FastXDMURIResolver::~FastXDMURIResolver() {}

bool FastXDMURIResolver::resolve(Sequence &result, const XMLCh *uri, DynamicContext *context,
                                 const QueryPathNode *projection, const ErrorSite &site, VintrelError error)
{
  // The key is the absolute URI, so that "f.xml" and "./f.xml" share one
  // document.
  const XMLCh *key = DocumentResolution::absoluteKey(uri, context);

  // The table yields a pointer to its stored Node::Ptr, or null on a miss. Copying it gives this
  // call its own reference to the document.
  Node::Ptr *found = documents_.get(key);
  Node::Ptr doc = found != 0 ? *found : Node::Ptr();
  if(found == 0) {
    doc = DocumentResolution::load(uri, context, projection, site, error);
    // An empty entry: the next request loads again.
    if(doc.notNull()) documents_.put(const_cast<XMLCh *>(key), new Node::Ptr(doc));
  }
  // Runs after a hit and after a load alike, and also with a null doc, so the caller's site and
  // error go along for reporting a failure.
  DocumentResolution::addResolved(result, doc, uri, context, site, error);
  // Whenever this returns normally the URI counts as handled; failures are raised rather than
  // signalled by false.
  return true;
}

bool FastXDMURIResolver::resolveDocument(Sequence &result, const XMLCh *uri, DynamicContext *context,
                                         const QueryPathNode *projection)
{
  // Site and error are chosen by the caller, so the shared lookup can still report a document
  // failure differently from a collection failure.
  return resolve(result, uri, context, projection, VINTREL_SITE, VintrelError::DocumentNotLoaded);
}

bool FastXDMURIResolver::resolveCollection(Sequence &result, const XMLCh *uri, DynamicContext *context,
                                           const QueryPathNode *projection)
{
  // Uses the same table as resolveDocument, so a URI first opened as a document is found here
  // without being loaded again.
  return resolve(result, uri, context, projection, VINTREL_SITE, VintrelError::CollectionNotLoaded);
}

// The update factory: every step that would change a document is refused
// before it changes anything.

namespace {

// The refusal names the configuration whose documents accept updates.
[[noreturn]] void readOnly(const LocationInfo *location) { VINTREL_RAISE(ReadOnlyDocumentModel, location); }

} // namespace

// The pending update itself serves as the error's location, so the message points at the update
// that was refused. readOnly does not return, so nothing after it could run.
void FastXDMUpdateFactory::applyPut(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyInsertInto(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyInsertAttributes(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyReplaceValue(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyRename(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyDelete(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyInsertBefore(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyInsertAfter(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyInsertAsFirst(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyInsertAsLast(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyReplaceNode(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyReplaceAttribute(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
void FastXDMUpdateFactory::applyReplaceElementContent(const PendingUpdate &u, DynamicContext *) { readOnly(&u); }
// The completion steps receive no pending update, so they raise without a location. They raise
// even when no update was applied before them.
void FastXDMUpdateFactory::completeUpdate(DynamicContext *) { readOnly(0); }
void FastXDMUpdateFactory::completeRevalidation(DynamicContext *) { readOnly(0); }
void FastXDMUpdateFactory::completeDeletions(DynamicContext *) { readOnly(0); }
