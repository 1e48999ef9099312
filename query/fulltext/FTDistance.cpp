// The distance and window options: resolution of their expressions, the
// literal forms that optimisation makes of them, and their iterators.
#include "fulltext/FTDistance.hpp"

#include <algorithm>
#include <cassert>
#include <set>

#include "ast/ASTNode.hpp"
#include "fulltext/FTSupport.hpp"

using ftsupport::FilterMatches;

namespace {

// Passes on the candidates whose neighbouring includes lie an accepted distance apart, and thins
// out their excludes by the same range. The bounds are plain numbers by now, so one instance
// serves every candidate of a single execution.
class FTDistanceMatches : public FilterMatches
{
public:
  FTDistanceMatches(const LocationInfo *location, FTRange::Type type, unsigned int low, unsigned int high,
                    FTOption::FTUnit unit, const AllMatches::Ptr &arg)
    : FilterMatches(location, arg), type_(type), low_(low), high_(high), unit_(unit)
  {
  }

protected:
  // Tests one distance against the range. high_ counts only for FROM_TO. The empty range that
  // literalRange() writes as from 1 to 0 needs no case of its own, since no d is both at least 1
  // and at most 0.
  bool acceptsDistance(unsigned int d) const
  {
    switch(type_) {
    case FTRange::EXACTLY: return d == low_;
    case FTRange::AT_LEAST: return d >= low_;
    case FTRange::AT_MOST: return d <= low_;
    case FTRange::FROM_TO: return d >= low_ && d <= high_;
    }
    // Reached only for a type outside the four; FTDistanceLiteral::execute() turns such a type
    // away before it builds this iterator.
    return false;
  }

  // A null result refuses the candidate. A candidate with fewer than two includes has no pair to
  // measure and goes straight to the excludes.
  virtual Match::Ptr filter(const Match::Ptr &candidate)
  {
    const StringMatches &includes = candidate->getStringIncludes();
    if(includes.size() >= 2) {
      // The includes need not be in text order, and only neighbours in the text are to be
      // measured, so a copy is sorted by position and the candidate's own list stays as it is.
      StringMatches sorted(includes);
      std::stable_sort(sorted.begin(), sorted.end(), [](const StringMatch &a, const StringMatch &b) {
        return a.tokenInfo->getPosition() < b.tokenInfo->getPosition();
      });
      // One bad pair is enough to refuse. With words at positions 3, 5 and 9 the distances are 1
      // and 3: "at most 3 words" accepts both, while "exactly 1 words" fails on the second pair.
      // The outer pair, 3 and 9, is not measured.
      for(size_t i = 1; i < sorted.size(); ++i)
        if(!acceptsDistance(FTOption::tokenDistance(sorted[i - 1].tokenInfo, sorted[i].tokenInfo, unit_)))
          return Match::Ptr();
    }
    // An exclude stays only if it lies an accepted distance from at least one include. With "at
    // most 3 words" and an include at position 10, an exclude at 12 (distance 1) is kept and still
    // counts against the match, while one at 20 (distance 9) is dropped.
    return ftsupport::withIncludes(candidate, [&](const StringMatch &x) {
      for(const StringMatch &i : includes)
        if(acceptsDistance(FTOption::tokenDistance(i.tokenInfo, x.tokenInfo, unit_))) return true;
      return false;
    });
  }

private:
  FTRange::Type type_;
  unsigned int low_, high_;
  FTOption::FTUnit unit_;
};

// Every candidate whose includes fit in `size` units gives one match per
// window start, the starts being the distinct unit numbers of the includes;
// each keeps the excludes inside its window. Window ends are computed
// beyond 32 bits, so that a huge size does not wrap.
class FTWindowMatches : public AllMatches
{
public:
  FTWindowMatches(const LocationInfo *location, unsigned int size, FTOption::FTUnit unit, const AllMatches::Ptr &arg)
    : AllMatches(location), size_(size), unit_(unit), arg_(arg)
  {
  }

