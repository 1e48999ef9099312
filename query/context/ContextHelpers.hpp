// Scope guards for context settings. Each saves one setting when it is
// built (and usually installs a new one) and restores the saved setting
// when it is destroyed, also when an exception passes. Nested guards of one
// kind restore in reverse order. The five guards on a StaticContext accept
// a null context and then do nothing; the five on a DynamicContext need
// one. Guards are not copied: a copy would restore a second time.
#ifndef VINTREL_CONTEXT_CONTEXTHELPERS_HPP
#define VINTREL_CONTEXT_CONTEXTHELPERS_HPP

#include "items/DynamicContext.hpp"
#include "context/VariableTypeStore.hpp"

class AutoNodeSetOrderingReset
{
public:
  AutoNodeSetOrderingReset(StaticContext *context,
                           StaticContext::NodeSetOrdering ordering = StaticContext::ORDERING_UNORDERED)
    : context_(context), oldOrdering_(StaticContext::ORDERING_ORDERED)
  {
    if(context_ != 0) {
      oldOrdering_ = context_->getNodeSetOrdering();
      context_->setNodeSetOrdering(ordering);
    }
  }
  ~AutoNodeSetOrderingReset()
  {
    if(context_ != 0) context_->setNodeSetOrdering(oldOrdering_);
  }

private:
  AutoNodeSetOrderingReset(const AutoNodeSetOrderingReset &);
  AutoNodeSetOrderingReset &operator=(const AutoNodeSetOrderingReset &);

  StaticContext *context_;
  StaticContext::NodeSetOrdering oldOrdering_;
};

class AutoContextItemTypeReset
{
public:
  // Saves the context item type; changes nothing.
  AutoContextItemTypeReset(StaticContext *context) : context_(context)
  {
    if(context_ != 0) oldType_ = context_->getContextItemType();
  }
  AutoContextItemTypeReset(StaticContext *context, const StaticType &type) : context_(context)
  {
    if(context_ != 0) {
      oldType_ = context_->getContextItemType();
      context_->setContextItemType(type);
    }
  }
  ~AutoContextItemTypeReset()
  {
    if(context_ != 0) context_->setContextItemType(oldType_);
  }

private:
  AutoContextItemTypeReset(const AutoContextItemTypeReset &);
  AutoContextItemTypeReset &operator=(const AutoContextItemTypeReset &);

  StaticContext *context_;
  StaticType oldType_;
};

// Installs a namespace resolver. The default element and type namespace is
// saved too and restored, so that one declared inside the scope is undone.
class AutoNsScopeReset
{
public:
  AutoNsScopeReset(StaticContext *context, const xercesc::DOMXPathNSResolver *newResolver)
    : context_(context), oldResolver_(0), oldDefaultElementNS_(0)
  {
    if(context_ != 0) {
      oldResolver_ = context_->getNSResolver();
      oldDefaultElementNS_ = context_->getDefaultElementAndTypeNS();
      context_->setNSResolver(newResolver);
    }
  }
  ~AutoNsScopeReset()
  {
    if(context_ != 0) {
      context_->setNSResolver(oldResolver_);
      context_->setDefaultElementAndTypeNS(oldDefaultElementNS_);
    }
  }

private:
  AutoNsScopeReset(const AutoNsScopeReset &);
  AutoNsScopeReset &operator=(const AutoNsScopeReset &);

  StaticContext *context_;
  const xercesc::DOMXPathNSResolver *oldResolver_;
  const XMLCh *oldDefaultElementNS_;
};

// The focus. The saved item is held by reference until the guard dies.
class AutoContextInfoReset
{
public:
  // Saves the focus; changes nothing.
  AutoContextInfoReset(DynamicContext *context)
    : oldItem_(context->getContextItem()), oldPosition_(context->getContextPosition()),
      oldSize_(context->getContextSize()), context_(context) {}
  AutoContextInfoReset(DynamicContext *context, const Item::Ptr &item, size_t position, size_t size)
    : oldItem_(context->getContextItem()), oldPosition_(context->getContextPosition()),
      oldSize_(context->getContextSize()), context_(context)
  {
    context_->setContextItem(item);
    context_->setContextPosition(position);
    context_->setContextSize(size);
  }
  ~AutoContextInfoReset()
  {
    resetContextInfo();
    oldItem_ = 0;
  }

