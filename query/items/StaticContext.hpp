// StaticContext: what the parser, the optimiser passes and the expression
// nodes read and change of a query's static context: namespace bindings and
// default namespaces, functions and templates, collations, schemas, the
// construction and ordering modes, and the resolvers and listeners that the
// caller installs. DynamicContext (DynamicContext.hpp) adds the evaluation
// state; XQContextImpl (context/impl/XQContextImpl.hpp) implements both.
//
// Strings are zero-terminated XMLCh strings. Pointers given to setters are
// borrowed unless the operation says otherwise.
#ifndef VINTREL_ITEMS_STATICCONTEXT_HPP
#define VINTREL_ITEMS_STATICCONTEXT_HPP

#include <cstddef>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMemory.hpp>

#include "items/StaticType.hpp"
#include "items/Vintrel.hpp"
#include "items/Item.hpp"
#include "memory/VintrelAllocator.hpp"
#include "items/DocumentCache.hpp"
#include "utils/VintrelExport.h"
// What this header gave when it included the expression nodes, kept for
// the programs that use it through here.
#include "items/StaticAnalysis.hpp"
#include "items/EventGenerator.hpp"
#include "exceptions/LocationInfo.hpp"
#include "exceptions/XQException.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/EmptyResult.hpp"
#include "items/RefCountPointer.hpp"
#include "items/Result.hpp"
#include "items/ResultImpl.hpp"
#include "items/Sequence.hpp"
#include "items/SequenceResult.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DOMXPathNSResolver;
class XMLEntityResolver;
XERCES_CPP_NAMESPACE_END

class ASTNode;
class Collation;
class DynamicContext;
class ExternalFunction;
class ExternalFunctionResolver;
class FuncFactory;
class ItemFactory;
class LocationInfo;
class MessageListener;
class ModuleResolver;
class VariableStore;
class VariableTypeStore;
class VintrelConfiguration;
class XPath2MemoryManager;
class XQUserFunction;

// The expression nodes and the user functions are declared above this
// folder (ast/ASTNode.hpp, ast/XQUserFunction.hpp); the context names
// them only by pointer, and repeats here the two list types of theirs that
// it uses.
typedef std::vector<ASTNode *, VintrelAllocator<ASTNode *> > VectorOfASTNode;
typedef std::vector<XQUserFunction *, VintrelAllocator<XQUserFunction *> > UserFunctions;

class VINTREL_EXPORT StaticContext : public xercesc::XMemory
{
public:
  enum NodeSetOrdering {
    ORDERING_ORDERED = 0,
    ORDERING_UNORDERED = 1
  };

  enum ConstructionMode {
    CONSTRUCTION_MODE_PRESERVE = 0,
    CONSTRUCTION_MODE_STRIP = 1
  };

  // Where empty order-by keys sort when the query does not say.
  enum FLWOROrderingMode {
    FLWOR_ORDER_EMPTY_GREATEST = 0,
    FLWOR_ORDER_EMPTY_LEAST = 1
  };

  virtual ~StaticContext() {}

  // Derived contexts (module, evaluation, debugger query); the caller owns
  // each.
  virtual DynamicContext *createModuleContext(
    xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager) const = 0;
  virtual DynamicContext *createDynamicContext(
    xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager) const = 0;
  virtual DynamicContext *createDebugQueryContext(const Item::Ptr &contextItem, size_t contextPosition,
                                                  size_t contextSize, const VariableStore *variables,
                                                  const xercesc::DOMXPathNSResolver *nsResolver,
                                                  const XMLCh *defaultElementNS,
                                                  xercesc::MemoryManager *memMgr) const = 0;

  virtual VintrelConfiguration *getConfiguration() const = 0;
  virtual Vintrel::Language getLanguage() const = 0;

  // The factory through which every atomic value of the context is made.
  virtual ItemFactory *getItemFactory() const = 0;
  virtual void setItemFactory(ItemFactory *factory) = 0;

  virtual const StaticType &getContextItemType() const = 0;
  virtual void setContextItemType(const StaticType &st) = 0;

  virtual bool getXPath1CompatibilityMode() const = 0;
  virtual void setXPath1CompatibilityMode(bool newMode) = 0;

  // Namespaces.
  virtual const xercesc::DOMXPathNSResolver *getNSResolver() const = 0;
  // Null for a null or empty prefix; an unbound prefix raises
  // NamespaceLookupException "No namespace for prefix '...' [err:XPST0081]".
  virtual const XMLCh *getUriBoundToPrefix(const XMLCh *prefix, const LocationInfo *location) const = 0;
  // Null when no prefix is bound to `uri`.
  virtual const XMLCh *getPrefixBoundToUri(const XMLCh *uri) const = 0;
  virtual void setNSResolver(const xercesc::DOMXPathNSResolver *resolver) = 0;
  // An empty or null URI unbinds the prefix.
  virtual void setNamespaceBinding(const XMLCh *prefix, const XMLCh *uri) = 0;
  // Null when none is declared.
  virtual const XMLCh *getDefaultElementAndTypeNS() const = 0;
  virtual void setDefaultElementAndTypeNS(const XMLCh *newNS) = 0;
  virtual const XMLCh *getDefaultFuncNS() const = 0;
  virtual void setDefaultFuncNS(const XMLCh *newNS) = 0;

