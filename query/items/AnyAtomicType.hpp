// AnyAtomicType: the interface of atomic values. AtomicObjectType numbers
// the 23 primitive atomic types in the alphabetical order of their XML Schema
// local names, ignoring case; it indexes the casting table, the datatype
// registry and the first argument of EventHandler::atomicItemEvent.
#ifndef VINTREL_ITEMS_ANYATOMICTYPE_HPP
#define VINTREL_ITEMS_ANYATOMICTYPE_HPP

#include "items/Item.hpp"

class AnyAtomicType : public Item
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

  static const XMLCh fgDT_ANYATOMICTYPE[];

  virtual bool isNode() const { return false; }
  virtual bool isAtomicValue() const { return true; }
  virtual bool isFunction() const { return false; }

  // One atomicItemEvent: the primitive index, the text, the type URI and
  // name. The two flags do not apply to atomic values.
  virtual void generateEvents(EventHandler *events, const DynamicContext *context,
                              bool preserveNS, bool preserveType) const;
  // "{uri}name", or the name alone when the type URI is null.
  virtual void typeToBuffer(DynamicContext *context, xercesc::XMLBuffer &buffer) const;

  virtual bool isNumericValue() const { return false; }
  virtual bool isDateOrTimeTypeValue() const { return false; }
  // The XML Schema namespace.
  virtual const XMLCh *getPrimitiveTypeURI() const;
  virtual const XMLCh *getPrimitiveTypeName() const = 0;
  // Value equality of two values of one primitive type.
  virtual bool equals(const AnyAtomicType::Ptr &target, const DynamicContext *context) const = 0;
  virtual AtomicObjectType getPrimitiveTypeIndex() const = 0;

protected:
  AnyAtomicType() {}
};

#endif