  // Restores at once; the destructor restores again.
  void resetContextInfo()
  {
    context_->setContextItem(oldItem_);
    context_->setContextPosition(oldPosition_);
    context_->setContextSize(oldSize_);
  }

private:
  AutoContextInfoReset(const AutoContextInfoReset &);
  AutoContextInfoReset &operator=(const AutoContextInfoReset &);

  Item::Ptr oldItem_;
  size_t oldPosition_;
  size_t oldSize_;
  DynamicContext *context_;
};

// Saves the document cache; the user installs another one and the guard
// puts the saved one back.
class AutoDocumentCacheReset
{
public:
  AutoDocumentCacheReset(DynamicContext *context)
    : oldCache_(context->getDocumentCache()), context_(context) {}
  ~AutoDocumentCacheReset() { context_->setDocumentCache(oldCache_); }

private:
  AutoDocumentCacheReset(const AutoDocumentCacheReset &);
  AutoDocumentCacheReset &operator=(const AutoDocumentCacheReset &);

  DocumentCache *oldCache_;
  DynamicContext *context_;
};

// Installs a variable store when one is given; always restores.
class AutoVariableStoreReset
{
public:
  AutoVariableStoreReset(DynamicContext *context, const VariableStore *store = 0)
    : context_(context), oldStore_(context->getVariableStore())
  {
    if(store != 0) context_->setVariableStore(store);
  }
  ~AutoVariableStoreReset() { context_->setVariableStore(oldStore_); }

  // Restores at once; the destructor restores again.
  void reset() { context_->setVariableStore(oldStore_); }

private:
  AutoVariableStoreReset(const AutoVariableStoreReset &);
  AutoVariableStoreReset &operator=(const AutoVariableStoreReset &);

  DynamicContext *context_;
  const VariableStore *oldStore_;
};

// Installs a regex group store when one is given; always restores.
class AutoRegexGroupStoreReset
{
public:
  AutoRegexGroupStoreReset(DynamicContext *context, const RegexGroupStore *store = 0)
    : context_(context), oldStore_(context->getRegexGroupStore())
  {
    if(store != 0) context_->setRegexGroupStore(store);
  }
  ~AutoRegexGroupStoreReset() { context_->setRegexGroupStore(oldStore_); }

  void reset() { context_->setRegexGroupStore(oldStore_); }

private:
  AutoRegexGroupStoreReset(const AutoRegexGroupStoreReset &);
  AutoRegexGroupStoreReset &operator=(const AutoRegexGroupStoreReset &);

  DynamicContext *context_;
  const RegexGroupStore *oldStore_;
};

// Installs a message listener, also a null one.
class AutoMessageListenerReset
{
public:
  AutoMessageListenerReset(StaticContext *context, MessageListener *listener = 0)
    : context_(context), oldListener_(0)
  {
    if(context_ != 0) {
      oldListener_ = context_->getMessageListener();
      context_->setMessageListener(listener);
    }
  }
  ~AutoMessageListenerReset()
  {
    if(context_ != 0) context_->setMessageListener(oldListener_);
  }

private:
  AutoMessageListenerReset(const AutoMessageListenerReset &);
  AutoMessageListenerReset &operator=(const AutoMessageListenerReset &);

  StaticContext *context_;
  MessageListener *oldListener_;
};

// A logical block scope of the context's variable-type store, open while
// the guard lives; its declarations end with it, also on an error. A null
// context opens none.
class AutoVarTypeScope
{
public:
  explicit AutoVarTypeScope(StaticContext *context) : store_(context != 0 ? context->getVariableTypeStore() : 0)
  {
    if(store_ != 0) store_->addLogicalBlockScope();
  }
  ~AutoVarTypeScope()
  {
    if(store_ != 0) store_->removeScope();
  }

  // Null for a null context.
  VariableTypeStore *store() const { return store_; }

private:
  AutoVarTypeScope(const AutoVarTypeScope &);
  AutoVarTypeScope &operator=(const AutoVarTypeScope &);

  VariableTypeStore *store_;
};

// Installs a stack frame, also a null one.
class AutoStackFrameReset
{
public:
  AutoStackFrameReset(DynamicContext *context, const StackFrame *frame)
    : context_(context), oldFrame_(context->getStackFrame())
  {
    context_->setStackFrame(frame);
  }
  ~AutoStackFrameReset() { context_->setStackFrame(oldFrame_); }

  void reset() { context_->setStackFrame(oldFrame_); }

private:
  AutoStackFrameReset(const AutoStackFrameReset &);
  AutoStackFrameReset &operator=(const AutoStackFrameReset &);

  DynamicContext *context_;
  const StackFrame *oldFrame_;
};

#endif
