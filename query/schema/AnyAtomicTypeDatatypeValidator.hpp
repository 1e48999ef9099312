// AnyAtomicTypeDatatypeValidator: the Xerces-C validator of xs:anyAtomicType
// and, derived from it without facets, of xs:untypedAtomic; both types are
// missing from XML Schema 1.0. Every text is valid. The chain of base
// validators ends at anyAtomicType, so no type derives from it by way of
// xs:anySimpleType.
//
// registerExtraDatatypeValidators puts these two validators and the
// validators of xs:dayTimeDuration and xs:yearMonthDuration into Xerces-C's
// registry of built-in types, where the datatype registry of the value model
// (items/DatatypeLookup.hpp) finds them in the XML Schema namespace.
#ifndef VINTREL_SCHEMA_ANYATOMICTYPEDATATYPEVALIDATOR_HPP
#define VINTREL_SCHEMA_ANYATOMICTYPEDATATYPEVALIDATOR_HPP

#include <xercesc/validators/datatype/DatatypeValidator.hpp>

class AnyAtomicTypeDatatypeValidator : public xercesc::DatatypeValidator
{
public:
  explicit AnyAtomicTypeDatatypeValidator(xercesc::MemoryManager *manager = xercesc::XMLPlatformUtils::fgMemoryManager);
  // A validator derived from `base`; adopts `facets`.
  AnyAtomicTypeDatatypeValidator(xercesc::DatatypeValidator *base,
                                 xercesc::RefHashTableOf<xercesc::KVStringPair> *facets, int finalSet,
                                 xercesc::MemoryManager *manager);
  virtual ~AnyAtomicTypeDatatypeValidator();

  virtual const xercesc::RefArrayVectorOf<XMLCh> *getEnumString() const;
  virtual void validate(const XMLCh *const content, xercesc::ValidationContext *const context = 0,
                        xercesc::MemoryManager *const manager = xercesc::XMLPlatformUtils::fgMemoryManager);
  virtual bool isSubstitutableBy(const xercesc::DatatypeValidator *const toCheck);
  virtual int compare(const XMLCh *const value1, const XMLCh *const value2,
                      xercesc::MemoryManager *const manager = xercesc::XMLPlatformUtils::fgMemoryManager);
  // Adopts `facets` and `enums`; enumerations are not kept.
  virtual xercesc::DatatypeValidator *newInstance(xercesc::RefHashTableOf<xercesc::KVStringPair> *const facets,
                                                  xercesc::RefArrayVectorOf<XMLCh> *const enums, const int finalSet,
                                                  xercesc::MemoryManager *const manager =
                                                    xercesc::XMLPlatformUtils::fgMemoryManager);

private:
  AnyAtomicTypeDatatypeValidator(const AnyAtomicTypeDatatypeValidator &);
  AnyAtomicTypeDatatypeValidator &operator=(const AnyAtomicTypeDatatypeValidator &);
};

// Registers "anyAtomicType", "untypedAtomic" (derived from it),
// "dayTimeDuration" (duration with the pattern "[^YM]*[DT].*") and
// "yearMonthDuration" (duration with the pattern "[^DT]*") among the
// built-in types of Xerces-C. Call after XMLPlatformUtils::Initialize;
// registering again is harmless. Xerces-C deletes the validators when it
// terminates, so a restarted platform needs this call again.
void registerExtraDatatypeValidators();

#endif
