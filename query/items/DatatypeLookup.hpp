// DatatypeLookup: the registry of the 23 datatype factories, one per
// primitive type, found by primitive index or by type name. A name outside
// the XML Schema namespace (or a derived built-in type) is followed through
// its chain of base validators in the document cache down to its primitive;
// types under xs:duration that derive from xs:dayTimeDuration or
// xs:yearMonthDuration get those factories.
//
// Built by the item factory for a document cache and a memory manager. Each
// factory is made when it is first asked for: a query run uses few of the
// 23, and every run has a registry of its own. A factory, once made, stays
// until the registry goes; registries may be read from several threads (the
// making is atomic). A factory's base validator is looked up when it is
// made, so that it must be asked for after the platform has registered its
// extra validators (schema/AnyAtomicTypeDatatypeValidator.hpp).
#ifndef VINTREL_ITEMS_DATATYPELOOKUP_HPP
#define VINTREL_ITEMS_DATATYPELOOKUP_HPP

#include <atomic>

#include <xercesc/util/XMemory.hpp>

#include "items/AnyAtomicType.hpp"

class DatatypeFactory;
class DocumentCache;

class DatatypeLookup : public xercesc::XMemory
{
public:
  // Borrows both; the factories themselves come from the process heap, so
  // that making one needs no lock on `memMgr`.
  DatatypeLookup(const DocumentCache *dc, xercesc::MemoryManager *memMgr);
  virtual ~DatatypeLookup();

  // Null for an index outside 0 to 22.
  const DatatypeFactory *lookupDatatype(AnyAtomicType::AtomicObjectType typeIndex) const;
  // Unknown types raise TypeNotFoundException "Type uri:name not found
  // [err:XPST0051]". isPrimitive is set when the name is the primitive's own.
  const DatatypeFactory *lookupDatatype(const XMLCh *typeURI, const XMLCh *typeName, bool &isPrimitive) const;

  DatatypeFactory *getAnySimpleTypeFactory() const { return factory(AnyAtomicType::ANY_SIMPLE_TYPE); }
  DatatypeFactory *getAnyURIFactory() const { return factory(AnyAtomicType::ANY_URI); }
  DatatypeFactory *getBase64BinaryFactory() const { return factory(AnyAtomicType::BASE64_BINARY); }
  DatatypeFactory *getBooleanFactory() const { return factory(AnyAtomicType::BOOLEAN); }
  DatatypeFactory *getDateFactory() const { return factory(AnyAtomicType::DATE); }
  DatatypeFactory *getDateTimeFactory() const { return factory(AnyAtomicType::DATE_TIME); }
  DatatypeFactory *getDayTimeDurationFactory() const { return factory(AnyAtomicType::DAY_TIME_DURATION); }
  DatatypeFactory *getDecimalFactory() const { return factory(AnyAtomicType::DECIMAL); }
  DatatypeFactory *getDoubleFactory() const { return factory(AnyAtomicType::DOUBLE); }
  DatatypeFactory *getDurationFactory() const { return factory(AnyAtomicType::DURATION); }
  DatatypeFactory *getFloatFactory() const { return factory(AnyAtomicType::FLOAT); }
  DatatypeFactory *getGDayFactory() const { return factory(AnyAtomicType::G_DAY); }
  DatatypeFactory *getGMonthFactory() const { return factory(AnyAtomicType::G_MONTH); }
  DatatypeFactory *getGMonthDayFactory() const { return factory(AnyAtomicType::G_MONTH_DAY); }
  DatatypeFactory *getGYearFactory() const { return factory(AnyAtomicType::G_YEAR); }
  DatatypeFactory *getGYearMonthFactory() const { return factory(AnyAtomicType::G_YEAR_MONTH); }
  DatatypeFactory *getHexBinaryFactory() const { return factory(AnyAtomicType::HEX_BINARY); }
  DatatypeFactory *getNotationFactory() const { return factory(AnyAtomicType::NOTATION); }
  DatatypeFactory *getQNameFactory() const { return factory(AnyAtomicType::QNAME); }
  DatatypeFactory *getStringFactory() const { return factory(AnyAtomicType::STRING); }
  DatatypeFactory *getTimeFactory() const { return factory(AnyAtomicType::TIME); }
  DatatypeFactory *getYearMonthDurationFactory() const { return factory(AnyAtomicType::YEAR_MONTH_DURATION); }
  DatatypeFactory *getUntypedAtomicFactory() const { return factory(AnyAtomicType::UNTYPED_ATOMIC); }

private:
  DatatypeLookup(const DatatypeLookup &);
  DatatypeLookup &operator=(const DatatypeLookup &);

  // The factory of a primitive index (0 to 22), made on first use.
  DatatypeFactory *factory(AnyAtomicType::AtomicObjectType typeIndex) const
  {
    DatatypeFactory *made = fFactories[typeIndex].load(std::memory_order_acquire);
    return made != 0 ? made : make(typeIndex);
  }
  // Makes the factory; when another thread made it first, answers that one.
  DatatypeFactory *make(AnyAtomicType::AtomicObjectType typeIndex) const;
  // The factory of the primitive type named `name`; null for any other.
  const DatatypeFactory *byName(const XMLCh *name) const;

  mutable std::atomic<DatatypeFactory *> fFactories[AnyAtomicType::NumAtomicObjectTypes];

  const DocumentCache *fDocumentCache;
  xercesc::MemoryManager *fMemMgr;
};

#endif