  // Schemas and documents.
  virtual DocumentCache *getDocumentCache() const = 0;
  virtual void setDocumentCache(DocumentCache *docCache) = 0;
  // True when type {uri}typeName is {uriToCheck}typeNameToCheck or derives
  // from it.
  virtual bool isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName,
                                       const XMLCh *uriToCheck, const XMLCh *typeNameToCheck) const = 0;
  virtual void setXMLEntityResolver(xercesc::XMLEntityResolver *handler) = 0;
  virtual xercesc::XMLEntityResolver *getXMLEntityResolver() const = 0;

  // Modules.
  virtual void setModuleResolver(ModuleResolver *resolver) = 0;
  virtual ModuleResolver *getModuleResolver() const = 0;
  // The locations of the module, never null; the caller owns the vector.
  virtual VectorOfStrings *resolveModuleURI(const XMLCh *uri) const = 0;
  virtual void addSchemaLocation(const XMLCh *uri, VectorOfStrings *locations,
                                 const LocationInfo *location) = 0;

  virtual VariableTypeStore *getVariableTypeStore() = 0;

  // Templates.
  virtual void addTemplate(XQUserFunction *tp) = 0;
  virtual const XQUserFunction *lookUpNamedTemplate(const XMLCh *uri, const XMLCh *name) const = 0;
  virtual const UserFunctions &getTemplateRules() const = 0;

  // Functions.
  virtual void addCustomFunction(FuncFactory *func) = 0;
  virtual void removeCustomFunction(FuncFactory *func) = 0;
  // The call node, or null when no function of that name and arity exists.
  virtual ASTNode *lookUpFunction(const XMLCh *uri, const XMLCh *name, const VectorOfASTNode &v) const = 0;
  virtual void setExternalFunctionResolver(ExternalFunctionResolver *resolver) = 0;
  virtual ExternalFunctionResolver *getExternalFunctionResolver() const = 0;
  virtual void addExternalFunction(const ExternalFunction *func) = 0;
  virtual const ExternalFunction *lookUpExternalFunction(const XMLCh *uri, const XMLCh *name,
                                                         size_t numArgs) const = 0;

  // Collations.
  virtual Collation *getCollation(const XMLCh *uri, const LocationInfo *location) const = 0;
  virtual void addCollation(Collation *collation) = 0;
  virtual Collation *getDefaultCollation(const LocationInfo *location) const = 0;
  virtual void setDefaultCollation(const XMLCh *uri) = 0;

  virtual const XMLCh *getBaseURI() const = 0;
  virtual void setBaseURI(const XMLCh *newURI) = 0;

  // Modes.
  virtual NodeSetOrdering getNodeSetOrdering() const = 0;
  virtual void setNodeSetOrdering(NodeSetOrdering newOrder) = 0;
  virtual ConstructionMode getConstructionMode() const = 0;
  virtual void setConstructionMode(ConstructionMode newMode) = 0;
  virtual void setPreserveBoundarySpace(bool value) = 0;
  virtual bool getPreserveBoundarySpace() const = 0;
  virtual FLWOROrderingMode getDefaultFLWOROrderingMode() const = 0;
  virtual void setDefaultFLWOROrderingMode(FLWOROrderingMode newMode) = 0;
  virtual void setInheritNamespaces(bool value) = 0;
  virtual bool getInheritNamespaces() const = 0;
  virtual void setPreserveNamespaces(bool value) = 0;
  virtual bool getPreserveNamespaces() const = 0;
  virtual void setRevalidationMode(DocumentCache::ValidationMode mode) = 0;
  virtual DocumentCache::ValidationMode getRevalidationMode() const = 0;

  // Borrowed; null switches warnings and trace output off.
  virtual void setMessageListener(MessageListener *listener) = 0;
  virtual MessageListener *getMessageListener() const = 0;

  // Document projection allowed.
  virtual bool getProjection() const = 0;
  virtual void setProjection(bool enabled) = 0;
  virtual bool getDoLintWarnings() const = 0;
  virtual void setDoLintWarnings(bool enabled) = 0;

  // "#" + prefix (or "tmp") + a counter of the context, pooled.
  virtual const XMLCh *allocateTempVarName(const XMLCh *prefix = 0) = 0;

  // The context's region: interned texts and context-long objects.
  virtual XPath2MemoryManager *getMemoryManager() const = 0;
  virtual void setMemoryManager(XPath2MemoryManager *memMgr) = 0;
};

#endif
