// FunctionMatches: fn:matches.
#include "functions/FunctionMatches.hpp"

#include <xercesc/util/ParseException.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/RegexMatcher.hpp"
#include "items/RegexSupport.hpp"

using namespace FunctionSupport;

// Runs a regular expression over a string and answers with one boolean. createSequence reads the
// arguments, checks flags and pattern, then calls the static matches, which does the matching and
// can also be called without an expression node. Regex exceptions leave matches and are turned
// into query errors in createSequence.
const XMLCh FunctionMatches::name[] = u"matches";
const unsigned int FunctionMatches::minArgs = 2;
const unsigned int FunctionMatches::maxArgs = 3;

FunctionMatches::FunctionMatches(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?, string, string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
}

bool FunctionMatches::matches(const XMLCh *input, const XMLCh *pattern, const XMLCh *options,
                              const LocationInfo *location, const RegexStepLimit &limit)
{
  // Answered before a RegexMatcher is built, so flags and input play no part for a null or empty
  // pattern.
  if(pattern == 0 || *pattern == 0) return true;
  return RegexSupport::guardSurrogates([&]() {
    RegexSupport::Options opts(options);
    RegexMatcher regex(pattern, opts.str(), xercesc::XMLPlatformUtils::fgMemoryManager, location, limit);
    return regex.matches(input == 0 ? u"" : input);
  });
}

Sequence FunctionMatches::createSequence(DynamicContext *context, int) const
{
  const XMLCh *input = stringArg(this, 1, context);
  const XMLCh *pattern = stringArg(this, 2, context);
  const XMLCh *flags = getNumArgs() > 2 ? stringArg(this, 3, context) : u"";
  // This check has to come before matches, which passes the flags on unchecked.
  RegexSupport::checkFlags(flags, VINTREL_SITE, this);
  RegexSupport::refusePattern(pattern, this);
  try {
    return booleanResult(matches(input, pattern, flags, this, context->getRegexStepLimit()), context);
  }
  catch(xercesc::ParseException &e) {
    // ParseException derives from XMLException, so its handler must stay first or the general one
    // below would take pattern errors too.
    RegexSupport::invalidPattern(e, VINTREL_SITE, this);
  }
  catch(xercesc::XMLException &e) {
    VINTREL_RAISE_XERCES(FunctionMessage, e, this);
  }
}
