// ItemFactory: creates the atomic values of a context. Values made from text
// go through the datatype registry (items/DatatypeLookup.hpp), which checks
// them against their (possibly derived) type; its errors pass through
// unchanged. Values made from numbers or truth values are built directly.
//
// Every creator returns a new value on the general heap, held by its
// reference-counted handle. ItemFactoryImpl (context/impl) implements it.
#ifndef VINTREL_ITEMS_ITEMFACTORY_HPP
#define VINTREL_ITEMS_ITEMFACTORY_HPP

#include <xercesc/util/XMemory.hpp>

#include "items/AnyAtomicType.hpp"
#include "utils/VintrelExport.h"

// Abstract interface through which the engine makes atomic values without knowing the implementing
// class. A caller names the wanted type by a method, by a URI and local name, or by a primitive
// index, and gives the value as text, a number, a truth value or the parts of a QName. The two
// lookups translate between type names and primitive indexes, and an index can then go to the
// createDerivedFromAtomicType forms that take one. The interface has no fields, so whatever state
// creation needs comes from the implementation or from the context passed to each creator.
class MAPM;
// Forward declarations are enough because these classes appear here only inside handle types; code
// that dereferences a returned handle needs the full class definition.
class ATBooleanOrDerived;
class ATDateOrDerived;
class ATDateTimeOrDerived;
class ATDecimalOrDerived;
class ATDoubleOrDerived;
class ATDurationOrDerived;
class ATFloatOrDerived;
class ATGDayOrDerived;
class ATGMonthDayOrDerived;
class ATGMonthOrDerived;
class ATGYearMonthOrDerived;
class ATGYearOrDerived;
class ATQNameOrDerived;
class ATStringOrDerived;
class ATTimeOrDerived;

// XMemory routes new and delete of the factory itself through a Xerces memory manager, so a
// factory made with plain new needs Xerces to be initialised first.
class VINTREL_EXPORT ItemFactory : public xercesc::XMemory
{
public:
  // Has to be spelled out: the copy constructor declared below suppresses the implicit default
  // constructor.
  ItemFactory() {}
  // There are no fields to carry over; state held by a derived class is the business of that
  // class's own copy operations.
  ItemFactory(const ItemFactory &) {}
  ItemFactory &operator=(const ItemFactory &) { return *this; }
  // Virtual, so that an implementation can be deleted through an ItemFactory pointer.
  virtual ~ItemFactory() {}

  // The primitive index of a named type; isPrimitive tells whether the name
  // is the primitive itself. An unknown type raises TypeNotFoundException
  // "Type uri:name not found [err:XPST0051]".
  virtual AnyAtomicType::AtomicObjectType getPrimitiveTypeIndex(const XMLCh *typeURI, const XMLCh *typeName,
                                                                bool &isPrimitive) const = 0;
  // The URI and local name of the primitive type with index `type`.
  virtual void getPrimitiveTypeName(AnyAtomicType::AtomicObjectType type,
                                    const XMLCh *&uri, const XMLCh *&name) const = 0;

  // Here the name alone selects the type; the next form also takes the primitive index, for a
  // caller that already has it. URI, name and value share one C++ type, so the compiler does not
  // notice a swapped order. With the XML Schema URI and the name "byte", the text "12" is accepted
  // and "300" is refused, because the check is against the derived type, whose largest value is
  // 127.
  virtual AnyAtomicType::Ptr createDerivedFromAtomicType(const XMLCh *typeURI, const XMLCh *typeName,
                                                         const XMLCh *value,
                                                         const DynamicContext *context) = 0;
  // A null type name makes the primitive type.
  virtual AnyAtomicType::Ptr createDerivedFromAtomicType(AnyAtomicType::AtomicObjectType typeIndex,
                                                         const XMLCh *typeURI, const XMLCh *typeName,
                                                         const XMLCh *value,
                                                         const DynamicContext *context) = 0;
  // Makes the primitive type itself, as the form above does when its type name is null.
  virtual AnyAtomicType::Ptr createDerivedFromAtomicType(AnyAtomicType::AtomicObjectType typeIndex,
                                                         const XMLCh *value,
                                                         const DynamicContext *context) = 0;

