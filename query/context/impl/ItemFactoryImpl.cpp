// The item factory: creation through the datatype registry, direct creation
// from numbers and truth values, the facet check of numbers given a named
// type, and QNames from their parts.
#include "context/impl/ItemFactoryImpl.hpp"

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/ATGDayOrDerived.hpp"
#include "items/ATGMonthDayOrDerived.hpp"
#include "items/ATGMonthOrDerived.hpp"
#include "items/ATGYearMonthOrDerived.hpp"
#include "items/ATGYearOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/DatatypeFactory.hpp"
#include "items/DatatypeLookup.hpp"
#include "items/impl/ATBooleanOrDerivedImpl.hpp"
#include "items/impl/ATDecimalOrDerivedImpl.hpp"
#include "items/impl/ATDoubleOrDerivedImpl.hpp"
#include "items/impl/ATDurationOrDerivedImpl.hpp"
#include "items/impl/ATFloatOrDerivedImpl.hpp"
#include "items/impl/ATQNameOrDerivedImpl.hpp"
#include "items/impl/ATStringOrDerivedImpl.hpp"
#include "items/impl/ATUntypedAtomicImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "items/DocumentCache.hpp"
#include "memory/XPath2Utils.hpp"


// Turns text, numbers, truth values and name parts into typed atomic values. Text goes to the
// factory that datatypeLookup_ holds for the type, and where a specific value class is promised
// downcast() restores it. Numbers and booleans become value objects without that dispatch; when a
// number has to fit a named type, checkedNumber() then validates the finished value's text. The
// two paths can consult different caches: the registry is built over the cache given to the
// constructor, while checkedNumber() asks the calling context for its own. QNames are built first
// and their parts checked afterwards, so an error discards the value already made.
XERCES_CPP_NAMESPACE_USE

