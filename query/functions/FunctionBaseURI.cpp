// FunctionBaseURI: fn:base-uri.
#include "functions/FunctionBaseURI.hpp"

#include "context/DynamicContext.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/Node.hpp"

// Finds the base URI of a node given as the argument or taken from the context item. Static
// resolution drops an argument of "." so that both spellings share one path, and typing and
// evaluation then go by whether an argument is left.
const XMLCh FunctionBaseURI::name[] = u"base-uri";
const unsigned int FunctionBaseURI::minArgs = 0;
const unsigned int FunctionBaseURI::maxArgs = 1;

FunctionBaseURI::FunctionBaseURI(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "node()?", args, memMgr)
{
}

ASTNode *FunctionBaseURI::staticResolution(StaticContext *context)
{
  // fn:base-uri(.) is fn:base-uri().
  if(args_.size() == 1 && args_[0]->getType() == ASTNode::CONTEXT_ITEM) args_.pop_back();
  return resolveArguments(context);
}

ASTNode *FunctionBaseURI::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // Must follow clear(). A dropped "." also ends up here, so its use of the context item is still
  // recorded.
  if(args_.empty()) src_.contextItemUsed(true);
  src_.getStaticType() = StaticType(StaticType::ANY_URI_TYPE, 0, 1);
  return calculateSRCForArguments(context);
}

Sequence FunctionBaseURI::createSequence(DynamicContext *context, int) const
{
  Item::Ptr node;
  if(args_.size() == 1) {
    node = FunctionSupport::firstItem(this, 1, context);
    // An empty argument gives an empty result, while an absent context item is an error.
    if(node.isNull()) return Sequence(context->getMemoryManager());
  }
  else {
    node = context->getContextItem();
    if(node.isNull()) VINTREL_RAISE(BaseUriUndefinedContextItem, this);
    // No parameter type constrains the context item, so it is checked here before the unchecked
    // cast below.
    if(!node->isNode()) VINTREL_RAISE(ContextItemNotNode, this);
  }
  return static_cast<const Node *>(node.get())->dmBaseURI(context);
}
