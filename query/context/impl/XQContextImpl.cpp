// XQContextImpl: construction, destruction and the static context.
// XQContextImplDynamic.cpp holds the evaluation state and the derivations.
#include "context/impl/XQContextImpl.hpp"

#include <cassert>
#include <new>

#include <xercesc/dom/DOMXPathNSResolver.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUri.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/Collation.hpp"
#include "context/ContextFunctions.hpp"
#include "context/ExternalFunctionResolver.hpp"
#include "items/ItemFactory.hpp"
#include "context/ModuleResolver.hpp"
#include "context/URIResolver.hpp"
#include "context/VariableTypeStore.hpp"
#include "context/VintrelConfiguration.hpp"
#include "dom-api/VintrelNSResolverImpl.hpp"
#include "exceptions/ContextException.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/NamespaceLookupException.hpp"
#include "exceptions/StaticErrorException.hpp"
#include "exceptions/TypeNotFoundException.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "context/LibraryGlobals.hpp"
#include "memory/XPath2Utils.hpp"

// Sets up and tears down the full context of a query and answers the lookups made while it is
// compiled. The constructor fills the shared fields in order of dependence: namespace resolver,
// document cache, the item factory over that cache, then collations and prefix bindings. String
// setters pool their argument so that the fields can be bare pointers. Lookups of namespaces,
// templates, functions and collations read those fields and either return null or raise an error
// when nothing matches. The destructor works the other way round, releasing values before the
// factory and the factory before its cache.
XERCES_CPP_NAMESPACE_USE

XQContextImpl::XQContextImpl(VintrelConfiguration *conf, Vintrel::Language language, MemoryManager *memMgr)
  : EvaluationContext(conf, memMgr),
    language_(language),
    createMemMgr_(memMgr),
    contextItemType_(StaticType::ITEM_TYPE, 0, 1),
    xpath1Compatibility_(false),
    nsResolver_(0),
    globalNSResolver_(0),
    defaultElementNS_(0),
    functionNS_(ContextFunctions::installed()->functionURI()),
    ownedDocCache_(0),
    ownedItemFactory_(0),
    varTypeStore_(0),
    templates_(new(&internalMM_) RefHashTableOf<XQUserFunction>(29, false, &internalMM_)),
    templateRules_(VintrelAllocator<XQUserFunction *>(&internalMM_)),
    functionTable_(0),
    collations_(VintrelAllocator<Collation *>(&internalMM_)),
    defaultCollationURI_(0),
    constructionMode_(CONSTRUCTION_MODE_PRESERVE),
    ordering_(ORDERING_ORDERED),
    flworOrderingMode_(FLWOR_ORDER_EMPTY_LEAST),
    preserveBoundarySpace_(false),
    preserveNamespaces_(true),
    inheritNamespaces_(true),
    revalidationMode_(DocumentCache::VALIDATION_LAX),
    messageListener_(0),
    baseURI_(0),
    regexStore_(0),
    itemFactory_(0),
    moduleResolver_(0),
    exFuncResolver_(0),
    resolvedExternalFunctions_(VintrelAllocator<const ExternalFunction *>(&internalMM_)),
    debugListener_(0),
    stackFrame_(0),
    projection_(true),
    lint_(false),
    tmpVarCounter_(0),
    framePosition_(1),
    frameSize_(1),
    frameVariables_(0),
    memMgr_(&internalMM_)
{
  globalNSResolver_ = new(internalMM_.allocate(sizeof(VintrelNSResolverImpl)))
    VintrelNSResolverImpl(&internalMM_, 0, 0);
  // Lookups go through nsResolver_, while setNamespaceBinding writes to globalNSResolver_. They
  // start as one object, so new bindings are visible to lookups until setNSResolver installs
  // another.
  nsResolver_ = globalNSResolver_;

  // The cache comes first because the factory is built over it. The owned pointers remember what
  // was made here, so a later setItemFactory changes only the factory in use and the destructor
  // still deletes this one.
  ownedDocCache_ = docCache_ = conf_->createDocumentCache(memMgr);
  ownedItemFactory_ = itemFactory_ = conf_->createItemFactory(docCache_, &internalMM_);

  varTypeStore_ = internalMM_.createVariableTypeStore();

  const ContextFunctions *functions = ContextFunctions::installed();
  // An update language has its table from the start, so addCustomFunction and addExternalFunction
  // find it non-null and do not create one with false.
  if(Vintrel::isUpdate(language_)) functionTable_ = functions->createTable(&internalMM_, true);

  // The default collation is kept as a name and found by searching collations_, so this one must
  // be registered for the default to resolve.
  addCollation(internalMM_.createCollation(&gCodepointCollation));
  setDefaultCollation(gCodepointCollation.getCollationName());

  state_.resolvers.setDefault(conf_->createDefaultURIResolver(&internalMM_), true);

  // functionNS_ was initialised with the same functionURI, so an unprefixed function name and one
  // written with fn start out in the same namespace.
  if(Vintrel::isXQuery(language_)) {
    setNamespaceBinding(u"xs", SchemaSymbols::fgURI_SCHEMAFORSCHEMA);
    setNamespaceBinding(u"xsi", SchemaSymbols::fgURI_XSI);
    setNamespaceBinding(u"fn", functions->functionURI());
    setNamespaceBinding(u"local", functions->localFunctionsURI());
  }
  if(!Vintrel::isXSLT(language_))
    setNamespaceBinding(functions->engineFunctionPrefix(), functions->engineFunctionURI());
}

