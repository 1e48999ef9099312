// ItemFactoryImpl: the item factory over a datatype registry (DatatypeLookup)
// that it owns, or that a derived factory hands it. Lexical creators go
// through the registry's factories; number and truth-value creators build
// their values directly, and the number forms of the *OrDerived creators
// check the number's canonical text against the named type through the
// calling context's document cache.
#ifndef VINTREL_CONTEXT_IMPL_ITEMFACTORYIMPL_HPP
#define VINTREL_CONTEXT_IMPL_ITEMFACTORYIMPL_HPP

#include "items/ItemFactory.hpp"

// Declares the concrete factory whose creators hand back reference-counted handles to const
// values. A type is chosen in one of three ways: fixed by the method, named by the caller in the
// *OrDerived forms, or looked up at run time by createDerivedFromAtomicType(). The overload then
// decides how the value arises, since text is read by a registry factory while a number or bool is
// wrapped as it is. The dynamic context comes with each call and is not stored, so the factory's
// own state is just the registry pointer and its ownership flag, both set at construction.
XERCES_CPP_NAMESPACE_BEGIN
class MemoryManager;
XERCES_CPP_NAMESPACE_END

class DatatypeLookup;
// The registry and the cache appear here as pointers only, so declarations are enough. The full
// definition of DatatypeLookup is needed where it is created, used and deleted.
class DocumentCache;

// The creators are virtual and some call each other: createInteger() can end in
// createDecimalOrDerived(), and createQName() goes through createQNameOrDerived(). A derived
// factory that overrides a named-type creator therefore changes those plain creators too.
class ItemFactoryImpl : public ItemFactory
{
public:
  // Builds a registry over `documentCache` in `memMgr` and owns it.
  ItemFactoryImpl(const DocumentCache *documentCache, xercesc::MemoryManager *memMgr);
  // Frees the registry only when ownsLookup_ is set, so a derived factory that handed one in stays
  // responsible for it.
  virtual ~ItemFactoryImpl();

  // isPrimitive is an output. When it comes back false, the index returned is that of the
  // primitive type from which the named type derives.
  virtual AnyAtomicType::AtomicObjectType getPrimitiveTypeIndex(const XMLCh *typeURI, const XMLCh *typeName,
                                                                bool &isPrimitive) const;
  // Sets both outputs to null when `type` is not the index of a primitive.
  virtual void getPrimitiveTypeName(AnyAtomicType::AtomicObjectType type, const XMLCh *&uri,
                                    const XMLCh *&name) const;

  // Searches the registry by name first; the two index forms below skip that search.
  virtual AnyAtomicType::Ptr createDerivedFromAtomicType(const XMLCh *typeURI, const XMLCh *typeName,
                                                         const XMLCh *value, const DynamicContext *context);
  // typeIndex has to be the primitive base of the named type, which is not verified.
  virtual AnyAtomicType::Ptr createDerivedFromAtomicType(AnyAtomicType::AtomicObjectType typeIndex,
                                                         const XMLCh *typeURI, const XMLCh *typeName,
                                                         const XMLCh *value, const DynamicContext *context);
  // Gives a value of the primitive type itself.
  virtual AnyAtomicType::Ptr createDerivedFromAtomicType(AnyAtomicType::AtomicObjectType typeIndex,
                                                         const XMLCh *value, const DynamicContext *context);

