// The resolver chain, the implicit timezone and the evaluation state of the
// contexts.
#include "context/impl/ContextSupport.hpp"

#include <cassert>
#include <ctime>

#include "m_apm.h"

#include "memory/XPath2MemoryManager.hpp"

#include "items/ItemFactory.hpp"
#include "context/URIResolver.hpp"
#include "context/VintrelConfiguration.hpp"
#include "exceptions/XQException.hpp"
#include "items/ATDecimalOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/Timezone.hpp"
#include "runtime/ResultBufferImpl.hpp"
#include "items/ContextUtils.hpp"
#include "memory/XPath2NSUtils.hpp"


// Implements the evaluation half of a dynamic context. EvaluationContext passes itself as the
// context to its EvaluationState, which holds the focus, variables, time and timezone, and to the
// state's URIResolverChain, which asks the registered resolvers from newest to oldest and then the
// default. Builders, update factories and the interrupt test come from the configuration instead.
// Errors raised while resolving a named document or collection, or while parsing, pick up the
// caller's query position on the way out.
URIResolverChain::URIResolverChain(xercesc::MemoryManager *memMgr)
  : registered_(VintrelAllocator<URIResolverEntry>(memMgr))
{
}

void URIResolverChain::clear()
{
  // Newest first; each adopted resolver once.
  std::vector<URIResolver *> deleted;
  // The index runs from size down to 1 because a size_t cannot pass below zero. With A adopted, B
  // borrowed, A adopted again and A also the adopted default, the first step deletes A, B is
  // skipped, and the two later mentions of A are found in `deleted`, which is only compared by
  // address.
  for(size_t i = registered_.size(); i > 0; --i) {
    const URIResolverEntry &e = registered_[i - 1];
    if(!e.adopt) continue;
    bool seen = false;
    for(URIResolver *d : deleted) seen = seen || d == e.resolver;
    if(seen) continue;
    deleted.push_back(e.resolver);
    delete e.resolver;
  }
  if(default_.adopt && default_.resolver != 0) {
    bool seen = false;
    for(URIResolver *d : deleted) seen = seen || d == default_.resolver;
    if(!seen) delete default_.resolver;
  }
  // Forgetting the entries leaves the chain ready for new registrations and makes a second
  // clear(), such as the destructor's, find nothing to delete.
  registered_.clear();
  default_ = URIResolverEntry();
}

bool URIResolverChain::isReferenced(const URIResolver *resolver) const
{
  for(const URIResolverEntry &e : registered_)
    if(e.resolver == resolver) return true;
  return false;
}

void URIResolverChain::registerResolver(URIResolver *resolver, bool adopt)
{
  // The walks call through each registered entry without a null test, so null must not get into
  // the list.
  if(resolver != 0) registered_.push_back(URIResolverEntry(resolver, adopt));
}

void URIResolverChain::setDefault(URIResolver *resolver, bool adopt)
{
  if(resolver == default_.resolver) {
    // Still in use: never delete it; the caller only changes who owns it.
    default_.adopt = adopt && resolver != 0;
    return;
  }
  if(default_.adopt && default_.resolver != 0) {
    // Ownership moves rather than ends here. If R is registered as borrowed and is also the
    // adopted default, setting S as default marks R's entry as adopted, and clear() deletes R
    // later. Marking several entries of R does no harm, since clear() deletes each address once.
    if(isReferenced(default_.resolver)) {
      // A registered entry still uses it: that entry deletes it at the end.
      for(URIResolverEntry &e : registered_)
        if(e.resolver == default_.resolver) e.adopt = true;
    }
    else {
      delete default_.resolver;
    }
  }
  default_ = URIResolverEntry(resolver, adopt && resolver != 0);
}

namespace {

void locate(XQException &e, const LocationInfo *location)
{
  if(location != 0 && e.getXQueryLine() == 0) e.setXQueryPosition(location);
}

} // namespace

Sequence URIResolverChain::resolveDocument(const XMLCh *uri, DynamicContext *context,
                                           const LocationInfo *location, const QueryPathNode *projection) const
{
  // One sequence is handed to each resolver in turn. A resolver that answers true ends the walk
  // even if it added nothing, while the default's answer is ignored, so a URI that no resolver
  // takes gives an empty sequence and no error from here.
  Sequence result(context->getMemoryManager());
  try {
    for(size_t i = registered_.size(); i > 0; --i)
      if(registered_[i - 1].resolver->resolveDocument(result, uri, context, projection)) return result;
    if(default_.resolver != 0) default_.resolver->resolveDocument(result, uri, context, projection);
  }
  catch(XQException &e) {
    locate(e, location);
    // The bare throw passes on the same exception object, so its derived type and the position
    // just set both survive.
    throw;
  }
  return result;
}

