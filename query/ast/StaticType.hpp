// StaticType: the compile-time approximation of the values an expression can
// produce: a set of item kinds (a bit set) and a cardinality range.
// This holds the set, the range and the named kind sets; the algebra of
// types (union, intersection, matching, printing) is built on them.
#ifndef VINTREL_AST_STATICTYPE_HPP
#define VINTREL_AST_STATICTYPE_HPP

#include <cstdint>

#include <xercesc/util/XMemory.hpp>

class StaticType : public xercesc::XMemory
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

  // No bound on the number of items.
  static const uint32_t UNLIMITED = 0xFFFFFFFFu;

  // The empty sequence.
  StaticType() : flags_(EMPTY_TYPE), min_(0), max_(0) {}
  // `max` 0 requires `flags` 0; `min` <= `max`.
  StaticType(uint32_t flags, uint32_t min = 1, uint32_t max = 1)
    : flags_(flags), min_(min), max_(max) {}

  uint32_t getFlags() const { return flags_; }
  uint32_t getMin() const { return min_; }
  uint32_t getMax() const { return max_; }

  bool operator==(const StaticType &o) const
  {
    return flags_ == o.flags_ && min_ == o.min_ && max_ == o.max_;
  }
  bool operator!=(const StaticType &o) const { return !(*this == o); }

private:
  uint32_t flags_;
  uint32_t min_;
  uint32_t max_;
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
