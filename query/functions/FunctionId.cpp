// fn:id and fn:idref.
#include "functions/FunctionId.hpp"

#include <functional>
#include <vector>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/ErrorTable.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "items/ATStringOrDerived.hpp"
#include "items/Node.hpp"
#include "memory/XPath2Utils.hpp"

// Both functions find the document of a starting node, gather the wanted values, then walk the
// tree once and test elements and their attributes against them. They share documentOf for the
// starting point and eachElement for the walk, and differ in the test they pass as a callback.
// fn:id splits its input into tokens and returns elements only; fn:idref keeps input values whole,
// splits the values found in the document, and returns the referring node itself. Static
// resolution may shorten the argument list, and the later steps go by that shortened list.
const XMLCh FunctionId::name[] = u"id";
const unsigned int FunctionId::minArgs = 1;
const unsigned int FunctionId::maxArgs = 2;
const XMLCh FunctionIdref::name[] = u"idref";
const unsigned int FunctionIdref::minArgs = 1;
const unsigned int FunctionIdref::maxArgs = 2;

namespace {

typedef XPath2Utils::StringVector StringVector;

// fn:id(x, .) is fn:id(x).
void dropContextItem(VectorOfASTNode &args)
{
  // Runs before the arguments are resolved. With one argument left, static typing records the use
  // of the context item, and documentOf takes its context item branch with the errors that belong
  // to it.
  if(args.size() == 2 && args[1]->getType() == ASTNode::CONTEXT_ITEM) args.pop_back();
}

// The root of the starting node, which must be a document.
Node::Ptr documentOf(const XQFunction *func, DynamicContext *context, VintrelError undefined, const ErrorSite &site)
{
  Item::Ptr start;
  if(func->getNumArgs() == 2) {
    start = func->getParamNumber(2, context)->next(context);
  }
  else {
    start = context->getContextItem();
    // Only a missing context item has an error of its own for the calling function; the other
    // failures are the same for both functions.
    if(start.isNull()) raiseError(undefined, site, func);
    if(!start->isNode()) raiseError(VintrelError::ContextItemNotNode, site, func);
  }
  Node::Ptr root = static_cast<const Node *>(start.get())->root(context);
  // A tree can have another kind of root, such as an element constructed on its own; that is an
  // error here, not an empty result.
  if(root->dmNodeKind() != Node::document_string) raiseError(VintrelError::NotInADocument, site, func);
  return root;
}

bool isTrue(const RefCountPointer<const ATBooleanOrDerived> &b)
{
  // A null answer counts as no.
  return b.notNull() && b->isTrue();
}

// Every element below `root`, in document order.
void eachElement(const Node::Ptr &root, DynamicContext *context, const LocationInfo *location,
                 const std::function<void(const Node::Ptr &)> &visit)
{
  // One child iterator per open level stands in for recursion, so a deep document does not use up
  // the call stack. An exhausted iterator is popped and the walk resumes with the next sibling one
  // level up. The root itself is not visited.
  std::vector<Result> stack;
  stack.push_back(root->dmChildren(context, location));
  while(!stack.empty()) {
    Item::Ptr item = stack.back()->next(context);
    if(item.isNull()) {
      stack.pop_back();
      continue;
    }
    Node::Ptr node = static_cast<const Node *>(item.get());
    // Visiting before the children are pushed gives document order: for a holding b and c, the
    // calls come as a, b, everything below b, then c.
    if(node->dmNodeKind() == Node::element_string) visit(node);
    stack.push_back(node->dmChildren(context, location));
  }
}

// Some token of `value` is wanted.
bool refersTo(const XMLCh *value, const StringVector &wanted, DynamicContext *context)
{
  for(const XMLCh *token : XPath2Utils::getVal(value, context->getMemoryManager()))
    if(XPath2Utils::containsString(wanted, token)) return true;
  return false;
}

}

FunctionId::FunctionId(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string*, node()", args, memMgr)
{
}

ASTNode *FunctionId::staticResolution(StaticContext *context)
{
  dropContextItem(args_);
  return resolveArguments(context);
}

ASTNode *FunctionId::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::ELEMENT_TYPE, 0, StaticType::UNLIMITED);
  // The flag tells static analysis that the result depends on the context item although no
  // argument mentions it.
  if(args_.size() == 1) src_.contextItemUsed(true);
  return calculateSRCForArguments(context);
}