XQContextImpl::~XQContextImpl()
{
  clearEqualityJoinCache();
  varTypeStore_->clear();
  // Items and variable values are let go while the factory and cache still exist. Left to the base
  // class destructor, they would be released after both were deleted.
  state_.contextItem = 0;
  state_.implicitTimezone = 0;
  state_.defaultVarStore.clear();
  delete varTypeStore_;

  // Only what the configuration made for this context; factories and
  // caches installed by callers stay theirs.
  delete ownedItemFactory_;
  // The factory was created over this cache, so the cache goes second. After borrowFactories both
  // pointers are null and these deletes do nothing.
  delete ownedDocCache_;

  // The default resolver was built in internalMM_, so it has to be dropped while that manager is
  // still alive.
  state_.resolvers.clear();

  for(const ExternalFunction *f : resolvedExternalFunctions_)
    ContextFunctions::installed()->deleteExternalFunction(f);

  // internalMM_ (EvaluationContext's) goes last and frees the namespace
  // resolver, the function table, the collations and the pooled strings.
}

// Called on a newly built context, before its own factory has made any items. The owned pointers
// are nulled so that the destructor does not delete the objects a second time. The lender keeps
// ownership and must outlive this context.
void XQContextImpl::borrowFactories(DocumentCache *cache, ItemFactory *factory)
{
  delete ownedItemFactory_;
  delete ownedDocCache_;
  ownedItemFactory_ = 0;
  ownedDocCache_ = 0;
  docCache_ = cache;
  itemFactory_ = factory;
}

// A null or empty prefix yields null without an error, so the caller decides what a missing prefix
// means. A prefix that maps to an empty URI counts as unbound, like one with no answer or no
// resolver at all, and raises UnboundPrefix.
const XMLCh *XQContextImpl::getUriBoundToPrefix(const XMLCh *prefix, const LocationInfo *location) const
{
  if(prefix == 0 || *prefix == 0) return 0;

  const XMLCh *uri = nsResolver_ != 0 ? nsResolver_->lookupNamespaceURI(prefix) : 0;
  if(uri != 0 && *uri != 0) return uri;

  VINTREL_RAISE_TEXT(UnboundPrefix,
                     XPath2Utils::concatStrings(u"No namespace for prefix '", prefix, getMemoryManager()), location);
}

const XMLCh *XQContextImpl::getPrefixBoundToUri(const XMLCh *uri) const
{
  return nsResolver_ != 0 ? nsResolver_->lookupPrefix(uri) : 0;
}

void XQContextImpl::setNamespaceBinding(const XMLCh *prefix, const XMLCh *uri)
{
  // The check runs before the add, so a binding that it rejects by raising never reaches the
  // resolver.
  VintrelNSResolverImpl::forbiddenBindingCheck(prefix, uri, 0);
  globalNSResolver_->addNamespaceBinding(prefix, uri);
}

void XQContextImpl::setDefaultElementAndTypeNS(const XMLCh *newNS)
{
  // Interned: callers often pass a buffer that dies before the context.
  defaultElementNS_ = internalMM_.getPooledString(newNS);
}

