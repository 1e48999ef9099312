// The registry of datatype factories: each made on first use, looked up
// by index and by name.
#include "items/DatatypeLookup.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "exceptions/ExceptionClasses.hpp"
#include "items/DatatypeFactoryTemplate.hpp"
#include "items/impl/ATAnySimpleTypeImpl.hpp"
#include "items/impl/ATAnyURIOrDerivedImpl.hpp"
#include "items/impl/ATBase64BinaryOrDerivedImpl.hpp"
#include "items/impl/ATBooleanOrDerivedImpl.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/ATFloatOrDerivedImpl.hpp"
#include "items/impl/ATHexBinaryOrDerivedImpl.hpp"
#include "items/impl/ATNotationOrDerivedImpl.hpp"
#include "items/impl/ATQNameOrDerivedImpl.hpp"
#include "items/impl/ATStringOrDerivedImpl.hpp"
#include "items/impl/ATUntypedAtomicImpl.hpp"
#include "items/DocumentCache.hpp"
#include "memory/XPath2Utils.hpp"

#include "items/impl/ATDateOrDerivedImpl.hpp"
#include "items/impl/ATDateTimeOrDerivedImpl.hpp"
#include "items/impl/ATTimeOrDerivedImpl.hpp"
#include "items/impl/ATDurationOrDerivedImpl.hpp"
#include "items/impl/ATGDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthOrDerivedImpl.hpp"
#include "items/impl/ATGMonthDayOrDerivedImpl.hpp"
#include "items/impl/ATGYearOrDerivedImpl.hpp"
#include "items/impl/ATGYearMonthOrDerivedImpl.hpp"
#include "exceptions/ErrorTable.hpp"

// Resolves a primitive index or a type name to the factory that builds its values. One table,
// ordered by index, gives each primitive's name and the function that makes its factory. A second
// table, sorted by name and shared by all registries, turns a name back into an index. Names
// outside that table are resolved by walking the type's validator chain to its root. Factories sit
// in one atomic slot per index, so concurrent lookups agree on a single instance, which the
// registry owns.
XERCES_CPP_NAMESPACE_USE

namespace {
typedef DatatypeFactoryTemplate<ATDateOrDerivedImpl> DateFactory;
typedef DatatypeFactoryTemplate<ATDateTimeOrDerivedImpl> DateTimeFactory;
typedef DatatypeFactoryTemplate<ATTimeOrDerivedImpl> TimeFactory;
typedef DatatypeFactoryTemplate<ATDurationOrDerivedImpl> DurationFactory;
typedef DayTimeDurationDatatypeFactory<ATDurationOrDerivedImpl> DayTimeFactory;
typedef YearMonthDurationDatatypeFactory<ATDurationOrDerivedImpl> YearMonthFactory;
typedef DatatypeFactoryTemplate<ATGDayOrDerivedImpl> GDayFactory;
typedef DatatypeFactoryTemplate<ATGMonthOrDerivedImpl> GMonthFactory;
typedef DatatypeFactoryTemplate<ATGMonthDayOrDerivedImpl> GMonthDayFactory;
typedef DatatypeFactoryTemplate<ATGYearOrDerivedImpl> GYearFactory;
typedef DatatypeFactoryTemplate<ATGYearMonthOrDerivedImpl> GYearMonthFactory;
} // namespace

