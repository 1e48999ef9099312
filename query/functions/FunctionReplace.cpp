// FunctionReplace: fn:replace.
#include "functions/FunctionReplace.hpp"

#include <xercesc/util/ParseException.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/RegexMatcher.hpp"
#include "items/RegexSupport.hpp"

using namespace FunctionSupport;

// Checks the replacement, the flags and the pattern in that order, then has a RegexMatcher do the
// work and turns the Xerces exceptions into query errors. The first of these checks that fails
// decides which error is reported. The static replace is the bare operation: it makes none of
// these checks, so a caller that wants them must do them first.
const XMLCh FunctionReplace::name[] = u"replace";
const unsigned int FunctionReplace::minArgs = 3;
const unsigned int FunctionReplace::maxArgs = 4;

namespace {

// A dollar sign takes a digit, a backslash a dollar sign or a backslash.
void checkReplacement(const XMLCh *replacement, const ErrorSite &site, const LocationInfo *location)
{
  for(const XMLCh *p = replacement; *p != 0; ++p) {
    if(*p == u'$') {
      // Reading p[1] stays inside the string: for a dollar sign at the end it is the terminator,
      // which is no digit and so an error.
      if(!xercesc::XMLString::isDigit(p[1]))
        raiseError(VintrelError::ReplacementDollarWithoutDigit, site, location);
      ++p;
    }
    else if(*p == u'\\') {
      if(p[1] != u'$' && p[1] != u'\\')
        raiseError(VintrelError::ReplacementBackslashInvalid, site, location);
      // Steps over the escaped character, so that the dollar sign in \$x is not judged as the
      // start of a group reference.
      ++p;
    }
  }
}

}

FunctionReplace::FunctionReplace(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?, string, string, string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

XMLCh *FunctionReplace::replace(const XMLCh *input, const XMLCh *pattern, const XMLCh *replacement,
                                const XMLCh *options, xercesc::MemoryManager *memMgr, const LocationInfo *location,
                                const RegexStepLimit &limit)
{
  return RegexSupport::guardSurrogates([&]() {
    RegexSupport::Options opts(options);
    RegexMatcher regex(pattern, opts.str(), memMgr, location, limit);
    return regex.replace(input, replacement, memMgr);
  });
}

Sequence FunctionReplace::createSequence(DynamicContext *context, int) const
{
  const XMLCh *input = stringArg(this, 1, context);
  const XMLCh *pattern = stringArg(this, 2, context);
  const XMLCh *replacement = stringArg(this, 3, context);
  checkReplacement(replacement, VINTREL_SITE, this);
  const XMLCh *flags = getNumArgs() > 3 ? stringArg(this, 4, context) : u"";
  RegexSupport::checkFlags(flags, VINTREL_SITE, this);
  RegexSupport::refusePattern(pattern, this);

  XPath2MemoryManager *mm = context->getMemoryManager();
  XMLCh *replaced;
  try {
    replaced = replace(input, pattern, replacement, flags, mm, this, context->getRegexStepLimit());
  }
  catch(xercesc::ParseException &e) {
    // Neither handler may return, for replaced has no value on these paths.
    RegexSupport::invalidPattern(e, VINTREL_SITE, this);
  }
  catch(xercesc::RuntimeException &e) {
    RegexSupport::runtimeFailure(e, true, VINTREL_SITE, this);
  }
  // The text is read into the result before its buffer is given back to the same manager that
  // replace allocated it from.
  Sequence result = stringResult(replaced, context);
  mm->deallocate(replaced);
  return result;
}
