// The order, scope and content options and their iterators.
#include "fulltext/FTPositional.hpp"

#include <cassert>
#include <set>

#include "fulltext/FTDistance.hpp"
#include "fulltext/FTSupport.hpp"

using ftsupport::FilterMatches;
using ftsupport::withIncludes;

namespace {

unsigned int positionOf(const StringMatch &s)
{
  return s.tokenInfo->getPosition();
}

class FTOrderMatches : public FilterMatches
{
public:
  FTOrderMatches(const LocationInfo *location, const AllMatches::Ptr &arg) : FilterMatches(location, arg) {}

protected:
  virtual Match::Ptr filter(const Match::Ptr &candidate)
  {
    const StringMatches &includes = candidate->getStringIncludes();
    for(size_t i = 0; i < includes.size(); ++i)
      for(size_t j = i + 1; j < includes.size(); ++j) {
        const unsigned int qa = includes[i].queryPos, qb = includes[j].queryPos;
        const unsigned int pa = positionOf(includes[i]), pb = positionOf(includes[j]);
        // A pair conflicts when its query order and its text order are strictly opposed. Query
        // positions 0 and 1 at text positions 5 and 3 drop the match; at 3 and 5 they pass.
        // Equality on either scale is no conflict, so includes of one query position may stand in
        // either order.
        if((qa > qb && pa < pb) || (qa < qb && pa > pb)) return Match::Ptr();
      }
    // An exclude stays once for every include whose order it agrees with.
    Match::Ptr result = new Match();
    result->addStringIncludes(includes);
    for(const StringMatch &x : candidate->getStringExcludes())
      for(const StringMatch &i : includes) {
        // Both tests allow equality, and joining them with || adds an exclude once even when it
        // equals the include on both scales. Against an include at query 0, text 5, an exclude at
        // query 2, text 8 agrees, while one at query 2, text 4 does not.
        const bool before = i.queryPos <= x.queryPos && positionOf(i) <= positionOf(x);
        const bool after = i.queryPos >= x.queryPos && positionOf(i) >= positionOf(x);
        if(before || after) result->addStringExclude(x);
      }
    return result;
  }
};

class FTScopeSameMatches : public FilterMatches
{
public:
  FTScopeSameMatches(const LocationInfo *location, FTOption::FTUnit unit, const AllMatches::Ptr &arg)
    : FilterMatches(location, arg), unit_(unit)
  {
  }

protected:
  virtual Match::Ptr filter(const Match::Ptr &candidate)
  {
    const StringMatches &includes = candidate->getStringIncludes();
    // Without includes there is no unit to compare with, and includes[0] would be out of range, so
    // the match passes on unchanged.
    if(includes.empty()) return candidate;
    const unsigned int n = FTOption::tokenUnit(includes[0].tokenInfo, unit_);
    for(const StringMatch &i : includes)
      if(FTOption::tokenUnit(i.tokenInfo, unit_) != n) return Match::Ptr();
    // An exclude outside the shared unit cannot spoil a match confined to it: with the includes in
    // sentence 2, an exclude in sentence 3 is dropped and one in sentence 2 stays.
    return withIncludes(candidate, [&](const StringMatch &x) { return FTOption::tokenUnit(x.tokenInfo, unit_) == n; });
  }

private:
  FTOption::FTUnit unit_;
};

class FTScopeDifferentMatches : public FilterMatches
{
public:
  FTScopeDifferentMatches(const LocationInfo *location, FTOption::FTUnit unit, const AllMatches::Ptr &arg)
    : FilterMatches(location, arg), unit_(unit)
  {
  }

protected:
  virtual Match::Ptr filter(const Match::Ptr &candidate)
  {
    std::set<unsigned int> units;
    // insert() answers false in .second for a unit already in the set, so the first repeat drops
    // the match: sentences 1, 3, 1 fail at the third include, while 1, 3 pass.
    for(const StringMatch &i : candidate->getStringIncludes())
      if(!units.insert(FTOption::tokenUnit(i.tokenInfo, unit_)).second) return Match::Ptr();
    return withIncludes(candidate,
                        [&](const StringMatch &x) { return units.count(FTOption::tokenUnit(x.tokenInfo, unit_)) != 0; });
  }

private:
  FTOption::FTUnit unit_;
};

// At start marks the first include of the lowest position, at end the first
// of the highest; every exclude stays.
class FTContentMatches : public FilterMatches
{
public:
  FTContentMatches(const LocationInfo *location, bool atStart, const AllMatches::Ptr &arg)
    : FilterMatches(location, arg), atStart_(atStart)
  {
  }

protected:
  virtual Match::Ptr filter(const Match::Ptr &candidate)
  {
    const StringMatches &includes = candidate->getStringIncludes();
    // No word could carry the anchor, so the match is dropped.
    if(includes.empty()) return Match::Ptr();
    size_t chosen = 0;
    for(size_t i = 1; i < includes.size(); ++i) {
      const unsigned int p = positionOf(includes[i]), best = positionOf(includes[chosen]);
      // The comparison is strict, so the lower index wins a tie: for positions 7, 3, 3 at start
      // picks index 1 and at end keeps index 0.
      if(atStart_ ? p < best : p > best) chosen = i;
    }
    Match::Ptr result = new Match();
    for(size_t i = 0; i < includes.size(); ++i) {
      StringMatch s = includes[i];
      // The mark goes on a copy, leaving the candidate as it was. A flag set earlier survives the
      // copy, which lets an at-end node over an at-start node mark both ends.
      if(i == chosen) (atStart_ ? s.startAnchor : s.endAnchor) = true;
      result->addStringInclude(s);
    }
    result->addStringExcludes(candidate->getStringExcludes());
    return result;
  }

private:
  bool atStart_;
};

} // namespace

