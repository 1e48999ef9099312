// FunctionStringToCodepoints: fn:string-to-codepoints.
#include "functions/FunctionStringToCodepoints.hpp"

#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATStringOrDerived.hpp"

using namespace FunctionSupport;

// Turns a string into the sequence of its code points, leaving the splitting to the string item
// itself.
const XMLCh FunctionStringToCodepoints::name[] = u"string-to-codepoints";
const unsigned int FunctionStringToCodepoints::minArgs = 1;
const unsigned int FunctionStringToCodepoints::maxArgs = 1;

FunctionStringToCodepoints::FunctionStringToCodepoints(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "string?", args, memMgr)
{
  // The lower bound is 0 because an empty argument yields no items.
  src_.getStaticType() = StaticType(StaticType::DECIMAL_TYPE, 0, StaticType::UNLIMITED);
}

Sequence FunctionStringToCodepoints::createSequence(DynamicContext *context, int) const
{
  Item::Ptr subject = firstItem(this, 1, context);
  // Returning here also keeps the call below from being made on a null item.
  if(subject.isNull()) return Sequence(context->getMemoryManager());
  // The cast is unchecked: it relies on the "string?" declared for the argument in the
  // constructor.
  return static_cast<const ATStringOrDerived *>(subject.get())->asCodepoints(context)->toSequence(context);
}
