// FunctionLowerCase: fn:lower-case.
#include "functions/FunctionLowerCase.hpp"

#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "utils/UCANormalizer.hpp"

using namespace FunctionSupport;

// Maps its one argument to lower case through Normalizer::lowerCase and returns the buffer's text
// as a string.
const XMLCh FunctionLowerCase::name[] = u"lower-case";
const unsigned int FunctionLowerCase::minArgs = 1;
const unsigned int FunctionLowerCase::maxArgs = 1;

FunctionLowerCase::FunctionLowerCase(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
  // Exactly one string, although the parameter is declared "string?": createSequence returns a
  // stringResult on its one path, with no branch for an absent argument.
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionLowerCase::createSequence(DynamicContext *context, int) const
{
  xercesc::XMLBuffer mapped(BUFFER_SIZE, context->getMemoryManager());
  Normalizer::lowerCase(stringArg(this, 1, context), mapped);
  return stringResult(mapped.getRawBuffer(), context);
}