  // Numeric's own constants for NaN, the infinities and negative zero are recognised by address
  // and skip validation. Other text is validated, even if it spells the same value.
  virtual RefCountPointer<const ATDoubleOrDerived> createDouble(const XMLCh *value, const DynamicContext *context);
  virtual RefCountPointer<const ATDoubleOrDerived> createDouble(const MAPM &value, const DynamicContext *context);
  // May take the digits out of `value`, which the caller should then treat as used up.
  virtual RefCountPointer<const ATDoubleOrDerived> createDouble(MAPM &&value, const DynamicContext *context);
  // Accepts "NAN" in capitals, with or without blanks around it, as well as the schema spelling
  // "NaN".
  virtual RefCountPointer<const ATDoubleOrDerived> createDoubleOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                         const XMLCh *value,
                                                                         const DynamicContext *context);
  // Raises TypeNotFound when the context has no document cache or its cache has no validator for
  // the type, and InvalidLexicalValue when the number does not fit the type.
  virtual RefCountPointer<const ATDoubleOrDerived> createDoubleOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                         const MAPM &value,
                                                                         const DynamicContext *context);
  // Treats Numeric's constants as the double form does.
  virtual RefCountPointer<const ATFloatOrDerived> createFloat(const XMLCh *value, const DynamicContext *context);
  virtual RefCountPointer<const ATFloatOrDerived> createFloat(const MAPM &value, const DynamicContext *context);
  // Accepts "NAN" in the same way as the double form.
  virtual RefCountPointer<const ATFloatOrDerived> createFloatOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                       const XMLCh *value,
                                                                       const DynamicContext *context);
  // Fails with the same two errors as the number form for doubles.
  virtual RefCountPointer<const ATFloatOrDerived> createFloatOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                       const MAPM &value,
                                                                       const DynamicContext *context);

  virtual RefCountPointer<const ATDecimalOrDerived> createInteger(const XMLCh *value, const DynamicContext *context);
  // Does not round: a whole number is wrapped directly, and one with a fraction is put to the
  // validator of xs:integer.
  virtual RefCountPointer<const ATDecimalOrDerived> createInteger(const MAPM &value, const DynamicContext *context);
  // The value comes from the context's memory manager, not from the registry.
  virtual RefCountPointer<const ATDecimalOrDerived> createInteger(int value, const DynamicContext *context);
  // Numbers such as 0 and 5 are wrapped directly; -1 or 2.5 is put to the validator of
  // xs:nonNegativeInteger.
  virtual RefCountPointer<const ATDecimalOrDerived> createNonNegativeInteger(const MAPM &value,
                                                                            const DynamicContext *context);
  virtual RefCountPointer<const ATDecimalOrDerived> createDecimal(const XMLCh *value, const DynamicContext *context);
  // The result stays an xs:decimal even for a whole number; use createInteger() where the type
  // matters.
  virtual RefCountPointer<const ATDecimalOrDerived> createDecimal(const MAPM &value, const DynamicContext *context);
  virtual RefCountPointer<const ATDecimalOrDerived> createDecimalOrDerived(const XMLCh *typeURI,
                                                                           const XMLCh *typeName,
                                                                           const XMLCh *value,
                                                                           const DynamicContext *context);
  // Also the fallback of createInteger() and createNonNegativeInteger() for numbers that fail
  // their quick tests.
  virtual RefCountPointer<const ATDecimalOrDerived> createDecimalOrDerived(const XMLCh *typeURI,
                                                                           const XMLCh *typeName, const MAPM &value,
                                                                           const DynamicContext *context);

  // The date and time creators take text only; there is no form that skips the registry.
  virtual RefCountPointer<const ATDateOrDerived> createDate(const XMLCh *value, const DynamicContext *context);
  virtual RefCountPointer<const ATDateOrDerived> createDateOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                     const XMLCh *value,
                                                                     const DynamicContext *context);
  virtual RefCountPointer<const ATDateTimeOrDerived> createDateTime(const XMLCh *value,
                                                                    const DynamicContext *context);
  virtual RefCountPointer<const ATDateTimeOrDerived> createDateTimeOrDerived(const XMLCh *typeURI,
                                                                             const XMLCh *typeName,
                                                                             const XMLCh *value,
                                                                             const DynamicContext *context);
  virtual RefCountPointer<const ATTimeOrDerived> createTime(const XMLCh *value, const DynamicContext *context);
  virtual RefCountPointer<const ATTimeOrDerived> createTimeOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                     const XMLCh *value,
                                                                     const DynamicContext *context);
  // From here to createGYearOrDerived() there is no plain counterpart, so a built-in type is
  // requested by URI and name as well.
  virtual RefCountPointer<const ATGDayOrDerived> createGDayOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                     const XMLCh *value,
                                                                     const DynamicContext *context);
  virtual RefCountPointer<const ATGMonthDayOrDerived> createGMonthDayOrDerived(const XMLCh *typeURI,
                                                                               const XMLCh *typeName,
                                                                               const XMLCh *value,
                                                                               const DynamicContext *context);
  virtual RefCountPointer<const ATGMonthOrDerived> createGMonthOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                         const XMLCh *value,
                                                                         const DynamicContext *context);
  virtual RefCountPointer<const ATGYearMonthOrDerived> createGYearMonthOrDerived(const XMLCh *typeURI,
                                                                                 const XMLCh *typeName,
                                                                                 const XMLCh *value,
                                                                                 const DynamicContext *context);
  virtual RefCountPointer<const ATGYearOrDerived> createGYearOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                       const XMLCh *value,
                                                                       const DynamicContext *context);

  // `seconds` is the whole length, not the seconds field: two minutes are 120.
  virtual RefCountPointer<const ATDurationOrDerived> createDayTimeDuration(const MAPM &seconds,
                                                                           const DynamicContext *context);
  virtual RefCountPointer<const ATDurationOrDerived> createDayTimeDuration(const XMLCh *value,
                                                                           const DynamicContext *context);
  // `months` is the whole length, so two years are 24.
  virtual RefCountPointer<const ATDurationOrDerived> createYearMonthDuration(const MAPM &months,
                                                                             const DynamicContext *context);
  virtual RefCountPointer<const ATDurationOrDerived> createYearMonthDuration(const XMLCh *value,
                                                                             const DynamicContext *context);

  virtual RefCountPointer<const ATStringOrDerived> createString(const XMLCh *value, const DynamicContext *context);
  // `owner` is the reference-counted object to which the text belongs. With a null text or owner
  // this acts like the form without one.
  virtual RefCountPointer<const ATStringOrDerived> createString(const XMLCh *value, const ReferenceCounted *owner,
                                                                const DynamicContext *context);
  virtual RefCountPointer<const ATStringOrDerived> createStringOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                         const XMLCh *value,
                                                                         const DynamicContext *context);
  virtual AnyAtomicType::Ptr createUntypedAtomic(const XMLCh *value, const DynamicContext *context);
  // Follows the same rule for a null text or owner as createString().
  virtual AnyAtomicType::Ptr createUntypedAtomic(const XMLCh *value, const ReferenceCounted *owner,
                                                 const DynamicContext *context);
  virtual RefCountPointer<const ATBooleanOrDerived> createBoolean(const XMLCh *value, const DynamicContext *context);
  virtual RefCountPointer<const ATBooleanOrDerived> createBoolean(bool value, const DynamicContext *context);
  virtual RefCountPointer<const ATBooleanOrDerived> createBooleanOrDerived(const XMLCh *typeURI,
                                                                          const XMLCh *typeName,
                                                                          const XMLCh *value,
                                                                          const DynamicContext *context);
  // The truth value is not checked against the named type, in contrast to the number forms.
  virtual RefCountPointer<const ATBooleanOrDerived> createBooleanOrDerived(const XMLCh *typeURI,
                                                                          const XMLCh *typeName, bool value,
                                                                          const DynamicContext *context);
  // Returns the general atomic handle, as createUntypedAtomic() does, so a caller gets no
  // URI-specific class from the signature.
  virtual AnyAtomicType::Ptr createAnyURI(const XMLCh *value, const DynamicContext *context);

  // `uri` may be null for a name in no namespace; `localName` is required.
  virtual RefCountPointer<const ATQNameOrDerived> createQName(const XMLCh *uri, const XMLCh *prefix,
                                                              const XMLCh *localName,
                                                              const DynamicContext *context);
  // typeURI and typeName name the type of the value, while uri, prefix and localName are the parts
  // of the QName itself. A URI or local name that cannot be made into an anyURI or NCName raises
  // that type's creation error.
  virtual RefCountPointer<const ATQNameOrDerived> createQNameOrDerived(const XMLCh *typeURI, const XMLCh *typeName,
                                                                       const XMLCh *uri, const XMLCh *prefix,
                                                                       const XMLCh *localName,
                                                                       const DynamicContext *context);

protected:
  // Uses a registry made elsewhere and does not own it.
  explicit ItemFactoryImpl(DatatypeLookup *datatypeLookup);

  // Has to be valid for the factory's whole life, since creators use it without a null test.
  // Derived factories can reach it directly.
  DatatypeLookup *datatypeLookup_;
  // True after the public constructor and false after the protected one. It has to match who frees
  // the registry: a wrong true frees it twice, a wrong false leaks it.
  bool ownsLookup_;

private:
  // Copying is closed to callers because a memberwise copy would leave two factories that each
  // delete the same registry.
  ItemFactoryImpl(const ItemFactoryImpl &);
  ItemFactoryImpl &operator=(const ItemFactoryImpl &);
};

#endif
