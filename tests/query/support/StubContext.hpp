// StubContext: a DynamicContext whose every operation does nothing and
// answers null, zero or false. Test doubles derive from it and override
// only what the code under test uses.
#ifndef TESTS_QUERY_SUPPORT_STUBCONTEXT_HPP
#define TESTS_QUERY_SUPPORT_STUBCONTEXT_HPP

#include "context/DynamicContext.hpp"
#include "items/ATDurationOrDerived.hpp"

// Gives the DynamicContext interface fixed answers, so code that takes a context can run with no
// real one behind it. Setters and the add and remove calls discard their arguments, so no call
// changes what a later getter returns. Queries for a pointer answer null, and a derived class must
// override those whose result the code under test dereferences. Settings that are enumerations,
// and two namespace flags, answer an ordinary value instead of null or false. The only state is
// two default-constructed members, which are handed out by const reference.
class StubContext : public DynamicContext
{
public:
  // The three context factories ignore the memory manager and allocate nothing, so a caller gets
  // null and has nothing to release.
  DynamicContext *createModuleContext(xercesc::MemoryManager *) const override { return 0; }
  DynamicContext *createDynamicContext(xercesc::MemoryManager *) const override { return 0; }
  DynamicContext *createDebugQueryContext(const Item::Ptr &, size_t, size_t, const VariableStore *,
                                          const xercesc::DOMXPathNSResolver *, const XMLCh *,
                                          xercesc::MemoryManager *) const override { return 0; }
  VintrelConfiguration *getConfiguration() const override { return 0; }
  // An enumeration has no null, so this names plain XQUERY; there is no setter here, and a test of
  // another language has to override the getter.
  Vintrel::Language getLanguage() const override { return Vintrel::XQUERY; }
  ItemFactory *getItemFactory() const override { return 0; }
  void setItemFactory(ItemFactory *) override {}
  // The reference needs an object that outlives the call, hence a member; it stays valid only as
  // long as this context does, and the setter below leaves it unchanged.
  const StaticType &getContextItemType() const override { return itemType_; }
  void setContextItemType(const StaticType &) override {}
  bool getXPath1CompatibilityMode() const override { return false; }
  void setXPath1CompatibilityMode(bool) override {}
  const xercesc::DOMXPathNSResolver *getNSResolver() const override { return 0; }
  const XMLCh *getUriBoundToPrefix(const XMLCh *, const LocationInfo *) const override { return 0; }
  const XMLCh *getPrefixBoundToUri(const XMLCh *) const override { return 0; }
  void setNSResolver(const xercesc::DOMXPathNSResolver *) override {}
  void setNamespaceBinding(const XMLCh *, const XMLCh *) override {}
  const XMLCh *getDefaultElementAndTypeNS() const override { return 0; }
  void setDefaultElementAndTypeNS(const XMLCh *) override {}
  const XMLCh *getDefaultFuncNS() const override { return 0; }
  void setDefaultFuncNS(const XMLCh *) override {}
  DocumentCache *getDocumentCache() const override { return 0; }
  void setDocumentCache(DocumentCache *) override {}
  // The names are not compared, so even a type asked about against itself gives false; code that
  // matches types by name needs an override.
  bool isTypeOrDerivedFromType(const XMLCh *, const XMLCh *, const XMLCh *, const XMLCh *) const override
  {
    return false;
  }
  void setXMLEntityResolver(xercesc::XMLEntityResolver *) override {}
  xercesc::XMLEntityResolver *getXMLEntityResolver() const override { return 0; }
  void setModuleResolver(ModuleResolver *) override {}
  ModuleResolver *getModuleResolver() const override { return 0; }
  VectorOfStrings *resolveModuleURI(const XMLCh *) const override { return 0; }
  void addSchemaLocation(const XMLCh *, VectorOfStrings *, const LocationInfo *) override {}
  VariableTypeStore *getVariableTypeStore() override { return 0; }
  void addTemplate(XQUserFunction *) override {}
  const XQUserFunction *lookUpNamedTemplate(const XMLCh *, const XMLCh *) const override { return 0; }
  // The collection stays as constructed because addTemplate() drops its argument, and it is
  // private, so a derived class supplies rules by overriding this getter.
  const UserFunctions &getTemplateRules() const override { return templates_; }
  void addCustomFunction(FuncFactory *) override {}
  void removeCustomFunction(FuncFactory *) override {}
  // Null for any name and arguments, even after addCustomFunction(), which keeps nothing.
  ASTNode *lookUpFunction(const XMLCh *, const XMLCh *, const VectorOfASTNode &) const override { return 0; }
  void setExternalFunctionResolver(ExternalFunctionResolver *) override {}
  ExternalFunctionResolver *getExternalFunctionResolver() const override { return 0; }
  void addExternalFunction(const ExternalFunction *) override {}
  const ExternalFunction *lookUpExternalFunction(const XMLCh *, const XMLCh *, size_t) const override
  {
    return 0;
  }
  Collation *getCollation(const XMLCh *, const LocationInfo *) const override { return 0; }
  void addCollation(Collation *) override {}
  Collation *getDefaultCollation(const LocationInfo *) const override { return 0; }
  void setDefaultCollation(const XMLCh *) override {}
  const XMLCh *getBaseURI() const override { return 0; }
  void setBaseURI(const XMLCh *) override {}
  NodeSetOrdering getNodeSetOrdering() const override { return ORDERING_ORDERED; }
  void setNodeSetOrdering(NodeSetOrdering) override {}
  ConstructionMode getConstructionMode() const override { return CONSTRUCTION_MODE_PRESERVE; }
  void setConstructionMode(ConstructionMode) override {}
  void setPreserveBoundarySpace(bool) override {}
  bool getPreserveBoundarySpace() const override { return false; }
  // Under this setting an empty key in an order by sorts before the other values, so the keys 2,
  // () and 1 ascend as (), 1, 2.
  FLWOROrderingMode getDefaultFLWOROrderingMode() const override { return FLWOR_ORDER_EMPTY_LEAST; }
  void setDefaultFLWOROrderingMode(FLWOROrderingMode) override {}
  void setInheritNamespaces(bool) override {}
  // True here and in getPreserveNamespaces() matches "copy-namespaces preserve, inherit" in an
  // XQuery prolog.
  bool getInheritNamespaces() const override { return true; }
  void setPreserveNamespaces(bool) override {}
  bool getPreserveNamespaces() const override { return true; }
  void setRevalidationMode(DocumentCache::ValidationMode) override {}
  DocumentCache::ValidationMode getRevalidationMode() const override { return DocumentCache::VALIDATION_LAX; }
  void setMessageListener(MessageListener *) override {}
  MessageListener *getMessageListener() const override { return 0; }
  bool getProjection() const override { return false; }
  void setProjection(bool) override {}
  bool getDoLintWarnings() const override { return false; }
  void setDoLintWarnings(bool) override {}
  // Each call gives the same null, so code that relies on distinct temporary names needs an
  // override.
  const XMLCh *allocateTempVarName(const XMLCh *) override { return 0; }
  // Code that allocates through the context's memory manager, as new(mm) does, needs an override
  // that returns a real one.
  XPath2MemoryManager *getMemoryManager() const override { return 0; }
  void setMemoryManager(XPath2MemoryManager *) override {}

