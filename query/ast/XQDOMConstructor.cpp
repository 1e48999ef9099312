// XQDOMConstructor: evaluation through events, string values and the
// helpers the constructors share; the structural passes of every
// constructor at the end.
#include "ast/XQDOMConstructor.hpp"

#include "exceptions/ErrorTable.hpp"

#include <cstdint>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/XQAtomize.hpp"
#include "ast/XQAttributeConstructor.hpp"
#include "ast/XQCommentConstructor.hpp"
#include "ast/XQDocumentConstructor.hpp"
#include "ast/XQElementConstructor.hpp"
#include "ast/XQNamespaceConstructor.hpp"
#include "ast/XQNav.hpp"
#include "ast/XQPIConstructor.hpp"
#include "ast/XQQNameLiteral.hpp"
#include "ast/XQTextConstructor.hpp"
#include "ast/XQVariable.hpp"
#include "context/VariableStore.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventGenerator.hpp"
#include "events/QueryPathTreeFilter.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "ast/FastXDMPath.hpp"
#include "ast/FastXDMSoleNode.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/Node.hpp"

XQDOMConstructor::XQDOMConstructor(XPath2MemoryManager *memMgr)
  : ASTNodeImpl(DOM_CONSTRUCTOR, memMgr), queryPathTree_(0), passesWhole_(UNKNOWN)
{
}

bool XQDOMConstructor::treePassesWholeElement() const
{
  signed char known = passesWhole_.load(std::memory_order_relaxed);
  if(known == UNKNOWN) {
    known = QueryPathTreeFilter::passesWholeElement(queryPathTree_) ? 1 : 0;
    passesWhole_.store(known, std::memory_order_relaxed);
  }
  return known != 0;
}

namespace {

// The projection a constructor's events pass through: none for an element
// used whole.
const QueryPathNode *constructorProjection(const XQDOMConstructor *constructor, const QueryPathNode *tree,
                                           DynamicContext *context)
{
  if(!context->getProjection() || tree == 0) return 0;
  if(constructor->getNodeType() == Node::element_string && constructor->treePassesWholeElement()) return 0;
  return tree;
}

} // namespace

Result XQDOMConstructor::createResult(DynamicContext *context, int) const
{
  return new GenerateEventsResult(this, constructorProjection(this, queryPathTree_, context));
}

Result XQDOMConstructor::construct(DynamicContext *context) const
{
  return GenerateEventsResult::build(this, constructorProjection(this, queryPathTree_, context), context);
}

Item::Ptr XQDOMConstructor::constructElement(DynamicContext *context) const
{
  return GenerateEventsResult::buildElement(this, constructorProjection(this, queryPathTree_, context), context);
}

namespace {

// Whether `expr`'s static type holds no item but nodes of `kind` (if it
// holds any): StaticType::isType against `kind` with no lower bound,
// answered from the flags alone, without a type to compare with.
inline bool onlyNodesOf(const ASTNode *expr, uint32_t kind)
{
  const uint32_t flags = expr->getStaticAnalysis().getStaticType().getFlags();
  return (flags & ~kind) == 0;
}

// A text node atomizes to one untyped value of its own text: content of
// text nodes alone is read from the nodes, without an item per node. The
// nodes' expression then, else null.
const ASTNode *textNodes(const ASTNode *expr)
{
  if(expr->getType() != ASTNode::ATOMIZE) return 0;
  const ASTNode *nodes = static_cast<const XQAtomize *>(expr)->getExpression();
  return onlyNodesOf(nodes, StaticType::TEXT_TYPE) ? nodes : 0;
}

// The string of `item`, a text node when `text` is set; valid while the
// item lives. A text node's value is read where the model keeps it, not
// copied into the context's string pool.
const XMLCh *itemString(const Item::Ptr &item, bool text, DynamicContext *context)
{
  if(!text) return item->asString(context);
  const Node *node = static_cast<const Node *>(item.get());
  const XMLCh *value = node->untypedText();
  if(value == 0) value = node->dmStringValue(context);
  return value == 0 ? u"" : value;
}

// The path under an atomization of text nodes alone or attributes alone,
// else null: a walk of child steps from a variable's node reaches their
// records, whose strings may be read where they are.
const XQNav *walkedNodes(const ASTNode *expr)
{
  if(expr->getType() != ASTNode::ATOMIZE) return 0;
  const ASTNode *nodes = static_cast<const XQAtomize *>(expr)->getExpression();
  if(nodes->getType() != ASTNode::NAV) return 0;
  if(!onlyNodesOf(nodes, StaticType::TEXT_TYPE) && !onlyNodesOf(nodes, StaticType::ATTRIBUTE_TYPE)) return 0;
  return static_cast<const XQNav *>(nodes);
}

// The string that atomizing the one text node or untyped attribute the
// walk of `path` reaches gives (empty for none), read in the walked
// document, which lives while the variable's node is bound; null when the
// path is not such a walk, reaches several nodes or an attribute of
// another type, which the general path answers.
const XMLCh *walkedString(const XQNav *path, DynamicContext *context)
{
  FastXDMSoleNode first;
  if(path->visitFromSoleItem(first, context) < 0 || first.reached() > 1) return 0;
  if(first.reached() == 0) return u"";
  if(const FastXDMDocument::Node *record = first.record()) {
    if(record->kind != FastXDMDocument::KIND_TEXT) return 0;
    return record->data.leaf.value == 0 ? u"" : record->data.leaf.value;
  }
  const FastXDMDocument::Attribute *attribute = first.attribute();
  if(!fastxdmIsUntypedAttribute(first.document(), attribute)) return 0;
  return attribute->value == 0 ? u"" : attribute->value;
}

// Appends the strings of `first` and the rest of `result`, separated by
// single blanks.
void appendItems(Item::Ptr first, Result &result, bool text, xercesc::XMLBuffer &value, DynamicContext *context)
{
  for(bool any = false; first.notNull(); first = result->next(context), any = true) {
    if(any) value.append(u' ');
    value.append(itemString(first, text, context));
  }
}

} // namespace

