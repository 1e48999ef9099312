// StaticType: the compile-time approximation of the values an expression can
// produce: a set of item kinds (a bit set), a cardinality range, and for
// function items an arity range and a return type. Static typing combines
// types with the algebra below; type checks compare a required type with an
// actual one (matches, isType, containsType); typeToBuf prints a type in the
// query language's own syntax for messages.
//
// Cardinality arithmetic saturates: a maximum that would pass 2^32 - 1
// becomes UNLIMITED and a minimum becomes UNLIMITED - 1 (a smaller lower
// bound is still a true bound), so a large product never wraps into a small
// or empty type.
#ifndef VINTREL_ITEMS_STATICTYPE_HPP
#define VINTREL_ITEMS_STATICTYPE_HPP

#include <cstdint>

#include <xercesc/util/XMemory.hpp>
#include <xercesc/framework/XMLBuffer.hpp>

#include "items/AnyAtomicType.hpp"
#include "utils/VintrelExport.h"

class StaticContext;
class XPath2MemoryManager;

class VINTREL_EXPORT StaticType : public xercesc::XMemory
{
public:
  enum StaticTypeFlags {
    EMPTY_TYPE = 0x0,

    DOCUMENT_TYPE = 0x1,
    ELEMENT_TYPE = 0x2,
    ATTRIBUTE_TYPE = 0x4,
    TEXT_TYPE = 0x8,
    PI_TYPE = 0x10,
    COMMENT_TYPE = 0x20,
    NAMESPACE_TYPE = 0x40,

    ANY_SIMPLE_TYPE = 0x80,
    ANY_URI_TYPE = 0x100,
    BASE_64_BINARY_TYPE = 0x200,
    BOOLEAN_TYPE = 0x400,
    DATE_TYPE = 0x800,
    DATE_TIME_TYPE = 0x1000,
    DAY_TIME_DURATION_TYPE = 0x2000,
    DECIMAL_TYPE = 0x4000,
    DOUBLE_TYPE = 0x8000,
    DURATION_TYPE = 0x10000,
    FLOAT_TYPE = 0x20000,
    G_DAY_TYPE = 0x40000,
    G_MONTH_TYPE = 0x80000,
    G_MONTH_DAY_TYPE = 0x100000,
    G_YEAR_TYPE = 0x200000,
    G_YEAR_MONTH_TYPE = 0x400000,
    HEX_BINARY_TYPE = 0x800000,
    NOTATION_TYPE = 0x1000000,
    QNAME_TYPE = 0x2000000,
    STRING_TYPE = 0x4000000,
    TIME_TYPE = 0x8000000,
    UNTYPED_ATOMIC_TYPE = 0x10000000,
    YEAR_MONTH_DURATION_TYPE = 0x20000000,

    FUNCTION_TYPE = 0x40000000,

    NODE_TYPE = 0x7F,
    ANY_ATOMIC_TYPE = 0x3FFFFF80,
    ITEM_TYPE = 0x7FFFFFFF,
    NUMERIC_TYPE = 0x2C000,
    TIMEZONE_TYPE = 0x87C1800
  };

  enum TypeMatchEnum { NEVER = 0, DOUBTFUL = 1, POSSIBLE = 2, ALWAYS = 3 };

  // The verdict of matches(): on the item kinds, then on the cardinality.
  struct TypeMatch
  {
    TypeMatchEnum type;
    TypeMatchEnum cardinality;
  };

  // No bound on the number of items (or of function arguments).
  static const uint32_t UNLIMITED = 0xFFFFFFFFu;

  // The empty sequence.
  StaticType();
  // `max` 0 requires `flags` 0; `min` <= `max`; `min` is not UNLIMITED.
  // `flags` is a set of StaticTypeFlags bits.
  StaticType(uint32_t flags, uint32_t min = 1, uint32_t max = 1);
  // Function items of arity `numArgs` returning `returnType` (deep-copied
  // into `mm`).
  StaticType(XPath2MemoryManager *mm, uint32_t numArgs, const StaticType &returnType,
             uint32_t min = 1, uint32_t max = 1);
  StaticType(XPath2MemoryManager *mm, uint32_t minArgs, uint32_t maxArgs, const StaticType &returnType,
             uint32_t min = 1, uint32_t max = 1);
  StaticType(const StaticType &o);
  StaticType &operator=(const StaticType &o);
  ~StaticType();

  // One item of the primitive type's kind; the empty type for an index
  // outside the primitives.
  static StaticType create(AnyAtomicType::AtomicObjectType primitiveType);
  // The type named (uri, name), through the context's item factory.
  static StaticType create(const XMLCh *uri, const XMLCh *name, const StaticContext *context, bool &isPrimitive);

  uint32_t getFlags() const { return flags_; }
  uint32_t getMin() const { return min_; }
  uint32_t getMax() const { return max_; }
  uint32_t getMinArgs() const { return minArgs_; }
  uint32_t getMaxArgs() const { return maxArgs_; }
  const StaticType *getReturnType() const { return returnType_; }

  void typeUnion(const StaticType &st);
  void typeIntersect(const StaticType &st);
  void typeExcept(const StaticType &st);
  void typeConcat(const StaticType &st);
  void typeNodeIntersect(const StaticType &st);

  StaticType &operator|=(const StaticType &st)
  {
    typeUnion(st);
    return *this;
  }
  StaticType &operator&=(const StaticType &st)
  {
    typeIntersect(st);
    return *this;
  }
  StaticType operator|(const StaticType &st) const;
  StaticType operator&(const StaticType &st) const;

  // Each item of `from`'s kinds replaced by up to `to`'s maximum items of
  // `to`'s kinds.
  StaticType &substitute(const StaticType &from, const StaticType &to);
  // The value repeated between `min` and `max` times.
  StaticType &multiply(uint32_t min, uint32_t max);
  void setCardinality(uint32_t min, uint32_t max);

  bool containsType(StaticTypeFlags flags) const;
  bool containsType(const StaticType &type) const;
  // This type is a subtype of `type` (cardinality compared only for the
  // empty type).
  bool isType(const StaticType &type) const;
  // This is the required type, `actual` the type found.
  TypeMatch matches(const StaticType &actual) const;

  void typeToBuf(xercesc::XMLBuffer &buf) const;

  // Saturating products and sums of cardinalities and tuple counts.
  static uint32_t multiplyMax(uint32_t a, uint32_t b);
  static uint32_t multiplyMin(uint32_t a, uint32_t b);
  static uint32_t addMax(uint32_t a, uint32_t b);
  static uint32_t addMin(uint32_t a, uint32_t b);

  bool operator==(const StaticType &o) const;
  bool operator!=(const StaticType &o) const { return !(*this == o); }

private:
  TypeMatchEnum matchesFunctionType(const StaticType &actual) const;
  TypeMatchEnum matchesType(const StaticType &actual) const;
  void mergeFunctionSignature(const StaticType &st, bool hadFunction, bool otherHadFunction);
  void clearFunction();

  uint32_t flags_;
  uint32_t min_;
  uint32_t max_;
  XPath2MemoryManager *mm_;
  uint32_t minArgs_;
  uint32_t maxArgs_;
  StaticType *returnType_;
};

inline StaticType::StaticTypeFlags operator|(StaticType::StaticTypeFlags a, StaticType::StaticTypeFlags b)
{
  return static_cast<StaticType::StaticTypeFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

inline StaticType::StaticTypeFlags operator&(StaticType::StaticTypeFlags a, StaticType::StaticTypeFlags b)
{
  return static_cast<StaticType::StaticTypeFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

#endif
