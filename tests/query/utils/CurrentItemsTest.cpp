// The current date, dateTime and time items: local wall clock of the
// context's time, stamped with the machine's offset at that instant.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "../support/Fakes.hpp"
#include "../support/FakesDefs.hpp"
#include "context/impl/ItemFactoryImpl.hpp"
#include "exceptions/DynamicErrorException.hpp"
#include "items/ATDateOrDerived.hpp"
#include "items/ATDateTimeOrDerived.hpp"
#include "items/ATTimeOrDerived.hpp"
#include "items/Timezone.hpp"
#include "items/DateUtils.hpp"
#include "utils/UTF8Str.hpp"

namespace {

// What the fakes record: the text the factory was given, and the timezone
// attached afterwards.
template <class Base>
class Recorded : public Base {
public:
  // Keeps the text it is given unparsed; asString returns a pointer into this member, valid only
  // while the item lives.
  explicit Recorded(std::u16string text) : text_(std::move(text)) {}
  const XMLCh *asString(const DynamicContext *) const override { return text_.c_str(); }
  const XMLCh *getTypeURI() const override { return u"urn:test"; }
  const XMLCh *getTypeName() const override { return u"calendar"; }
  void *getInterface(const XMLCh *) const override { return 0; }
  const XMLCh *getPrimitiveTypeName() const override { return u"calendar"; }
  bool equals(const AnyAtomicType::Ptr &, const DynamicContext *) const override { return false; }
  // The same answer for all three fakes, dates and times included.
  AnyAtomicType::AtomicObjectType getPrimitiveTypeIndex() const override {
    return AnyAtomicType::DATE_TIME;
  }
  // The pointer is null until setTimezone has made a copy carrying one, so this tells whether the
  // tested code attached an offset.
  bool hasTimezone() const override { return !tz_.isNull(); }
  const Timezone::Ptr &getTimezone() const override { return tz_; }