void XQContextImpl::setDefaultFuncNS(const XMLCh *newNS)
{
  // internalMM_ is used rather than getMemoryManager(), which setMemoryManager can replace, so the
  // string lives as long as this context.
  functionNS_ = internalMM_.getPooledString(newNS);
}

bool XQContextImpl::isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName, const XMLCh *uriToCheck,
                                            const XMLCh *typeNameToCheck) const
{
  return docCache_->isTypeOrDerivedFromType(uri, typeName, uriToCheck, typeNameToCheck);
}

void XQContextImpl::setXMLEntityResolver(XMLEntityResolver *handler)
{
  // The handler is stored in the document cache, not here. A debug query context borrows its
  // cache, so setting a handler there sets it for the lender too.
  docCache_->setXMLEntityResolver(handler);
}

XMLEntityResolver *XQContextImpl::getXMLEntityResolver() const
{
  return docCache_->getXMLEntityResolver();
}

// The result is never null: without a module resolver it is an empty vector. Its memory comes from
// the current memory manager, so it must not be released with a plain delete.
VectorOfStrings *XQContextImpl::resolveModuleURI(const XMLCh *uri) const
{
  XPath2MemoryManager *mm = getMemoryManager();
  VectorOfStrings *result =
    new(mm->allocate(sizeof(VectorOfStrings))) VectorOfStrings(VintrelAllocator<const XMLCh *>(mm));
  if(moduleResolver_ != 0) moduleResolver_->findModuleLocations(*result, uri, this);
  return result;
}

void XQContextImpl::addSchemaLocation(const XMLCh *uri, VectorOfStrings *locations, const LocationInfo *location)
{
  docCache_->addSchemaLocation(uri, locations, this, location);
}

void XQContextImpl::addTemplate(XQUserFunction *tp)
{
  // Registering the name first means that a duplicate raises before the template reaches
  // templateRules_. A template without a name passes through and is added to the rules only.
  addNamedTemplate(tp);
  templateRules_.push_back(tp);
}

void XQContextImpl::addNamedTemplate(XQUserFunction *tp)
{
  const ContextFunctions *functions = ContextFunctions::installed();
  const XMLCh *uri, *name, *hash;
  const LocationInfo *location;
  functions->describeTemplate(tp, uri, name, hash, location);
  if(name == 0) return;
  // The table was created without ownership of its elements and keeps the key pointer as given, so
  // the key is pooled in the manager that also holds the table.
  const XMLCh *key = internalMM_.getPooledString(hash);
  if(templates_->containsKey(key)) {
    XPath2MemoryManager *mm = getMemoryManager();
    // For a template b in namespace urn:a, the two concatenations give a text ending in {urn:a}b.
    const XMLCh *msg =
      XPath2Utils::concatStrings(u"Multiple templates have the same expanded QName {", uri, u"}", mm);
    VINTREL_RAISE_TEXT(DuplicateTemplateName, XPath2Utils::concatStrings(msg, name, mm), location);
  }
  functions->enterTemplate(templates_, key, tp);
}

const XQUserFunction *XQContextImpl::lookUpNamedTemplate(const XMLCh *uri, const XMLCh *name) const
{
  // The key is the name followed directly by the URI, b and urn:a giving burn:a, and a null part
  // adds nothing. It has to equal the hash that describeTemplate supplies on entry, or the
  // template is not found.
  XMLBuffer key(1023, getMemoryManager());
  if(name != 0) key.append(name);
  if(uri != 0) key.append(uri);
  return templates_->get(key.getRawBuffer());
}

void XQContextImpl::addCustomFunction(FuncFactory *func)
{
  const ContextFunctions *functions = ContextFunctions::installed();
  // The table is made on first need. Until then it is null, which the lookups pass on as it is and
  // removeCustomFunction treats as nothing to remove.
  if(functionTable_ == 0) functionTable_ = functions->createTable(&internalMM_, false);
  functions->insertFunction(functionTable_, func);
}

void XQContextImpl::removeCustomFunction(FuncFactory *func)
{
  if(functionTable_ != 0) ContextFunctions::installed()->removeFunction(functionTable_, func);
}

