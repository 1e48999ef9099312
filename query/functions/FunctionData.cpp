// FunctionData: fn:data.
#include "functions/FunctionData.hpp"

#include "ast/XQAtomize.hpp"
#include "context/DynamicContext.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Replaces a call at static resolution by an XQAtomize over its one argument, so the atomizing is
// done by that node and not by this class.
const XMLCh FunctionData::name[] = u"data";
const unsigned int FunctionData::minArgs = 1;
const unsigned int FunctionData::maxArgs = 1;

FunctionData::FunctionData(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "item()*", args, memMgr)
{
}

ASTNode *FunctionData::staticResolution(StaticContext *context)
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQAtomize *atomize = new(mm) XQAtomize(args_[0], mm);
  // The call's location is copied before the new node is resolved, as staticResolution may return
  // a different node.
  atomize->setLocationInfo(this);
  return atomize->staticResolution(context);
}

ASTNode *FunctionData::staticTypingImpl(StaticContext *)
{
  return this;
}

Sequence FunctionData::createSequence(DynamicContext *context, int) const
{
  return getParamNumber(1, context)->toSequence(context);
}
