// The node name functions: fn:name, fn:local-name, fn:namespace-uri,
// fn:node-name and fn:nilled.
#include "functions/FunctionName.hpp"

#include "ast/XQContextItem.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/Node.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

// Answers questions about a node's name, and whether it is nilled, from the node's dmNodeName and
// dmNilled. The functions differ in how a missing argument is handled. FunctionName adds a context
// item expression to its arguments during static resolution, so at run time it has an argument to
// read. FunctionLocalname and FunctionNamespaceUri go the other way: they remove an explicit "."
// and let nameOf take the context item from the dynamic context. Static resolution therefore has
// to run before typing and evaluation, which both depend on the argument list it leaves.
const XMLCh FunctionName::name[] = u"name";
const unsigned int FunctionName::minArgs = 0;
const unsigned int FunctionName::maxArgs = 1;
const XMLCh FunctionLocalname::name[] = u"local-name";
const unsigned int FunctionLocalname::minArgs = 0;
const unsigned int FunctionLocalname::maxArgs = 1;
const XMLCh FunctionNamespaceUri::name[] = u"namespace-uri";
const unsigned int FunctionNamespaceUri::minArgs = 0;
const unsigned int FunctionNamespaceUri::maxArgs = 1;
const XMLCh FunctionNodeName::name[] = u"node-name";
const unsigned int FunctionNodeName::minArgs = 1;
const unsigned int FunctionNodeName::maxArgs = 1;
const XMLCh FunctionNilled::name[] = u"nilled";
const unsigned int FunctionNilled::minArgs = 1;
const unsigned int FunctionNilled::maxArgs = 1;

namespace {

// The QName of the node that argument 1 gives, or the context item when
// there is no argument; null for no node or a node without a name.
RefCountPointer<const ATQNameOrDerived> nameOf(const XQFunction *func, DynamicContext *context,
                                               VintrelError undefined, const ErrorSite &site)
{
  Item::Ptr item;
  if(func->getNumArgs() == 1) {
    item = FunctionSupport::firstItem(func, 1, context);
    // An empty argument is not an error: the callers turn the null into a zero-length result.
    if(item.isNull()) return 0;
  }
  else {
    item = context->getContextItem();
    // The caller supplies the error code, so an undefined context item is reported under the code
    // of the function that was called.
    if(item.isNull()) raiseError(undefined, site, func);
    // The context item has not gone through the "node()?" parameter conversion, so its kind must
    // be tested here, before the cast to Node below.
    if(!item->isNode()) raiseError(VintrelError::ContextItemNotNode, site, func);
  }
  return static_cast<const Node *>(item.get())->dmNodeName(context);
}

// fn:local-name(.) and fn:namespace-uri(.) read the context item themselves.
void dropContextItemArgument(VectorOfASTNode &args)
{
  // Leaves fn:local-name(.) with the same empty argument list as fn:local-name(), so both take the
  // context item branch of nameOf. It must run before resolveArguments, while the argument is
  // still the bare context item expression.
  if(!args.empty() && args[0]->getType() == ASTNode::CONTEXT_ITEM) args.clear();
}

void typeAs(StaticAnalysis &src, StaticType::StaticTypeFlags type, uint32_t min, bool usesFocus)
{
  // Clearing comes first because it would otherwise wipe the type and the focus flag set below.
  src.clear();
  src.getStaticType() = StaticType(type, min, 1);
  // With no argument expression left to report the dependency, the call itself must record that it
  // reads the context item.
  if(usesFocus) src.contextItemUsed(true);
}

}

FunctionName::FunctionName(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "node()?", args, memMgr)
{
}

ASTNode *FunctionName::staticResolution(StaticContext *context)
{
  // Makes fn:name() into fn:name(.). The new node is added before resolveArguments, so it is
  // resolved like a written argument.
  if(args_.empty()) {
    XPath2MemoryManager *mm = context->getMemoryManager();
    XQContextItem *dot = new(mm) XQContextItem(mm);
    // Gives the added expression the position of the call, as it has none of its own in the query.
    dot->setLocationInfo(this);
    args_.push_back(dot);
  }
  return resolveArguments(context);
}

ASTNode *FunctionName::staticTypingImpl(StaticContext *context)
{
  // The flag is false because staticResolution leaves at least one argument, and a context item
  // there is analysed as an argument.
  typeAs(src_, StaticType::STRING_TYPE, 1, false);
  return calculateSRCForArguments(context);
}

Sequence FunctionName::createSequence(DynamicContext *context, int) const
{
  Item::Ptr item = FunctionSupport::firstItem(this, 1, context);
  RefCountPointer<const ATQNameOrDerived> qname;
  if(item.notNull()) qname = static_cast<const Node *>(item.get())->dmNodeName(context);
  // Covers both an empty argument and a node without a name, since qname stays null when there is
  // no item.
  if(qname.isNull()) return FunctionSupport::stringResult(u"", context);
  const XMLCh *prefix = qname->getPrefix();
  // A null and a zero-length prefix both mean no prefix, so no stray colon is written. With prefix
  // "p" and name "item" the code below gives "p:item"; without a prefix the result is "item".
  if(prefix == 0 || *prefix == 0) return FunctionSupport::stringResult(qname->getName(), context);
  return FunctionSupport::stringResult(
    XPath2Utils::concatStrings(prefix, u":", qname->getName(), context->getMemoryManager()), context);
}

