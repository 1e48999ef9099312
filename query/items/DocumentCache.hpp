// DocumentCache: where a context finds documents and the schema types it
// knows: the Xerces-C datatype validators of the built-in types (with those
// that start-up registers) and of the types of loaded schemas, the
// derivation test between types, schema imports, and the parsing of
// documents into the configured document model. Each static context has
// one; a dynamic context works with a cache derived from it, which shares
// its schemas.
//
// schema/SimpleTypeDocumentCache.hpp is a cache that knows simple types
// only; the operations after the first two have the answers of such a cache
// (no declarations, no scanner, no loader) unless a cache overrides them.
#ifndef VINTREL_ITEMS_DOCUMENTCACHE_HPP
#define VINTREL_ITEMS_DOCUMENTCACHE_HPP

#include <xercesc/util/XMLString.hpp>
#include <vector>

#include <xercesc/util/XMemory.hpp>

#include "items/Node.hpp"
#include "memory/VintrelAllocator.hpp"
#include "utils/VintrelExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class ComplexTypeInfo;
class DatatypeValidator;
class GrammarResolver;
class InputSource;
class MemoryManager;
class SchemaAttDef;
class SchemaElementDecl;
class XMLEntityResolver;
XERCES_CPP_NAMESPACE_END

class DynamicContext;
class EventHandler;
class LocationInfo;
class QueryPathNode;
class StaticContext;

typedef std::vector<const XMLCh *, VintrelAllocator<const XMLCh *> > VectorOfStrings;

class VINTREL_EXPORT DocumentCache : public xercesc::XMemory
{
public:
  enum ValidationMode {
    VALIDATION_STRICT = 0,
    VALIDATION_LAX = 1,
    VALIDATION_SKIP = 2
  };

  // "untyped", the annotation of elements that were not validated.
  static const XMLCh g_szUntyped[];

  // True when an element of type {typeURI}typeName whose xsi:nil attribute
  // has `nilValue` (null: no such attribute) is nilled: it was validated
  // (its type is neither xs:untyped nor xs:anyType) and the value is true or 1.
  static bool isNilled(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *nilValue);

  virtual ~DocumentCache() {}

  // The validator of the simple type {uri}typeName, or null when the type is
  // unknown. A null uri counts as the empty string. Borrowed: the validator
  // lives as long as the cache (built-in ones as long as Xerces-C).
  virtual xercesc::DatatypeValidator *getDatatypeValidator(const XMLCh *uri, const XMLCh *typeName) const = 0;

  // True when {uri}typeName is {uriToCheck}typeNameToCheck or derives from
  // it. Every type derives from xs:anyType, every simple type from
  // xs:anySimpleType, and every atomic type from xs:anyAtomicType.
  virtual bool isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName, const XMLCh *uriToCheck,
                                       const XMLCh *typeNameToCheck) const = 0;

  // True when a simple or complex type {uri}typeName is known, or the type is
  // xs:untyped or xs:anyType. Without complex types, a known simple type.
  virtual bool isTypeDefined(const XMLCh *uri, const XMLCh *typeName) const
  {
    if(getDatatypeValidator(uri, typeName) != 0) return true;
    static const XMLCh untyped[] = {'u', 'n', 't', 'y', 'p', 'e', 'd', 0};
    static const XMLCh anyType[] = {'a', 'n', 'y', 'T', 'y', 'p', 'e', 0};
    static const XMLCh xs[] = {'h', 't', 't', 'p', ':', '/', '/', 'w', 'w', 'w', '.', 'w', '3', '.', 'o', 'r', 'g',
                               '/', '2', '0', '0', '1', '/', 'X', 'M', 'L', 'S', 'c', 'h', 'e', 'm', 'a', 0};
    if(uri == 0 || typeName == 0 || !xercesc::XMLString::equals(uri, xs)) return false;
    return xercesc::XMLString::equals(typeName, untyped) || xercesc::XMLString::equals(typeName, anyType);
  }

  // The complex type {uri}typeName of a loaded schema; null when absent.
  virtual xercesc::ComplexTypeInfo *getComplexTypeInfo(const XMLCh *, const XMLCh *) const { return 0; }

  // Global declarations of the loaded schemas; null when absent.
  virtual xercesc::SchemaElementDecl *getElementDecl(const XMLCh *, const XMLCh *) const { return 0; }
  virtual xercesc::SchemaAttDef *getAttributeDecl(const XMLCh *, const XMLCh *) const { return 0; }
  // Documents carry schema type information.
  virtual bool getDoPSVI() const { return false; }
  virtual void setDoPSVI(bool) {}
  virtual xercesc::GrammarResolver *getGrammarResolver() const { return 0; }

  // The entity resolver of the cache's scanner; borrowed.
  virtual void setXMLEntityResolver(xercesc::XMLEntityResolver *) {}
  virtual xercesc::XMLEntityResolver *getXMLEntityResolver() const { return 0; }

  // Loads the schema of a schema import.
  virtual void addSchemaLocation(const XMLCh *, VectorOfStrings *, StaticContext *, const LocationInfo *) {}

  // Parses `srcToUse` into the configured document model and answers its
  // document node (null: this cache loads no documents); parse errors are
  // raised as XQException subclasses.
  virtual Node::Ptr parseDocument(xercesc::InputSource &, DynamicContext *, const QueryPathNode *)
  {
    return Node::Ptr();
  }
  // The same for the document at `uri`, resolved against the context's
  // static base URI.
  virtual Node::Ptr loadDocument(const XMLCh *, DynamicContext *, const QueryPathNode *) { return Node::Ptr(); }
  // Sends the document's events to `handler` (borrowed), without a final
  // endEvent.
  virtual void parseDocument(xercesc::InputSource &, EventHandler *, DynamicContext *) {}

  // A new cache on `memMgr` that works with this cache's schemas, owned by
  // the caller; null when the cache cannot be shared that way, and the
  // caller then keeps using this one.
  virtual DocumentCache *createDerivedCache(xercesc::MemoryManager *) const { return 0; }
};

#endif
