// What the regular-expression functions share.
#include "items/RegexSupport.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "exceptions/ErrorTable.hpp"
#include "items/RegexMatcher.hpp"

namespace RegexSupport {

bool validFlags(const XMLCh *flags)
{
  for(const XMLCh *p = flags; p != 0 && *p != 0; ++p)
    if(*p != u'i' && *p != u'm' && *p != u's' && *p != u'x') return false;
  return true;
}

void checkFlags(const XMLCh *flags, const ErrorSite &site, const LocationInfo *location)
{
  if(!validFlags(flags)) raiseError(VintrelError::RegexFlagsInvalid, site, location);
}

void badTrailingSurrogate()
{
  using xercesc::ParseException;
  throw ParseException(__FILE__, __LINE__, xercesc::XMLExcepts::Trans_BadTrailingSurrogate);
}

Options::Options(const XMLCh *flags, xercesc::MemoryManager *memMgr) : buf_(1023, memMgr)
{
  if(flags != 0) buf_.set(flags);
  buf_.append(u'H');
}

namespace {

}

// Whether a back-reference starts at the backslash at `at` (outside a
// class): its number in `number`, the place after it in `end`. Its first
// digit always belongs to it, each further one while the number stays
// within the `groups` groups opened before it.
static bool backReference(const std::u16string &pattern, size_t at, size_t groups, size_t &number, size_t &end)
{
  const size_t first = at + 1;
  if(first >= pattern.size() || pattern[first] < u'1' || pattern[first] > u'9') return false;
  number = pattern[first] - u'0';
  end = first + 1;
  while(end < pattern.size() && pattern[end] >= u'0' && pattern[end] <= u'9' &&
        number * 10 + (pattern[end] - u'0') <= groups) {
    number = number * 10 + (pattern[end] - u'0');
    ++end;
  }
  return true;
}

namespace {

// Walks a pattern's groups and back-references, which count only outside
// character classes. `steps` is told of every piece of text (a character,
// or an escape other than a back-reference, as written: its first unit and
// their count), of each group opened (after its "(") and closed (after its
// ")", with the place of that ")"), and of each back-reference (its number
// and the place after it).
// `closed[n - 1]` says whether group n has been closed; its size is the
// count of groups opened. A step that returns true ends the walk with true.
template<class Steps>
bool walkGroups(const std::u16string &pattern, Steps &steps)
{
  std::vector<bool> &closed = steps.closed;
  std::vector<size_t> open;   // the numbers of the groups still open
  int classDepth = 0;
  for(size_t i = 0; i < pattern.size(); ++i) {
    const XMLCh c = pattern[i];
    if(c == u'\\') {
      size_t number, end;
      if(classDepth == 0 && backReference(pattern, i, closed.size(), number, end)) {
        if(steps.reference(number, end)) return true;
        i = end - 1;
        continue;
      }
      steps.text(&pattern[i], std::min<size_t>(2, pattern.size() - i));
      ++i;
      continue;
    }
    steps.text(&pattern[i], 1);
    if(classDepth > 0) {
      if(c == u'[') ++classDepth;
      if(c == u']') --classDepth;
    }
    else if(c == u'[')
      classDepth = 1;
    else if(c == u'(') {
      closed.push_back(false);
      open.push_back(closed.size());
      steps.opened(closed.size());
    }
    else if(c == u')' && !open.empty()) {
      const size_t number = open.back();
      open.pop_back();
      closed[number - 1] = true;
      if(steps.closedAt(number, i)) return true;
    }
  }
  return false;
}

}

bool refersToOpenGroup(const XMLCh *text)
{
  struct Steps
  {
    std::vector<bool> closed;
    // The least number a back-reference gave to a group not yet opened:
    // such a reference is refused if the pattern has that group at all (a
    // group the pattern lacks is the engine's own error).
    size_t ahead = SIZE_MAX;

    void text(const XMLCh *, size_t) {}
    void opened(size_t) {}
    bool closedAt(size_t, size_t) { return false; }
    bool reference(size_t number, size_t)
    {
      if(number > closed.size()) {
        ahead = std::min(ahead, number);
        return false;
      }
      return !closed[number - 1];
    }
  };
  const std::u16string pattern(text == 0 ? u"" : text);
  Steps steps;
  return walkGroups(pattern, steps) || steps.ahead <= steps.closed.size();
}

namespace {

// The number read from the digits at `i` (moved past them), saturating
// far above any limit; -1 when there is none.
double readCount(const std::u16string &p, size_t &i)
{
  if(i >= p.size() || p[i] < u'0' || p[i] > u'9') return -1;
  double n = 0;
  for(; i < p.size() && p[i] >= u'0' && p[i] <= u'9'; ++i) n = std::min(n * 10 + (p[i] - u'0'), 1e18);
  return n;
}

// The largest count of the counted quantifier "{n}", "{n,}" or "{n,m}" at
// `i` (moved to its "}"); -1 when `i` starts none.
double countedRepeat(const std::u16string &p, size_t &i)
{
  size_t j = i + 1;
  const double low = readCount(p, j);
  if(low < 0) return -1;
  double high = low;
  if(j < p.size() && p[j] == u',') {
    ++j;
    high = readCount(p, j);
    // "{n,}": the engine lays out n copies and a loop.
    if(high < 0) high = low + 1;
  }
  if(j >= p.size() || p[j] != u'}') return -1;
  i = j;
  return std::max(low, high);
}

}

bool repeatsTooMuch(const XMLCh *text)
{
  // The engine compiles a counted repetition into one copy of its atom per
  // count, so the pattern's size once its counts are multiplied out is
  // what compiling it costs. Each group's size is summed on a stack; `last`
  // is the size of the atom a quantifier would apply to.
  const std::u16string p(text == 0 ? u"" : text);
  std::vector<double> sums(1, 0.0);
  double last = 0;
  for(size_t i = 0; i < p.size(); ++i) {
    const XMLCh c = p[i];
    if(c == u'\\') {
      ++i;
      // "\p{...}" and "\P{...}" are one atom.
      if(i < p.size() && (p[i] == u'p' || p[i] == u'P') && i + 1 < p.size() && p[i + 1] == u'{') {
        const size_t close = p.find(u'}', i);
        if(close != std::u16string::npos) i = close;
      }
      last = 1;
      sums.back() += 1;
    }
    else if(c == u'[') {
      // A class, subtractions and escapes inside it included, is one atom.
      int depth = 0;
      for(; i < p.size(); ++i) {
        if(p[i] == u'\\') ++i;
        else if(p[i] == u'[') ++depth;
        else if(p[i] == u']' && --depth == 0) break;
      }
      last = 1;
      sums.back() += 1;
    }
    else if(c == u'(') {
      sums.push_back(0);
      last = 0;
    }
    else if(c == u')') {
      if(sums.size() > 1) {
        last = sums.back();
        sums.pop_back();
        sums.back() += last;
      }
    }
    else if(c == u'{') {
      const double count = countedRepeat(p, i);
      if(count < 0) {
        last = 1;
        sums.back() += 1;
        continue;
      }
      sums.back() += last * (count - 1);
      last *= count;
    }
    else if(c == u'|') {
      last = 0;
    }
    else if(c != u'*' && c != u'+' && c != u'?') {
      last = 1;
      sums.back() += 1;
    }
    if(sums.back() > MAX_COMPILED_SIZE) return true;
  }
  return false;
}

void refuseLargeRepeats(const XMLCh *pattern, const LocationInfo *location)
{
  if(repeatsTooMuch(pattern)) VINTREL_RAISE(RegexRepeatTooLarge, location);
}

void refusePattern(const XMLCh *pattern, const LocationInfo *location)
{
  refuseLargeRepeats(pattern, location);
  if(refersToOpenGroup(pattern)) VINTREL_RAISE(RegexRefersToOpenGroup, location);
}

bool matchesZeroLength(RegexMatcher &regex)
{
  return regex.matches(u"");
}

void invalidPattern(const xercesc::XMLException &e, const ErrorSite &site, const LocationInfo *location)
{
  xercesc::XMLBuffer reason(1023);
  reason.set(u"Invalid regular expression: ");
  reason.append(e.getMessage());
  raiseError(VintrelError::RegexPatternInvalid, reason.getRawBuffer(), site, location);
}

void runtimeFailure(const xercesc::XMLException &e, bool mapZeroLength, const ErrorSite &site,
                    const LocationInfo *location)
{
  if(mapZeroLength && e.getCode() == xercesc::XMLExcepts::Regex_RepPatMatchesZeroString)
    raiseError(VintrelError::RegexMatchesZeroLength, site, location);
  if(e.getCode() == xercesc::XMLExcepts::Regex_InvalidRepPattern)
    raiseError(VintrelError::RegexReplacementInvalid, site, location);
  raiseXercesError(VintrelError::FunctionMessage, e, site, location);
}

}
