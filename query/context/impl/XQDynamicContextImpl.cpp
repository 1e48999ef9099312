// XQDynamicContextImpl: the evaluation context over a static context.
#include "context/impl/XQDynamicContextImpl.hpp"

#include <xercesc/dom/DOMXPathNSResolver.hpp>

#include "items/ItemFactory.hpp"
#include "context/VintrelConfiguration.hpp"
#include "exceptions/ContextException.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/NamespaceLookupException.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "memory/XPath2Utils.hpp"

// Implements an evaluation context that lays its own state over a static context, which it borrows
// and which must outlive it. Part of the static half is read through on each call. The namespace
// resolver, default element namespace, message listener and projection flag are instead copied at
// construction, and the default collation can be overridden. The remaining static setters and a
// number of getters raise an error. The item factory is made for each context, and the document
// cache is derived from the static one where possible and shared otherwise.
XERCES_CPP_NAMESPACE_USE

namespace {

// Being noreturn lets refused methods that have a return type, such as getVariableTypeStore, end
// without a return statement.
[[noreturn]] void refuseChange(const ErrorSite &site)
{
  raiseError(VintrelError::ProxyContextChange, site, 0);
}

// Raising keeps a refused read from being mistaken for an answer: a plain false or null would look
// like a real setting.
[[noreturn]] void refuseRead(const ErrorSite &site)
{
  raiseError(VintrelError::ProxyContextRead, site, 0);
}

} // namespace

XQDynamicContextImpl::XQDynamicContextImpl(VintrelConfiguration *conf, const StaticContext *staticContext,
                                           MemoryManager *memMgr)
  : EvaluationContext(conf, memMgr),
    staticContext_(staticContext),
    createMemMgr_(memMgr),
    nsResolver_(staticContext->getNSResolver()),
    defaultCollationURI_(0),
    defaultElementNS_(staticContext->getDefaultElementAndTypeNS()),
    regexStore_(0),
    itemFactory_(0),
    debugListener_(0),
    stackFrame_(0),
    messageListener_(staticContext->getMessageListener()),
    projection_(staticContext->getProjection()),
    memMgr_(&internalMM_),
    ownedDocCache_(0),
    ownedItemFactory_(0)
{
  // A cache that cannot be derived is shared with the static context.
  DocumentCache *staticCache = staticContext->getDocumentCache();
  // Only a derived cache is recorded as owned. If derivation gives null, docCache_ points to the
  // static context's cache and ownedDocCache_ stays null, so the destructor leaves the shared
  // cache alone.
  ownedDocCache_ = staticCache != 0 ? staticCache->createDerivedCache(memMgr) : 0;
  docCache_ = ownedDocCache_ != 0 ? ownedDocCache_ : staticCache;

  // The factory is bound to docCache_, so it can be made only after the choice between derived and
  // shared cache.
  ownedItemFactory_ = itemFactory_ = conf_->createItemFactory(docCache_, &internalMM_);

  // A derived cache is given the static context's entity resolver explicitly. The test is needed
  // because setXMLEntityResolver dereferences docCache_.
  if(docCache_ != 0) setXMLEntityResolver(staticContext->getXMLEntityResolver());

  state_.resolvers.setDefault(conf_->createDefaultURIResolver(&internalMM_), true);
}

XQDynamicContextImpl::~XQDynamicContextImpl()
{
  clearEqualityJoinCache();
  // state_ belongs to the base class and would otherwise keep its items until after the factory
  // below is gone.
  state_.contextItem = 0;
  state_.implicitTimezone = 0;
  state_.defaultVarStore.clear();

  // The factory was built over docCache_, which may be the very cache deleted next, so it has to
  // go first.
  delete ownedItemFactory_;
  delete ownedDocCache_;

  // The default resolver made by the constructor lives in internalMM_, so it is dropped before the
  // base class takes that manager down.
  state_.resolvers.clear();
}

// Read through to the static context.

DynamicContext *XQDynamicContextImpl::createModuleContext(MemoryManager *memMgr) const
{
  return staticContext_->createModuleContext(memMgr);
}

DynamicContext *XQDynamicContextImpl::createDynamicContext(MemoryManager *memMgr) const
{
  // The new context is built over the static context, not over this one, so namespace and
  // collation overrides made here do not carry over to it.
  return staticContext_->createDynamicContext(memMgr);
}

DynamicContext *XQDynamicContextImpl::createDebugQueryContext(const Item::Ptr &contextItem, size_t contextPosition,
                                                              size_t contextSize, const VariableStore *variables,
                                                              const DOMXPathNSResolver *nsResolver,
                                                              const XMLCh *defaultElementNS,
                                                              MemoryManager *memMgr) const
{
  // The frame's item, position, size and variables travel as arguments, because the static context
  // knows nothing of this evaluation.
  return staticContext_->createDebugQueryContext(contextItem, contextPosition, contextSize, variables, nsResolver,
                                                 defaultElementNS, memMgr);
}