  virtual Match::Ptr next(DynamicContext *context)
  {
    // Runs until start() has accepted a candidate; one that does not fit leaves current_ null and
    // the loop takes the next.
    while(current_.isNull()) {
      if(arg_.isNull()) return Match::Ptr();
      Match::Ptr candidate = arg_->next(context);
      if(candidate.isNull()) {
        // Dropping the source makes later calls return null without asking it again.
        arg_ = 0;
        return candidate;
      }
      start(candidate);
    }
    // The window start is copied out before place_ moves on. The window is half open, from w up to
    // but not including w + size_: a start of 4 and a size of 3 cover units 4, 5 and 6.
    const uint64_t w = *place_;
    Match::Ptr result = ftsupport::withIncludes(current_, [&](const StringMatch &x) {
      const uint64_t u = unitOf(x);
      return u >= w && u < w + size_;
    });
    // After the last start the candidate is let go, which sends the next call back to the source.
    if(++place_ == starts_.end()) current_ = 0;
    return result;
  }

private:
  uint64_t unitOf(const StringMatch &s) const { return FTOption::tokenUnit(s.tokenInfo, unit_); }

  // Makes the candidate current when its includes fit.
  void start(const Match::Ptr &candidate)
  {
    const StringMatches &includes = candidate->getStringIncludes();
    // Without includes there is no unit to place a window at, so such a candidate gives no match.
    if(includes.empty()) return;
    uint64_t min = unitOf(includes[0]), max = min;
    for(const StringMatch &i : includes) {
      min = std::min(min, unitOf(i));
      max = std::max(max, unitOf(i));
    }
    // The span counts both ends: includes in units 4 and 6 need a size of at least 3. As a span is
    // never below 1, a size of 0 refuses every candidate here.
    if(max - min + 1 > size_) return;
    const uint64_t lower = max > size_ ? max - size_ + 1 : 0;
    const uint64_t upper = min + size_ - 1;
    starts_.clear();
    for(const StringMatch &i : includes)
      if(unitOf(i) >= lower && unitOf(i) <= upper) starts_.insert(unitOf(i));
    if(starts_.empty()) starts_.insert(min);
    current_ = candidate;
    place_ = starts_.begin();
  }

  // Held in 64 bits although the literal's size is 32 bits wide, so that sums with a unit number
  // are computed in 64 bits.
  uint64_t size_;
  FTOption::FTUnit unit_;
  AllMatches::Ptr arg_;
  Match::Ptr current_;
  // Being a set, it gives one window for several includes in the same unit, and the windows come
  // in ascending order.
  std::set<uint64_t> starts_;
  // Points into starts_ and is meaningful only while current_ is set; start() sets it again each
  // time it refills the set.
  std::set<uint64_t>::const_iterator place_;
};

// The literal a range reads to. A range that no distance satisfies (an
// upper bound or exact distance below 0) is kept as from 1 to 0.
FTSelection *literalRange(FTSelection *argument, FTRange::Type type, int64_t first, int64_t second,
                          FTOption::FTUnit unit, XPath2MemoryManager *mm)
{
  using ftsupport::saturate;
  // The bound that can empty a range is the upper one: `first` for EXACTLY and AT_MOST, `second`
  // for FROM_TO. "From -3 to -1" is empty, whereas "from -3 to 2" is not and becomes 0 to 2.
  // AT_LEAST has no upper bound and is never empty.
  const bool empty = (type == FTRange::EXACTLY || type == FTRange::AT_MOST) ? first < 0
                     : type == FTRange::FROM_TO                             ? second < 0
                                                                            : false;
  if(empty) return new(mm) FTDistanceLiteral(argument, FTRange::FROM_TO, 1, 0, unit, mm);
  return new(mm) FTDistanceLiteral(argument, type, saturate(first), type == FTRange::FROM_TO ? saturate(second) : 0,
                                   unit, mm);
}

} // namespace

// ------------------------------------------------------------ FTDistance

FTDistance::FTDistance(const FTRange &range, FTUnit unit, XPath2MemoryManager *mm)
  : FTOption(DISTANCE, 0, mm), range_(range), unit_(unit)
{
}