Sequence URIResolverChain::resolveCollection(const XMLCh *uri, DynamicContext *context,
                                             const LocationInfo *location, const QueryPathNode *projection) const
{
  Sequence result(context->getMemoryManager());
  try {
    for(size_t i = registered_.size(); i > 0; --i)
      if(registered_[i - 1].resolver->resolveCollection(result, uri, context, projection)) return result;
    if(default_.resolver != 0) default_.resolver->resolveCollection(result, uri, context, projection);
  }
  catch(XQException &e) {
    locate(e, location);
    throw;
  }
  return result;
}

Sequence URIResolverChain::resolveDefaultCollection(DynamicContext *context, const QueryPathNode *projection) const
{
  // The same walk without a location: errors leave here exactly as the resolver raised them.
  Sequence result(context->getMemoryManager());
  for(size_t i = registered_.size(); i > 0; --i)
    if(registered_[i - 1].resolver->resolveDefaultCollection(result, context, projection)) return result;
  if(default_.resolver != 0) default_.resolver->resolveDefaultCollection(result, context, projection);
  return result;
}

bool URIResolverChain::putDocument(const Node::Ptr &document, const XMLCh *uri, DynamicContext *context) const
{
  for(size_t i = registered_.size(); i > 0; --i)
    if(registered_[i - 1].resolver->putDocument(document, uri, context)) return true;
  // Here the default's answer does count: false tells the caller that no resolver took the
  // document.
  if(default_.resolver != 0) return default_.resolver->putDocument(document, uri, context);
  return false;
}

RefCountPointer<const ATDurationOrDerived> ImplicitTimezone::fromMachine(const DynamicContext *context)
{
  // The machine's offset is whole minutes within range by construction.
  return context->getItemFactory()->createDayTimeDuration(MAPM(ContextUtils::getTimezone()), context);
}

// varStore and globalVarStore are declared before defaultVarStore, so they take its address before
// it is constructed; that is valid as long as nothing reads through them yet. Its null parent
// makes it the end of the lookup chain.
EvaluationState::EvaluationState(XPath2MemoryManager *memMgr)
  : contextItem(0),
    contextPosition(1),
    contextSize(1),
    varStore(&defaultVarStore),
    globalVarStore(&defaultVarStore),
    defaultVarStore(memMgr, 0),
    currentTime(time(0)),
    implicitTimezone(0),
    resolvers(memMgr)
{
}

void EvaluationState::clear()
{
  contextItem = 0;
  contextSize = 1;
  contextPosition = 1;
  implicitTimezone = 0;
  defaultVarStore.clear();
  // Installed stores are only borrowed and may be gone by the next evaluation, so both pointers
  // return to the state's own store.
  varStore = &defaultVarStore;
  globalVarStore = &defaultVarStore;
  currentTime = time(0);
}

void EvaluationState::setVariableStore(const VariableStore *store)
{
  assert(store != 0);
  varStore = store;
}

void EvaluationState::setExternalVariable(const XMLCh *namespaceURI, const XMLCh *name, const Sequence &value)
{
  // The binding goes into the own store even while another one is installed, so it is visible only
  // through a store that leads back to this one. The number of reads is unknown here, and a finite
  // count would drop the value at the last counted read.
  defaultVarStore.setVar(namespaceURI, name, Result(value), ResultBufferImpl::UNLIMITED_COUNT);
}

void EvaluationState::setExternalVariable(const XMLCh *qename, const Sequence &value,
                                          const DynamicContext *context)
{
  // For "my:x" the prefix "my" is looked up in the context's namespaces and the value is bound
  // under that URI and the local name "x".
  const XMLCh *prefix = XPath2NSUtils::getPrefix(qename, context->getMemoryManager());
  const XMLCh *uri = context->getUriBoundToPrefix(prefix, 0);
  setExternalVariable(uri, XPath2NSUtils::getLocalName(qename), value);
}

RefCountPointer<const ATDurationOrDerived> EvaluationState::getImplicitTimezone(const DynamicContext *context) const
{
  // Null means not yet computed. The member is mutable so that this const getter can fill it, and
  // later calls return the same offset until clear() or a new setting.
  if(implicitTimezone.isNull()) implicitTimezone = ImplicitTimezone::fromMachine(context);
  return implicitTimezone;
}