namespace {

// The registry's handle as the handle of the value class that its factory
// makes.
template <class T>
RefCountPointer<const T> downcast(const AnyAtomicType::Ptr &value)
{
  // The cast is unchecked, so T has to be the class that the chosen factory makes; a mismatched
  // pair would compile and misread the object. The new handle is built from the bare pointer,
  // which relies on the count being kept in the object itself, and `value` keeps that object alive
  // until the new handle has counted itself.
  return static_cast<const T *>(value.get());
}

// The value, after its canonical text has been checked by the validator of
// {typeURI}typeName in the calling context's document cache.
template <class T>
RefCountPointer<const T> checkedNumber(const RefCountPointer<const T> &value, const XMLCh *typeURI,
                                       const XMLCh *typeName, const ErrorSite &site, const DynamicContext *context)
{
  const DocumentCache *dc = context->getDocumentCache();
  // A context without a document cache is treated like an unknown type: both leave `validator`
  // null and end in TypeNotFound.
  DatatypeValidator *validator = dc != 0 ? dc->getDatatypeValidator(typeURI, typeName) : 0;
  XPath2MemoryManager *mm = context->getMemoryManager();
  // raiseError has to leave by exception, since the validate call below uses `validator` without
  // another test. The message joins the two names with a colon: typeURI "U" and typeName "N" give
  // "Type U:N".
  if(validator == 0) {
    XMLBuffer buf(1023, mm);
    buf.append(u"Type ");
    buf.append(typeURI);
    buf.append(u":");
    buf.append(typeName);
    raiseError(VintrelError::TypeNotFound, buf.getRawBuffer(), site, 0);
  }
  try {
    // Validating the text that the value prints lets Xerces apply its facets to a number that did
    // not come from text: for a type with maxInclusive 10, the number 12 is refused here, after it
    // has been built. The 0 is the validation context, which Xerces uses for types such as ID and
    // which plays no part for numbers.
    validator->validate(value->asString(context), 0, mm);
  }
  catch(const XMLException &e) {
    // Xerces reports a broken facet or a bad lexical form as an XMLException, which becomes the
    // engine's InvalidLexicalValue at the site the creator passed in. Exceptions of other kinds go
    // through unchanged.
    raiseXercesError(VintrelError::InvalidLexicalValue, e, site, 0);
  }
  // The checked object itself is returned, not one rebuilt from its text, so the check cannot
  // alter the number.
  return value;
}

// "NAN" is how the upper-casing casts spell every not-a-number. The lexical
// form is whitespace-collapsed before it is read, so "NAN" between blanks,
// tabs or line ends is not-a-number too.
const XMLCh *normaliseNaN(const XMLCh *value)
{
  // Null is handed on for the factory to deal with, because the scans below read through the
  // pointer.
  if(value == 0) return value;
  // Blanks are skipped for the comparison only. A failed match returns `value` itself, blanks
  // included, so the factory still sees the caller's text.
  const XMLCh *start = value;
  while(*start == u' ' || *start == u'\t' || *start == u'\n' || *start == u'\r') ++start;
  const XMLCh *name = Numeric::NAN_string;
  // The pointers advance together while the characters agree. The text's terminator ends the loop
  // too, since it differs from the characters of the name: "NA" stops with one character of the
  // name left over.
  const XMLCh *p = start;
  while(*name != 0 && *p == *name) ++p, ++name;
  // A remainder of the name means no match. "NaN" differs at its second character and is returned
  // as it is, already in the right spelling.
  if(*name != 0) return value;
  while(*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r') ++p;
  // After the name there may be blanks only: " NAN" with a line end behind it gives
  // Numeric::NaN_string, while "NANO" stops at the O and stays unchanged. The result is either the
  // caller's pointer or Numeric's constant, so there is nothing to release.
  return *p == 0 ? Numeric::NaN_string : value;
}

// The XML Schema namespace URI. It is static text of Xerces, like the fgDT_ names, so a value of a
// built-in type can keep these pointers directly and needs no pooled() copy.
const XMLCh *const XS = SchemaSymbols::fgURI_SCHEMAFORSCHEMA;

// A value keeps its type's URI and name for its lifetime, the caller's
// strings need not live as long: the values made here directly (the registry
// makes the others) get the context's pooled copies.
const XMLCh *pooled(const XMLCh *text, const DynamicContext *context)
{
  return context->getMemoryManager()->getPooledString(text);
}

} // namespace

// The registry is allocated from memMgr and deleted in the destructor, so the manager has to
// outlive the factory. The factory itself keeps no pointer to documentCache; the registry receives
// it.
ItemFactoryImpl::ItemFactoryImpl(const DocumentCache *documentCache, MemoryManager *memMgr)
  : datatypeLookup_(new(memMgr) DatatypeLookup(documentCache, memMgr)), ownsLookup_(true)
{
}

// The registry has to outlive this factory and must not be null, as the creators call through the
// pointer without testing it.
ItemFactoryImpl::ItemFactoryImpl(DatatypeLookup *datatypeLookup) : datatypeLookup_(datatypeLookup), ownsLookup_(false)
{
}

ItemFactoryImpl::~ItemFactoryImpl()
{
  // A registry handed in from outside is left to whoever made it; deleting it here could free it
  // twice, or while something else still uses it.
  if(ownsLookup_ && datatypeLookup_ != 0) delete datatypeLookup_;
}

// For a derived type the index is that of its primitive ancestor, and isPrimitive, filled in by
// the lookup, tells the two cases apart. The code relies on the lookup by name to yield a factory,
// since the result is used at once.
AnyAtomicType::AtomicObjectType ItemFactoryImpl::getPrimitiveTypeIndex(const XMLCh *typeURI, const XMLCh *typeName,
                                                                       bool &isPrimitive) const
{
  return datatypeLookup_->lookupDatatype(typeURI, typeName, isPrimitive)->getPrimitiveTypeIndex();
}

void ItemFactoryImpl::getPrimitiveTypeName(AnyAtomicType::AtomicObjectType type, const XMLCh *&uri,
                                           const XMLCh *&name) const
{
  // An index outside the primitives names no type.
  const DatatypeFactory *factory = datatypeLookup_->lookupDatatype(type);
  // Both outputs are written in either case, so a caller need not preset them but has to be ready
  // for two nulls.
  uri = factory != 0 ? factory->getPrimitiveTypeURI() : 0;
  name = factory != 0 ? factory->getPrimitiveTypeName() : 0;
}

// Serves callers that know the type only by name at run time. One lookup finds the factory and
// also says whether the name is a primitive type or one derived from it.
AnyAtomicType::Ptr ItemFactoryImpl::createDerivedFromAtomicType(const XMLCh *typeURI, const XMLCh *typeName,
                                                                const XMLCh *value, const DynamicContext *context)
{
  bool isPrimitive = false;
  const DatatypeFactory *factory = datatypeLookup_->lookupDatatype(typeURI, typeName, isPrimitive);
  // A primitive type takes the short form, in which the factory supplies its own type names. A
  // derived type needs its names passed along, because one factory serves many types: xs:integer,
  // for example, is made by the factory of xs:decimal.
  if(isPrimitive) return factory->createInstance(value, context);
  return factory->createInstance(typeURI, typeName, value, context);
}

// Spares the search by name when the caller already knows the primitive type. typeIndex has to be
// that of a primitive, and the one from which the named type derives; the pairing is not checked
// here.
AnyAtomicType::Ptr ItemFactoryImpl::createDerivedFromAtomicType(AnyAtomicType::AtomicObjectType typeIndex,
                                                                const XMLCh *typeURI, const XMLCh *typeName,
                                                                const XMLCh *value, const DynamicContext *context)
{
  return datatypeLookup_->lookupDatatype(typeIndex)->createInstance(typeURI, typeName, value, context);
}

// Makes a value of the primitive type itself, so no names are needed. typeIndex has to belong to a
// primitive here too.
AnyAtomicType::Ptr ItemFactoryImpl::createDerivedFromAtomicType(AnyAtomicType::AtomicObjectType typeIndex,
                                                                const XMLCh *value, const DynamicContext *context)
{
  return datatypeLookup_->lookupDatatype(typeIndex)->createInstance(value, context);
}

// Doubles and floats.

namespace {

// A value of the factory's primitive type. The special values the engine
// names by Numeric's own texts (NaN, INF, -INF, -0: the empty sequence's
// number, an operator's special result) are valid doubles and floats, so
// they skip the validator; any other text is validated.
AnyAtomicType::Ptr floatingPoint(const DatatypeFactory *factory, const XMLCh *value, const DynamicContext *context)
{
  // These tests compare addresses, not characters: a caller's own buffer that spells "NaN" is
  // validated like other text, and only Numeric's constants take the unchecked way. createDouble()
  // has ruled the four out before it calls, so in practice the branch serves createFloat().
  if(value == Numeric::NaN_string || value == Numeric::INF_string || value == Numeric::NegINF_string ||
     value == Numeric::NegZero_string)
    return factory->createInstanceNoCheck(factory->getPrimitiveTypeURI(), factory->getPrimitiveTypeName(), value,
                                          context);
  return factory->createInstance(value, context);
}

}

ATDoubleOrDerived::Ptr ItemFactoryImpl::createDouble(const XMLCh *value, const DynamicContext *context)
{
  // NaN, the infinities and negative zero by Numeric's own texts are made
  // as the double factory would make them, without its dispatch: fn:number
  // makes a NaN for every empty or non-numeric argument.
  if(value == Numeric::NaN_string || value == Numeric::INF_string || value == Numeric::NegINF_string ||
     value == Numeric::NegZero_string)
    return new ATDoubleOrDerivedImpl(XS, SchemaSymbols::fgDT_DOUBLE, value, context);
  return downcast<ATDoubleOrDerived>(floatingPoint(datatypeLookup_->getDoubleFactory(), value, context));
}

// Plain xs:double carries no user-defined facets, so the number is wrapped without a validator
// run.
ATDoubleOrDerived::Ptr ItemFactoryImpl::createDouble(const MAPM &value, const DynamicContext *context)
{
  return new ATDoubleOrDerivedImpl(XS, SchemaSymbols::fgDT_DOUBLE, value, context);
}

// The base factory's form that takes the digits over copies them.
ATDoubleOrDerived::Ptr ItemFactory::createDouble(MAPM &&value, const DynamicContext *context)
{
  // The cast names the copying overload. The call is virtual, so a factory that does not override
  // the moving form still has its own createDouble() run, merely at the price of a copy.
  return createDouble(static_cast<const MAPM &>(value), context);
}

// The new value may take the digits out of `value`, so the caller must not count on its content
// afterwards.
ATDoubleOrDerived::Ptr ItemFactoryImpl::createDouble(MAPM &&value, const DynamicContext *context)
{
  return new ATDoubleOrDerivedImpl(XS, SchemaSymbols::fgDT_DOUBLE, std::move(value), context);
}

ATDoubleOrDerived::Ptr ItemFactoryImpl::createDoubleOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                              const XMLCh *value, const DynamicContext *context)
{
  // "NAN" has to be respelled before the factory reads it, because XML Schema's lexical form is
  // the case-sensitive "NaN". Even Numeric's constant goes through the full createInstance() here,
  // not the unchecked one, since a derived type's facets can exclude NaN.
  return downcast<ATDoubleOrDerived>(
    datatypeLookup_->getDoubleFactory()->createInstance(typeURI, typeName, normaliseNaN(value), context));
}

