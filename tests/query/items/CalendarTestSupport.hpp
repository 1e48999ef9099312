// A test context for the calendar values: the items harness with an implicit
// timezone the test sets (Z by default), and helpers for durations.
#ifndef TESTS_QUERY_ITEMS_CALENDARTESTSUPPORT_HPP
#define TESTS_QUERY_ITEMS_CALENDARTESTSUPPORT_HPP

#include "ItemsTestSupport.hpp"

#include <m_apm.h>

#include "context/ItemFactory.hpp"
#include "items/ATDurationOrDerived.hpp"

namespace itest {

class CalContext : public Context
{
public:
  CalContext() { setImplicit(0); }
  // Seconds east of UTC.
  void setImplicit(int seconds) { implicit_ = factory()->createDayTimeDuration(MAPM(seconds), this); }
  RefCountPointer<const ATDurationOrDerived> getImplicitTimezone() const override { return implicit_; }

private:
  RefCountPointer<const ATDurationOrDerived> implicit_;
};

// ASCII text of a test literal, for failure messages.
inline std::string n8(const XMLCh *text)
{
  std::string out;
  for(const XMLCh *p = text; p != 0 && *p != 0; ++p) out += *p < 128 ? static_cast<char>(*p) : '?';
  return text == 0 ? "<null>" : out;
}

// The value of the built-in type `type` (a local name) from `text`.
template <class T>
RefCountPointer<const T> as(CalContext &c, const XMLCh *type, const XMLCh *text)
{
  return static_cast<const T *>(make(c, type, text).get());
}

inline ATDurationOrDerived::Ptr dur(CalContext &c, const XMLCh *type, const XMLCh *text)
{
  return as<ATDurationOrDerived>(c, type, text);
}

} // namespace itest

#endif