FunctionLocalname::FunctionLocalname(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "node()?", args, memMgr)
{
}

ASTNode *FunctionLocalname::staticResolution(StaticContext *context)
{
  dropContextItemArgument(args_);
  return resolveArguments(context);
}

ASTNode *FunctionLocalname::staticTypingImpl(StaticContext *context)
{
  // The argument list is empty here both for fn:local-name() and for fn:local-name(.), whose
  // argument was dropped, so both are marked as using the context item.
  typeAs(src_, StaticType::STRING_TYPE, 1, args_.empty());
  return calculateSRCForArguments(context);
}

Sequence FunctionLocalname::createSequence(DynamicContext *context, int) const
{
  RefCountPointer<const ATQNameOrDerived> qname =
    nameOf(this, context, VintrelError::LocalNameUndefinedContextItem, VINTREL_SITE);
  return FunctionSupport::stringResult(qname.isNull() ? u"" : qname->getName(), context);
}

FunctionNamespaceUri::FunctionNamespaceUri(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "node()?", args, memMgr)
{
}

ASTNode *FunctionNamespaceUri::staticResolution(StaticContext *context)
{
  dropContextItemArgument(args_);
  return resolveArguments(context);
}

ASTNode *FunctionNamespaceUri::staticTypingImpl(StaticContext *context)
{
  // As for fn:local-name, an empty argument list means that the context item is read at run time.
  typeAs(src_, StaticType::ANY_URI_TYPE, 1, args_.empty());
  return calculateSRCForArguments(context);
}

Sequence FunctionNamespaceUri::createSequence(DynamicContext *context, int) const
{
  RefCountPointer<const ATQNameOrDerived> qname =
    nameOf(this, context, VintrelError::NamespaceUriUndefinedContextItem, VINTREL_SITE);
  // A node without a name and a name without a namespace both give the zero-length URI, so the
  // result is one xs:anyURI in either case.
  const XMLCh *uri = qname.isNull() || qname->getURI() == 0 ? u"" : qname->getURI();
  return Sequence(context->getItemFactory()->createAnyURI(uri, context), context->getMemoryManager());
}

FunctionNodeName::FunctionNodeName(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : ConstantFoldingFunction(name, minArgs, maxArgs, "node()?", args, memMgr)
{
}

ASTNode *FunctionNodeName::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  // Runs before the argument's static type is read below, because that type is worked out by this
  // call. The returned node is kept and handed back, as it need not be this one.
  ASTNode *result = calculateSRCForArguments(context);
  const StaticType &arg = args_[0]->getStaticAnalysis().getStaticType();
  const StaticType named(StaticType::ELEMENT_TYPE | StaticType::ATTRIBUTE_TYPE | StaticType::PI_TYPE |
                           StaticType::NAMESPACE_TYPE,
                         0, StaticType::UNLIMITED);
  // The lower bound is 1 when the argument gives at least one item and its type lies within the
  // kinds listed above, and 0 otherwise. One element gives a bound of 1; an optional element, or a
  // text node, gives 0.
  src_.getStaticType() = StaticType(StaticType::QNAME_TYPE, arg.getMin() >= 1 && arg.isType(named) ? 1 : 0, 1);
  return result;
}

Sequence FunctionNodeName::createSequence(DynamicContext *context, int) const
{
  Item::Ptr item = FunctionSupport::firstItem(this, 1, context);
  if(item.isNull()) return Sequence(context->getMemoryManager());
  RefCountPointer<const ATQNameOrDerived> qname = static_cast<const Node *>(item.get())->dmNodeName(context);
  // Unlike fn:name, a missing name gives the empty sequence here, not a zero-length value.
  if(qname.isNull()) return Sequence(context->getMemoryManager());
  return Sequence(qname, context->getMemoryManager());
}

FunctionNilled::FunctionNilled(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "node()?", args, memMgr)
{
}

ASTNode *FunctionNilled::staticTypingImpl(StaticContext *context)
{
  // The minimum is 0 because createSequence returns nothing for an empty argument or for a node
  // whose dmNilled is null.
  typeAs(src_, StaticType::BOOLEAN_TYPE, 0, false);
  return calculateSRCForArguments(context);
}

Sequence FunctionNilled::createSequence(DynamicContext *context, int) const
{
  Item::Ptr item = FunctionSupport::firstItem(this, 1, context);
  if(item.isNull()) return Sequence(context->getMemoryManager());
  RefCountPointer<const ATBooleanOrDerived> nilled = static_cast<const Node *>(item.get())->dmNilled(context);
  if(nilled.isNull()) return Sequence(context->getMemoryManager());
  return Sequence(nilled, context->getMemoryManager());
}