ATDoubleOrDerived::Ptr ItemFactoryImpl::createDoubleOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                              const MAPM &value, const DynamicContext *context)
{
  // The handle takes the object before the check, so an exception from checkedNumber() releases
  // it. The value gets pooled names; the caller's strings then serve only for the validator lookup
  // during this call.
  ATDoubleOrDerived::Ptr result =
    new ATDoubleOrDerivedImpl(pooled(typeURI, context), pooled(typeName, context), value, context);
  // VINTREL_SITE is written in the creator and handed down, so the double, float and decimal forms
  // each pass their own site, not one shared by the helper.
  return checkedNumber(result, typeURI, typeName, VINTREL_SITE, context);
}

ATFloatOrDerived::Ptr ItemFactoryImpl::createFloat(const XMLCh *value, const DynamicContext *context)
{
  // Unlike createDouble(), this has no shortcut of its own: floatingPoint() recognises Numeric's
  // constants and still makes them through the float factory.
  return downcast<ATFloatOrDerived>(floatingPoint(datatypeLookup_->getFloatFactory(), value, context));
}

ATFloatOrDerived::Ptr ItemFactoryImpl::createFloat(const MAPM &value, const DynamicContext *context)
{
  // Built without a validator, as for xs:double. Nothing here narrows the number to float
  // precision; that is up to the value class.
  return new ATFloatOrDerivedImpl(XS, SchemaSymbols::fgDT_FLOAT, value, context);
}

