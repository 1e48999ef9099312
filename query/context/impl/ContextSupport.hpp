// What both context implementations share: the chain of URI resolvers with
// their ownership, the implicit timezone, the evaluation state (focus,
// variables, time, timezone, resolvers), and EvaluationContext, the base
// that implements the evaluation half of DynamicContext over that state.
#ifndef VINTREL_CONTEXT_IMPL_CONTEXTSUPPORT_HPP
#define VINTREL_CONTEXT_IMPL_CONTEXTSUPPORT_HPP

#include <memory>
#include <vector>

#include "items/DynamicContext.hpp"
#include "context/EqualityJoinCache.hpp"
#include "context/VarStoreImpl.hpp"
#include "memory/ProxyMemoryManager.hpp"
#include "memory/VintrelAllocator.hpp"

// A URI resolver and whether the context deletes it.
struct URIResolverEntry
{
  URIResolverEntry() : resolver(0), adopt(false) {}
  URIResolverEntry(URIResolver *r, bool a) : resolver(r), adopt(a) {}

  URIResolver *resolver;
  bool adopt;
};

// The registered resolvers (asked from the last to the first) and the
// default one (asked last). A resolver is deleted at most once, however
// often it was registered or made the default, and never while an entry of
// the chain still refers to it.
class URIResolverChain
{
public:
  explicit URIResolverChain(xercesc::MemoryManager *memMgr);
  ~URIResolverChain() { clear(); }

  // Deletes the adopted resolvers (newest first, then the default) and
  // forgets them all.
  void clear();

  // Null is ignored.
  void registerResolver(URIResolver *resolver, bool adopt);
  URIResolver *getDefault() const { return default_.resolver; }
  // Deletes the previous default when it was adopted and nothing else
  // refers to it; the same resolver again only updates the adopt flag.
  void setDefault(URIResolver *resolver, bool adopt);

  // Registered resolvers in registration order.
  const std::vector<URIResolverEntry, VintrelAllocator<URIResolverEntry> > &getRegistered() const
  {
    return registered_;
  }

  // The walks; errors without a query position get `location`.
  Sequence resolveDocument(const XMLCh *uri, DynamicContext *context, const LocationInfo *location,
                           const QueryPathNode *projection) const;
  Sequence resolveCollection(const XMLCh *uri, DynamicContext *context, const LocationInfo *location,
                             const QueryPathNode *projection) const;
  Sequence resolveDefaultCollection(DynamicContext *context, const QueryPathNode *projection) const;
  bool putDocument(const Node::Ptr &document, const XMLCh *uri, DynamicContext *context) const;

private:
  URIResolverChain(const URIResolverChain &);
  URIResolverChain &operator=(const URIResolverChain &);

  bool isReferenced(const URIResolver *resolver) const;

  std::vector<URIResolverEntry, VintrelAllocator<URIResolverEntry> > registered_;
  URIResolverEntry default_;
};

class ImplicitTimezone
{
public:
  // The machine's current offset from UTC as an xs:dayTimeDuration made by
  // the context's item factory.
  static RefCountPointer<const ATDurationOrDerived> fromMachine(const DynamicContext *context);
};

// The evaluation state of a context. The owning context is the `context`
// argument of the operations; it must outlive the state, and `memMgr` (the
// context's own memory manager) must outlive it too.
//
// Invariant: varStore and globalVarStore are never null; a new or cleared
// state points both at defaultVarStore.
struct EvaluationState
{
  explicit EvaluationState(XPath2MemoryManager *memMgr);

  // Back to the state of a new context: no context item, position and size
  // 1, the own variable store emptied and installed as both stores, the
  // implicit timezone taken from the machine on next use, the time now.
  // The registered resolvers stay.
  void clear();

  // Asserts a store is given; the state borrows it.
  void setVariableStore(const VariableStore *store);
  // Binds the variable in the own store, with no limit on reads.
  void setExternalVariable(const XMLCh *namespaceURI, const XMLCh *name, const Sequence &value);
  // A lexical QName resolved with the context's in-scope namespaces.
  void setExternalVariable(const XMLCh *qename, const Sequence &value, const DynamicContext *context);

  // The one set, or the machine's offset (computed once).
  RefCountPointer<const ATDurationOrDerived> getImplicitTimezone(const DynamicContext *context) const;
  // Raises the timezone errors ([err:FODT0003]) for an offset that is no
  // valid timezone, and then leaves the state unchanged.
  void setImplicitTimezone(const RefCountPointer<const ATDurationOrDerived> &timezoneAsDuration,
                           const DynamicContext *context);

  // Parses through `cache`; an error without a query position gets
  // `location`.
  static Node::Ptr parseDocument(DocumentCache *cache, xercesc::InputSource &srcToUse, DynamicContext *context,
                                 const LocationInfo *location, const QueryPathNode *projection);