  std::u16string text_;
  Timezone::Ptr tz_;
};

// Defines an override that returns a default-constructed value, which is a null pointer for the
// pointer types used below. The variadic part lets a parameter list with commas pass through.
// Tested code that relied on one of these results would get a null pointer and not a plausible
// value.
#define NULL_RESULT(Ret, Name, ...) \
  Ret Name(__VA_ARGS__) const override { return Ret(); }

typedef RefCountPointer<const ATDurationOrDerived> Dur;
typedef RefCountPointer<const ATDecimalOrDerived> Dec;

class FakeDate : public Recorded<ATDateOrDerived> {
public:
  using Recorded::Recorded;
  int compare(const ATDateOrDerived::Ptr &, const DynamicContext *) const override { return 0; }
  NULL_RESULT(Dec, getYears, const DynamicContext *)
  NULL_RESULT(Dec, getMonths, const DynamicContext *)
  NULL_RESULT(Dec, getDays, const DynamicContext *)
  ATDateOrDerived::Ptr setTimezone(const Timezone::Ptr &tz, const DynamicContext *) const override {
    // Items are immutable to their users, so the timezone goes on a copy and the original stays
    // without one. The text is copied unchanged: nothing is shifted to the new offset, and a test
    // sees exactly what the factory received.
    FakeDate *copy = new FakeDate(*this);
    copy->tz_ = tz;
    return copy;
  }
  NULL_RESULT(ATDateOrDerived::Ptr, addTimezone, const Dur &, const DynamicContext *)
  NULL_RESULT(ATDateOrDerived::Ptr, addYearMonthDuration, const Dur &, const DynamicContext *)
  NULL_RESULT(ATDateOrDerived::Ptr, addDayTimeDuration, const Dur &, const DynamicContext *)
  NULL_RESULT(ATDateOrDerived::Ptr, subtractYearMonthDuration, const Dur &, const DynamicContext *)
  NULL_RESULT(ATDateOrDerived::Ptr, subtractDayTimeDuration, const Dur &, const DynamicContext *)
  NULL_RESULT(Dur, subtractDate, const ATDateOrDerived::Ptr &, const DynamicContext *)
};

class FakeDateTime : public Recorded<ATDateTimeOrDerived> {
public:
  using Recorded::Recorded;
  int compare(const ATDateTimeOrDerived::Ptr &, const DynamicContext *) const override { return 0; }
  NULL_RESULT(Dec, getYears, const DynamicContext *)
  NULL_RESULT(Dec, getMonths, const DynamicContext *)
  NULL_RESULT(Dec, getDays, const DynamicContext *)
  NULL_RESULT(Dec, getHours, const DynamicContext *)
  NULL_RESULT(Dec, getMinutes, const DynamicContext *)
  NULL_RESULT(Dec, getSeconds, const DynamicContext *)
  ATDateTimeOrDerived::Ptr setTimezone(const Timezone::Ptr &tz, const DynamicContext *) const override {
    // As with the date, only the copy carries the timezone; a caller that drops the returned
    // pointer has attached nothing.
    FakeDateTime *copy = new FakeDateTime(*this);
    copy->tz_ = tz;
    return copy;
  }
  NULL_RESULT(ATDateTimeOrDerived::Ptr, addTimezone, const Dur &, const DynamicContext *)
  NULL_RESULT(ATDateTimeOrDerived::Ptr, addYearMonthDuration, const Dur &, const DynamicContext *)
  NULL_RESULT(ATDateTimeOrDerived::Ptr, addDayTimeDuration, const Dur &, const DynamicContext *)
  NULL_RESULT(ATDateTimeOrDerived::Ptr, subtractYearMonthDuration, const Dur &, const DynamicContext *)
  NULL_RESULT(ATDateTimeOrDerived::Ptr, subtractDayTimeDuration, const Dur &, const DynamicContext *)
  NULL_RESULT(Dur, subtractDateTimeAsDayTimeDuration, const ATDateTimeOrDerived::Ptr &, const DynamicContext *)
  NULL_RESULT(Dur, subtractDateTimeAsYearMonthDuration, const ATDateTimeOrDerived::Ptr &,
              const DynamicContext *)
};

class FakeTime : public Recorded<ATTimeOrDerived> {
public:
  using Recorded::Recorded;
  int compare(const ATTimeOrDerived::Ptr &, const DynamicContext *) const override { return 0; }
  NULL_RESULT(Dec, getHours, const DynamicContext *)
  NULL_RESULT(Dec, getMinutes, const DynamicContext *)
  NULL_RESULT(Dec, getSeconds, const DynamicContext *)
  ATTimeOrDerived::Ptr setTimezone(const Timezone::Ptr &tz, const DynamicContext *) const override {
    // Copying first keeps the recorded time text together with the timezone that is stored next.
    FakeTime *copy = new FakeTime(*this);
    copy->tz_ = tz;
    return copy;
  }
  NULL_RESULT(ATTimeOrDerived::Ptr, addTimezone, const Dur &, const DynamicContext *)
  NULL_RESULT(ATTimeOrDerived::Ptr, addDayTimeDuration, const Dur &, const DynamicContext *)
  NULL_RESULT(ATTimeOrDerived::Ptr, subtractDayTimeDuration, const Dur &, const DynamicContext *)
  NULL_RESULT(Dur, subtractTime, const ATTimeOrDerived::Ptr &, const DynamicContext *)
};

// Hands out the fakes instead of parsing.
class RecordingFactory : public ItemFactoryImpl {
public:
  RecordingFactory() : ItemFactoryImpl(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager) {}
  // The text is not checked here, so a badly formatted date is recorded as it is and shows up in
  // the test's string comparison.
  ATDateOrDerived::Ptr createDate(const XMLCh *value, const DynamicContext *) override {
    return new FakeDate(value);
  }
  ATDateTimeOrDerived::Ptr createDateTime(const XMLCh *value, const DynamicContext *) override {
    return new FakeDateTime(value);
  }
  ATTimeOrDerived::Ptr createTime(const XMLCh *value, const DynamicContext *) override {
    return new FakeTime(value);
  }
};

// Fixes the two things the tested functions need from a context: the instant they report, and the
// factory that turns their text into items.
class ClockContext : public fakes::Context {
public:
  explicit ClockContext(time_t now) : now_(now) {}
  ItemFactory *getItemFactory() const override { return &factory_; }
  time_t getCurrentTime() const override { return now_; }

private:
  time_t now_;
  // Mutable because getItemFactory is const yet hands out a pointer through which the non-const
  // create methods are called. The factory lives and dies with its context.
  mutable RecordingFactory factory_;
};


// The expected values depend on the process's timezone, so the fixture sets a known one for each
// test and puts the former setting back.
class CurrentItems : public ::testing::Test {
protected:
  void SetUp() override {
    const char *old = std::getenv("TZ");
    // The text is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    if (old) saved_ = old;
    // Remembers whether the variable existed at all, as one that is unset and one that is set to
    // an empty string must be restored differently.
    had_ = old != nullptr;
    // The full rule is spelled out, so no timezone database is needed: eight hours west of UTC,
    // with daylight saving from the second Sunday in March to the first Sunday in November.
    setenv("TZ", "PST8PDT,M3.2.0,M11.1.0", 1);
    tzset();
  }
  void TearDown() override {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps its own state derived from TZ, so it has to be told after the variable
    // has been restored.
    tzset();
  }

private:
  bool had_ = false;
  std::string saved_;
};

TEST_F(CurrentItems, WallClockAndOffsetOfTheContextsInstant) {
  struct {
    // Seconds since 1970 in UTC. 1736942400 is noon on 15 January 2025, so eight hours less gives
    // 04:00; 1752580800 is noon on 15 July, where daylight saving takes off only seven hours. 3600
    // is 01:00 on 1 January 1970, which falls on the day before in local time.
    time_t now;
    const char *date, *dateTime, *time;
    int offset;
  } cases[] = {
    {1736942400, "2025-01-15", "2025-01-15T04:00:00", "04:00:00", -28800},  // winter
    {1752580800, "2025-07-15", "2025-07-15T05:00:00", "05:00:00", -25200},  // summer
    {3600, "1969-12-31", "1969-12-31T17:00:00", "17:00:00", -28800},
  };
  for (const auto &c : cases) {
    ClockContext context(c.now);
    ATDateOrDerived::Ptr date = DateUtils::currentDateItem(&context);
    ATDateTimeOrDerived::Ptr dateTime = DateUtils::currentDateTimeItem(&context);
    ATTimeOrDerived::Ptr time = DateUtils::currentTimeItem(&context);
    EXPECT_EQ(std::string(UTF8Str(date->asString(&context)).str()), c.date);
    EXPECT_EQ(std::string(UTF8Str(dateTime->asString(&context)).str()), c.dateTime);
    EXPECT_EQ(std::string(UTF8Str(time->asString(&context)).str()), c.time);
    // All three items must carry the offset of the context's instant, not that of the moment when
    // the test runs: the winter and summer rows could not both pass otherwise.
    for (const Timezone::Ptr &tz : {date->getTimezone(), dateTime->getTimezone(), time->getTimezone()}) {
      // A fatal check, because the next line dereferences the pointer.
      ASSERT_FALSE(tz.isNull());
      EXPECT_EQ(tz->asSeconds(), MAPM(c.offset)) << c.dateTime;
    }
  }
}

TEST_F(CurrentItems, UnconvertibleTimeIsAnError) {
  // So many seconds reach roughly 292 billion years ahead, far more than the int year of struct tm
  // can hold. The conversion to local time fails, and each function must raise an error and not
  // build an item from an unfilled record.
  ClockContext context(static_cast<time_t>(LLONG_MAX));
  EXPECT_THROW(DateUtils::currentDateItem(&context), DynamicErrorException);
  EXPECT_THROW(DateUtils::currentDateTimeItem(&context), DynamicErrorException);
  EXPECT_THROW(DateUtils::currentTimeItem(&context), DynamicErrorException);
}

}  // namespace