ATFloatOrDerived::Ptr ItemFactoryImpl::createFloatOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                            const XMLCh *value, const DynamicContext *context)
{
  // xs:float shares the lexical form of xs:double, so "NAN" needs the same respelling.
  return downcast<ATFloatOrDerived>(
    datatypeLookup_->getFloatFactory()->createInstance(typeURI, typeName, normaliseNaN(value), context));
}

ATFloatOrDerived::Ptr ItemFactoryImpl::createFloatOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                            const MAPM &value, const DynamicContext *context)
{
  // Same order as for doubles: pooled names, a handle on the value, then the check that may throw.
  ATFloatOrDerived::Ptr result =
    new ATFloatOrDerivedImpl(pooled(typeURI, context), pooled(typeName, context), value, context);
  return checkedNumber(result, typeURI, typeName, VINTREL_SITE, context);
}

// Integers and decimals.

ATDecimalOrDerived::Ptr ItemFactoryImpl::createInteger(const XMLCh *value, const DynamicContext *context)
{
  // XML Schema derives xs:integer from xs:decimal. It therefore has no factory of its own here and
  // goes by name through the decimal one, which is also why the result is an ATDecimalOrDerived.
  return createDecimalOrDerived(XS, SchemaSymbols::fgDT_INTEGER, value, context);
}

ATDecimalOrDerived::Ptr ItemFactoryImpl::createInteger(const MAPM &value, const DynamicContext *context)
{
  // A whole number such as 7 needs no validator and is made at once, with `true` marking it as an
  // integer. Nothing is rounded: 7.5 goes on to the checked form, where the validator of
  // xs:integer gives the verdict.
  if(value.is_integer()) return new ATDecimalOrDerivedImpl(value, true);
  return createDecimalOrDerived(XS, SchemaSymbols::fgDT_INTEGER, value, context);
}

