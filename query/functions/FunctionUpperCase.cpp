// FunctionUpperCase: fn:upper-case.
#include "functions/FunctionUpperCase.hpp"

#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "utils/UCANormalizer.hpp"

using namespace FunctionSupport;

// Runs the single string argument through the normalizer's upper-case mapping into a buffer and
// returns the buffer as one string.
const XMLCh FunctionUpperCase::name[] = u"upper-case";
const unsigned int FunctionUpperCase::minArgs = 1;
const unsigned int FunctionUpperCase::maxArgs = 1;

FunctionUpperCase::FunctionUpperCase(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
  // Exactly one, although the parameter is "string?": an empty argument is read as "" and still
  // gives a string.
  src_.getStaticType() = StaticType(StaticType::STRING_TYPE, 1, 1);
}

Sequence FunctionUpperCase::createSequence(DynamicContext *context, int) const
{
  // BUFFER_SIZE is only the initial capacity; the buffer grows, as the mapping can lengthen the
  // text, for example a sharp s to "SS".
  xercesc::XMLBuffer mapped(BUFFER_SIZE, context->getMemoryManager());
  Normalizer::upperCase(stringArg(this, 1, context), mapped);
  return stringResult(mapped.getRawBuffer(), context);
}