Vintrel::Language XQDynamicContextImpl::getLanguage() const
{
  return staticContext_->getLanguage();
}

bool XQDynamicContextImpl::isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName,
                                                   const XMLCh *uriToCheck, const XMLCh *typeNameToCheck) const
{
  return staticContext_->isTypeOrDerivedFromType(uri, typeName, uriToCheck, typeNameToCheck);
}

VectorOfStrings *XQDynamicContextImpl::resolveModuleURI(const XMLCh *uri) const
{
  return staticContext_->resolveModuleURI(uri);
}

const XQUserFunction *XQDynamicContextImpl::lookUpNamedTemplate(const XMLCh *uri, const XMLCh *name) const
{
  return staticContext_->lookUpNamedTemplate(uri, name);
}

const UserFunctions &XQDynamicContextImpl::getTemplateRules() const
{
  return staticContext_->getTemplateRules();
}

Collation *XQDynamicContextImpl::getCollation(const XMLCh *uri, const LocationInfo *location) const
{
  // A relative URI is resolved against the static base URI, and the search covers the static
  // context's collations. There are no local ones, since addCollation is refused here.
  return staticContext_->getCollation(uri, location);
}

const XMLCh *XQDynamicContextImpl::getBaseURI() const
{
  return staticContext_->getBaseURI();
}

StaticContext::ConstructionMode XQDynamicContextImpl::getConstructionMode() const
{
  return staticContext_->getConstructionMode();
}

bool XQDynamicContextImpl::getInheritNamespaces() const
{
  return staticContext_->getInheritNamespaces();
}

bool XQDynamicContextImpl::getPreserveNamespaces() const
{
  return staticContext_->getPreserveNamespaces();
}

// The context's own fields.

const XMLCh *XQDynamicContextImpl::getUriBoundToPrefix(const XMLCh *prefix, const LocationInfo *location) const
{
  // The rules are those of the static context, but the search uses this context's nsResolver_,
  // which may differ from the static one. No prefix gives null rather than an error.
  if(prefix == 0 || *prefix == 0) return 0;

  const XMLCh *uri = nsResolver_ != 0 ? nsResolver_->lookupNamespaceURI(prefix) : 0;
  // An empty URI is treated as no binding and falls through to the error.
  if(uri != 0 && *uri != 0) return uri;

  VINTREL_RAISE_TEXT(UnboundPrefix,
                     XPath2Utils::concatStrings(u"No namespace for prefix '", prefix, getMemoryManager()), location);
}

const XMLCh *XQDynamicContextImpl::getPrefixBoundToUri(const XMLCh *uri) const
{
  return nsResolver_ != 0 ? nsResolver_->lookupPrefix(uri) : 0;
}

void XQDynamicContextImpl::setDefaultElementAndTypeNS(const XMLCh *newNS)
{
  // Overrides the copied value for this context alone. Pooling in internalMM_ ties the string to
  // this context, whatever manager is installed with setMemoryManager.
  defaultElementNS_ = internalMM_.getPooledString(newNS);
}

void XQDynamicContextImpl::setXMLEntityResolver(XMLEntityResolver *handler)
{
  // When no derived cache could be made, docCache_ is the static context's, so the handler changes
  // there as well. docCache_ must not be null.
  docCache_->setXMLEntityResolver(handler);
}

XMLEntityResolver *XQDynamicContextImpl::getXMLEntityResolver() const
{
  return docCache_->getXMLEntityResolver();
}

Collation *XQDynamicContextImpl::getDefaultCollation(const LocationInfo *location) const
{
  // Null means that no override was set, and the static default applies. An override is kept as a
  // name, so an unknown one raises here at lookup and not when it is set.
  if(defaultCollationURI_ != 0) return getCollation(defaultCollationURI_, location);
  return staticContext_->getDefaultCollation(location);
}

void XQDynamicContextImpl::setDefaultCollation(const XMLCh *uri)
{
  // The string goes into the installed memory manager, which may be one borrowed from another
  // context and must then last as long as this one uses the name.
  defaultCollationURI_ = getMemoryManager()->getPooledString(uri);
}

// Refused: the static half belongs to the static context.