bool XQDOMConstructor::getStringValue(const ASTNode *expr, xercesc::XMLBuffer &value, DynamicContext *context)
{
  const ASTNode *nodes = textNodes(expr);
  Result result = (nodes != 0 ? nodes : expr)->createResult(context, 0);
  Item::Ptr first = result->next(context);
  if(first.isNull()) return false;
  appendItems(first, result, nodes != 0, value, context);
  return true;
}

const XMLCh *XQDOMConstructor::stringValue(const VectorOfASTNode *exprs, std::optional<xercesc::XMLBuffer> &joined,
                                           Item::Ptr &holder, DynamicContext *context)
{
  if(exprs != 0 && exprs->size() == 1) {
    const ASTNode *nodes = textNodes(exprs->front());
    if(nodes != 0 && nodes->getType() == ASTNode::VARIABLE) {
      // A variable the store holds as one text node: its text, without a
      // reader of the value.
      const XQVariable *variable = static_cast<const XQVariable *>(nodes);
      Item::Ptr sole = context->getVariableStore()->getSoleItem(variable->getURI(), variable->getName());
      if(sole.notNull()) {
        holder = sole;
        return itemString(sole, true, context);
      }
    }
    const XQNav *walked = walkedNodes(exprs->front());
    if(walked != 0) {
      const XMLCh *value = walkedString(walked, context);
      if(value != 0) return value;
    }
    Result result = (nodes != 0 ? nodes : exprs->front())->createResult(context, 0);
    Item::Ptr first = result->next(context);
    if(first.isNull()) return u"";
    Item::Ptr second = result->next(context);
    if(second.isNull()) {
      holder = first;
      return itemString(first, nodes != 0, context);
    }
    joined.emplace(63);
    joined->append(itemString(first, nodes != 0, context));
    joined->append(u' ');
    appendItems(second, result, nodes != 0, *joined, context);
    return joined->getRawBuffer();
  }
  joined.emplace(63);
  getStringValue(exprs, *joined, context);
  return joined->getRawBuffer();
}

bool XQDOMConstructor::getStringValue(const VectorOfASTNode *exprs, xercesc::XMLBuffer &value,
                                      DynamicContext *context)
{
  bool any = false;
  if(exprs == 0) return false;
  for(VectorOfASTNode::const_iterator i = exprs->begin(); i != exprs->end(); ++i)
    if(getStringValue(*i, value, context)) any = true;
  return any;
}