  Item::Ptr contextItem;
  size_t contextPosition;
  size_t contextSize;
  const VariableStore *varStore;
  const VariableStore *globalVarStore;
  VarStoreImpl defaultVarStore;
  time_t currentTime;
  mutable RefCountPointer<const ATDurationOrDerived> implicitTimezone;
  URIResolverChain resolvers;

private:
  EvaluationState(const EvaluationState &);
  EvaluationState &operator=(const EvaluationState &);
};

// The evaluation half of DynamicContext as XQContextImpl and
// XQDynamicContextImpl both implement it. It owns the context's memory
// manager, constructed first and destroyed last, so that everything the
// derived context and the state allocate can use it throughout; the derived
// destructor empties the state (the variables, the resolvers) while its own
// members are still there.
class EvaluationContext : public DynamicContext
{
public:
  virtual Item::Ptr getContextItem() const { return state_.contextItem; }
  virtual void setContextItem(const Item::Ptr &item) { state_.contextItem = item; }
  virtual size_t getContextPosition() const { return state_.contextPosition; }
  virtual void setContextPosition(size_t pos) { state_.contextPosition = pos; }
  virtual size_t getContextSize() const { return state_.contextSize; }
  virtual void setContextSize(size_t size) { state_.contextSize = size; }
  virtual const VariableStore *getVariableStore() const { return state_.varStore; }
  virtual void setVariableStore(const VariableStore *store) { state_.setVariableStore(store); }
  virtual const VariableStore *getGlobalVariableStore() const { return state_.globalVarStore; }
  virtual void setGlobalVariableStore(const VariableStore *store) { state_.globalVarStore = store; }
  virtual void setExternalVariable(const XMLCh *qename, const Sequence &value);
  virtual void setExternalVariable(const XMLCh *namespaceURI, const XMLCh *name, const Sequence &value);
  virtual time_t getCurrentTime() const { return state_.currentTime; }
  virtual void setCurrentTime(time_t newTime) { state_.currentTime = newTime; }
  virtual RefCountPointer<const ATDurationOrDerived> getImplicitTimezone() const;
  virtual void setImplicitTimezone(const RefCountPointer<const ATDurationOrDerived> &timezoneAsDuration);
  virtual void registerURIResolver(URIResolver *resolver, bool adopt);
  virtual URIResolver *getDefaultURIResolver() const { return state_.resolvers.getDefault(); }
  virtual void setDefaultURIResolver(URIResolver *resolver, bool adopt);
  virtual Sequence resolveDocument(const XMLCh *uri, const LocationInfo *location,
                                   const QueryPathNode *projection);
  virtual Sequence resolveCollection(const XMLCh *uri, const LocationInfo *location,
                                     const QueryPathNode *projection);
  virtual Sequence resolveDefaultCollection(const QueryPathNode *projection);
  virtual bool putDocument(const Node::Ptr &document, const XMLCh *uri);
  virtual VintrelConfiguration *getConfiguration() const { return conf_; }
  virtual DocumentCache *getDocumentCache() const { return docCache_; }
  virtual void setDocumentCache(DocumentCache *docCache) { docCache_ = docCache; }
  // Errors without a query position get `location`.
  virtual Node::Ptr parseDocument(xercesc::InputSource &srcToUse, const LocationInfo *location,
                                  const QueryPathNode *projection);
  virtual SequenceBuilder *createSequenceBuilder() const;
  virtual UpdateFactory *createUpdateFactory() const;
  virtual void testInterrupt() const;
  virtual EqualityJoinCache *getEqualityJoinCache() const;
  virtual void clearEqualityJoinCache() { joins_.reset(); }
  virtual unsigned int getCallDepthLimit() const { return callDepthLimit_; }
  virtual void setCallDepthLimit(unsigned int limit) { callDepthLimit_ = limit; }
  virtual RegexStepLimit getRegexStepLimit() const { return regexStepLimit_; }
  virtual void setRegexStepLimit(const RegexStepLimit &limit) { regexStepLimit_ = limit; }

protected:
  // Borrows `conf` and `memMgr`, which must outlive the context.
  EvaluationContext(VintrelConfiguration *conf, xercesc::MemoryManager *memMgr);

  VintrelConfiguration *conf_;
  ProxyMemoryManager internalMM_;
  EvaluationState state_;
  // The installed cache (borrowed; the derived context deletes its own).
  DocumentCache *docCache_;
  // Made on first use; the derived destructor clears it while the
  // documents its items belong to are still there.
  mutable std::unique_ptr<EqualityJoinCache> joins_;
  unsigned int callDepthLimit_ = CallDepth::DEFAULT_LIMIT;
  RegexStepLimit regexStepLimit_;

private:
  EvaluationContext(const EvaluationContext &);
  EvaluationContext &operator=(const EvaluationContext &);
};

#endif