ASTNode *XQContextImpl::lookUpFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &v) const
{
  const ContextFunctions *functions = ContextFunctions::installed();
  ASTNode *result = functions->lookUpFunction(uri, name, v, getMemoryManager(), functionTable_);
  // Only a call with exactly one argument can be a type constructor, so with none or two the
  // failed lookup is returned as null.
  if(result != 0 || v.size() != 1 || itemFactory_ == 0) return result;

  // One argument: the name may be an atomic type's constructor function.
  try {
    bool isPrimitive = false;
    // Called only to see whether it throws: the index and the flag are not used. If xs:integer is
    // missing from the function table but known here as a type, a call with one argument becomes a
    // constructor call.
    itemFactory_->getPrimitiveTypeIndex(uri, name, isPrimitive);
  }
  catch(const TypeNotFoundException &) {
    return 0;
  }
  XPath2MemoryManager *mm = getMemoryManager();
  return functions->createConstructorFunction(mm->getPooledString(uri), mm->getPooledString(name), v, mm);
}

void XQContextImpl::addExternalFunction(const ExternalFunction *func)
{
  const ContextFunctions *functions = ContextFunctions::installed();
  if(functionTable_ == 0) functionTable_ = functions->createTable(&internalMM_, false);
  // Functions added this way are not recorded in resolvedExternalFunctions_, so the destructor
  // does not delete them.
  functions->insertExternalFunction(functionTable_, func);
}

const ExternalFunction *XQContextImpl::lookUpExternalFunction(const XMLCh *uri, const XMLCh *name,
                                                              size_t numArgs) const
{
  // The resolver is asked before the table, so its answer hides a registered function of the same
  // name and arity. Its answers are recorded because the destructor deletes them.
  if(exFuncResolver_ != 0) {
    const ExternalFunction *result = exFuncResolver_->findExternalFunction(uri, name, numArgs, this);
    if(result != 0) {
      resolvedExternalFunctions_.push_back(result);
      return result;
    }
  }
  return ContextFunctions::installed()->lookUpExternalFunction(uri, name, numArgs, functionTable_);
}

Collation *XQContextImpl::getCollation(const XMLCh *uri, const LocationInfo *location) const
{
  const XMLCh *baseURI = getBaseURI();
  // Only a URI that is not valid on its own is made absolute, and only if there is a base URI.
  // With a base ending in /coll/ the text de becomes a URI ending in /coll/de.
  if(uri != 0 && !XMLUri::isValidURI(false, uri) && baseURI != 0 && *baseURI != 0) {
    try {
      XMLUri base(baseURI, getMemoryManager());
      XMLUri resolved(&base, uri, getMemoryManager());
      // The resolved text belongs to a local object that dies with this block, so it is pooled
      // before uri points to it.
      uri = getMemoryManager()->getPooledString(resolved.getUriText());
    }
    catch(XMLException &) {
      // Unresolvable: look the text up as it is.
    }
  }

  // The first match wins, so a collation added later under a name already present is not reached.
  for(Collation *c : collations_)
    if(XPath2Utils::equals(c->getCollationName(), uri)) return c;

  VINTREL_RAISE_TEXT(UnknownCollation,
                     XPath2Utils::concatStrings(u"The requested collation ('", uri, getMemoryManager()), location);
}

Collation *XQContextImpl::getDefaultCollation(const LocationInfo *location) const
{
  // The name is looked up on each call, so a default may be set before its collation is added. An
  // unknown name raises here, not in setDefaultCollation.
  return getCollation(defaultCollationURI_, location);
}

void XQContextImpl::setDefaultCollation(const XMLCh *uri)
{
  defaultCollationURI_ = getMemoryManager()->getPooledString(uri);
}

void XQContextImpl::setBaseURI(const XMLCh *newURI)
{
  baseURI_ = internalMM_.getPooledString(newURI);
}

const XMLCh *XQContextImpl::allocateTempVarName(const XMLCh *prefix)
{
  XMLBuffer buf(20, getMemoryManager());
  // A # cannot occur in a variable name written in a query, so these names cannot clash with the
  // user's. The counter is shared by all prefixes: a first call without a prefix gives #tmp0, and
  // a second with x gives #x1.
  buf.append(u'#');
  buf.append(prefix != 0 ? prefix : u"tmp");
  XPath2Utils::numToBuf(tmpVarCounter_, buf);
  ++tmpVarCounter_;
  return getMemoryManager()->getPooledString(buf.getRawBuffer());
}