void XQDynamicContextImpl::setContextItemType(const StaticType &) { refuseChange(VINTREL_SITE); }
// Several contexts can be built over one static context, so a change let through by this or the
// setters below would alter the others too.
void XQDynamicContextImpl::setXPath1CompatibilityMode(bool) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setNamespaceBinding(const XMLCh *, const XMLCh *) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setDefaultFuncNS(const XMLCh *) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setModuleResolver(ModuleResolver *) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::addSchemaLocation(const XMLCh *, VectorOfStrings *, const LocationInfo *)
{
  refuseChange(VINTREL_SITE);
}
// Refused as a change although it is a getter: the pointer it would return lets the caller declare
// variables in the static context's store.
VariableTypeStore *XQDynamicContextImpl::getVariableTypeStore() { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::addTemplate(XQUserFunction *) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::addCustomFunction(FuncFactory *) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::removeCustomFunction(FuncFactory *) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setExternalFunctionResolver(ExternalFunctionResolver *) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::addExternalFunction(const ExternalFunction *) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::addCollation(Collation *) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setBaseURI(const XMLCh *) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setNodeSetOrdering(NodeSetOrdering) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setConstructionMode(ConstructionMode) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setPreserveBoundarySpace(bool) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setDefaultFLWOROrderingMode(FLWOROrderingMode) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setInheritNamespaces(bool) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setPreserveNamespaces(bool) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setRevalidationMode(DocumentCache::ValidationMode) { refuseChange(VINTREL_SITE); }
void XQDynamicContextImpl::setDoLintWarnings(bool) { refuseChange(VINTREL_SITE); }
// Handing out a name advances a counter in the static context, so this too counts as a change.
const XMLCh *XQDynamicContextImpl::allocateTempVarName(const XMLCh *) { refuseChange(VINTREL_SITE); }

// Not all of the static interface can be read here: this getter and the ones below raise even
// though the static context has an answer. Code that needs these values must ask the static
// context itself.
const StaticType &XQDynamicContextImpl::getContextItemType() const { refuseRead(VINTREL_SITE); }
bool XQDynamicContextImpl::getXPath1CompatibilityMode() const { refuseRead(VINTREL_SITE); }
const XMLCh *XQDynamicContextImpl::getDefaultFuncNS() const { refuseRead(VINTREL_SITE); }
ModuleResolver *XQDynamicContextImpl::getModuleResolver() const { refuseRead(VINTREL_SITE); }
ASTNode *XQDynamicContextImpl::lookUpFunction(const XMLCh *, const XMLCh *, const VectorOfASTNode &) const
{
  // This context has no function table of its own, so function names have to be resolved against
  // the static context before evaluation.
  refuseRead(VINTREL_SITE);
}
ExternalFunctionResolver *XQDynamicContextImpl::getExternalFunctionResolver() const { refuseRead(VINTREL_SITE); }
const ExternalFunction *XQDynamicContextImpl::lookUpExternalFunction(const XMLCh *, const XMLCh *, size_t) const
{
  refuseRead(VINTREL_SITE);
}
StaticContext::NodeSetOrdering XQDynamicContextImpl::getNodeSetOrdering() const { refuseRead(VINTREL_SITE); }
bool XQDynamicContextImpl::getPreserveBoundarySpace() const { refuseRead(VINTREL_SITE); }
StaticContext::FLWOROrderingMode XQDynamicContextImpl::getDefaultFLWOROrderingMode() const
{
  refuseRead(VINTREL_SITE);
}
DocumentCache::ValidationMode XQDynamicContextImpl::getRevalidationMode() const { refuseRead(VINTREL_SITE); }
bool XQDynamicContextImpl::getDoLintWarnings() const { refuseRead(VINTREL_SITE); }

// Evaluation state.

DynamicContext *XQDynamicContextImpl::createModuleDynamicContext(const DynamicContext *moduleCtx,
                                                                 MemoryManager *memMgr) const
{
  // moduleCtx becomes the static context of the result, and this context only lends its run-time
  // settings. XQContextImpl has the same sequence, so a setting added to one usually belongs in
  // the other.
  XQDynamicContextImpl *result = new(memMgr) XQDynamicContextImpl(conf_, moduleCtx, memMgr);
  result->setMemoryManager(getMemoryManager());
  // Replaces the default resolver that the result's constructor made for itself. With false, this
  // one and those registered below remain this context's to delete, so it must outlive the result.
  result->setDefaultURIResolver(state_.resolvers.getDefault(), false);
  for(const URIResolverEntry &e : state_.resolvers.getRegistered())
    result->registerURIResolver(e.resolver, false);
  // Overrides the entity resolver that the constructor took from moduleCtx, so documents opened by
  // the module use the importing side's handler.
  result->setXMLEntityResolver(docCache_->getXMLEntityResolver());
  result->setMessageListener(messageListener_);
  result->setDebugListener(debugListener_);
  result->setStackFrame(stackFrame_);
  result->setCallDepthLimit(callDepthLimit_);
  result->setRegexStepLimit(regexStepLimit_);
  // Runs last so that the configuration can override the values copied above.
  conf_->populateDynamicContext(result);
  return result;
}

void XQDynamicContextImpl::clearDynamicContext()
{
  // Drops a resolver installed since construction. The static context is asked again, so a
  // resolver replaced there in the meantime is picked up. Overrides of the default element
  // namespace and default collation are separate fields and stay in force.
  nsResolver_ = staticContext_->getNSResolver();
  state_.clear();
}
