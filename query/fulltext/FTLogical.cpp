// The logical selections: their phases and their match iterators.
#include "fulltext/FTLogical.hpp"

#include <list>
#include <set>

#include "exceptions/ExceptionClasses.hpp"
#include "exceptions/ErrorTable.hpp"

namespace {

// Every match of its source, computed once and replayable after reset().
class BufferedMatches : public AllMatches
{
public:
  // cursor_ is initialised from buffer_, so buffer_ has to stay declared before it.
  BufferedMatches(const LocationInfo *location, const AllMatches::Ptr &source)
    : AllMatches(location), source_(source), cursor_(buffer_.end())
  {
  }

  // Replays the buffer from the cursor on and, once past its end, draws on the source and records
  // what it gives. A match is thus asked of the source once, however often the operand is
  // replayed.
  virtual Match::Ptr next(DynamicContext *context)
  {
    if(cursor_ != buffer_.end()) return *cursor_++;
    if(source_.isNull()) return Match::Ptr();
    Match::Ptr match = source_->next(context);
    if(match.isNull()) {
      // The source is dropped when it runs dry; from then on only the buffer answers, and its end
      // gives null.
      source_ = 0;
      return match;
    }
    buffer_.push_back(match);
    cursor_ = buffer_.end();
    return match;
  }

  // On an empty buffer begin() equals end(), so a reset before the first read simply leads next()
  // to the source.
  void reset() { cursor_ = buffer_.begin(); }

  // The match that next() returned last since the last reset.
  Match::Ptr current() const
  {
    // At the beginning nothing has been given since the reset, and there is no element to step
    // back to.
    if(cursor_ == buffer_.begin()) return Match::Ptr();
    std::list<Match::Ptr>::const_iterator last = cursor_;
    return *--last;
  }

private:
  AllMatches::Ptr source_;
  std::list<Match::Ptr> buffer_;
  std::list<Match::Ptr>::iterator cursor_;
};

// The Cartesian product of the operands' matches, the first operand
// varying slowest.
class FTConjunctionMatches : public AllMatches
{
public:
  explicit FTConjunctionMatches(const LocationInfo *location) : AllMatches(location), firstTime_(true) {}

  // Each operand is buffered because it is run through again for every combination of the operands
  // before it, while its own iterator runs only once.
  void addMatches(const AllMatches::Ptr &m) { args_.push_back(new BufferedMatches(this, m)); }

  // Works like an odometer. k counts the operands that have a current match; going forward starts
  // the next operand afresh, going back advances operand k - 1. With matches A1, A2 and B1, B2 the
  // results are A1 B1, A1 B2, A2 B1, A2 B2.
  virtual Match::Ptr next(DynamicContext *context)
  {
    const size_t n = args_.size();
    size_t k = n;
    // The first call starts with no operand placed and goes forward; later calls have all n placed
    // and begin by advancing the last one.
    bool forward = firstTime_;
    if(firstTime_) {
      firstTime_ = false;
      k = 0;
    }
    for(;;) {
      if(forward) {
        if(k == n) break;
        ++k;
        args_[k - 1]->reset();
        // An operand that gives nothing right after its reset has no match at all; the search
        // steps back and advances the operand before it.
        if(args_[k - 1]->next(context).isNull()) {
          --k;
          forward = false;
        }
      }
      else {
        if(k == 0) {
          // The first operand is used up. Clearing the list frees the buffers and also makes later
          // calls end here, as n and k are then 0.
          args_.clear();
          return Match::Ptr();
        }
        if(args_[k - 1]->next(context).notNull()) forward = true;
        else --k;
      }
    }
    // An empty conjunction has no combination to give.
    if(n == 0) return Match::Ptr();
    // The parts go into a new match, because the buffered ones are needed again for later
    // combinations.
    Match::Ptr result = new Match();
    for(size_t i = 0; i < n; ++i) result->add(args_[i]->current());
    return result;
  }

private:
  bool firstTime_;
  std::vector<RefCountPointer<BufferedMatches> > args_;
};

// All matches of the first operand, then of the second, and so on.
class FTDisjunctionMatches : public AllMatches
{
public:
  explicit FTDisjunctionMatches(const LocationInfo *location) : AllMatches(location), current_(0) {}

  void addMatches(const AllMatches::Ptr &m) { args_.push_back(m); }

  // An operand is released once it is exhausted, and current_ keeps its place between calls.
  // Nothing is compared across operands, so a word that satisfies two of them is given twice.
  virtual Match::Ptr next(DynamicContext *context)
  {
    for(; current_ < args_.size(); ++current_) {
      Match::Ptr match = args_[current_]->next(context);
      if(match.notNull()) return match;
      args_[current_] = 0;
    }
    return Match::Ptr();
  }

private:
  std::vector<AllMatches::Ptr> args_;
  size_t current_;
};

// Drains the right operand on the first call, collecting the positions of its words, and then
// filters the left matches one by one. For "Mexico" not in "New Mexico", with New at 1 and Mexico
// at 2 and 7, the collected positions are 1 and 2: the left match at 2 is dropped and the one at 7
// is given.
class FTMildnotMatches : public AllMatches
{
public:
  FTMildnotMatches(const LocationInfo *location, const AllMatches::Ptr &left, const AllMatches::Ptr &right)
    : AllMatches(location), left_(left), right_(right)
  {
  }