void EvaluationState::setImplicitTimezone(const RefCountPointer<const ATDurationOrDerived> &timezoneAsDuration,
                                          const DynamicContext *context)
{
  // The same range and whole-minute rules as a value's own timezone.
  Timezone::validate(timezoneAsDuration->asSeconds(context)->asMAPM());
  // Assigned only after validate has returned, so an offset that raises leaves the old one in
  // force. The check works on seconds: an offset of five and a half hours arrives as 19800.
  implicitTimezone = timezoneAsDuration;
}

Node::Ptr EvaluationState::parseDocument(DocumentCache *cache, xercesc::InputSource &srcToUse,
                                         DynamicContext *context, const LocationInfo *location,
                                         const QueryPathNode *projection)
{
  try {
    return cache->parseDocument(srcToUse, context, projection);
  }
  catch(XQException &e) {
    locate(e, location);
    throw;
  }
}

// state_ is given the address of internalMM_, so internalMM_ must stay declared before it in the
// class: members are initialised in declaration order, whatever this list says.
EvaluationContext::EvaluationContext(VintrelConfiguration *conf, xercesc::MemoryManager *memMgr)
  : conf_(conf), internalMM_(memMgr), state_(&internalMM_), docCache_(0)
{
}

void EvaluationContext::setExternalVariable(const XMLCh *namespaceURI, const XMLCh *name, const Sequence &value)
{
  state_.setExternalVariable(namespaceURI, name, value);
}

void EvaluationContext::setExternalVariable(const XMLCh *qename, const Sequence &value)
{
  state_.setExternalVariable(qename, value, this);
}

RefCountPointer<const ATDurationOrDerived> EvaluationContext::getImplicitTimezone() const
{
  return state_.getImplicitTimezone(this);
}

void EvaluationContext::setImplicitTimezone(const RefCountPointer<const ATDurationOrDerived> &timezoneAsDuration)
{
  state_.setImplicitTimezone(timezoneAsDuration, this);
}

void EvaluationContext::registerURIResolver(URIResolver *resolver, bool adopt)
{
  state_.resolvers.registerResolver(resolver, adopt);
}

void EvaluationContext::setDefaultURIResolver(URIResolver *resolver, bool adopt)
{
  state_.resolvers.setDefault(resolver, adopt);
}

Sequence EvaluationContext::resolveDocument(const XMLCh *uri, const LocationInfo *location,
                                            const QueryPathNode *projection)
{
  return state_.resolvers.resolveDocument(uri, this, location, projection);
}

Sequence EvaluationContext::resolveCollection(const XMLCh *uri, const LocationInfo *location,
                                              const QueryPathNode *projection)
{
  return state_.resolvers.resolveCollection(uri, this, location, projection);
}

Sequence EvaluationContext::resolveDefaultCollection(const QueryPathNode *projection)
{
  return state_.resolvers.resolveDefaultCollection(this, projection);
}

bool EvaluationContext::putDocument(const Node::Ptr &document, const XMLCh *uri)
{
  return state_.resolvers.putDocument(document, uri, this);
}

Node::Ptr EvaluationContext::parseDocument(xercesc::InputSource &srcToUse, const LocationInfo *location,
                                           const QueryPathNode *projection)
{
  // docCache_ starts as null and is used here without a test, so a cache must be installed before
  // the first parse.
  return EvaluationState::parseDocument(docCache_, srcToUse, this, location, projection);
}

SequenceBuilder *EvaluationContext::createSequenceBuilder() const
{
  return conf_->createSequenceBuilder(this);
}

UpdateFactory *EvaluationContext::createUpdateFactory() const
{
  // The cast is needed because this method is const while the factory takes a modifiable manager.
  // The caller owns the factory, but it is given this context's manager and so must not outlive
  // the context.
  return conf_->createUpdateFactory(const_cast<ProxyMemoryManager *>(&internalMM_));
}

void EvaluationContext::testInterrupt() const
{
  conf_->testInterrupt();
}

EqualityJoinCache *EvaluationContext::getEqualityJoinCache() const
{
  // The cache stays owned by joins_, so the returned pointer is good only until
  // clearEqualityJoinCache or the context's end; the next call after a clear makes a new cache.
  if(!joins_) joins_.reset(new EqualityJoinCache);
  return joins_.get();
}