FTDistance::FTDistance(const FTRange &range, FTUnit unit, FTSelection *argument, XPath2MemoryManager *mm)
  : FTOption(DISTANCE, argument, mm), range_(range), unit_(unit)
{
}

// Both bounds are resolved against the same type, exactly one xs:integer, which is what
// integerValue() relies on later. The returned expressions replace the old ones.
FTSelection *FTDistance::staticResolution(StaticContext *context)
{
  SequenceType *integer = ftsupport::schemaType(u"integer", SequenceType::EXACTLY_ONE, this, context);
  FTOption::staticResolution(context);
  range_.arg1 = ftsupport::resolveTreated(range_.arg1, integer, this, context);
  if(range_.arg2 != 0) range_.arg2 = ftsupport::resolveTreated(range_.arg2, integer, this, context);
  return this;
}

// The bounds' analyses go into src_ as well, since whatever a bound depends on, the selection
// depends on too.
FTSelection *FTDistance::staticTyping(StaticContext *context, StaticTyper *styper)
{
  FTOption::staticTyping(context, styper);
  range_.arg1 = range_.arg1->staticTyping(context, styper);
  src_.add(range_.arg1->getStaticAnalysis());
  if(range_.arg2 != 0) {
    range_.arg2 = range_.arg2->staticTyping(context, styper);
    src_.add(range_.arg2->getStaticAnalysis());
  }
  return this;
}

// Turns the option into its literal as soon as the bounds can be read: at compile time if they are
// constant, otherwise when `execute` is set. Until then a new FTDistance with the same range is
// wrapped round the optimised argument; this object is not changed.
FTSelection *FTDistance::optimize(FTContext *ftcontext, bool execute) const
{
  const bool known = range_.type == FTRange::EXACTLY || range_.type == FTRange::AT_LEAST ||
                     range_.type == FTRange::AT_MOST || range_.type == FTRange::FROM_TO;
  const bool constant = range_.arg1->isConstant() && (range_.arg2 == 0 || range_.arg2->isConstant());
  if(!known || (!execute && !constant))
    return rewrap(arg_, ftcontext, execute, true, [this](FTSelection *arg, XPath2MemoryManager *mm) {
      return new(mm) FTDistance(range_, unit_, arg, mm);
    });

  const int64_t first = ftsupport::integerValue(range_.arg1, ftcontext);
  // The second bound is read only for FROM_TO, because arg2 may be null for the other types.
  const int64_t second = range_.type == FTRange::FROM_TO ? ftsupport::integerValue(range_.arg2, ftcontext) : 0;
  FTSelection *literal = literalRange(arg_, range_.type, first, second, unit_, selectionMemory(ftcontext));
  literal->setLocationInfo(this);
  // The literal was built round the argument as it stood; its own optimize() now rewrites that
  // argument.
  return literal->optimize(ftcontext, execute);
}

// Callers must execute what optimize() returned with `execute` set, not this object. Where
// assertions are compiled out, a call gives a null pointer.
AllMatches::Ptr FTDistance::execute(FTContext *) const
{
  assert(false && "a distance is made literal before execution");
  return AllMatches::Ptr();
}

// ------------------------------------------------------------ FTDistanceLiteral

FTDistanceLiteral::FTDistanceLiteral(FTRange::Type type, unsigned int distance, unsigned int distance2, FTUnit unit,
                                     XPath2MemoryManager *mm)
  : FTOption(DISTANCE_LITERAL, 0, mm), type_(type), distance_(distance), distance2_(distance2), unit_(unit)
{
}

FTDistanceLiteral::FTDistanceLiteral(FTSelection *argument, FTRange::Type type, unsigned int distance,
                                     unsigned int distance2, FTUnit unit, XPath2MemoryManager *mm)
  : FTOption(DISTANCE_LITERAL, argument, mm), type_(type), distance_(distance), distance2_(distance2), unit_(unit)
{
}