  DynamicContext *createModuleDynamicContext(const DynamicContext *, xercesc::MemoryManager *) const override
  {
    return 0;
  }
  void clearDynamicContext() override {}
  // A null pointer stands for an absent context item, so callers have to test it before use.
  Item::Ptr getContextItem() const override { return Item::Ptr(); }
  void setContextItem(const Item::Ptr &) override {}
  // XPath positions start at 1, so position 0 with size 0 describes no item of any sequence.
  size_t getContextPosition() const override { return 0; }
  void setContextPosition(size_t) override {}
  size_t getContextSize() const override { return 0; }
  void setContextSize(size_t) override {}
  const VariableStore *getVariableStore() const override { return 0; }
  void setVariableStore(const VariableStore *) override {}
  const VariableStore *getGlobalVariableStore() const override { return 0; }
  void setGlobalVariableStore(const VariableStore *) override {}
  void setExternalVariable(const XMLCh *, const Sequence &) override {}
  void setExternalVariable(const XMLCh *, const XMLCh *, const Sequence &) override {}
  const RegexGroupStore *getRegexGroupStore() const override { return 0; }
  void setRegexGroupStore(const RegexGroupStore *) override {}
  // Zero is the epoch, the start of 1970 in UTC on the usual platforms; being constant, it keeps
  // results independent of the clock.
  time_t getCurrentTime() const override { return 0; }
  void setCurrentTime(time_t) override {}
  // This is a null pointer and not a duration of zero length, so it does not mean UTC.
  RefCountPointer<const ATDurationOrDerived> getImplicitTimezone() const override
  {
    return RefCountPointer<const ATDurationOrDerived>();
  }
  void setImplicitTimezone(const RefCountPointer<const ATDurationOrDerived> &) override {}
  void registerURIResolver(URIResolver *, bool) override {}
  URIResolver *getDefaultURIResolver() const override { return 0; }
  void setDefaultURIResolver(URIResolver *, bool) override {}
  void setDebugListener(DebugListener *) override {}
  DebugListener *getDebugListener() const override { return 0; }
  void setStackFrame(const StackFrame *) override {}
  const StackFrame *getStackFrame() const override { return 0; }
  // The source is never read and nothing is thrown, so a caller sees a null node where a parse was
  // asked for.
  Node::Ptr parseDocument(xercesc::InputSource &, const LocationInfo *, const QueryPathNode *) override
  {
    return Node::Ptr();
  }
  // The resolve calls give an empty sequence and raise no error, so a loop over the result runs
  // zero times.
  Sequence resolveDocument(const XMLCh *, const LocationInfo *, const QueryPathNode *) override
  {
    return Sequence();
  }
  Sequence resolveCollection(const XMLCh *, const LocationInfo *, const QueryPathNode *) override
  {
    return Sequence();
  }
  Sequence resolveDefaultCollection(const QueryPathNode *) override { return Sequence(); }
  bool putDocument(const Node::Ptr &, const XMLCh *) override { return false; }
  SequenceBuilder *createSequenceBuilder() const override { return 0; }
  UpdateFactory *createUpdateFactory() const override { return 0; }
  // Returns at once, so a long loop that polls it is never stopped from here.
  void testInterrupt() const override {}

private:
  StaticType itemType_;
  UserFunctions templates_;
};

#endif
