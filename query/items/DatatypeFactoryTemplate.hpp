// The concrete datatype factories.
//
// DatatypeFactoryTemplate<T> serves value class T (its static getTypeIndex
// and getPrimitiveName, and its constructor from type URI, type name, text
// and context). Three variants change one or two operations:
// StringDatatypeFactory (the primitive form takes any text unchecked), and
// DayTimeDurationDatatypeFactory and YearMonthDurationDatatypeFactory (the
// duration class under the index and name of a duration subtype).
#ifndef VINTREL_ITEMS_DATATYPEFACTORYTEMPLATE_HPP
#define VINTREL_ITEMS_DATATYPEFACTORYTEMPLATE_HPP

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "items/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "items/DatatypeFactory.hpp"
#include "items/DocumentCache.hpp"

// The validator of the built-in type `name`; null without a document cache.
inline xercesc::DatatypeValidator *builtInValidator(const DocumentCache *dc, const XMLCh *name)
{
  return dc != 0 ? dc->getDatatypeValidator(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, name) : 0;
}

template <class T>
class DatatypeFactoryTemplate : public DatatypeFactory
{
public:
  explicit DatatypeFactoryTemplate(const DocumentCache *dc)
    : DatatypeFactory(dc, builtInValidator(dc, T::getPrimitiveName()))
  {
  }

  virtual AnyAtomicType::Ptr createInstanceNoCheck(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                                   const DynamicContext *context) const
  {
    return new T(typeURI, typeName, value, context);
  }
  virtual AnyAtomicType::AtomicObjectType getPrimitiveTypeIndex() const { return T::getTypeIndex(); }
  virtual const XMLCh *getPrimitiveTypeURI() const { return xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA; }
  virtual const XMLCh *getPrimitiveTypeName() const { return T::getPrimitiveName(); }

protected:
  // For the variants that serve T under another primitive name.
  DatatypeFactoryTemplate(const DocumentCache *dc, const XMLCh *primitiveName)
    : DatatypeFactory(dc, builtInValidator(dc, primitiveName))
  {
  }
};

template <class T>
class StringDatatypeFactory : public DatatypeFactoryTemplate<T>
{
public:
  explicit StringDatatypeFactory(const DocumentCache *dc) : DatatypeFactoryTemplate<T>(dc) {}

  using DatatypeFactoryTemplate<T>::createInstance;
  // Every text is a string: no whitespace rule, no validation.
  virtual AnyAtomicType::Ptr createInstance(const XMLCh *value, const DynamicContext *context) const
  {
    return this->createInstanceNoCheck(this->getPrimitiveTypeURI(), this->getPrimitiveTypeName(), value, context);
  }
};

template <class T>
class DayTimeDurationDatatypeFactory : public DatatypeFactoryTemplate<T>
{
public:
  explicit DayTimeDurationDatatypeFactory(const DocumentCache *dc)
    : DatatypeFactoryTemplate<T>(dc, ATDurationOrDerived::fgDT_DAYTIMEDURATION)
  {
  }

  virtual AnyAtomicType::AtomicObjectType getPrimitiveTypeIndex() const { return AnyAtomicType::DAY_TIME_DURATION; }
  virtual const XMLCh *getPrimitiveTypeName() const { return ATDurationOrDerived::fgDT_DAYTIMEDURATION; }
};

template <class T>
class YearMonthDurationDatatypeFactory : public DatatypeFactoryTemplate<T>
{
public:
  explicit YearMonthDurationDatatypeFactory(const DocumentCache *dc)
    : DatatypeFactoryTemplate<T>(dc, ATDurationOrDerived::fgDT_YEARMONTHDURATION)
  {
  }

  virtual AnyAtomicType::AtomicObjectType getPrimitiveTypeIndex() const
  {
    return AnyAtomicType::YEAR_MONTH_DURATION;
  }
  virtual const XMLCh *getPrimitiveTypeName() const { return ATDurationOrDerived::fgDT_YEARMONTHDURATION; }
};

#endif
