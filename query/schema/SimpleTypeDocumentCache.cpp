// The simple-type-only document cache: built-in validators from Xerces-C's
// registry, defined types in a DatatypeValidatorFactory of its own keyed by
// "uri,name" as Xerces-C keys schema types.
#include "schema/SimpleTypeDocumentCache.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/datatype/DatatypeValidatorFactory.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/AnyAtomicType.hpp"
#include "memory/XPath2Utils.hpp"

// Looks up, compares and defines simple types without a loaded schema. A lookup tries the shared
// Xerces-C registry of built-in types first, then the types that defineSimpleType has put into
// this object's own factory. Derivation is decided by walking the base validators from the one
// found. Both the lookup and the definition build their key with makeKey, so the two must keep the
// same form.
XERCES_CPP_NAMESPACE_USE

namespace {

// "uri,name" in a buffer; a null uri counts as empty.
void makeKey(const XMLCh *uri, const XMLCh *name, XMLBuffer &buf)
{
  // For "urn:a" and "size" the key is "urn:a,size"; with no namespace it is ",size".
  if(uri != 0) buf.append(uri);
  buf.append(u',');
  buf.append(name);
}

bool isSchemaType(const XMLCh *uri, const XMLCh *name, const XMLCh *wanted)
{
  return XPath2Utils::equals(uri, SchemaSymbols::fgURI_SCHEMAFORSCHEMA) && XPath2Utils::equals(name, wanted);
}

} // namespace

SimpleTypeDocumentCache::SimpleTypeDocumentCache(MemoryManager *mm)
  : mm_(mm), factory_(new(mm) DatatypeValidatorFactory(mm))
{
}

SimpleTypeDocumentCache::~SimpleTypeDocumentCache()
{
  // The factory goes first, because its table still points at the keys.
  delete factory_;
  for(XMLCh *key : keys_) mm_->deallocate(key);
}

DatatypeValidator *SimpleTypeDocumentCache::getDatatypeValidator(const XMLCh *uri, const XMLCh *typeName) const
{
  if(typeName == 0) return 0;
  if(XPath2Utils::equals(uri, SchemaSymbols::fgURI_SCHEMAFORSCHEMA)) {
    RefHashTableOf<DatatypeValidator> *builtIn = DatatypeValidatorFactory::getBuiltInRegistry();
    if(builtIn != 0 && builtIn->containsKey(typeName)) return builtIn->get(typeName);
  }
  // Names in the schema namespace that are not built in also arrive here. The registry may not
  // exist yet, and an unknown key yields null.
  RefHashTableOf<DatatypeValidator> *defined = factory_->getUserDefinedRegistry();
  if(defined == 0) return 0;
  XMLBuffer key(64, mm_);
  makeKey(uri, typeName, key);
  return defined->get(key.getRawBuffer());
}

bool SimpleTypeDocumentCache::isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName,
                                                      const XMLCh *uriToCheck, const XMLCh *typeNameToCheck) const
{
  // These two answers come without a lookup, so they hold even for a name that has no validator.
  // Whether a type exists must be asked separately.
  if(XPath2Utils::equals(typeName, typeNameToCheck) && XPath2Utils::equals(uri, uriToCheck)) return true;
  if(isSchemaType(uriToCheck, typeNameToCheck, SchemaSymbols::fgATTVAL_ANYTYPE)) return true;

  DatatypeValidator *validator = getDatatypeValidator(uri, typeName);
  return validator != 0 && derivesFrom(validator, uriToCheck, typeNameToCheck);
}

bool SimpleTypeDocumentCache::derivesFrom(DatatypeValidator *validator, const XMLCh *uriToCheck,
                                          const XMLCh *typeNameToCheck)
{
  if(isSchemaType(uriToCheck, typeNameToCheck, SchemaSymbols::fgDT_ANYSIMPLETYPE)) return true;
  // Atomicity is asked of the validator itself instead of being sought in the base chain; list and
  // union types answer false.
  if(isSchemaType(uriToCheck, typeNameToCheck, AnyAtomicType::fgDT_ANYATOMICTYPE)) return validator->isAtomic();

  // The walk starts at the base, so a type does not count as derived from itself here;
  // isTypeOrDerivedFromType compares the names first. For xs:short against xs:decimal it passes
  // xs:int, xs:long and xs:integer before it matches.
  for(DatatypeValidator *base = validator->getBaseValidator(); base != 0; base = base->getBaseValidator()) {
    if(XPath2Utils::equals(base->getTypeLocalName(), typeNameToCheck) &&
       XPath2Utils::equals(base->getTypeUri(), uriToCheck))
      return true;
  }
  return false;
}

DatatypeValidator *SimpleTypeDocumentCache::defineSimpleType(const XMLCh *uri, const XMLCh *name,
                                                             DatatypeValidator *base,
                                                             RefHashTableOf<KVStringPair> *facets,
                                                             RefArrayVectorOf<XMLCh> *enums)
{
  XMLBuffer buf(64, mm_);
  makeKey(uri, name, buf);
  // The table keeps the pointer it is given, so the key needs a copy that outlives the local
  // buffer.
  XMLCh *key = XMLString::replicate(buf.getRawBuffer(), mm_);
  try {
    // The flags ask for a restriction rather than a list, with no final set, entered in the
    // user-defined registry that getDatatypeValidator searches.
    DatatypeValidator *v = factory_->createDatatypeValidator(key, base, facets, enums, false, 0, true, mm_);
    keys_.push_back(key);
    return v;
  }
  catch(...) {
    // A failed definition leaves the key out of keys_, so the destructor would not free it.
    mm_->deallocate(key);
    throw;
  }
}
