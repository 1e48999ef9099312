// FastXDMConfiguration: the default configuration, which binds contexts to
// the FastXDM document model; FastXDMURIResolver, which loads the documents
// of fn:doc and fn:collection through the document cache and keeps each for
// its own lifetime, so that one URI is parsed once and always gives the
// same node; and FastXDMUpdateFactory, which refuses every update because
// FastXDM documents are read-only.
#ifndef VINTREL_FASTXDM_FASTXDMCONFIGURATION_HPP
#define VINTREL_FASTXDM_FASTXDMCONFIGURATION_HPP

#include <xercesc/util/RefHashTableOf.hpp>

#include "context/URIResolver.hpp"
#include "context/VintrelConfiguration.hpp"
#include "context/UpdateFactory.hpp"
#include "utils/VintrelExport.h"

struct ErrorSite;
enum class VintrelError;

class VINTREL_EXPORT FastXDMConfiguration : public VintrelConfiguration
{
public:
  DocumentCache *createDocumentCache(xercesc::MemoryManager *memMgr) override;
  SequenceBuilder *createSequenceBuilder(const DynamicContext *context) override;
  ItemFactory *createItemFactory(DocumentCache *cache, xercesc::MemoryManager *memMgr) override;
  UpdateFactory *createUpdateFactory(xercesc::MemoryManager *memMgr) override;
  URIResolver *createDefaultURIResolver(xercesc::MemoryManager *memMgr) override;
};

class VINTREL_EXPORT FastXDMURIResolver : public URIResolver
{
public:
  explicit FastXDMURIResolver(xercesc::MemoryManager *memMgr);
  ~FastXDMURIResolver() override;

  // A parse error is "Error parsing resource: ... [err:FODC0002]" (for
  // collections FODC0004).
  bool resolveDocument(Sequence &result, const XMLCh *uri, DynamicContext *context,
                       const QueryPathNode *projection) override;
  // The collection of a URI is the one document it names.
  bool resolveCollection(Sequence &result, const XMLCh *uri, DynamicContext *context,
                         const QueryPathNode *projection) override;
  bool resolveDefaultCollection(Sequence &, DynamicContext *, const QueryPathNode *) override { return false; }
  bool putDocument(const Node::Ptr &, const XMLCh *, DynamicContext *) override { return false; }

private:
  FastXDMURIResolver(const FastXDMURIResolver &);
  FastXDMURIResolver &operator=(const FastXDMURIResolver &);

  // A failure to parse or find `uri` is `error`, raised at `site`.
  bool resolve(Sequence &result, const XMLCh *uri, DynamicContext *context, const QueryPathNode *projection,
               const ErrorSite &site, VintrelError error);

  // Keys are interned in the contexts' memory managers.
  xercesc::RefHashTableOf<Node::Ptr> documents_;
};

class VINTREL_EXPORT FastXDMUpdateFactory : public UpdateFactory
{
public:
  void applyPut(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertInto(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertAttributes(const PendingUpdate &update, DynamicContext *context) override;
  void applyReplaceValue(const PendingUpdate &update, DynamicContext *context) override;
  void applyRename(const PendingUpdate &update, DynamicContext *context) override;
  void applyDelete(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertBefore(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertAfter(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertAsFirst(const PendingUpdate &update, DynamicContext *context) override;
  void applyInsertAsLast(const PendingUpdate &update, DynamicContext *context) override;
  void applyReplaceNode(const PendingUpdate &update, DynamicContext *context) override;
  void applyReplaceAttribute(const PendingUpdate &update, DynamicContext *context) override;
  void applyReplaceElementContent(const PendingUpdate &update, DynamicContext *context) override;
  void completeUpdate(DynamicContext *context) override;
  virtual void completeRevalidation(DynamicContext *context);
  virtual void completeDeletions(DynamicContext *context);
};

#endif
