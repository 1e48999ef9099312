// AnyAtomicType: the interface of atomic values. AtomicObjectType numbers
// the 23 primitive atomic types in the alphabetical order of their XML Schema
// local names, ignoring case; it indexes the casting table, the datatype
// registry and the first argument of EventHandler::atomicItemEvent.
//
// Casting: castAs consults the table of allowed primitive casts (CastTable)
// and then lets castAsInternal convert; castAsNoCheck skips the table. Both
// turn the registry's lexical and type-lookup errors into the cast errors
// of the language (XPath2TypeCastException). The default castAsInternal
// builds the target afresh from the value's canonical text through the
// context's item factory (datatype registry, DatatypeLookup.hpp).
#ifndef VINTREL_ITEMS_ANYATOMICTYPE_HPP
#define VINTREL_ITEMS_ANYATOMICTYPE_HPP

#include "items/Item.hpp"
#include "utils/VintrelExport.h"

class StaticContext;

class VINTREL_EXPORT AnyAtomicType : public Item
{
public:
  typedef RefCountPointer<const AnyAtomicType> Ptr;

  enum AtomicObjectType {
    ANY_SIMPLE_TYPE = 0,
    ANY_URI = 1,
    BASE64_BINARY = 2,
    BOOLEAN = 3,
    DATE = 4,
    DATE_TIME = 5,
    DAY_TIME_DURATION = 6,
    DECIMAL = 7,
    DOUBLE = 8,
    DURATION = 9,
    FLOAT = 10,
    G_DAY = 11,
    G_MONTH = 12,
    G_MONTH_DAY = 13,
    G_YEAR = 14,
    G_YEAR_MONTH = 15,
    HEX_BINARY = 16,
    NOTATION = 17,
    QNAME = 18,
    STRING = 19,
    TIME = 20,
    UNTYPED_ATOMIC = 21,
    YEAR_MONTH_DURATION = 22,
    NumAtomicObjectTypes = 23
  };

  // The allowed primitive casts: cell (from, to) is 1 when a value of
  // primitive type `from` may be cast to primitive type `to`. Derived types
  // use the row and column of their primitive; whether a value fits a derived
  // target is decided by the target's datatype factory.
  class CastTable
  {
  public:
    CastTable();
    bool getCell(AtomicObjectType from, AtomicObjectType to) const
    {
      return staticCastTable_[from][to] != 0;
    }

  private:
    unsigned char staticCastTable_[NumAtomicObjectTypes][NumAtomicObjectTypes];
  };

  static const XMLCh fgDT_ANYATOMICTYPE[];

  virtual bool isNode() const { return false; }
  virtual bool isAtomicValue() const { return true; }
  virtual bool isFunction() const { return false; }

  // One atomicItemEvent: the primitive index, the text, the type URI and
  // name. The two flags do not apply to atomic values. Defined with the
  // event handlers, in events/ItemEvents.cpp.
  virtual void generateEvents(EventHandler *events, const DynamicContext *context,
                              bool preserveNS, bool preserveType) const;
  // "{uri}name", or the name alone when the type URI is null.
  virtual void typeToBuffer(DynamicContext *context, xercesc::XMLBuffer &buffer) const;

  virtual bool isNumericValue() const { return false; }
  virtual bool isDateOrTimeTypeValue() const { return false; }
  // The XML Schema namespace.
  virtual const XMLCh *getPrimitiveTypeURI() const;
  virtual const XMLCh *getPrimitiveTypeName() const = 0;
  // True when the cast would succeed: the table allows it and the conversion
  // raises none of the cast errors. Other errors pass through.
  virtual bool castable(AtomicObjectType targetIndex, const XMLCh *targetURI, const XMLCh *targetType,
                        const DynamicContext *context) const;
  // Value equality of two values of one primitive type.
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const = 0;
  // The value's own annotation is exactly {typeURI}typeName.
  virtual bool isOfType(const XMLCh *typeURI, const XMLCh *typeName, const DynamicContext *context) const;
  // The value's annotation is {typeURI}typeName or derives from it.
  virtual bool isInstanceOfType(const XMLCh *typeURI, const XMLCh *typeName, const StaticContext *context) const;
  virtual AtomicObjectType getPrimitiveTypeIndex() const = 0;

  // The primitive target, without the table check.
  AnyAtomicType::Ptr castAs(AtomicObjectType targetIndex, const DynamicContext *context) const;
  // The named target (a null name means the primitive target), after the
  // table check; a refused pair raises "Casting from {..}.. to {..}.. is not
  // supported [err:XPTY0004]".
  AnyAtomicType::Ptr castAs(AtomicObjectType targetIndex, const XMLCh *targetURI, const XMLCh *targetType,
                            const DynamicContext *context) const;
  // castAsInternal with the error translation of castAs, without the table.
  AnyAtomicType::Ptr castAsNoCheck(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                   const XMLCh *targetType, const DynamicContext *context) const;
  // The table's cell for this value's primitive type and the target.
  bool castIsSupported(AtomicObjectType targetIndex, const DynamicContext *context) const;

protected:
  AnyAtomicType() {}

  // Converts the value; only called for pairs that the caller has allowed.
  // The default builds the target from asString through the item factory.
  virtual AnyAtomicType::Ptr castAsInternal(AtomicObjectType targetIndex, const XMLCh *targetURI,
                                            const XMLCh *targetType, const DynamicContext *context) const;

private:
  static const CastTable staticCastTable;
};

#endif