namespace {

// Gives every factory class the same plain function signature, so that its address fits a table
// row; the caller owns the result.
template <class F>
DatatypeFactory *makeFactory(const DocumentCache *dc)
{
  return new F(dc);
}

template <class T>
const XMLCh *nameOf()
{
  return T::getPrimitiveName();
}
// The duration class reports one name of its own, so the two subtypes that share it need separate
// name functions. They must agree with the names their factories answer.
const XMLCh *dayTimeDurationName() { return ATDurationOrDerived::fgDT_DAYTIMEDURATION; }
const XMLCh *yearMonthDurationName() { return ATDurationOrDerived::fgDT_YEARMONTHDURATION; }

// Each primitive type in the order of its index: its name (what its
// factory's getPrimitiveTypeName answers) and how its factory is made.
struct Primitive
{
  const XMLCh *(*name)();
  DatatypeFactory *(*make)(const DocumentCache *);
};
// Position is the only link between a row and its index: `make` and `byName` both subscript by the
// enum value, so a new or moved enumerator needs its row at the same place. Rows 6, 9 and 22 build
// the same value class under three identities.
const Primitive kPrimitives[AnyAtomicType::NumAtomicObjectTypes] = {
  {nameOf<ATAnySimpleTypeImpl>, makeFactory<DatatypeFactoryTemplate<ATAnySimpleTypeImpl> >},
  {nameOf<ATAnyURIOrDerivedImpl>, makeFactory<DatatypeFactoryTemplate<ATAnyURIOrDerivedImpl> >},
  {nameOf<ATBase64BinaryOrDerivedImpl>, makeFactory<DatatypeFactoryTemplate<ATBase64BinaryOrDerivedImpl> >},
  {nameOf<ATBooleanOrDerivedImpl>, makeFactory<DatatypeFactoryTemplate<ATBooleanOrDerivedImpl> >},
  {nameOf<ATDateOrDerivedImpl>, makeFactory<DateFactory>},
  {nameOf<ATDateTimeOrDerivedImpl>, makeFactory<DateTimeFactory>},
  {dayTimeDurationName, makeFactory<DayTimeFactory>},
  {nameOf<ATDecimalOrDerivedImpl>, makeFactory<DatatypeFactoryTemplate<ATDecimalOrDerivedImpl> >},
  {nameOf<ATDoubleOrDerivedImpl>, makeFactory<DatatypeFactoryTemplate<ATDoubleOrDerivedImpl> >},
  {nameOf<ATDurationOrDerivedImpl>, makeFactory<DurationFactory>},
  {nameOf<ATFloatOrDerivedImpl>, makeFactory<DatatypeFactoryTemplate<ATFloatOrDerivedImpl> >},
  {nameOf<ATGDayOrDerivedImpl>, makeFactory<GDayFactory>},
  {nameOf<ATGMonthOrDerivedImpl>, makeFactory<GMonthFactory>},
  {nameOf<ATGMonthDayOrDerivedImpl>, makeFactory<GMonthDayFactory>},
  {nameOf<ATGYearOrDerivedImpl>, makeFactory<GYearFactory>},
  {nameOf<ATGYearMonthOrDerivedImpl>, makeFactory<GYearMonthFactory>},
  {nameOf<ATHexBinaryOrDerivedImpl>, makeFactory<DatatypeFactoryTemplate<ATHexBinaryOrDerivedImpl> >},
  {nameOf<ATNotationOrDerivedImpl>, makeFactory<DatatypeFactoryTemplate<ATNotationOrDerivedImpl> >},
  {nameOf<ATQNameOrDerivedImpl>, makeFactory<DatatypeFactoryTemplate<ATQNameOrDerivedImpl> >},
  {nameOf<ATStringOrDerivedImpl>, makeFactory<StringDatatypeFactory<ATStringOrDerivedImpl> >},
  {nameOf<ATTimeOrDerivedImpl>, makeFactory<TimeFactory>},
  {nameOf<ATUntypedAtomicImpl>, makeFactory<StringDatatypeFactory<ATUntypedAtomicImpl> >},
  {yearMonthDurationName, makeFactory<YearMonthFactory>},
};

} // namespace

DatatypeLookup::DatatypeLookup(const DocumentCache *dc, MemoryManager *memMgr) : fDocumentCache(dc), fMemMgr(memMgr)
{
  // Null marks a slot not yet filled, the value `make` expects to replace. Relaxed order suffices
  // because no other thread can see the object yet.
  for(std::atomic<DatatypeFactory *> &f : fFactories) f.store(0, std::memory_order_relaxed);
}

DatatypeLookup::~DatatypeLookup()
{
  // Slots never used hold null, which delete ignores. Factory pointers handed out by the lookups
  // end here, so none may be used after the registry.
  for(std::atomic<DatatypeFactory *> &f : fFactories) delete f.load(std::memory_order_acquire);
}

