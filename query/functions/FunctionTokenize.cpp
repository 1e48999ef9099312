// FunctionTokenize: fn:tokenize.
#include "functions/FunctionTokenize.hpp"

#include <memory>

#include <xercesc/util/ParseException.hpp>
#include <xercesc/util/RuntimeException.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/RegexMatcher.hpp"
#include "items/RegexSupport.hpp"
#include "items/ATStringOrDerived.hpp"

using namespace FunctionSupport;

// Splits a string at the matches of a pattern and returns the parts as string items in order. The
// flags and pattern are checked first, then the regex is compiled, tested for a zero-length match
// and run, with the engine's exceptions turned into query errors.
const XMLCh FunctionTokenize::name[] = u"tokenize";
const unsigned int FunctionTokenize::minArgs = 2;
const unsigned int FunctionTokenize::maxArgs = 3;

FunctionTokenize::FunctionTokenize(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?, string, string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 0, StaticType::UNLIMITED);
}

Sequence FunctionTokenize::createSequence(DynamicContext *context, int) const
{
  const XMLCh *input = stringArg(this, 1, context);
  // An empty or zero-length input ends here, before the pattern and flags are evaluated, so an
  // invalid pattern goes unreported for it.
  if(*input == 0) return Sequence(context->getMemoryManager());
  const XMLCh *pattern = stringArg(this, 2, context);
  const XMLCh *flags = getNumArgs() > 2 ? stringArg(this, 3, context) : u"";
  RegexSupport::checkFlags(flags, VINTREL_SITE, this);
  RegexSupport::refusePattern(pattern, this);

  XPath2MemoryManager *mm = context->getMemoryManager();
  // Declared outside the try block because the tokens are filled in by the lambda and read after
  // it; the pointer owns the vector.
  std::unique_ptr<xercesc::RefArrayVectorOf<XMLCh> > tokens;
  try {
    RegexSupport::guardSurrogates([&]() {
      RegexSupport::Options opts(flags, mm);
      RegexMatcher regex(pattern, opts.str(), mm, this, context->getRegexStepLimit());
      // Tested before tokenizing, since a pattern such as "a*" matches between any two characters
      // and so defines no separator.
      if(RegexSupport::matchesZeroLength(regex))
        VINTREL_RAISE(RegexMatchesZeroLength, this);
      tokens.reset(regex.tokenize(input, mm));
    });
  }
  catch(xercesc::ParseException &e) {
    RegexSupport::invalidPattern(e, VINTREL_SITE, this);
  }
  catch(xercesc::RuntimeException &e) {
    // The pattern's zero-length match is tested above, before the engine
    // could report it.
    RegexSupport::runtimeFailure(e, false, VINTREL_SITE, this);
  }

  // Reached with tokens set only if the handlers above leave by an exception; a handler that
  // returned would leave a null pointer here.
  Sequence result(tokens->size(), mm);
  for(XMLSize_t i = 0; i < tokens->size(); ++i)
    result.addItem(context->getItemFactory()->createString(tokens->elementAt(i), context));
  return result;
}
