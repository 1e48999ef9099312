// What the regular-expression functions share: the check of the flag
// letters, the option string the engine is compiled with (the flags and
// "H", which turns off the engine's head-character optimisation), the
// zero-length-match test and the mapping of a pattern the engine cannot
// compile to [err:FORX0002].
#ifndef VINTREL_ITEMS_REGEXSUPPORT_HPP
#define VINTREL_ITEMS_REGEXSUPPORT_HPP

#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/util/ParseException.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>

#include "exceptions/ErrorTable.hpp"

class LocationInfo;
class RegexMatcher;

namespace RegexSupport {

// True when every flag is one of "i", "m", "s" and "x".
bool validFlags(const XMLCh *flags);
// Raises FunctionException [err:FORX0001] from `site` at `location` unless
// the flags are valid.
void checkFlags(const XMLCh *flags, const ErrorSite &site, const LocationInfo *location);

// The engine's options for `flags`.
class Options
{
public:
  explicit Options(const XMLCh *flags, xercesc::MemoryManager *memMgr = xercesc::XMLPlatformUtils::fgMemoryManager);
  const XMLCh *str() const { return buf_.getRawBuffer(); }

private:
  xercesc::XMLBuffer buf_;
};

// Runs f, a use of the engine. The engine reports a high surrogate without
// a low one after it in a pattern by throwing its bare error code, which
// would escape every handler; it is raised as the engine's ParseException
// instead, so that it is an invalid pattern like any other.
[[noreturn]] void badTrailingSurrogate();
template <class F>
auto guardSurrogates(F f) -> decltype(f())
{
  try {
    return f();
  }
  catch(xercesc::XMLErrs::Codes) {
    badTrailingSurrogate();
  }
}

// Whether a back-reference of the pattern stands before the closing
// parenthesis of the group it names, as in "(\1)x" or "\2(a)(b)": the
// language makes such a pattern invalid, and the engine may search without
// end for its matches.
bool refersToOpenGroup(const XMLCh *pattern);
// The largest size of a pattern once its counted repetitions ("{n,m}") are
// multiplied out: the engine compiles one copy of the repeated atom per
// count, so a pattern beyond it would take memory in proportion to its
// counts (about 70 bytes each).
const double MAX_COMPILED_SIZE = 100000;
// Whether the pattern is larger than that.
bool repeatsTooMuch(const XMLCh *pattern);
// Raises the implementation-limit error [err:VINTREL] at `location` when
// the pattern repeats too much; checked before anything compiles it.
void refuseLargeRepeats(const XMLCh *pattern, const LocationInfo *location);

// Raises FunctionException [err:FORX0002] at `location` when the pattern
// refers to an open group (after refuseLargeRepeats).
void refusePattern(const XMLCh *pattern, const LocationInfo *location);

// Whether the compiled expression matches the zero-length string.
bool matchesZeroLength(RegexMatcher &regex);

// Raises FunctionException "Invalid regular expression: " + the engine's
// message + " [err:FORX0002]" from `site` at `location`.
[[noreturn]] void invalidPattern(const xercesc::XMLException &e, const ErrorSite &site,
                                 const LocationInfo *location);

// Raises the FunctionException of an engine failure while replacing or
// tokenizing: [err:FORX0003] for code 263 when `mapZeroLength`, [err:FORX0004]
// for code 264, else the engine's own message.
[[noreturn]] void runtimeFailure(const xercesc::XMLException &e, bool mapZeroLength, const ErrorSite &site,
                                 const LocationInfo *location);

}

#endif
