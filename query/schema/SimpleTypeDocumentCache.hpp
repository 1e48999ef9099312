// SimpleTypeDocumentCache: a document cache that knows simple types only:
// the built-in XML Schema types (those of Xerces-C and the four that start-up
// registers, ExtraDatatypeValidators.hpp) and the types defined on it with
// defineSimpleType. It serves contexts that load no schema.
#ifndef VINTREL_SCHEMA_SIMPLETYPEDOCUMENTCACHE_HPP
#define VINTREL_SCHEMA_SIMPLETYPEDOCUMENTCACHE_HPP

#include <vector>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/RefArrayVectorOf.hpp>
#include <xercesc/util/RefHashTableOf.hpp>
#include <xercesc/util/KVStringPair.hpp>

#include "items/DocumentCache.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DatatypeValidatorFactory;
XERCES_CPP_NAMESPACE_END

class SimpleTypeDocumentCache : public DocumentCache
{
public:
  explicit SimpleTypeDocumentCache(xercesc::MemoryManager *mm = xercesc::XMLPlatformUtils::fgMemoryManager);
  virtual ~SimpleTypeDocumentCache();

  virtual xercesc::DatatypeValidator *getDatatypeValidator(const XMLCh *uri, const XMLCh *typeName) const;
  virtual bool isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName, const XMLCh *uriToCheck,
                                       const XMLCh *typeNameToCheck) const;

  // Whether the simple type of `validator` is {uriToCheck}typeNameToCheck's
  // xs:anySimpleType, xs:anyAtomicType (atomic types only) or one of its
  // base types. Shared with the schema-aware cache.
  static bool derivesFrom(xercesc::DatatypeValidator *validator, const XMLCh *uriToCheck,
                          const XMLCh *typeNameToCheck);

  // Defines {uri}name as a restriction of `base` by `facets` and `enums`
  // (both adopted, either may be null). Returns the new validator, owned by
  // the cache. Facet errors of Xerces-C pass through as XMLException.
  xercesc::DatatypeValidator *defineSimpleType(const XMLCh *uri, const XMLCh *name,
                                               xercesc::DatatypeValidator *base,
                                               xercesc::RefHashTableOf<xercesc::KVStringPair> *facets,
                                               xercesc::RefArrayVectorOf<XMLCh> *enums);

private:
  SimpleTypeDocumentCache(const SimpleTypeDocumentCache &);
  SimpleTypeDocumentCache &operator=(const SimpleTypeDocumentCache &);

  xercesc::MemoryManager *mm_;
  xercesc::DatatypeValidatorFactory *factory_;
  // The "uri,name" keys of the defined types; the factory's table borrows them.
  std::vector<XMLCh *> keys_;
};

#endif
