// The registry of datatype factories: construction in the order of the
// primitive types, lookup by index and by name.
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
#include "schema/DocumentCache.hpp"
#include "utils/XPath2Utils.hpp"

#include "items/impl/ATDateOrDerivedImpl.hpp"
#include "items/impl/ATDateTimeOrDerivedImpl.hpp"
#include "items/impl/ATTimeOrDerivedImpl.hpp"
#include "items/impl/ATDurationOrDerivedImpl.hpp"
#include "items/impl/ATGDayOrDerivedImpl.hpp"
#include "items/impl/ATGMonthOrDerivedImpl.hpp"
#include "items/impl/ATGMonthDayOrDerivedImpl.hpp"
#include "items/impl/ATGYearOrDerivedImpl.hpp"
#include "items/impl/ATGYearMonthOrDerivedImpl.hpp"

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

template <class F>
DatatypeFactory *DatatypeLookup::create()
{
  void *mem = fMemMgr->allocate(sizeof(F));
  try {
    return new(mem) F(fDocumentCache);
  }
  catch(...) {
    fMemMgr->deallocate(mem);
    throw;
  }
}

DatatypeLookup::DatatypeLookup(const DocumentCache *dc, MemoryManager *memMgr)
  : fAnySimpleType(0), fAnyURI(0), fBase64Binary(0), fBoolean(0), fDate(0), fDateTime(0), fDayTimeDuration(0),
    fDecimal(0), fDouble(0), fDuration(0), fFloat(0), fGDay(0), fGMonth(0), fGMonthDay(0), fGYear(0),
    fGYearMonth(0), fHexBinary(0), fNotation(0), fQName(0), fString(0), fTime(0), fYearMonthDuration(0),
    fUntypedAtomic(0), fDocumentCache(dc), fMemMgr(memMgr)
{
  try {
    fAnySimpleType = create<DatatypeFactoryTemplate<ATAnySimpleTypeImpl> >();
    fAnyURI = create<DatatypeFactoryTemplate<ATAnyURIOrDerivedImpl> >();
    fBase64Binary = create<DatatypeFactoryTemplate<ATBase64BinaryOrDerivedImpl> >();
    fBoolean = create<DatatypeFactoryTemplate<ATBooleanOrDerivedImpl> >();
    fDate = create<DateFactory>();
    fDateTime = create<DateTimeFactory>();
    fDayTimeDuration = create<DayTimeFactory>();
    fDecimal = create<DatatypeFactoryTemplate<ATDecimalOrDerivedImpl> >();
    fDouble = create<DatatypeFactoryTemplate<ATDoubleOrDerivedImpl> >();
    fDuration = create<DurationFactory>();
    fFloat = create<DatatypeFactoryTemplate<ATFloatOrDerivedImpl> >();
    fGDay = create<GDayFactory>();
    fGMonth = create<GMonthFactory>();
    fGMonthDay = create<GMonthDayFactory>();
    fGYear = create<GYearFactory>();
    fGYearMonth = create<GYearMonthFactory>();
    fHexBinary = create<DatatypeFactoryTemplate<ATHexBinaryOrDerivedImpl> >();
    fNotation = create<DatatypeFactoryTemplate<ATNotationOrDerivedImpl> >();
    fQName = create<DatatypeFactoryTemplate<ATQNameOrDerivedImpl> >();
    fString = create<StringDatatypeFactory<ATStringOrDerivedImpl> >();
    fTime = create<TimeFactory>();
    fYearMonthDuration = create<YearMonthFactory>();
    fUntypedAtomic = create<StringDatatypeFactory<ATUntypedAtomicImpl> >();
  }
  catch(...) {
    releaseAll();
    throw;
  }
}

void DatatypeLookup::release(DatatypeFactory *&datatype)
{
  if(datatype == 0) return;
  datatype->~DatatypeFactory();
  fMemMgr->deallocate(datatype);
  datatype = 0;
}

DatatypeLookup::~DatatypeLookup()
{
  releaseAll();
}

void DatatypeLookup::releaseAll()
{
  DatatypeFactory **all[] = {&fAnySimpleType, &fAnyURI, &fBase64Binary, &fBoolean, &fDate, &fDateTime,
                             &fDayTimeDuration, &fDecimal, &fDouble, &fDuration, &fFloat, &fGDay, &fGMonth,
                             &fGMonthDay, &fGYear, &fGYearMonth, &fHexBinary, &fNotation, &fQName, &fString,
                             &fTime, &fYearMonthDuration, &fUntypedAtomic};
  for(DatatypeFactory **f : all) release(*f);
}