ATDecimalOrDerived::Ptr ItemFactoryImpl::createInteger(int value, const DynamicContext *context)
{
  // An int is whole by its C++ type, so no test is needed and the context's memory manager
  // supplies the value.
  return context->getMemoryManager()->createInteger(value);
}

ATDecimalOrDerived::Ptr ItemFactoryImpl::createNonNegativeInteger(const MAPM &value, const DynamicContext *context)
{
  // Zero has sign 0 and passes, so 0 and 5 are made directly. -1 and 2.5 fail one of the two tests
  // and go to the checked form, where the validator of xs:nonNegativeInteger decides.
  if(value.is_integer() && value.sign() >= 0)
    return new ATDecimalOrDerivedImpl(XS, SchemaSymbols::fgDT_NONNEGATIVEINTEGER, value, context);
  return createDecimalOrDerived(XS, SchemaSymbols::fgDT_NONNEGATIVEINTEGER, value, context);
}

ATDecimalOrDerived::Ptr ItemFactoryImpl::createDecimal(const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATDecimalOrDerived>(datatypeLookup_->getDecimalFactory()->createInstance(value, context));
}

ATDecimalOrDerived::Ptr ItemFactoryImpl::createDecimal(const MAPM &value, const DynamicContext *context)
{
  // `false` keeps the value a plain decimal even when the number is whole: 3 becomes an xs:decimal
  // here, while createInteger() would make an integer of it.
  return new ATDecimalOrDerivedImpl(value, false);
}

ATDecimalOrDerived::Ptr ItemFactoryImpl::createDecimalOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                const XMLCh *value, const DynamicContext *context)
{
  // The factory is fixed as that of xs:decimal, so the named type has to be xs:decimal or derive
  // from it.
  return downcast<ATDecimalOrDerived>(
    datatypeLookup_->getDecimalFactory()->createInstance(typeURI, typeName, value, context));
}

ATDecimalOrDerived::Ptr ItemFactoryImpl::createDecimalOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                const MAPM &value, const DynamicContext *context)
{
  // createInteger() and createNonNegativeInteger() also end up here with the numbers that their
  // quick tests turned down, so a change to this check changes the errors of those two as well.
  ATDecimalOrDerived::Ptr result =
    new ATDecimalOrDerivedImpl(pooled(typeURI, context), pooled(typeName, context), value, context);
  return checkedNumber(result, typeURI, typeName, VINTREL_SITE, context);
}

// Dates and times.

ATDateOrDerived::Ptr ItemFactoryImpl::createDate(const XMLCh *value, const DynamicContext *context)
{
  // Dates and times are created from text only, so they all pass through the registry. The plain
  // forms give no type names and get the factory's primitive type.
  return downcast<ATDateOrDerived>(datatypeLookup_->getDateFactory()->createInstance(value, context));
}

ATDateOrDerived::Ptr ItemFactoryImpl::createDateOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                          const XMLCh *value, const DynamicContext *context)
{
  // The factory getter and the class given to downcast() have to change together, here and in the
  // creators below, as the compiler does not compare them.
  return downcast<ATDateOrDerived>(
    datatypeLookup_->getDateFactory()->createInstance(typeURI, typeName, value, context));
}

ATDateTimeOrDerived::Ptr ItemFactoryImpl::createDateTime(const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATDateTimeOrDerived>(datatypeLookup_->getDateTimeFactory()->createInstance(value, context));
}

ATDateTimeOrDerived::Ptr ItemFactoryImpl::createDateTimeOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                  const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATDateTimeOrDerived>(
    datatypeLookup_->getDateTimeFactory()->createInstance(typeURI, typeName, value, context));
}

ATTimeOrDerived::Ptr ItemFactoryImpl::createTime(const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATTimeOrDerived>(datatypeLookup_->getTimeFactory()->createInstance(value, context));
}