XQDOMConstructor::ConstructedName XQDOMConstructor::evaluateName(const ASTNode *name, Item::Ptr &holder,
                                                                 DynamicContext *context)
{
  if(name->getType() == ASTNode::QNAME_LITERAL) {
    const XQQNameLiteral *literal = static_cast<const XQQNameLiteral *>(name);
    return ConstructedName{nullIfEmpty(literal->getPrefix()), nullIfEmpty(literal->getURI()), literal->getLocalname()};
  }
  holder = name->createResult(context, 0)->next(context);
  const ATQNameOrDerived *qname = static_cast<const ATQNameOrDerived *>(holder.get());
  return ConstructedName{nullIfEmpty(qname->getPrefix()), nullIfEmpty(qname->getURI()), qname->getName()};
}

ASTNode *XQDOMConstructor::resolveAtomized(ASTNode *expr, StaticContext *context) const
{
  XPath2MemoryManager *mm = getMemoryManager();
  ASTNodeImpl *atomize = new(mm) XQAtomize(expr, mm);
  atomize->setLocationInfo(this);
  return atomize->staticResolution(context);
}

void XQDOMConstructor::addOperand(const ASTNode *operand, const ErrorSite &site, VintrelError updating)
{
  src_.add(operand->getStaticAnalysis());
  if(operand->getStaticAnalysis().isUpdating()) raiseError(updating, site, this);
}

void XQDOMConstructor::setConstructedType(const StaticType &type)
{
  src_.getStaticType() = type;
  src_.creative(true);
  src_.setProperties(StaticAnalysis::IN_DOC_ORDER | StaticAnalysis::DISJOINT | StaticAnalysis::IN_SUBTREE |
                     StaticAnalysis::DOCS_GROUPED | StaticAnalysis::SAME_DOCUMENT | StaticAnalysis::SINGLE_NODE);
}

// ------------------------------------------------------- structural passes

namespace {

VectorOfASTNode *copyList(const VectorOfASTNode *from, XPath2MemoryManager *mm)
{
  if(from == 0) return 0;
  return new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(*from, VintrelAllocator<ASTNode *>(mm));
}

void releaseList(const VectorOfASTNode *v, XPath2MemoryManager *mm)
{
  if(v == 0) return;
  VectorOfASTNode *vector = const_cast<VectorOfASTNode *>(v);
  VectorOfASTNode(vector->get_allocator()).swap(*vector);
  mm->deallocate(vector);
}

} // namespace

void XQDOMConstructor::walkChildren(ASTWalker &walker)
{
  auto walkAll = [&walker](const VectorOfASTNode *v) {
    if(v == 0) return;
    VectorOfASTNode &children = *const_cast<VectorOfASTNode *>(v);
    for(VectorOfASTNode::iterator i = children.begin(); i != children.end(); ++i) *i = walker.walk(*i);
  };
  if(getName() != 0) setName(walker.walk(getName()));
  walkAll(getAttributes());
  walkAll(getChildren());
  if(getValue() != 0) setValue(walker.walk(getValue()));
  if(getNodeType() == Node::element_string) static_cast<XQElementConstructor *>(this)->forgetShape();
}

void XQDOMConstructor::release()
{
  releaseOperands();
  XPath2MemoryManager *mm = getMemoryManager();
  releaseList(getAttributes(), mm);
  releaseList(getChildren(), mm);
  releaseNode();
}

ASTNode *XQDOMConstructor::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  const XMLCh *kind = getNodeType();
  XQDOMConstructor *result = 0;
  if(kind == Node::element_string)
    result = new(mm) XQElementConstructor(getName(), copyList(getAttributes(), mm),
                                           copyList(getChildren(), mm),
                                           static_cast<const XQElementConstructor *>(this)->getNamespaces(), mm);
  else if(kind == Node::attribute_string)
    result = new(mm) XQAttributeConstructor(getName(), copyList(getChildren(), mm), mm);
  else if(kind == Node::namespace_string)
    result = new(mm) XQNamespaceConstructor(getName(), copyList(getChildren(), mm), mm);
  else if(kind == Node::text_string)
    result = new(mm) XQTextConstructor(getValue(), mm);
  else if(kind == Node::comment_string)
    result = new(mm) XQCommentConstructor(getValue(), mm, static_cast<const XQCommentConstructor *>(this)->isXSLT());
  else if(kind == Node::processing_instruction_string)
    result = new(mm) XQPIConstructor(getName(), getValue(), mm,
                                      static_cast<const XQPIConstructor *>(this)->isXSLT());
  else
    result = new(mm) XQDocumentConstructor(getValue(), mm);
  result->setQueryPathTree(getQueryPathTree());
  return finishCopy(result, context);
}