Sequence FunctionId::createSequence(DynamicContext *context, int) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // Comes before the test for empty values, so an unusable starting node raises its error even
  // when no IDs are asked for.
  Node::Ptr root = documentOf(this, context, VintrelError::IdUndefinedContextItem, VINTREL_SITE);
  Sequence values = getParamNumber(1, context)->toSequence(context);
  Sequence result(mm);
  if(values.isEmpty()) return result;

  StringVector wanted{VintrelAllocator<const XMLCh *>(mm)}, found{VintrelAllocator<const XMLCh *>(mm)};
  // One input string may hold several IDs: "a b" and "b c" leave a, b and c in `wanted`, with the
  // repeated b dropped.
  for(Sequence::iterator i = values.begin(); i != values.end(); ++i)
    for(const XMLCh *token : XPath2Utils::getVal((*i)->asString(context), mm))
      if(!XPath2Utils::containsString(wanted, token)) wanted.push_back(token);

  // Claims a value for the current element. Only a wanted value not yet claimed succeeds, so when
  // two elements carry the ID "a", the first in document order is returned and the second refused.
  auto take = [&](const XMLCh *value) {
    if(!XPath2Utils::containsString(wanted, value) || XPath2Utils::containsString(found, value)) return false;
    found.push_back(value);
    return true;
  };
  eachElement(root, context, this, [&](const Node::Ptr &element) {
    if(isTrue(element->dmIsId(context)) && take(element->dmStringValue(context))) {
      result.addItem(element);
      // Leaving at the first match keeps an element from being added twice, once for its own value
      // and once for an attribute.
      return;
    }
    Result attrs = element->dmAttributes(context, this);
    for(Item::Ptr item = attrs->next(context); item.notNull(); item = attrs->next(context)) {
      const Node *attr = static_cast<const Node *>(item.get());
      if(isTrue(attr->dmIsId(context)) && take(attr->dmStringValue(context))) {
        result.addItem(element);
        return;
      }
    }
  });
  return result;
}

FunctionIdref::FunctionIdref(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : XQFunction(name, minArgs, maxArgs, "string*, node()", args, memMgr)
{
}

ASTNode *FunctionIdref::staticResolution(StaticContext *context)
{
  dropContextItem(args_);
  return resolveArguments(context);
}

ASTNode *FunctionIdref::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.getStaticType() = StaticType(StaticType::NODE_TYPE, 0, StaticType::UNLIMITED);
  if(args_.size() == 1) src_.contextItemUsed(true);
  return calculateSRCForArguments(context);
}

Sequence FunctionIdref::createSequence(DynamicContext *context, int) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  Node::Ptr root = documentOf(this, context, VintrelError::IdrefUndefinedContextItem, VINTREL_SITE);
  Sequence values = getParamNumber(1, context)->toSequence(context);
  Sequence result(mm);
  if(values.isEmpty()) return result;

  // Only the values that make an xs:ID, as they are.
  StringVector wanted{VintrelAllocator<const XMLCh *>(mm)};
  // Values are not split here, unlike in fn:id: "a b" is not a valid xs:ID because of the space,
  // so it is dropped and does not stand for two IDs.
  for(Sequence::iterator i = values.begin(); i != values.end(); ++i) {
    const XMLCh *value = (*i)->asString(context);
    try {
      // The created item is discarded; the call is made for its lexical check, whose exception
      // means that this value is skipped and the loop goes on.
      context->getItemFactory()->createStringOrDerived(xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, u"ID", value,
                                                       context);
      wanted.push_back(value);
    }
    catch(const InvalidLexicalSpaceException &) {
    }
  }

  eachElement(root, context, this, [&](const Node::Ptr &element) {
    if(isTrue(element->dmIsIdRefs(context)) && refersTo(element->dmStringValue(context), wanted, context))
      result.addItem(element);
    // There is no early return as in fn:id: the element and its attributes are separate results,
    // and several of them may refer to wanted IDs. Adding the element first keeps document order.
    Result attrs = element->dmAttributes(context, this);
    for(Item::Ptr item = attrs->next(context); item.notNull(); item = attrs->next(context)) {
      const Node *attr = static_cast<const Node *>(item.get());
      if(isTrue(attr->dmIsIdRefs(context)) && refersTo(attr->dmStringValue(context), wanted, context))
        result.addItem(item);
    }
  });
  return result;
}