ATTimeOrDerived::Ptr ItemFactoryImpl::createTimeOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                          const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATTimeOrDerived>(
    datatypeLookup_->getTimeFactory()->createInstance(typeURI, typeName, value, context));
}

ATGDayOrDerived::Ptr ItemFactoryImpl::createGDayOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                          const XMLCh *value, const DynamicContext *context)
{
  // gDay, gMonthDay, gMonth, gYearMonth and gYear have a named form only, so even the plain
  // built-in type is requested by its URI and name.
  return downcast<ATGDayOrDerived>(
    datatypeLookup_->getGDayFactory()->createInstance(typeURI, typeName, value, context));
}

ATGMonthDayOrDerived::Ptr ItemFactoryImpl::createGMonthDayOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                    const XMLCh *value,
                                                                    const DynamicContext *context)
{
  return downcast<ATGMonthDayOrDerived>(
    datatypeLookup_->getGMonthDayFactory()->createInstance(typeURI, typeName, value, context));
}

ATGMonthOrDerived::Ptr ItemFactoryImpl::createGMonthOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                              const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATGMonthOrDerived>(
    datatypeLookup_->getGMonthFactory()->createInstance(typeURI, typeName, value, context));
}

ATGYearMonthOrDerived::Ptr ItemFactoryImpl::createGYearMonthOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                      const XMLCh *value,
                                                                      const DynamicContext *context)
{
  return downcast<ATGYearMonthOrDerived>(
    datatypeLookup_->getGYearMonthFactory()->createInstance(typeURI, typeName, value, context));
}

ATGYearOrDerived::Ptr ItemFactoryImpl::createGYearOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                            const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATGYearOrDerived>(
    datatypeLookup_->getGYearFactory()->createInstance(typeURI, typeName, value, context));
}

// Durations.

ATDurationOrDerived::Ptr ItemFactoryImpl::createDayTimeDuration(const MAPM &seconds, const DynamicContext *context)
{
  // The whole length is given in seconds, so an hour and a half arrives as 5400, and the months
  // part is set to zero. That zero is what a dayTimeDuration requires, so no validator is run.
  return new ATDurationOrDerivedImpl(XS, ATDurationOrDerived::fgDT_DAYTIMEDURATION, MAPM(0), seconds, context);
}

ATDurationOrDerived::Ptr ItemFactoryImpl::createDayTimeDuration(const XMLCh *value, const DynamicContext *context)
{
  // Both duration subtypes share the factory of xs:duration, and the type name passed selects the
  // subtype. The short form of createInstance() would make a plain xs:duration instead.
  return downcast<ATDurationOrDerived>(datatypeLookup_->getDurationFactory()->createInstance(
    XS, ATDurationOrDerived::fgDT_DAYTIMEDURATION, value, context));
}

ATDurationOrDerived::Ptr ItemFactoryImpl::createYearMonthDuration(const MAPM &months, const DynamicContext *context)
{
  // The mirror image of the dayTime form: one year and two months arrive as 14, and the seconds
  // part is zero.
  return new ATDurationOrDerivedImpl(XS, ATDurationOrDerived::fgDT_YEARMONTHDURATION, months, MAPM(0), context);
}

ATDurationOrDerived::Ptr ItemFactoryImpl::createYearMonthDuration(const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATDurationOrDerived>(datatypeLookup_->getDurationFactory()->createInstance(
    XS, ATDurationOrDerived::fgDT_YEARMONTHDURATION, value, context));
}

// Strings, booleans, URIs.

ATStringOrDerived::Ptr ItemFactoryImpl::createString(const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATStringOrDerived>(datatypeLookup_->getStringFactory()->createInstance(value, context));
}

ATStringOrDerived::Ptr ItemFactoryImpl::createString(const XMLCh *value, const ReferenceCounted *owner,
                                                    const DynamicContext *context)
{
  // The direct form needs both the text and its reference-counted owner. If either is null, the
  // ordinary creator takes over, which works from the text and the context alone.
  if(value == 0 || owner == 0) return createString(value, context);
  return new ATStringOrDerivedImpl(value, owner);
}

ATStringOrDerived::Ptr ItemFactoryImpl::createStringOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                              const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATStringOrDerived>(
    datatypeLookup_->getStringFactory()->createInstance(typeURI, typeName, value, context));
}

