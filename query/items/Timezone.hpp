// Timezone: the offset from UTC that date, time and partial-date values carry
// and that an implicit timezone must satisfy. An immutable, reference-counted
// number of seconds east of UTC (+05:30 is 19800, -08:00 is -28800).
//
// Invariant after construction: the offset is a whole number of minutes and
// lies within 14 hours either way; the constructors refuse anything else
// with the [err:FODT0003] errors (the range is tested first).
#ifndef VINTREL_ITEMS_TIMEZONE_HPP
#define VINTREL_ITEMS_TIMEZONE_HPP

#include <m_apm.h>
#include <xercesc/util/XercesDefs.hpp>

#include "items/RefCountPointer.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class XMLBuffer;
XERCES_CPP_NAMESPACE_END

class ATDurationOrDerived;
class DynamicContext;

class Timezone : public ReferenceCounted
{
public:
  typedef RefCountPointer<const Timezone> Ptr;

  explicit Timezone(const MAPM &seconds);
  // The duration's seconds with its sign; its months are ignored.
  Timezone(const RefCountPointer<const ATDurationOrDerived> &duration, const DynamicContext *context);
  Timezone(const Timezone &other) : ReferenceCounted(), offset_(other.offset_) {}
  Timezone &operator=(const Timezone &other)
  {
    offset_ = other.offset_;
    return *this;
  }

  // +-(hours * 3600 + minutes * 60).
  static MAPM convert(bool positive, int hours, int minutes);
  // Returns when the offset is a valid timezone, throws otherwise.
  static void validate(const MAPM &seconds);

  const MAPM &asSeconds() const { return offset_; }
  bool equals(const Timezone::Ptr &other) const;
  // The offset as an xs:dayTimeDuration made by the context's item factory.
  RefCountPointer<const ATDurationOrDerived> asDayTimeDuration(const DynamicContext *context) const;
  // "Z" for UTC, otherwise "+hh:mm" or "-hh:mm"; interned in the context.
  const XMLCh *asString(const DynamicContext *context) const;
  // The same text appended to a buffer.
  void appendTo(xercesc::XMLBuffer &buffer) const;

private:
  MAPM offset_;
};

#endif
