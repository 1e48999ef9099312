// DocumentCache: the schemas and the document loader that a context uses:
// type lookups against the known schemas, schema imports, and the parsing of
// documents into the configured document model. Each static context has one;
// a dynamic context works with a cache derived from it, which shares its
// schemas.
#ifndef VINTREL_SCHEMA_DOCUMENTCACHE_HPP
#define VINTREL_SCHEMA_DOCUMENTCACHE_HPP

#include <vector>

#include <xercesc/util/XMemory.hpp>

#include "items/Node.hpp"
#include "memory/VintrelAllocator.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DatatypeValidator;
class GrammarResolver;
class InputSource;
class MemoryManager;
class SchemaAttDef;
class SchemaElementDecl;
class XMLEntityResolver;
XERCES_CPP_NAMESPACE_END

class DynamicContext;
class LocationInfo;
class QueryPathNode;
class StaticContext;

typedef std::vector<const XMLCh *, VintrelAllocator<const XMLCh *> > VectorOfStrings;

class DocumentCache : public xercesc::XMemory
{
public:
  enum ValidationMode {
    VALIDATION_STRICT = 0,
    VALIDATION_LAX = 1,
    VALIDATION_SKIP = 2
  };

  virtual ~DocumentCache() {}

  // A complex or simple type of that name is known, or it is xs:untyped or
  // xs:anyType.
  virtual bool isTypeDefined(const XMLCh *uri, const XMLCh *typeName) const = 0;
  // {uri}typeName is {uriToCheck}typeNameToCheck or derives from it.
  virtual bool isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName,
                                       const XMLCh *uriToCheck, const XMLCh *typeNameToCheck) const = 0;

  // Global declarations of the known schemas; null when absent.
  virtual xercesc::SchemaElementDecl *getElementDecl(const XMLCh *elementUri, const XMLCh *elementName) const = 0;
  virtual xercesc::SchemaAttDef *getAttributeDecl(const XMLCh *attributeUri, const XMLCh *attributeName) const = 0;
  // The namespace URI text of a Xerces-C URI id.
  virtual const XMLCh *getSchemaUri(unsigned int uriId) const = 0;
  // The validator of a built-in or schema simple type; null when unknown.
  virtual xercesc::DatatypeValidator *getDatatypeValidator(const XMLCh *uri, const XMLCh *typeName) const = 0;
  // Documents carry schema type information.
  virtual bool getDoPSVI() const = 0;
  virtual xercesc::GrammarResolver *getGrammarResolver() const = 0;

  // The entity resolver of the cache's scanner; borrowed.
  virtual void setXMLEntityResolver(xercesc::XMLEntityResolver *handler) = 0;
  virtual xercesc::XMLEntityResolver *getXMLEntityResolver() const = 0;

  // Loads the schema of a schema import.
  virtual void addSchemaLocation(const XMLCh *uri, VectorOfStrings *locations, StaticContext *context,
                                 const LocationInfo *location) = 0;

  // Parses `srcToUse` into the configured document model and answers its
  // document node; parse errors are raised as XQException subclasses.
  virtual Node::Ptr parseDocument(xercesc::InputSource &srcToUse, DynamicContext *context,
                                  const QueryPathNode *projection) = 0;

  // A new cache on `memMgr` that works with this cache's schemas; the
  // caller owns it.
  virtual DocumentCache *createDerivedCache(xercesc::MemoryManager *memMgr) const = 0;
};

#endif
