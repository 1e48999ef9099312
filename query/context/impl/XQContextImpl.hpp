// XQContextImpl: the full context of a query. It holds the static context
// that the parser and the optimiser fill (namespaces, functions, templates,
// collations, modes, resolvers) together with one evaluation state (focus,
// variables, time, timezone, URI resolvers), and derives the other contexts
// that evaluation needs (XQContextImpl.cpp for the static half,
// XQContextImplDynamic.cpp for the evaluation half and the derivations).
//
// Ownership: the context owns its memory manager (a ProxyMemoryManager over
// the creating one), the document cache and item factory that its
// configuration made for it, its variable type store, the resolvers it
// adopted and the external functions its resolver answered. Objects that a
// caller installs with a setter are borrowed and never deleted.
#ifndef VINTREL_CONTEXT_IMPL_XQCONTEXTIMPL_HPP
#define VINTREL_CONTEXT_IMPL_XQCONTEXTIMPL_HPP

#include <vector>

#include <xercesc/util/RefHashTableOf.hpp>

#include "items/DynamicContext.hpp"
#include "context/VarStoreImpl.hpp"
#include "context/impl/ContextSupport.hpp"
#include "memory/ProxyMemoryManager.hpp"
#include "memory/VintrelAllocator.hpp"

class FunctionLookup;
class VintrelNSResolverImpl;

class XQContextImpl : public EvaluationContext
{
public:
  // A URI resolver and whether the context deletes it.
  typedef URIResolverEntry ResolverEntry;

  // Borrows `conf` and `memMgr`; both must outlive the context.
  XQContextImpl(VintrelConfiguration *conf, Vintrel::Language language,
                xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager);
  virtual ~XQContextImpl();

  // StaticContext.
  virtual DynamicContext *createModuleContext(xercesc::MemoryManager *memMgr) const;
  virtual DynamicContext *createDynamicContext(xercesc::MemoryManager *memMgr) const;
  virtual DynamicContext *createDebugQueryContext(const Item::Ptr &contextItem, size_t contextPosition,
                                                  size_t contextSize, const VariableStore *variables,
                                                  const xercesc::DOMXPathNSResolver *nsResolver,
                                                  const XMLCh *defaultElementNS,
                                                  xercesc::MemoryManager *memMgr) const;
  virtual Vintrel::Language getLanguage() const { return language_; }
  virtual ItemFactory *getItemFactory() const { return itemFactory_; }
  virtual void setItemFactory(ItemFactory *factory) { itemFactory_ = factory; }
  virtual const StaticType &getContextItemType() const { return contextItemType_; }
  virtual void setContextItemType(const StaticType &st) { contextItemType_ = st; }
  virtual bool getXPath1CompatibilityMode() const { return xpath1Compatibility_; }
  virtual void setXPath1CompatibilityMode(bool newMode) { xpath1Compatibility_ = newMode; }
  virtual const xercesc::DOMXPathNSResolver *getNSResolver() const { return nsResolver_; }
  virtual const XMLCh *getUriBoundToPrefix(const XMLCh *prefix, const LocationInfo *location) const;
  virtual const XMLCh *getPrefixBoundToUri(const XMLCh *uri) const;
  virtual void setNSResolver(const xercesc::DOMXPathNSResolver *resolver) { nsResolver_ = resolver; }
  virtual void setNamespaceBinding(const XMLCh *prefix, const XMLCh *uri);
  virtual const XMLCh *getDefaultElementAndTypeNS() const { return defaultElementNS_; }
  virtual void setDefaultElementAndTypeNS(const XMLCh *newNS);
  virtual const XMLCh *getDefaultFuncNS() const { return functionNS_; }
  virtual void setDefaultFuncNS(const XMLCh *newNS);
  virtual bool isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName,
                                       const XMLCh *uriToCheck, const XMLCh *typeNameToCheck) const;
  virtual void setXMLEntityResolver(xercesc::XMLEntityResolver *handler);
  virtual xercesc::XMLEntityResolver *getXMLEntityResolver() const;
  virtual void setModuleResolver(ModuleResolver *resolver) { moduleResolver_ = resolver; }
  virtual ModuleResolver *getModuleResolver() const { return moduleResolver_; }
  virtual VectorOfStrings *resolveModuleURI(const XMLCh *uri) const;
  virtual void addSchemaLocation(const XMLCh *uri, VectorOfStrings *locations, const LocationInfo *location);
  virtual VariableTypeStore *getVariableTypeStore() { return varTypeStore_; }
  virtual void addTemplate(XQUserFunction *tp);
  virtual const XQUserFunction *lookUpNamedTemplate(const XMLCh *uri, const XMLCh *name) const;
  virtual const UserFunctions &getTemplateRules() const { return templateRules_; }
  virtual void addCustomFunction(FuncFactory *func);
  virtual void removeCustomFunction(FuncFactory *func);
  virtual ASTNode *lookUpFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &v) const;
  virtual void setExternalFunctionResolver(ExternalFunctionResolver *resolver) { exFuncResolver_ = resolver; }
  virtual ExternalFunctionResolver *getExternalFunctionResolver() const { return exFuncResolver_; }
  virtual void addExternalFunction(const ExternalFunction *func);
  virtual const ExternalFunction *lookUpExternalFunction(const XMLCh *uri, const XMLCh *name,
                                                         size_t numArgs) const;
  virtual Collation *getCollation(const XMLCh *uri, const LocationInfo *location) const;
  virtual void addCollation(Collation *collation) { collations_.push_back(collation); }
  virtual Collation *getDefaultCollation(const LocationInfo *location) const;
  virtual void setDefaultCollation(const XMLCh *uri);
  virtual const XMLCh *getBaseURI() const { return baseURI_; }
  virtual void setBaseURI(const XMLCh *newURI);
  virtual NodeSetOrdering getNodeSetOrdering() const { return ordering_; }
  virtual void setNodeSetOrdering(NodeSetOrdering newOrder) { ordering_ = newOrder; }
  virtual ConstructionMode getConstructionMode() const { return constructionMode_; }
  virtual void setConstructionMode(ConstructionMode newMode) { constructionMode_ = newMode; }
  virtual void setPreserveBoundarySpace(bool value) { preserveBoundarySpace_ = value; }
  virtual bool getPreserveBoundarySpace() const { return preserveBoundarySpace_; }
  virtual FLWOROrderingMode getDefaultFLWOROrderingMode() const { return flworOrderingMode_; }
  virtual void setDefaultFLWOROrderingMode(FLWOROrderingMode newMode) { flworOrderingMode_ = newMode; }
  virtual void setInheritNamespaces(bool value) { inheritNamespaces_ = value; }
  virtual bool getInheritNamespaces() const { return inheritNamespaces_; }
  virtual void setPreserveNamespaces(bool value) { preserveNamespaces_ = value; }
  virtual bool getPreserveNamespaces() const { return preserveNamespaces_; }
  virtual void setRevalidationMode(DocumentCache::ValidationMode mode) { revalidationMode_ = mode; }
  virtual DocumentCache::ValidationMode getRevalidationMode() const { return revalidationMode_; }
  virtual void setMessageListener(MessageListener *listener) { messageListener_ = listener; }
  virtual MessageListener *getMessageListener() const { return messageListener_; }
  virtual bool getProjection() const { return projection_; }
  virtual void setProjection(bool enabled) { projection_ = enabled; }
  virtual bool getDoLintWarnings() const { return lint_; }
  virtual void setDoLintWarnings(bool enabled) { lint_ = enabled; }
  virtual const XMLCh *allocateTempVarName(const XMLCh *prefix = 0);
  virtual XPath2MemoryManager *getMemoryManager() const { return memMgr_; }
  virtual void setMemoryManager(XPath2MemoryManager *memMgr) { memMgr_ = memMgr; }

  // DynamicContext: what EvaluationContext does not implement.
  virtual DynamicContext *createModuleDynamicContext(const DynamicContext *moduleCtx,
                                                     xercesc::MemoryManager *memMgr) const;
  virtual void clearDynamicContext();
  virtual const RegexGroupStore *getRegexGroupStore() const { return regexStore_; }
  virtual void setRegexGroupStore(const RegexGroupStore *store) { regexStore_ = store; }
  virtual void setDebugListener(DebugListener *listener) { debugListener_ = listener; }
  virtual DebugListener *getDebugListener() const { return debugListener_; }
  virtual void setStackFrame(const StackFrame *frame) { stackFrame_ = frame; }
  virtual const StackFrame *getStackFrame() const { return stackFrame_; }