AnyAtomicType::Ptr ItemFactoryImpl::createUntypedAtomic(const XMLCh *value, const DynamicContext *context)
{
  // The declared result is the general atomic handle that the factory already returns, so no
  // downcast is needed.
  return datatypeLookup_->getUntypedAtomicFactory()->createInstance(value, context);
}

AnyAtomicType::Ptr ItemFactoryImpl::createUntypedAtomic(const XMLCh *value, const ReferenceCounted *owner,
                                                        const DynamicContext *context)
{
  // The same fallback as in createString(): without a text or an owner the registry makes the
  // value.
  if(value == 0 || owner == 0) return createUntypedAtomic(value, context);
  return new ATUntypedAtomicImpl(value, owner);
}

ATBooleanOrDerived::Ptr ItemFactoryImpl::createBoolean(const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATBooleanOrDerived>(datatypeLookup_->getBooleanFactory()->createInstance(value, context));
}

ATBooleanOrDerived::Ptr ItemFactoryImpl::createBoolean(bool value, const DynamicContext *context)
{
  // Either truth value is a valid xs:boolean, so there is nothing to check.
  return new ATBooleanOrDerivedImpl(XS, SchemaSymbols::fgDT_BOOLEAN, value, context);
}

ATBooleanOrDerived::Ptr ItemFactoryImpl::createBooleanOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                const XMLCh *value, const DynamicContext *context)
{
  return downcast<ATBooleanOrDerived>(
    datatypeLookup_->getBooleanFactory()->createInstance(typeURI, typeName, value, context));
}

ATBooleanOrDerived::Ptr ItemFactoryImpl::createBooleanOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                bool value, const DynamicContext *context)
{
  // The names are pooled because the value keeps them after the call. Unlike the number forms,
  // this one does not consult the document cache, and the named type is taken as the caller gives
  // it.
  return new ATBooleanOrDerivedImpl(pooled(typeURI, context), pooled(typeName, context), value, context);
}

AnyAtomicType::Ptr ItemFactoryImpl::createAnyURI(const XMLCh *value, const DynamicContext *context)
{
  return datatypeLookup_->getAnyURIFactory()->createInstance(value, context);
}

// QNames.

ATQNameOrDerived::Ptr ItemFactoryImpl::createQName(const XMLCh *uri, const XMLCh *prefix, const XMLCh *localName,
                                                   const DynamicContext *context)
{
  return createQNameOrDerived(XS, SchemaSymbols::fgDT_QNAME, uri, prefix, localName, context);
}

ATQNameOrDerived::Ptr ItemFactoryImpl::createQNameOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                            const XMLCh *uri, const XMLCh *prefix,
                                                            const XMLCh *localName, const DynamicContext *context)
{
  // Built before its parts are checked, but held in a handle, so an error raised below releases
  // it.
  ATQNameOrDerived::Ptr result = new ATQNameOrDerivedImpl(pooled(typeURI, context), pooled(typeName, context), uri,
                                                          prefix, localName, context);
  XPath2MemoryManager *mm = context->getMemoryManager();

  // A URI or local name that fails only for whitespace is accepted: the
  // creation whose error would be reported normalises it and succeeds.
  const DatatypeFactory *anyURI = datatypeLookup_->getAnyURIFactory();
  // checkInstance() answers yes or no, and createInstance() is called after a no for the error it
  // raises; the value it may return is dropped. A null URI means a name in no namespace and skips
  // the check.
  if(uri != 0 && !anyURI->checkInstance(uri, mm)) anyURI->createInstance(uri, context);

  // NCName derives from xs:string, hence the string factory with the type named explicitly. A
  // local name "a:b" fails, since an NCName has no colon. There is no null test as there is for
  // the URI: a QName needs a local name.
  const DatatypeFactory *string = datatypeLookup_->getStringFactory();
  if(!string->checkInstance(XS, SchemaSymbols::fgDT_NCNAME, localName, mm))
    string->createInstance(XS, SchemaSymbols::fgDT_NCNAME, localName, context);

  return result;
}
