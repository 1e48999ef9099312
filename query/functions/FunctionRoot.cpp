// FunctionRoot: fn:root.
#include "functions/FunctionRoot.hpp"

#include "ast/XQContextItem.hpp"
#include "context/DynamicContext.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/Node.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Finds the root of one node's tree by asking the node itself. A call without an argument is given
// one at static resolution, so typing and evaluation can rely on args_[0].
const XMLCh FunctionRoot::name[] = u"root";
const unsigned int FunctionRoot::minArgs = 0;
const unsigned int FunctionRoot::maxArgs = 1;

FunctionRoot::FunctionRoot(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "node()?", args, memMgr)
{
}

ASTNode *FunctionRoot::staticResolution(StaticContext *context)
{
  if(args_.empty()) {
    XPath2MemoryManager *mm = context->getMemoryManager();
    XQContextItem *dot = new(mm) XQContextItem(mm);
    dot->setLocationInfo(this);
    // Must come before resolveArguments, which then resolves the added context item like a written
    // argument.
    args_.push_back(dot);
  }
  return resolveArguments(context);
}

ASTNode *FunctionRoot::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // The parent axis's properties: one node, in its document.
  src_.setProperties(0x3b);
  src_.getStaticType() = StaticType(StaticType::NODE_TYPE, 0, 1);
  calculateSRCForArguments(context);
  const StaticType documents(StaticType::DOCUMENT_TYPE, 0, StaticType::UNLIMITED);
  // A document node is its own root, so the call can be replaced by its argument. An empty
  // argument fits too: the result is empty either way.
  if(args_[0]->getStaticAnalysis().getStaticType().isType(documents)) return args_[0];
  return this;
}

Sequence FunctionRoot::createSequence(DynamicContext *context, int) const
{
  Item::Ptr item = FunctionSupport::firstItem(this, 1, context);
  if(item.isNull()) return Sequence(context->getMemoryManager());
  return Sequence(static_cast<const Node *>(item.get())->root(context), context->getMemoryManager());
}