  virtual Match::Ptr next(DynamicContext *context)
  {
    if(left_.isNull()) return Match::Ptr();
    if(right_.notNull()) {
      for(Match::Ptr m = right_->next(context); m.notNull(); m = right_->next(context)) {
        // The right side is judged by its includes alone, so a right match that carries excludes,
        // as a negation produces, is an error.
        if(!m->getStringExcludes().empty())
          VINTREL_RAISE(FullTextNotInInvalid, this);
        // The positions of all right matches are pooled; which match a position came from no
        // longer matters.
        for(const StringMatch &s : m->getStringIncludes()) excluded_.insert(s.tokenInfo->getPosition());
      }
      // A null right_ also marks the set as complete, so later calls go straight to the left
      // operand.
      right_ = 0;
    }
    for(;;) {
      Match::Ptr match = left_->next(context);
      if(match.isNull()) {
        left_ = 0;
        return match;
      }
      if(!usesExcluded(match)) return match;
    }
  }

private:
  // One shared word is enough to drop a match. Only includes are looked at, so a left match
  // without any is kept.
  bool usesExcluded(const Match::Ptr &match) const
  {
    for(const StringMatch &s : match->getStringIncludes())
      if(excluded_.count(s.tokenInfo->getPosition()) != 0) return true;
    return false;
  }

  AllMatches::Ptr left_, right_;
  std::set<unsigned int> excluded_;
};

// One match: the argument's includes as excludes and its excludes as
// includes. With no argument (one that can never match) the match is empty.
class FTUnaryNotMatches : public AllMatches
{
public:
  FTUnaryNotMatches(const LocationInfo *location, const AllMatches::Ptr &arg)
    : AllMatches(location), firstTime_(true), arg_(arg)
  {
  }

  // The single match is given even when the argument has none; it then carries no excludes and
  // nothing speaks against it.
  virtual Match::Ptr next(DynamicContext *context)
  {
    if(!firstTime_) return Match::Ptr();
    firstTime_ = false;
    Match::Ptr result = new Match();
    if(arg_.notNull()) {
      for(Match::Ptr m = arg_->next(context); m.notNull(); m = arg_->next(context)) {
        // The includes of every argument match are gathered into the same result: a word found at
        // 3 and 8 gives one match with two excludes, not two matches.
        result->addStringExcludes(m->getStringIncludes());
        result->addStringIncludes(m->getStringExcludes());
      }
      arg_ = 0;
    }
    return result;
  }

private:
  bool firstTime_;
  AllMatches::Ptr arg_;
};

} // namespace

// ------------------------------------------------------------ FTAnd, FTOr

FTListSelection::FTListSelection(Type type, XPath2MemoryManager *mm)
  : FTSelection(type, mm), args_(VintrelAllocator<FTSelection *>(mm))
{
}

FTListSelection::FTListSelection(Type type, FTSelection *left, FTSelection *right, XPath2MemoryManager *mm)
  : FTSelection(type, mm), args_(VintrelAllocator<FTSelection *>(mm))
{
  args_.push_back(left);
  args_.push_back(right);
}

FTSelection *FTListSelection::staticResolution(StaticContext *context)
{
  // The loop variable is a reference to the stored pointer, because resolution may return another
  // object that has to take the operand's place.
  for(FTSelection *&arg : args_) arg = arg->staticResolution(context);
  return this;
}

FTSelection *FTListSelection::staticTyping(StaticContext *context, StaticTyper *styper)
{
  // Emptied first, so that typing the selection again does not add to the result of an earlier
  // pass.
  src_.clear();
  for(FTSelection *&arg : args_) {
    arg = arg->staticTyping(context, styper);
    src_.add(arg->getStaticAnalysis());
  }
  return this;
}

// Only a list that survives gets this selection's location; a sole operand is returned as it is,
// keeping its own.
FTSelection *FTListSelection::simplified(FTListSelection *result) const
{
  if(result->args_.empty()) return 0;
  if(result->args_.size() == 1) return result->args_[0];
  result->setLocationInfo(this);
  return result;
}

// Builds a new list and leaves this one intact, so it can be optimised again for another node. An
// operand that can never match makes the whole conjunction impossible, and null is returned at
// once without looking at the rest.
FTSelection *FTAnd::optimize(FTContext *ftcontext, bool execute) const
{
  XPath2MemoryManager *mm = selectionMemory(ftcontext);
  FTAnd *result = new(mm) FTAnd(mm);
  for(const FTSelection *arg : args_) {
    FTSelection *optimized = arg->optimize(ftcontext, execute);
    if(optimized == 0) return 0;
    result->addArg(optimized);
  }
  return simplified(result);
}