// The numbers are settled, so both modes do the same: only the argument is rewritten and the
// values are carried over.
FTSelection *FTDistanceLiteral::optimize(FTContext *ftcontext, bool execute) const
{
  return rewrap(arg_, ftcontext, execute, true, [this](FTSelection *arg, XPath2MemoryManager *mm) {
    return new(mm) FTDistanceLiteral(arg, type_, distance_, distance2_, unit_, mm);
  });
}

// Needs an argument, which the constructor without one leaves null. The type is checked before the
// argument is executed.
AllMatches::Ptr FTDistanceLiteral::execute(FTContext *ftcontext) const
{
  if(type_ != FTRange::EXACTLY && type_ != FTRange::AT_LEAST && type_ != FTRange::AT_MOST &&
     type_ != FTRange::FROM_TO) {
    assert(false && "distance type outside its enumeration");
    return AllMatches::Ptr();
  }
  return new FTDistanceMatches(this, type_, distance_, distance2_, unit_, arg_->execute(ftcontext));
}

// ------------------------------------------------------------ FTWindow

FTWindow::FTWindow(ASTNode *size, FTUnit unit, XPath2MemoryManager *mm)
  : FTOption(WINDOW, 0, mm), expr_(size), unit_(unit)
{
}

FTWindow::FTWindow(FTSelection *argument, ASTNode *size, FTUnit unit, XPath2MemoryManager *mm)
  : FTOption(WINDOW, argument, mm), expr_(size), unit_(unit)
{
}

FTSelection *FTWindow::staticResolution(StaticContext *context)
{
  SequenceType *integer = ftsupport::schemaType(u"integer", SequenceType::EXACTLY_ONE, this, context);
  FTOption::staticResolution(context);
  expr_ = ftsupport::resolveTreated(expr_, integer, this, context);
  return this;
}

FTSelection *FTWindow::staticTyping(StaticContext *context, StaticTyper *styper)
{
  FTOption::staticTyping(context, styper);
  expr_ = expr_->staticTyping(context, styper);
  src_.add(expr_->getStaticAnalysis());
  return this;
}

// As for FTDistance, the size is read once it is constant or execution is at hand. A size of -1
// saturates to 0, which no match fits; one beyond 32 bits becomes 4294967295.
FTSelection *FTWindow::optimize(FTContext *ftcontext, bool execute) const
{
  if(execute || expr_->isConstant()) {
    XPath2MemoryManager *mm = selectionMemory(ftcontext);
    FTSelection *literal =
      new(mm) FTWindowLiteral(arg_, ftsupport::saturate(ftsupport::integerValue(expr_, ftcontext)), unit_, mm);
    literal->setLocationInfo(this);
    return literal->optimize(ftcontext, execute);
  }
  return rewrap(arg_, ftcontext, execute, true, [this](FTSelection *arg, XPath2MemoryManager *mm) {
    return new(mm) FTWindow(arg, expr_, unit_, mm);
  });
}

// Like FTDistance::execute(), not to be called: the literal made by optimize() is the executable
// form.
AllMatches::Ptr FTWindow::execute(FTContext *) const
{
  assert(false && "a window is made literal before execution");
  return AllMatches::Ptr();
}

// ------------------------------------------------------------ FTWindowLiteral

FTWindowLiteral::FTWindowLiteral(FTSelection *argument, unsigned int size, FTUnit unit, XPath2MemoryManager *mm)
  : FTOption(WINDOW_LITERAL, argument, mm), size_(size), unit_(unit)
{
}

FTSelection *FTWindowLiteral::optimize(FTContext *ftcontext, bool execute) const
{
  return rewrap(arg_, ftcontext, execute, true, [this](FTSelection *arg, XPath2MemoryManager *mm) {
    return new(mm) FTWindowLiteral(arg, size_, unit_, mm);
  });
}

// The argument's matches are pulled one at a time by the iterator, so windows are worked out only
// as far as the caller reads.
AllMatches::Ptr FTWindowLiteral::execute(FTContext *ftcontext) const
{
  return new FTWindowMatches(this, size_, unit_, arg_->execute(ftcontext));
}