  // Doubles and floats. The *OrDerived forms from text read "NAN" as "NaN";
  // the forms from a number check the number's text against the named type.
  virtual RefCountPointer<const ATDoubleOrDerived> createDouble(const XMLCh *value,
                                                                const DynamicContext *context) = 0;
  // A named MAPM binds to this form, while a temporary or a moved number selects the rvalue form
  // below. A subclass that overrides just some createDouble forms hides the others from calls made
  // through its own type, though not from calls through ItemFactory.
  virtual RefCountPointer<const ATDoubleOrDerived> createDouble(const MAPM &value,
                                                                const DynamicContext *context) = 0;
  // The same, taking the number's digits over; by default a copy.
  virtual RefCountPointer<const ATDoubleOrDerived> createDouble(MAPM &&value, const DynamicContext *context);
  // A value of a restricted type comes back behind the same handle type as a plain double, so the
  // derived type shows in the value's type URI and name, not in the C++ type.
  virtual RefCountPointer<const ATDoubleOrDerived> createDoubleOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                         const XMLCh *value,
                                                                         const DynamicContext *context) = 0;
  // Starting from a number does not bypass the facets: a type limited to at most 10 refuses the
  // number 12 here just as it refuses the text "12".
  virtual RefCountPointer<const ATDoubleOrDerived> createDoubleOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                         const MAPM &value,
                                                                         const DynamicContext *context) = 0;
  // Takes the same arguments as createDouble, so choosing the wrong one of the two still compiles
  // wherever the result is held as a general item handle.
  virtual RefCountPointer<const ATFloatOrDerived> createFloat(const XMLCh *value,
                                                              const DynamicContext *context) = 0;
  virtual RefCountPointer<const ATFloatOrDerived> createFloat(const MAPM &value,
                                                              const DynamicContext *context) = 0;
  // The type URI and name come first and the text third, as in the double form.
  virtual RefCountPointer<const ATFloatOrDerived> createFloatOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                       const XMLCh *value,
                                                                       const DynamicContext *context) = 0;
  virtual RefCountPointer<const ATFloatOrDerived> createFloatOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                       const MAPM &value,
                                                                       const DynamicContext *context) = 0;

  // Integers and decimals.
  virtual RefCountPointer<const ATDecimalOrDerived> createInteger(const XMLCh *value,
                                                                  const DynamicContext *context) = 0;
  // A number that is not whole raises the xs:integer facet error.
  virtual RefCountPointer<const ATDecimalOrDerived> createInteger(const MAPM &value,
                                                                  const DynamicContext *context) = 0;
  // The context memory manager's shared integer for `value`.
  virtual RefCountPointer<const ATDecimalOrDerived> createInteger(int value,
                                                                  const DynamicContext *context) = 0;
  // The number should be whole and at least 0, the range of xs:nonNegativeInteger. The handle is
  // the decimal one because that type derives from xs:integer, which derives from xs:decimal.
  virtual RefCountPointer<const ATDecimalOrDerived> createNonNegativeInteger(const MAPM &value,
                                                                            const DynamicContext *context) = 0;
  // The text must be in decimal notation: "1.50" is an xs:decimal, "1E2" is not.
  virtual RefCountPointer<const ATDecimalOrDerived> createDecimal(const XMLCh *value,
                                                                  const DynamicContext *context) = 0;
  // Keeps a fraction: 2.5 is a valid argument here, while createInteger raises an error for it.
  virtual RefCountPointer<const ATDecimalOrDerived> createDecimal(const MAPM &value,
                                                                  const DynamicContext *context) = 0;
  // Also serves the integer types, since they derive from xs:decimal. For xs:short, whose largest
  // value is 32767, the text "32767" passes and "40000" is refused.
  virtual RefCountPointer<const ATDecimalOrDerived> createDecimalOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                           const XMLCh *value,
                                                                           const DynamicContext *context) = 0;
  // The named type decides whether a fraction is allowed: 2.5 suits xs:decimal but fails for
  // xs:integer and the types below it.
  virtual RefCountPointer<const ATDecimalOrDerived> createDecimalOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                           const MAPM &value,
                                                                           const DynamicContext *context) = 0;

  // Dates and times.
  virtual RefCountPointer<const ATDateOrDerived> createDate(const XMLCh *value, const DynamicContext *context) = 0;
  // Dates and times can be made here from text alone, so a computed one must first be written in
  // its lexical form.
  virtual RefCountPointer<const ATDateOrDerived> createDateOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                     const XMLCh *value,
                                                                     const DynamicContext *context) = 0;
  // Needs both parts joined by "T": "2024-05-01T00:00:00" is an xs:dateTime, "2024-05-01" alone is
  // not.
  virtual RefCountPointer<const ATDateTimeOrDerived> createDateTime(const XMLCh *value,
                                                                    const DynamicContext *context) = 0;
  virtual RefCountPointer<const ATDateTimeOrDerived> createDateTimeOrDerived(const XMLCh *typeURI,
                                                                             const XMLCh *typeName,
                                                                             const XMLCh *value,
                                                                             const DynamicContext *context) = 0;
  // Seconds are required: "10:30:00" is an xs:time, "10:30" is not.
  virtual RefCountPointer<const ATTimeOrDerived> createTime(const XMLCh *value, const DynamicContext *context) = 0;
  virtual RefCountPointer<const ATTimeOrDerived> createTimeOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                     const XMLCh *value,
                                                                     const DynamicContext *context) = 0;
  // The five partial-date types have no short creator, so even the plain primitive is requested by
  // its URI and name. A day is written with three leading hyphens, as in "---31".
  virtual RefCountPointer<const ATGDayOrDerived> createGDayOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                     const XMLCh *value,
                                                                     const DynamicContext *context) = 0;
  // Month and day without a year, as in "--02-29", which is valid because some years have that
  // day.
  virtual RefCountPointer<const ATGMonthDayOrDerived> createGMonthDayOrDerived(const XMLCh *typeURI,
                                                                               const XMLCh *typeName,
                                                                               const XMLCh *value,
                                                                               const DynamicContext *context) = 0;
  // Written with two leading hyphens, as in "--02".
  virtual RefCountPointer<const ATGMonthOrDerived> createGMonthOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                         const XMLCh *value,
                                                                         const DynamicContext *context) = 0;
  // Year first, then a month from 01 to 12, as in "2024-05".
  virtual RefCountPointer<const ATGYearMonthOrDerived> createGYearMonthOrDerived(const XMLCh *typeURI,
                                                                                 const XMLCh *typeName,
                                                                                 const XMLCh *value,
                                                                                 const DynamicContext *context) = 0;
  // A year has at least four digits, so the year 99 is written "0099".
  virtual RefCountPointer<const ATGYearOrDerived> createGYearOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                       const XMLCh *value,
                                                                       const DynamicContext *context) = 0;

  // Durations; the forms from numbers are not checked.
  virtual RefCountPointer<const ATDurationOrDerived> createDayTimeDuration(const MAPM &seconds,
                                                                           const DynamicContext *context) = 0;
  // Takes days, hours, minutes and seconds, but no years or months. "P1DT2H" is 86400 + 7200 =
  // 93600 seconds, the number to give the form above for the same length. The "T" matters: "PT1M"
  // is one minute, while "P1M" is a month and is refused.
  virtual RefCountPointer<const ATDurationOrDerived> createDayTimeDuration(const XMLCh *value,
                                                                           const DynamicContext *context) = 0;
  // Counted in months, not seconds, because a month has no fixed length in seconds; 14 stands for
  // one year and two months. Both duration kinds share one handle type, so the C++ type does not
  // tell them apart.
  virtual RefCountPointer<const ATDurationOrDerived> createYearMonthDuration(const MAPM &months,
                                                                             const DynamicContext *context) = 0;
  // Takes years and months alone: "P1Y2M" is 1 * 12 + 2 = 14 months, while "P1D" is refused.
  virtual RefCountPointer<const ATDurationOrDerived> createYearMonthDuration(const XMLCh *value,
                                                                             const DynamicContext *context) = 0;

  // Strings, booleans, URIs.
  virtual RefCountPointer<const ATStringOrDerived> createString(const XMLCh *value,
                                                                const DynamicContext *context) = 0;
  // An xs:string over text that `owner` holds (a node's string value): the
  // value reads it there and keeps `owner`, so nothing is pooled.
  virtual RefCountPointer<const ATStringOrDerived> createString(const XMLCh *value, const ReferenceCounted *owner,
                                                                const DynamicContext *context) = 0;
  // Serves the types derived from xs:string, whose rules the text must meet: "a:b" is a valid
  // xs:string but not an xs:NCName, which allows no colon.
  virtual RefCountPointer<const ATStringOrDerived> createStringOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                         const XMLCh *value,
                                                                         const DynamicContext *context) = 0;
  // Returned as the general atomic handle, unlike the string creators. The type has no lexical
  // rule of its own, so text that would fail as a number or a date is still valid here.
  virtual AnyAtomicType::Ptr createUntypedAtomic(const XMLCh *value, const DynamicContext *context) = 0;
  // The same over text that `owner` holds (a document's own text): the
  // value reads it there and keeps `owner`, so nothing is copied or pooled.
  virtual AnyAtomicType::Ptr createUntypedAtomic(const XMLCh *value, const ReferenceCounted *owner,
                                                 const DynamicContext *context) = 0;
  // The accepted words are "true", "false", "1" and "0", in lower case; "TRUE" is refused.
  virtual RefCountPointer<const ATBooleanOrDerived> createBoolean(const XMLCh *value,
                                                                  const DynamicContext *context) = 0;
  // A narrow literal such as "false" converts to bool, not to XMLCh, and so would select this form
  // and give true; text must be passed as u"false" to reach the form above.
  virtual RefCountPointer<const ATBooleanOrDerived> createBoolean(bool value, const DynamicContext *context) = 0;
  // Checked against the named type, in contrast to the bool form below.
  virtual RefCountPointer<const ATBooleanOrDerived> createBooleanOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                          const XMLCh *value,
                                                                          const DynamicContext *context) = 0;
  // Never checks the type name.
  virtual RefCountPointer<const ATBooleanOrDerived> createBooleanOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                          bool value,
                                                                          const DynamicContext *context) = 0;
  // Returned as the general atomic handle, so a caller recognises the value by its type, not by
  // the handle's class.
  virtual AnyAtomicType::Ptr createAnyURI(const XMLCh *value, const DynamicContext *context) = 0;

  // QNames from their parts; an invalid URI or local name raises the
  // lexical error of the anyURI or NCName type.
  virtual RefCountPointer<const ATQNameOrDerived> createQName(const XMLCh *uri, const XMLCh *prefix,
                                                              const XMLCh *localName,
                                                              const DynamicContext *context) = 0;
  // Five strings of one C++ type in a row: first the URI and name of the type, then the URI,
  // prefix and local name of the value. Swapping the two URIs compiles. The prefix takes no part
  // in comparing QNames, which goes by URI and local name.
  virtual RefCountPointer<const ATQNameOrDerived> createQNameOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                       const XMLCh *uri, const XMLCh *prefix,
                                                                       const XMLCh *localName,
                                                                       const DynamicContext *context) = 0;
};

#endif
