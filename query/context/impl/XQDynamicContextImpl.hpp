// XQDynamicContextImpl: the context of one evaluation, laid over a static
// context. It reads the static information through to that context, keeps
// the evaluation state of its own (focus, variables, time, timezone,
// documents, URI resolvers), and refuses every change to the static half
// with ContextException, so that one parsed query serves many evaluations.
//
// Ownership: the context owns its memory manager (a ProxyMemoryManager over
// the creating one), the document cache and item factory made for it and
// the resolvers it adopted. It must not outlive the static context it
// wraps, nor anything it borrows.
#ifndef VINTREL_CONTEXT_IMPL_XQDYNAMICCONTEXTIMPL_HPP
#define VINTREL_CONTEXT_IMPL_XQDYNAMICCONTEXTIMPL_HPP

#include "items/DynamicContext.hpp"
#include "context/VarStoreImpl.hpp"
#include "context/impl/ContextSupport.hpp"
#include "memory/ProxyMemoryManager.hpp"

class XQDynamicContextImpl : public EvaluationContext
{
public:
  // A URI resolver and whether the context deletes it.
  typedef URIResolverEntry ResolverEntry;

  // Borrows all three; allocate the object on `memMgr`.
  XQDynamicContextImpl(VintrelConfiguration *conf, const StaticContext *staticContext,
                       xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager);
  virtual ~XQDynamicContextImpl();

  // StaticContext: read through to the static context.
  virtual DynamicContext *createModuleContext(xercesc::MemoryManager *memMgr) const;
  virtual DynamicContext *createDynamicContext(xercesc::MemoryManager *memMgr) const;
  virtual DynamicContext *createDebugQueryContext(const Item::Ptr &contextItem, size_t contextPosition,
                                                  size_t contextSize, const VariableStore *variables,
                                                  const xercesc::DOMXPathNSResolver *nsResolver,
                                                  const XMLCh *defaultElementNS,
                                                  xercesc::MemoryManager *memMgr) const;
  virtual Vintrel::Language getLanguage() const;
  virtual bool isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName,
                                       const XMLCh *uriToCheck, const XMLCh *typeNameToCheck) const;
  virtual VectorOfStrings *resolveModuleURI(const XMLCh *uri) const;
  virtual const XQUserFunction *lookUpNamedTemplate(const XMLCh *uri, const XMLCh *name) const;
  virtual const UserFunctions &getTemplateRules() const;
  virtual Collation *getCollation(const XMLCh *uri, const LocationInfo *location) const;
  virtual const XMLCh *getBaseURI() const;
  virtual ConstructionMode getConstructionMode() const;
  virtual bool getInheritNamespaces() const;
  virtual bool getPreserveNamespaces() const;

  // StaticContext: the context's own fields.
  virtual ItemFactory *getItemFactory() const { return itemFactory_; }
  virtual void setItemFactory(ItemFactory *factory) { itemFactory_ = factory; }
  virtual const xercesc::DOMXPathNSResolver *getNSResolver() const { return nsResolver_; }
  virtual void setNSResolver(const xercesc::DOMXPathNSResolver *resolver) { nsResolver_ = resolver; }
  virtual const XMLCh *getUriBoundToPrefix(const XMLCh *prefix, const LocationInfo *location) const;
  virtual const XMLCh *getPrefixBoundToUri(const XMLCh *uri) const;
  virtual const XMLCh *getDefaultElementAndTypeNS() const { return defaultElementNS_; }
  virtual void setDefaultElementAndTypeNS(const XMLCh *newNS);
  virtual void setXMLEntityResolver(xercesc::XMLEntityResolver *handler);
  virtual xercesc::XMLEntityResolver *getXMLEntityResolver() const;
  virtual Collation *getDefaultCollation(const LocationInfo *location) const;
  virtual void setDefaultCollation(const XMLCh *uri);
  virtual void setMessageListener(MessageListener *listener) { messageListener_ = listener; }
  virtual MessageListener *getMessageListener() const { return messageListener_; }
  virtual bool getProjection() const { return projection_; }
  virtual void setProjection(bool enabled) { projection_ = enabled; }
  virtual XPath2MemoryManager *getMemoryManager() const { return memMgr_; }
  virtual void setMemoryManager(XPath2MemoryManager *memMgr) { memMgr_ = memMgr; }

  // StaticContext: refused.
  virtual void setContextItemType(const StaticType &st);
  virtual void setXPath1CompatibilityMode(bool newMode);
  virtual void setNamespaceBinding(const XMLCh *prefix, const XMLCh *uri);
  virtual void setDefaultFuncNS(const XMLCh *newNS);
  virtual void setModuleResolver(ModuleResolver *resolver);
  virtual void addSchemaLocation(const XMLCh *uri, VectorOfStrings *locations, const LocationInfo *location);
  virtual VariableTypeStore *getVariableTypeStore();
  virtual void addTemplate(XQUserFunction *tp);
  virtual void addCustomFunction(FuncFactory *func);
  virtual void removeCustomFunction(FuncFactory *func);
  virtual void setExternalFunctionResolver(ExternalFunctionResolver *resolver);
  virtual void addExternalFunction(const ExternalFunction *func);
  virtual void addCollation(Collation *collation);
  virtual void setBaseURI(const XMLCh *newURI);
  virtual void setNodeSetOrdering(NodeSetOrdering newOrder);
  virtual void setConstructionMode(ConstructionMode newMode);
  virtual void setPreserveBoundarySpace(bool value);
  virtual void setDefaultFLWOROrderingMode(FLWOROrderingMode newMode);
  virtual void setInheritNamespaces(bool value);
  virtual void setPreserveNamespaces(bool value);
  virtual void setRevalidationMode(DocumentCache::ValidationMode mode);
  virtual void setDoLintWarnings(bool enabled);
  virtual const XMLCh *allocateTempVarName(const XMLCh *prefix = 0);

  virtual const StaticType &getContextItemType() const;
  virtual bool getXPath1CompatibilityMode() const;
  virtual const XMLCh *getDefaultFuncNS() const;
  virtual ModuleResolver *getModuleResolver() const;
  virtual ASTNode *lookUpFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &v) const;
  virtual ExternalFunctionResolver *getExternalFunctionResolver() const;
  virtual const ExternalFunction *lookUpExternalFunction(const XMLCh *uri, const XMLCh *name,
                                                         size_t numArgs) const;
  virtual NodeSetOrdering getNodeSetOrdering() const;
  virtual bool getPreserveBoundarySpace() const;
  virtual FLWOROrderingMode getDefaultFLWOROrderingMode() const;
  virtual DocumentCache::ValidationMode getRevalidationMode() const;
  virtual bool getDoLintWarnings() const;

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
  XQDynamicContextImpl(const XQDynamicContextImpl &);
  XQDynamicContextImpl &operator=(const XQDynamicContextImpl &);

  const StaticContext *staticContext_;
  xercesc::MemoryManager *createMemMgr_;
  const xercesc::DOMXPathNSResolver *nsResolver_;
  const XMLCh *defaultCollationURI_;
  const XMLCh *defaultElementNS_;
  const RegexGroupStore *regexStore_;
  ItemFactory *itemFactory_;
  DebugListener *debugListener_;
  const StackFrame *stackFrame_;
  MessageListener *messageListener_;
  bool projection_;
  XPath2MemoryManager *memMgr_;
  // What was made for this context and is deleted with it, whatever is
  // installed then; callers' caches and factories are never deleted.
  DocumentCache *ownedDocCache_;
  ItemFactory *ownedItemFactory_;
};

#endif
