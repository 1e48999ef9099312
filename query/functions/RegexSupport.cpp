// What the regular-expression functions share.
#include "functions/RegexSupport.hpp"

#include <string>
#include <vector>

#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"

namespace RegexSupport {

// Checks flags and patterns for the regular-expression functions and turns Xerces failures into
// query errors. Flags are validated, then wrapped in Options for the engine. repeatsEmptyGroup
// scans the pattern text for groups under an unbounded quantifier and compiles each one alone to
// see whether it matches the empty string; refuseEmptyGroupRepeats makes that an error. Null flags
// count as none, and a repeated letter is accepted.
bool validFlags(const XMLCh *flags)
{
  for(const XMLCh *p = flags; p != 0 && *p != 0; ++p)
    if(*p != u'i' && *p != u'm' && *p != u's' && *p != u'x') return false;
  return true;
}

// Options copies flags unchecked, so this test belongs before one is built from user input.
void checkFlags(const XMLCh *flags, const XMLCh *function, const LocationInfo *location)
{
  if(!validFlags(flags))
    throw FunctionException(function, u"Invalid regular expression flags [err:FORX0001].", location, __FILE__,
                            __LINE__);
}

Options::Options(const XMLCh *flags, xercesc::MemoryManager *memMgr) : buf_(1023, memMgr)
{
  if(flags != 0) buf_.set(flags);
  // In Xerces the option H switches off the head-character optimization. It is added here, after
  // any check, because validFlags would refuse it.
  buf_.append(u'H');
}

namespace {

// Whether the quantifier at `q` has no upper bound: "*", "+" or "{n,}",
// greedy or reluctant.
bool unboundedRepetition(const std::u16string &p, size_t q)
{
  if(q < p.size() && (p[q] == u'*' || p[q] == u'+')) return true;
  if(q >= p.size() || p[q] != u'{') return false;
  const size_t close = p.find(u'}', q);
  // In "{2,}" the character before the brace is a comma, so there is no upper bound; "{2,5}" and
  // "{2}" end in a digit. The test against q + 1 rules out "{}".
  return close != std::u16string::npos && close > q + 1 && p[close - 1] == u',';
}

}

bool repeatsEmptyGroup(const XMLCh *text, const XMLCh *options, xercesc::MemoryManager *memMgr)
{
  const std::u16string pattern(text == 0 ? u"" : text);
  std::vector<size_t> open;
  // A depth and not a flag, because classes nest in subtractions such as "[a-z-[aeiou]]".
  // Parentheses inside a class are literal and must not reach the group stack.
  int classDepth = 0;
  for(size_t i = 0; i < pattern.size(); ++i) {
    const XMLCh c = pattern[i];
    if(c == u'\\') {
      // Skips the escaped character too, inside and outside classes, so "\(" opens no group and
      // "\]" closes no class.
      ++i;
      continue;
    }
    if(classDepth > 0) {
      if(c == u'[') ++classDepth;
      if(c == u']') --classDepth;
      continue;
    }
    if(c == u'[')
      classDepth = 1;
    else if(c == u'(')
      open.push_back(i);
    else if(c == u')' && !open.empty()) {
      // For "(a*)+" the group opens at 0 and closes at 3, so start is 1, the quantifier is looked
      // up at 4 and the inner text is "a*", which matches the empty string: the answer is true.
      const size_t start = open.back() + 1;
      open.pop_back();
      if(!unboundedRepetition(pattern, i + 1)) continue;
      std::u16string inner = pattern.substr(start, i - start);
      // Without its parentheses a leading "?:" would be a syntax error: "(?:a|)*" is tested as
      // "a|".
      if(inner.compare(0, 2, u"?:") == 0) inner.erase(0, 2);
      // A group the engine cannot compile alone is left to the compilation
      // of the whole pattern, which reports it.
      try {
        if(guardSurrogates([&]() {
             xercesc::RegularExpression group(inner.c_str(), options, memMgr);
             return group.matches(u"");
           }))
          return true;
      }
      catch(const xercesc::XMLException &) {
      }
    }
  }
  return false;
}

void refuseEmptyGroupRepeats(const XMLCh *pattern, const XMLCh *flags, const LocationInfo *location)
{
  // The groups are tested under the caller's flags, since these can change the answer: with x the
  // blank in "( )*" is ignored and the group becomes empty.
  Options options(flags);
  if(repeatsEmptyGroup(pattern, options.str(), xercesc::XMLPlatformUtils::fgMemoryManager))
    VINTREL_RAISE(RegexRepeatsEmptyGroup, location);
}

bool matchesZeroLength(const xercesc::RegularExpression &regex)
{
  // Empty text leaves room for a zero-length match only, so success means that the pattern can
  // match nothing.
  return const_cast<xercesc::RegularExpression &>(regex).matches(u"");
}

void invalidPattern(const xercesc::XMLException &e, const XMLCh *function, const LocationInfo *location)
{
  xercesc::XMLBuffer reason(1023);
  reason.set(u"Invalid regular expression: ");
  reason.append(e.getMessage());
  reason.append(u" [err:FORX0002]");
  throw FunctionException(function, reason.getRawBuffer(), location, __FILE__, __LINE__);
}

void runtimeFailure(const xercesc::XMLException &e, bool mapZeroLength, const XMLCh *function,
                    const LocationInfo *location)
{
  // Without mapZeroLength this failure falls through to the last throw and keeps the engine's own
  // message.
  if(mapZeroLength && e.getCode() == xercesc::XMLExcepts::Regex_RepPatMatchesZeroString)
    throw FunctionException(function, u"The pattern matches the zero-length string [err:FORX0003]", location,
                            __FILE__, __LINE__);
  if(e.getCode() == xercesc::XMLExcepts::Regex_InvalidRepPattern)
    throw FunctionException(function, u"Invalid replacement pattern [err:FORX0004]", location, __FILE__, __LINE__);
  throw FunctionException(function, e.getMessage(), location, __FILE__, __LINE__);
}

}