private:
  // Enters a named template under its expanded name; a second template of
  // that name is a static error.
  void addNamedTemplate(XQUserFunction *tp);
  XQContextImpl(const XQContextImpl &);
  XQContextImpl &operator=(const XQContextImpl &);

  typedef std::vector<Collation *, VintrelAllocator<Collation *> > Collations;
  typedef std::vector<const ExternalFunction *, VintrelAllocator<const ExternalFunction *> > ExternalFunctions;

  // Drops this context's own factories and borrows `cache` and `factory`.
  void borrowFactories(DocumentCache *cache, ItemFactory *factory);

  Vintrel::Language language_;
  xercesc::MemoryManager *createMemMgr_;
  StaticType contextItemType_;
  bool xpath1Compatibility_;
  const xercesc::DOMXPathNSResolver *nsResolver_;
  VintrelNSResolverImpl *globalNSResolver_;
  const XMLCh *defaultElementNS_;
  const XMLCh *functionNS_;
  // The cache and factory the configuration made for this context, deleted
  // by the destructor whatever is installed then; null once borrowed ones
  // replace them.
  DocumentCache *ownedDocCache_;
  ItemFactory *ownedItemFactory_;
  VariableTypeStore *varTypeStore_;
  xercesc::RefHashTableOf<XQUserFunction> *templates_;
  UserFunctions templateRules_;
  FunctionLookup *functionTable_;
  Collations collations_;
  const XMLCh *defaultCollationURI_;
  ConstructionMode constructionMode_;
  NodeSetOrdering ordering_;
  FLWOROrderingMode flworOrderingMode_;
  bool preserveBoundarySpace_;
  bool preserveNamespaces_;
  bool inheritNamespaces_;
  DocumentCache::ValidationMode revalidationMode_;
  MessageListener *messageListener_;
  const XMLCh *baseURI_;
  const RegexGroupStore *regexStore_;
  ItemFactory *itemFactory_;
  ModuleResolver *moduleResolver_;
  ExternalFunctionResolver *exFuncResolver_;
  mutable ExternalFunctions resolvedExternalFunctions_;
  DebugListener *debugListener_;
  const StackFrame *stackFrame_;
  bool projection_;
  bool lint_;
  unsigned int tmpVarCounter_;
  // A debugger query's context evaluates in a frame: the frame's focus and
  // variables are its base state, kept when the evaluation state is
  // cleared (as the partial evaluator does after each compile-time
  // evaluation). Null variables: an ordinary context.
  Item::Ptr frameItem_;
  size_t framePosition_;
  size_t frameSize_;
  const VariableStore *frameVariables_;
  XPath2MemoryManager *memMgr_;
};

#endif
