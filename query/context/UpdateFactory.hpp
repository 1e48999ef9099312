// UpdateFactory: applies a pending update list to the documents of one
// document model. applyUpdates does what no model decides: it rejects
// incompatible primitives and the attribute names and implied namespace
// bindings that would clash on an element, all before the first change,
// and then calls one apply operation per primitive in a fixed order of
// kinds (puts first, deletions last) and completeUpdate once.
//
// A factory is made by the context's configuration for one list and
// deleted by its creator afterwards.
#ifndef VINTREL_CONTEXT_UPDATEFACTORY_HPP
#define VINTREL_CONTEXT_UPDATEFACTORY_HPP

#include <xercesc/util/XMemory.hpp>

#include "items/DocumentCache.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "utils/VintrelExport.h"

class DynamicContext;

class VINTREL_EXPORT UpdateFactory : public xercesc::XMemory
{
public:
  UpdateFactory() : valMode_(DocumentCache::VALIDATION_SKIP) {}
  UpdateFactory(const UpdateFactory &o) : xercesc::XMemory(o), valMode_(o.valMode_) {}
  UpdateFactory &operator=(const UpdateFactory &o)
  {
    valMode_ = o.valMode_;
    return *this;
  }
  virtual ~UpdateFactory() {}

  // Checks the whole list, then applies it; throws on the first failed
  // check (before any change) or whatever an apply operation throws.
  virtual void applyUpdates(const PendingUpdateList &pul, DynamicContext *context,
                            DocumentCache::ValidationMode valMode);
  // Further checks of a document model, after the built-in ones.
  virtual void checkUpdates(const PendingUpdateList &, DynamicContext *, DocumentCache::ValidationMode) {}

  virtual void applyPut(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyInsertInto(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyInsertAttributes(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyReplaceValue(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyRename(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyDelete(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyInsertBefore(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyInsertAfter(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyInsertAsFirst(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyInsertAsLast(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyReplaceNode(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyReplaceAttribute(const PendingUpdate &update, DynamicContext *context) = 0;
  virtual void applyReplaceElementContent(const PendingUpdate &update, DynamicContext *context) = 0;
  // Finishes what the apply operations recorded: revalidation (unless the
  // mode is skip) and the writing of put documents.
  virtual void completeUpdate(DynamicContext *context) = 0;

protected:
  // The revalidation mode of the running applyUpdates.
  DocumentCache::ValidationMode valMode_;
};

#endif
