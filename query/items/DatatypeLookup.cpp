// The registry of datatype factories: construction in the order of the
// primitive types, lookup by index and by name.
#include "items/DatatypeLookup.hpp"

#include <new>

#include <xercesc/framework/XMLBuffer.hpp>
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
    fUntypedAtomic(0), fDatatypeTable(30, false, memMgr), fDocumentCache(dc), fMemMgr(memMgr)
{
  try {
    insertDatatype(fAnySimpleType = create<DatatypeFactoryTemplate<ATAnySimpleTypeImpl> >());
    insertDatatype(fAnyURI = create<DatatypeFactoryTemplate<ATAnyURIOrDerivedImpl> >());
    insertDatatype(fBase64Binary = create<DatatypeFactoryTemplate<ATBase64BinaryOrDerivedImpl> >());
    insertDatatype(fBoolean = create<DatatypeFactoryTemplate<ATBooleanOrDerivedImpl> >());
    insertDatatype(fDate = create<DateFactory>());
    insertDatatype(fDateTime = create<DateTimeFactory>());
    insertDatatype(fDayTimeDuration = create<DayTimeFactory>());
    insertDatatype(fDecimal = create<DatatypeFactoryTemplate<ATDecimalOrDerivedImpl> >());
    insertDatatype(fDouble = create<DatatypeFactoryTemplate<ATDoubleOrDerivedImpl> >());
    insertDatatype(fDuration = create<DurationFactory>());
    insertDatatype(fFloat = create<DatatypeFactoryTemplate<ATFloatOrDerivedImpl> >());
    insertDatatype(fGDay = create<GDayFactory>());
    insertDatatype(fGMonth = create<GMonthFactory>());
    insertDatatype(fGMonthDay = create<GMonthDayFactory>());
    insertDatatype(fGYear = create<GYearFactory>());
    insertDatatype(fGYearMonth = create<GYearMonthFactory>());
    insertDatatype(fHexBinary = create<DatatypeFactoryTemplate<ATHexBinaryOrDerivedImpl> >());
    insertDatatype(fNotation = create<DatatypeFactoryTemplate<ATNotationOrDerivedImpl> >());
    insertDatatype(fQName = create<DatatypeFactoryTemplate<ATQNameOrDerivedImpl> >());
    insertDatatype(fString = create<StringDatatypeFactory<ATStringOrDerivedImpl> >());
    insertDatatype(fTime = create<TimeFactory>());
    insertDatatype(fYearMonthDuration = create<YearMonthFactory>());
    insertDatatype(fUntypedAtomic = create<StringDatatypeFactory<ATUntypedAtomicImpl> >());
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
  fDatatypeTable.removeAll();
}

void DatatypeLookup::releaseAll()
{
  DatatypeFactory **all[] = {&fAnySimpleType, &fAnyURI, &fBase64Binary, &fBoolean, &fDate, &fDateTime,
                             &fDayTimeDuration, &fDecimal, &fDouble, &fDuration, &fFloat, &fGDay, &fGMonth,
                             &fGMonthDay, &fGYear, &fGYearMonth, &fHexBinary, &fNotation, &fQName, &fString,
                             &fTime, &fYearMonthDuration, &fUntypedAtomic};
  for(DatatypeFactory **f : all) release(*f);
}

void DatatypeLookup::insertDatatype(DatatypeFactory *datatype)
{
  fDatatypeTable.put((void *)datatype->getPrimitiveTypeName(), datatype);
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
  const DatatypeFactory *found = typeName != 0 ? fDatatypeTable.get(typeName) : 0;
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
  found = root != 0 ? fDatatypeTable.get(root->getTypeLocalName()) : 0;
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
    const DatatypeFactory *sub = fDatatypeTable.get(derived->getTypeLocalName());
    if(sub != 0) found = sub;
  }
  return found;
}
