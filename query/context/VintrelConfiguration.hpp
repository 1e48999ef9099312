// VintrelConfiguration: chooses the document model of the contexts made
// with it. It builds each context's document cache, item factory, sequence
// builders, update factory and default URI resolver, may add settings to
// every new context, and is asked at the evaluation's loop points whether
// the query must stop.
#ifndef VINTREL_CONTEXT_VINTRELCONFIGURATION_HPP
#define VINTREL_CONTEXT_VINTRELCONFIGURATION_HPP

#include <xercesc/util/XMemory.hpp>

#include "utils/VintrelExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class MemoryManager;
XERCES_CPP_NAMESPACE_END

class DocumentCache;
class DynamicContext;
class ItemFactory;
class SequenceBuilder;
class StaticContext;
class URIResolver;
class UpdateFactory;

class VINTREL_EXPORT VintrelConfiguration : public xercesc::XMemory
{
public:
  VintrelConfiguration() {}
  VintrelConfiguration(const VintrelConfiguration &) {}
  VintrelConfiguration &operator=(const VintrelConfiguration &) { return *this; }
  virtual ~VintrelConfiguration() {}

  // Each answer is a new object; the caller owns it.
  virtual DocumentCache *createDocumentCache(xercesc::MemoryManager *memMgr) = 0;
  virtual SequenceBuilder *createSequenceBuilder(const DynamicContext *context) = 0;
  virtual ItemFactory *createItemFactory(DocumentCache *cache, xercesc::MemoryManager *memMgr) = 0;
  virtual UpdateFactory *createUpdateFactory(xercesc::MemoryManager *memMgr) = 0;
  // May be null: no default resolver.
  virtual URIResolver *createDefaultURIResolver(xercesc::MemoryManager *memMgr) = 0;

  // Called on every new module context and dynamic context once it is set
  // up, so that a configuration can add settings of its own.
  virtual void populateStaticContext(StaticContext *) {}
  virtual void populateDynamicContext(DynamicContext *) {}

  // Raises to stop the running query; returns otherwise.
  virtual void testInterrupt() {}
};

#endif