// Does not check its index; callers must pass one below NumAtomicObjectTypes.
DatatypeFactory *DatatypeLookup::make(AnyAtomicType::AtomicObjectType typeIndex) const
{
  DatatypeFactory *made = kPrimitives[typeIndex].make(fDocumentCache);
  DatatypeFactory *first = 0;
  // Two threads may both build a factory for slot 7. The first exchange stores its pointer; the
  // second fails, loads that pointer into `first`, deletes its own copy and returns the stored
  // one. Release order publishes the finished object, and acquire on failure lets the loser use
  // it.
  if(fFactories[typeIndex].compare_exchange_strong(first, made, std::memory_order_acq_rel,
                                                   std::memory_order_acquire))
    return made;
  delete made;
  return first;
}

const DatatypeFactory *DatatypeLookup::byName(const XMLCh *name) const
{
  struct Entry
  {
    const XMLCh *name;
    AnyAtomicType::AtomicObjectType index;
  };
  // The primitive names, sorted, each with its index. The names are the
  // value classes' static constants, the same for every registry, so one
  // table made on first use serves all of them.
  static const std::vector<Entry> sorted = [] {
    std::vector<Entry> entries;
    for(int t = 0; t < AnyAtomicType::NumAtomicObjectTypes; ++t)
      entries.push_back(Entry{kPrimitives[t].name(), static_cast<AnyAtomicType::AtomicObjectType>(t)});
    // The binary search needs code unit order, which differs from index order: "QName" has index
    // 18 but sorts before "anyURI", index 1, because capitals come first.
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return XMLString::compareString(a.name, b.name) < 0; });
    return entries;
  }();
  if(name == 0) return 0;
  auto at = std::lower_bound(sorted.begin(), sorted.end(), name, [](const Entry &e, const XMLCh *n) {
    return XMLString::compareString(e.name, n) < 0;
  });
  // The search yields the first name not less than the one sought, so equality must still be
  // tested: "integer" lands on "string" and gives null.
  return at != sorted.end() && XMLString::equals(at->name, name) ? factory(at->index) : 0;
}

const DatatypeFactory *DatatypeLookup::lookupDatatype(AnyAtomicType::AtomicObjectType typeIndex) const
{
  // An enum variable can hold a value outside its enumerators, which would overrun the slots. Such
  // an index gives null, whereas an unknown name raises an error.
  if(typeIndex < 0 || typeIndex >= AnyAtomicType::NumAtomicObjectTypes) return 0;
  return factory(typeIndex);
}

const DatatypeFactory *DatatypeLookup::lookupDatatype(const XMLCh *typeURI, const XMLCh *typeName,
                                                      bool &isPrimitive) const
{
  const DatatypeFactory *found = byName(typeName);
  // The name table ignores namespaces, so the URI decides here: a type called "date" in another
  // namespace goes on to the derivation chain.
  if(found != 0 && XPath2Utils::equals(typeURI, SchemaSymbols::fgURI_SCHEMAFORSCHEMA)) {
    isPrimitive = true;
    return found;
  }
  isPrimitive = false;

  // Follow the derivation chain to its root; `derived` is the root's direct
  // derivation, when the chain has two links or more.
  DatatypeValidator *root =
    typeName != 0 && fDocumentCache != 0 ? fDocumentCache->getDatatypeValidator(typeURI, typeName) : 0;
  DatatypeValidator *derived = 0;
  if(root != 0) {
    while(root->getBaseValidator() != 0) {
      // For a chain T, dayTimeDuration, duration, the loop ends with `root` at duration and
      // `derived` at dayTimeDuration. A type without a base leaves `derived` null.
      derived = root;
      root = root->getBaseValidator();
    }
  }
  found = root != 0 ? byName(root->getTypeLocalName()) : 0;
  // Reached for a null name, a missing document cache, an unknown type or a root that is not in
  // the table. The code below dereferences `found` and relies on this raise not returning.
  if(found == 0) {
    XMLBuffer buf(1023, fMemMgr);
    buf.append(u"Type ");
    buf.append(typeURI);
    buf.append(u":");
    buf.append(typeName);
    VINTREL_RAISE_TEXT(SchemaTypeNotFound, buf.getRawBuffer(), 0);
  }

  // Both duration subtypes have duration as their root but own separate indexes, so stopping at
  // the root would lose the distinction. A direct restriction of duration whose name is not in the
  // table keeps the plain duration factory.
  if(found->getPrimitiveTypeIndex() == AnyAtomicType::DURATION && derived != 0) {
    const DatatypeFactory *sub = byName(derived->getTypeLocalName());
    if(sub != 0) found = sub;
  }
  return found;
}
