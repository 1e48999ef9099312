// Scope guards that change part of a dynamic context and put the previous
// state back when they go out of scope, also when an exception passes.
#ifndef VINTREL_CONTEXT_CONTEXTHELPERS_HPP
#define VINTREL_CONTEXT_CONTEXTHELPERS_HPP

#include "context/DynamicContext.hpp"

// Installs a variable store (when not null) for the guard's lifetime.
class AutoVariableStoreReset
{
public:
  AutoVariableStoreReset(DynamicContext *context, const VariableStore *store = 0)
    : context_(context), oldStore_(context->getVariableStore())
  {
    if(store != 0) context_->setVariableStore(store);
  }
  ~AutoVariableStoreReset() { context_->setVariableStore(oldStore_); }

private:
  AutoVariableStoreReset(const AutoVariableStoreReset &);
  AutoVariableStoreReset &operator=(const AutoVariableStoreReset &);

  DynamicContext *context_;
  const VariableStore *oldStore_;
};

// Sets the focus (context item, position and size) for the guard's lifetime.
class AutoContextInfoReset
{
public:
  AutoContextInfoReset(DynamicContext *context, const Item::Ptr &item, uint64_t position, uint64_t size)
    : context_(context), oldItem_(context->getContextItem()),
      oldPosition_(context->getContextPosition()), oldSize_(context->getContextSize())
  {
    context_->setContextItem(item);
    context_->setContextPosition(position);
    context_->setContextSize(size);
  }
  ~AutoContextInfoReset() { resetContextInfo(); }

  void resetContextInfo()
  {
    context_->setContextItem(oldItem_);
    context_->setContextPosition(oldPosition_);
    context_->setContextSize(oldSize_);
  }

private:
  AutoContextInfoReset(const AutoContextInfoReset &);
  AutoContextInfoReset &operator=(const AutoContextInfoReset &);

  DynamicContext *context_;
  Item::Ptr oldItem_;
  uint64_t oldPosition_;
  uint64_t oldSize_;
};

// Saves the document cache pointer and sets it again on exit.
class AutoDocumentCacheReset
{
public:
  AutoDocumentCacheReset(DynamicContext *context)
    : context_(context), oldCache_(context->getDocumentCache()) {}
  ~AutoDocumentCacheReset() { context_->setDocumentCache(oldCache_); }

private:
  AutoDocumentCacheReset(const AutoDocumentCacheReset &);
  AutoDocumentCacheReset &operator=(const AutoDocumentCacheReset &);

  DynamicContext *context_;
  DocumentCache *oldCache_;
};

#endif
