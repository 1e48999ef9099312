// DatatypeLookup: the registry of the 23 datatype factories, one per
// primitive type, found by primitive index or by type name. A name outside
// the XML Schema namespace (or a derived built-in type) is followed through
// its chain of base validators in the document cache down to its primitive;
// types under xs:duration that derive from xs:dayTimeDuration or
// xs:yearMonthDuration get those factories.
//
// Built by the item factory for a document cache and a memory manager, and
// never changed afterwards. The factories' base validators are fixed at
// construction, so the registry must be built after the platform has
// registered its extra validators (schema/AnyAtomicTypeDatatypeValidator.hpp).
#ifndef VINTREL_ITEMS_DATATYPELOOKUP_HPP
#define VINTREL_ITEMS_DATATYPELOOKUP_HPP

#include <xercesc/util/XMemory.hpp>

#include "items/AnyAtomicType.hpp"

class DatatypeFactory;
class DocumentCache;

class DatatypeLookup : public xercesc::XMemory
{
public:
  // Borrows both; the factories are allocated from `memMgr`.
  DatatypeLookup(const DocumentCache *dc, xercesc::MemoryManager *memMgr);
  virtual ~DatatypeLookup();

  // Null for an index outside 0 to 22.
  const DatatypeFactory *lookupDatatype(AnyAtomicType::AtomicObjectType typeIndex) const;
  // Unknown types raise TypeNotFoundException "Type uri:name not found
  // [err:XPST0051]". isPrimitive is set when the name is the primitive's own.
  const DatatypeFactory *lookupDatatype(const XMLCh *typeURI, const XMLCh *typeName, bool &isPrimitive) const;

  DatatypeFactory *getAnySimpleTypeFactory() const { return fAnySimpleType; }
  DatatypeFactory *getAnyURIFactory() const { return fAnyURI; }
  DatatypeFactory *getBase64BinaryFactory() const { return fBase64Binary; }
  DatatypeFactory *getBooleanFactory() const { return fBoolean; }
  DatatypeFactory *getDateFactory() const { return fDate; }
  DatatypeFactory *getDateTimeFactory() const { return fDateTime; }
  DatatypeFactory *getDayTimeDurationFactory() const { return fDayTimeDuration; }
  DatatypeFactory *getDecimalFactory() const { return fDecimal; }
  DatatypeFactory *getDoubleFactory() const { return fDouble; }
  DatatypeFactory *getDurationFactory() const { return fDuration; }
  DatatypeFactory *getFloatFactory() const { return fFloat; }
  DatatypeFactory *getGDayFactory() const { return fGDay; }
  DatatypeFactory *getGMonthFactory() const { return fGMonth; }
  DatatypeFactory *getGMonthDayFactory() const { return fGMonthDay; }
  DatatypeFactory *getGYearFactory() const { return fGYear; }
  DatatypeFactory *getGYearMonthFactory() const { return fGYearMonth; }
  DatatypeFactory *getHexBinaryFactory() const { return fHexBinary; }
  DatatypeFactory *getNotationFactory() const { return fNotation; }
  DatatypeFactory *getQNameFactory() const { return fQName; }
  DatatypeFactory *getStringFactory() const { return fString; }
  DatatypeFactory *getTimeFactory() const { return fTime; }
  DatatypeFactory *getYearMonthDurationFactory() const { return fYearMonthDuration; }
  DatatypeFactory *getUntypedAtomicFactory() const { return fUntypedAtomic; }

private:
  DatatypeLookup(const DatatypeLookup &);
  DatatypeLookup &operator=(const DatatypeLookup &);

  template <class F> DatatypeFactory *create();
  // The factory of the primitive type named `name`; null for any other.
  const DatatypeFactory *byName(const XMLCh *name) const;
  void release(DatatypeFactory *&datatype);
  void releaseAll();

  DatatypeFactory *fAnySimpleType, *fAnyURI, *fBase64Binary, *fBoolean, *fDate, *fDateTime, *fDayTimeDuration,
    *fDecimal, *fDouble, *fDuration, *fFloat, *fGDay, *fGMonth, *fGMonthDay, *fGYear, *fGYearMonth, *fHexBinary,
    *fNotation, *fQName, *fString, *fTime, *fYearMonthDuration, *fUntypedAtomic;

  const DocumentCache *fDocumentCache;
  xercesc::MemoryManager *fMemMgr;
};

#endif
