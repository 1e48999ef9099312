// FunctionContains: fn:contains.
#include "functions/FunctionContains.hpp"

#include <xercesc/util/XMLString.hpp>

#include "context/DynamicContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"

using namespace FunctionSupport;

const XMLCh FunctionContains::name[] = u"contains";
const unsigned int FunctionContains::minArgs = 2;
const unsigned int FunctionContains::maxArgs = 3;

FunctionContains::FunctionContains(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?,string?,string", args, memMgr)
{
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
}

Sequence FunctionContains::createSequence(DynamicContext *context, int) const
{
  static const XMLCh *const function = u"FunctionContains::createSequence";
  const XMLCh *subject = stringArg(this, 1, context), *search = stringArg(this, 2, context);
  // A named collation is looked up and checked, but takes no part in the
  // match. Without one the match is by code point, a collation every
  // context has, so it is not looked up on each call.
  if(getNumArgs() > 2 && collationArg(this, 3, context, function, u"Invalid collationURI") == 0)
    throw FunctionException(function, u"Collation object is not available", this, __FILE__, __LINE__);
  bool found = *search == 0 || (*subject != 0 && xercesc::XMLString::patternMatch(subject, search) >= 0);
  return booleanResult(found, context);
}
