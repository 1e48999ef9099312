// The anyAtomicType validator and the registration of the four validators
// that XML Schema 1.0 lacks.
#include "schema/AnyAtomicTypeDatatypeValidator.hpp"

#include <xercesc/util/KVStringPair.hpp>
#include <xercesc/util/RefHashTableOf.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/datatype/DatatypeValidatorFactory.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/ATDurationOrDerived.hpp"
#include "items/ATUntypedAtomic.hpp"
#include "items/AnyAtomicType.hpp"

// Supplies a validator that accepts any text and enters it and three others into Xerces-C's
// registry of built-in types. The order matters: anyAtomicType comes first because untypedAtomic
// is made from it by newInstance(), and the two duration types restrict the duration validator
// already in the registry. Each step looks for its name first, so that a repeated call adds
// nothing.
XERCES_CPP_NAMESPACE_USE

AnyAtomicTypeDatatypeValidator::AnyAtomicTypeDatatypeValidator(MemoryManager *manager)
  : DatatypeValidator(0, 0, 0, DatatypeValidator::AnySimpleType, manager)
{
}

AnyAtomicTypeDatatypeValidator::AnyAtomicTypeDatatypeValidator(DatatypeValidator *base,
                                                               RefHashTableOf<KVStringPair> *facets,
                                                               int finalSet, MemoryManager *manager)
  : DatatypeValidator(base, facets, finalSet, DatatypeValidator::AnySimpleType, manager)
{
}

AnyAtomicTypeDatatypeValidator::~AnyAtomicTypeDatatypeValidator() {}

const RefArrayVectorOf<XMLCh> *AnyAtomicTypeDatatypeValidator::getEnumString() const
{
  return 0;
}

void AnyAtomicTypeDatatypeValidator::validate(const XMLCh *const, ValidationContext *const, MemoryManager *const)
{
}

bool AnyAtomicTypeDatatypeValidator::isSubstitutableBy(const DatatypeValidator *const)
{
  return true;
}

int AnyAtomicTypeDatatypeValidator::compare(const XMLCh *const value1, const XMLCh *const value2,
                                            MemoryManager *const)
{
  // Compares the texts character by character, so "1" and "01" are different values here.
  return XMLString::compareString(value1, value2);
}

DatatypeValidator *AnyAtomicTypeDatatypeValidator::newInstance(RefHashTableOf<KVStringPair> *const facets,
                                                               RefArrayVectorOf<XMLCh> *const enums,
                                                               const int finalSet, MemoryManager *const manager)
{
  // The caller hands over enums and nothing stores them, so they are freed here; facets go on to
  // the new validator, whose base is this one.
  delete enums;
  return new(manager) AnyAtomicTypeDatatypeValidator(this, facets, finalSet, manager);
}

namespace {

// A restriction of xs:duration by one pattern, named `name` in the XML
// Schema namespace.
DatatypeValidator *durationSubtype(DatatypeValidator *duration, const XMLCh *pattern, MemoryManager *mm)
{
  RefHashTableOf<KVStringPair> *facets = new(mm) RefHashTableOf<KVStringPair>(3, true, mm);
  facets->put((void *)SchemaSymbols::fgELT_PATTERN, new(mm) KVStringPair(SchemaSymbols::fgELT_PATTERN, pattern, mm));
  return duration->newInstance(facets, 0, 0, mm);
}

void put(RefHashTableOf<DatatypeValidator> *registry, const XMLCh *name, DatatypeValidator *validator)
{
  validator->setTypeName(name, SchemaSymbols::fgURI_SCHEMAFORSCHEMA);
  // The table keeps the pointer to name, not a copy, so name must live as long as the registry.
  // Putting a second validator under a name would delete the first, which is why the caller tests
  // for the name beforehand.
  registry->put((void *)name, validator);
}

} // namespace

void registerExtraDatatypeValidators()
{
  RefHashTableOf<DatatypeValidator> *registry = DatatypeValidatorFactory::getBuiltInRegistry();
  if(registry == 0) return;  // Xerces-C is not started: nothing to register into.
  MemoryManager *mm = XMLPlatformUtils::fgMemoryManager;

  DatatypeValidator *anyAtomic = registry->get(AnyAtomicType::fgDT_ANYATOMICTYPE);
  if(anyAtomic == 0) {
    anyAtomic = new(mm) AnyAtomicTypeDatatypeValidator(mm);
    put(registry, AnyAtomicType::fgDT_ANYATOMICTYPE, anyAtomic);
  }
  if(!registry->containsKey(ATUntypedAtomic::fgDT_UNTYPEDATOMIC))
    put(registry, ATUntypedAtomic::fgDT_UNTYPEDATOMIC, anyAtomic->newInstance(0, 0, 0, mm));

  DatatypeValidator *duration = registry->get(SchemaSymbols::fgDT_DURATION);
  if(duration == 0) return;
  // The pattern must match the whole text: P1Y2M passes, while P1D and PT5M fail because of their
  // D or T.
  if(!registry->containsKey(ATDurationOrDerived::fgDT_YEARMONTHDURATION))
    put(registry, ATDurationOrDerived::fgDT_YEARMONTHDURATION, durationSubtype(duration, u"[^DT]*", mm));
  // A D or T must come before any Y or M: P1DT2M and PT5M pass, as their M follows the T, while
  // P1Y2M and P1Y2D fail.
  if(!registry->containsKey(ATDurationOrDerived::fgDT_DAYTIMEDURATION))
    put(registry, ATDurationOrDerived::fgDT_DAYTIMEDURATION, durationSubtype(duration, u"[^YM]*[DT].*", mm));
}