const DatatypeFactory *DatatypeLookup::byName(const XMLCh *name) const
{
  struct Entry
  {
    const XMLCh *name;
    DatatypeFactory *DatatypeLookup::*member;
  };
  // The primitive names, sorted, each with the member holding its factory.
  // The names are the factory classes' static constants, the same for
  // every registry, so one table made on first use serves all of them and
  // no registry builds a table of its own.
  static const std::vector<Entry> sorted = [this] {
    DatatypeFactory *DatatypeLookup::*const members[] = {
      &DatatypeLookup::fAnySimpleType, &DatatypeLookup::fAnyURI, &DatatypeLookup::fBase64Binary,
      &DatatypeLookup::fBoolean, &DatatypeLookup::fDate, &DatatypeLookup::fDateTime,
      &DatatypeLookup::fDayTimeDuration, &DatatypeLookup::fDecimal, &DatatypeLookup::fDouble,
      &DatatypeLookup::fDuration, &DatatypeLookup::fFloat, &DatatypeLookup::fGDay, &DatatypeLookup::fGMonth,
      &DatatypeLookup::fGMonthDay, &DatatypeLookup::fGYear, &DatatypeLookup::fGYearMonth,
      &DatatypeLookup::fHexBinary, &DatatypeLookup::fNotation, &DatatypeLookup::fQName, &DatatypeLookup::fString,
      &DatatypeLookup::fTime, &DatatypeLookup::fYearMonthDuration, &DatatypeLookup::fUntypedAtomic};
    std::vector<Entry> entries;
    for(DatatypeFactory *DatatypeLookup::*m : members) entries.push_back(Entry{(this->*m)->getPrimitiveTypeName(), m});
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return XMLString::compareString(a.name, b.name) < 0; });
    return entries;
  }();
  if(name == 0) return 0;
  auto at = std::lower_bound(sorted.begin(), sorted.end(), name, [](const Entry &e, const XMLCh *n) {
    return XMLString::compareString(e.name, n) < 0;
  });
  return at != sorted.end() && XMLString::equals(at->name, name) ? this->*(at->member) : 0;
}

const DatatypeFactory *DatatypeLookup::lookupDatatype(AnyAtomicType::AtomicObjectType typeIndex) const
{
  switch(typeIndex) {
  case AnyAtomicType::ANY_SIMPLE_TYPE: return fAnySimpleType;
  case AnyAtomicType::ANY_URI: return fAnyURI;
  case AnyAtomicType::BASE64_BINARY: return fBase64Binary;
  case AnyAtomicType::BOOLEAN: return fBoolean;
  case AnyAtomicType::DATE: return fDate;
  case AnyAtomicType::DATE_TIME: return fDateTime;
  case AnyAtomicType::DAY_TIME_DURATION: return fDayTimeDuration;
  case AnyAtomicType::DECIMAL: return fDecimal;
  case AnyAtomicType::DOUBLE: return fDouble;
  case AnyAtomicType::DURATION: return fDuration;
  case AnyAtomicType::FLOAT: return fFloat;
  case AnyAtomicType::G_DAY: return fGDay;
  case AnyAtomicType::G_MONTH: return fGMonth;
  case AnyAtomicType::G_MONTH_DAY: return fGMonthDay;
  case AnyAtomicType::G_YEAR: return fGYear;
  case AnyAtomicType::G_YEAR_MONTH: return fGYearMonth;
  case AnyAtomicType::HEX_BINARY: return fHexBinary;
  case AnyAtomicType::NOTATION: return fNotation;
  case AnyAtomicType::QNAME: return fQName;
  case AnyAtomicType::STRING: return fString;
  case AnyAtomicType::TIME: return fTime;
  case AnyAtomicType::UNTYPED_ATOMIC: return fUntypedAtomic;
  case AnyAtomicType::YEAR_MONTH_DURATION: return fYearMonthDuration;
  default: return 0;
  }
}

const DatatypeFactory *DatatypeLookup::lookupDatatype(const XMLCh *typeURI, const XMLCh *typeName,
                                                      bool &isPrimitive) const
{
  const DatatypeFactory *found = byName(typeName);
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
      derived = root;
      root = root->getBaseValidator();
    }
  }
  found = root != 0 ? byName(root->getTypeLocalName()) : 0;
  if(found == 0) {
    XMLBuffer buf(1023, fMemMgr);
    buf.append(u"Type ");
    buf.append(typeURI);
    buf.append(u":");
    buf.append(typeName);
    buf.append(u" not found [err:XPST0051]");
    throw TypeNotFoundException(u"DatatypeLookup::lookupDatatype", buf.getRawBuffer(), 0, __FILE__, __LINE__);
  }

  if(found->getPrimitiveTypeIndex() == AnyAtomicType::DURATION && derived != 0) {
    const DatatypeFactory *sub = byName(derived->getTypeLocalName());
    if(sub != 0) found = sub;
  }
  return found;
}