AllMatches::Ptr FTAnd::execute(FTContext *ftcontext) const
{
  FTConjunctionMatches *matches = new FTConjunctionMatches(this);
  // The counted pointer takes hold of the iterator before any operand is executed, so it is
  // released if one of them throws. The plain pointer is kept because addMatches() is not part of
  // AllMatches.
  AllMatches::Ptr result = matches;
  for(const FTSelection *arg : args_) matches->addMatches(arg->execute(ftcontext));
  return result;
}

// Impossible operands are left out rather than ending the work: of three operands with one
// impossible, two remain; if only one remains, it replaces the disjunction; if none does, the
// result is null.
FTSelection *FTOr::optimize(FTContext *ftcontext, bool execute) const
{
  XPath2MemoryManager *mm = selectionMemory(ftcontext);
  FTOr *result = new(mm) FTOr(mm);
  for(const FTSelection *arg : args_) {
    FTSelection *optimized = arg->optimize(ftcontext, execute);
    if(optimized != 0) result->addArg(optimized);
  }
  return simplified(result);
}

AllMatches::Ptr FTOr::execute(FTContext *ftcontext) const
{
  FTDisjunctionMatches *matches = new FTDisjunctionMatches(this);
  AllMatches::Ptr result = matches;
  for(const FTSelection *arg : args_) matches->addMatches(arg->execute(ftcontext));
  return result;
}

// ------------------------------------------------------------ FTMildnot

FTMildnot::FTMildnot(FTSelection *left, FTSelection *right, XPath2MemoryManager *mm)
  : FTSelection(MILDNOT, mm), left_(left), right_(right)
{
}

FTSelection *FTMildnot::staticResolution(StaticContext *context)
{
  left_ = left_->staticResolution(context);
  right_ = right_->staticResolution(context);
  return this;
}

FTSelection *FTMildnot::staticTyping(StaticContext *context, StaticTyper *styper)
{
  src_.clear();
  left_ = left_->staticTyping(context, styper);
  src_.add(left_->getStaticAnalysis());
  right_ = right_->staticTyping(context, styper);
  src_.add(right_->getStaticAnalysis());
  return this;
}

// The two nulls differ in meaning. Without a possible left side nothing can match; without a
// possible right side nothing is taken away, and the left side stands alone.
FTSelection *FTMildnot::optimize(FTContext *ftcontext, bool execute) const
{
  FTSelection *left = left_->optimize(ftcontext, execute);
  if(left == 0) return 0;
  FTSelection *right = right_->optimize(ftcontext, execute);
  if(right == 0) return left;
  XPath2MemoryManager *mm = selectionMemory(ftcontext);
  FTSelection *result = new(mm) FTMildnot(left, right, mm);
  result->setLocationInfo(this);
  return result;
}

AllMatches::Ptr FTMildnot::execute(FTContext *ftcontext) const
{
  AllMatches::Ptr left = left_->execute(ftcontext);
  AllMatches::Ptr right = right_->execute(ftcontext);
  return new FTMildnotMatches(this, left, right);
}

// ------------------------------------------------------------ FTUnaryNot

FTUnaryNot::FTUnaryNot(FTSelection *argument, XPath2MemoryManager *mm) : FTSelection(UNARY_NOT, mm), arg_(argument)
{
}

FTSelection *FTUnaryNot::staticResolution(StaticContext *context)
{
  // The argument may be null, since optimize() can leave a negation without one.
  if(arg_ != 0) arg_ = arg_->staticResolution(context);
  return this;
}

FTSelection *FTUnaryNot::staticTyping(StaticContext *context, StaticTyper *styper)
{
  src_.clear();
  if(arg_ != 0) {
    arg_ = arg_->staticTyping(context, styper);
    src_.add(arg_->getStaticAnalysis());
  }
  return this;
}

// Never returns null, unlike the other logical selections. A conjunction holding a negation of
// something impossible therefore keeps it as an operand and is not itself judged impossible.
FTSelection *FTUnaryNot::optimize(FTContext *ftcontext, bool execute) const
{
  // An argument that can never match leaves the negation without one: it
  // holds everywhere, as for a word that does not occur.
  FTSelection *argument = arg_ == 0 ? 0 : arg_->optimize(ftcontext, execute);
  XPath2MemoryManager *mm = selectionMemory(ftcontext);
  FTSelection *result = new(mm) FTUnaryNot(argument, mm);
  result->setLocationInfo(this);
  return result;
}

// A null iterator stands for the absent argument, and FTUnaryNotMatches answers it with its one
// empty match.
AllMatches::Ptr FTUnaryNot::execute(FTContext *ftcontext) const
{
  return new FTUnaryNotMatches(this, arg_ == 0 ? AllMatches::Ptr() : arg_->execute(ftcontext));
}
