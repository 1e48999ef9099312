// FunctionTrace: fn:trace.
#include "functions/FunctionTrace.hpp"

#include "context/DynamicContext.hpp"
#include "context/MessageListener.hpp"
#include "functions/FunctionSupport.hpp"

// Shows a value to the message listener on its way through. Static typing gives the call the type
// and properties of its first argument, and evaluation returns that argument's sequence.
const XMLCh FunctionTrace::name[] = u"trace";
const unsigned int FunctionTrace::minArgs = 2;
const unsigned int FunctionTrace::maxArgs = 2;

FunctionTrace::FunctionTrace(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "item()*, string", args, memMgr)
{
}

ASTNode *FunctionTrace::staticResolution(StaticContext *context)
{
  return resolveArguments(context);
}

ASTNode *FunctionTrace::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  ASTNode *result = calculateSRCForArguments(context);
  // Another node may come back in place of this call; the argument's type is copied just when the
  // call itself stays.
  if(result == this) {
    src_.getStaticType() = args_[0]->getStaticAnalysis().getStaticType();
    src_.setProperties(args_[0]->getStaticAnalysis().getProperties());
  }
  // Folding would replace the call by its value, and the message would not appear at run time.
  src_.forceNoFolding(true);
  return result;
}

Sequence FunctionTrace::createSequence(DynamicContext *context, int) const
{
  // Read in full first, because the same sequence is both traced and returned.
  Sequence value = getParamNumber(1, context)->toSequence(context);
  MessageListener *listener = context->getMessageListener();
  if(listener != 0) listener->trace(FunctionSupport::stringArg(this, 2, context), value, this, context);
  return value;
}