// ------------------------------------------------------------ FTOrder

FTSelection *FTOrder::optimize(FTContext *ftcontext, bool execute) const
{
  // A match of a lone FTWord has one include and no pair to compare, so passing true lets rewrap
  // return the word without an order node.
  return rewrap(arg_, ftcontext, execute, true,
                [](FTSelection *arg, XPath2MemoryManager *mm) { return new(mm) FTOrder(arg, mm); });
}

AllMatches::Ptr FTOrder::execute(FTContext *ftcontext) const
{
  return new FTOrderMatches(this, arg_->execute(ftcontext));
}

// ------------------------------------------------------------ FTScope

FTSelection *FTScope::optimize(FTContext *ftcontext, bool execute) const
{
  return rewrap(arg_, ftcontext, execute, true, [this](FTSelection *arg, XPath2MemoryManager *mm) {
    return new(mm) FTScope(arg, type_, unit_, mm);
  });
}

AllMatches::Ptr FTScope::execute(FTContext *ftcontext) const
{
  switch(type_) {
  case SAME: return new FTScopeSameMatches(this, unit_, arg_->execute(ftcontext));
  case DIFFERENT: return new FTScopeDifferentMatches(this, unit_, arg_->execute(ftcontext));
  }
  assert(false && "scope type outside its enumeration");
  return AllMatches::Ptr();
}

// ------------------------------------------------------------ FTContent

FTSelection *FTContent::optimize(FTContext *ftcontext, bool execute) const
{
  // False here, unlike for order and scope: a lone word must still be marked.
  return rewrap(arg_, ftcontext, execute, false, [this](FTSelection *arg, XPath2MemoryManager *mm) -> FTSelection * {
    if(type_ != ENTIRE_CONTENT) return new(mm) FTContent(arg, type_, mm);
    // Both ends marked over words with none between neighbours.
    FTSelection *adjacent = new(mm) FTDistanceLiteral(arg, FTRange::EXACTLY, 0, 0, WORDS, mm);
    // rewrap gives the location to the outermost node alone, so the two inner nodes get theirs
    // here.
    adjacent->setLocationInfo(this);
    FTSelection *atStart = new(mm) FTContent(adjacent, AT_START, mm);
    atStart->setLocationInfo(this);
    return new(mm) FTContent(atStart, AT_END, mm);
  });
}

AllMatches::Ptr FTContent::execute(FTContext *ftcontext) const
{
  switch(type_) {
  case AT_START: return new FTContentMatches(this, true, arg_->execute(ftcontext));
  case AT_END: return new FTContentMatches(this, false, arg_->execute(ftcontext));
  case ENTIRE_CONTENT: break;
  }
  assert(false && "entire content is rewritten before execution");
  return AllMatches::Ptr();
}
