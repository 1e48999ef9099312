// XQCopy: the shallow copy of an element or document with the body as its
// content, and of any other item as it is.
#include "ast/XQCopy.hpp"

#include <memory>
#include <optional>

#include <xercesc/validators/schema/SchemaSymbols.hpp>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQContentSequence.hpp"
#include "ast/XQDocumentConstructor.hpp"
#include "ast/XQElementConstructor.hpp"
#include "context/DynamicContext.hpp"
#include "events/NoInheritFilter.hpp"
#include "events/SequenceBuilder.hpp"
#include "items/ATQNameOrDerived.hpp"
#include "items/Node.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/Sequence.hpp"

namespace {

// Evaluates a shallow copy of the first item of an expression. Resolution wraps each body
// expression in a content sequence, and evaluation then takes one of two routes: generateEvents
// sends the copy to a given handler, while createResult gives a result that builds the copy in a
// sequence builder. Both routes meet in generateEventsImpl, which chooses by node kind and runs
// the body only for elements and documents.
const XMLCh *nullIfEmpty(const XMLCh *s)
{
  return s == 0 || *s == 0 ? 0 : s;
}

// The copy of the first item: the built node, or the item itself when it is
// not a node.
class CopyResult : public ResultImpl
{
public:
  explicit CopyResult(const XQCopy *ast) : ResultImpl(ast), ast_(ast) {}

  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context)
  {
    // One call of next is enough, since only the first item is copied.
    Item::Ptr item = ast_->getExpression()->createResult(context)->next(context);
    if(item.isNull() || !item->isNode()) {
      tail = Result(0); // deletes this
      return item;
    }
    std::unique_ptr<SequenceBuilder> builder(context->createSequenceBuilder());
    EventGenerator::generateAndTailCall(ast_->generateEventsImpl(item, builder.get(), context, true, true),
                                        builder.get(), context);
    builder->endEvent();
    tail = builder->getResult(); // deletes this
    // Null here does not mean an empty result: the built node is reached through tail.
    return 0;
  }

private:
  // Not owned: the AST node must outlive this result.
  const XQCopy *ast_;
};

} // namespace

// expr_ stays null until setExpression; resolution and typing use it without a test, so it must be
// set before them.
XQCopy::XQCopy(XPath2MemoryManager *memMgr)
  : ASTNodeImpl(COPY, memMgr), expr_(0), children_(VintrelAllocator<ASTNode *>(memMgr)), copyNamespaces_(true),
    inheritNamespaces_(true)
{
}

XQCopy::XQCopy(ASTNode *expr, const VectorOfASTNode &children, bool copyNamespaces, bool inheritNamespaces,
               XPath2MemoryManager *memMgr)
  : ASTNodeImpl(COPY, memMgr), expr_(expr), children_(children.begin(), children.end(),
                                                      VintrelAllocator<ASTNode *>(memMgr)),
    copyNamespaces_(copyNamespaces), inheritNamespaces_(inheritNamespaces)
{
}

ASTNode *XQCopy::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  expr_ = expr_->staticResolution(context);
  // Each run puts a new wrapper around every child, so a node should be resolved once only.
  for(ASTNode *&child : children_) {
    XQContentSequence *content = new(mm) XQContentSequence(child, mm);
    content->setLocationInfo(this);
    child = content->staticResolution(context);
  }
  return this;
}

ASTNode *XQCopy::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.copy(expr_->getStaticAnalysis());
  for(const ASTNode *child : children_) src_.add(child->getStaticAnalysis());
  // The body runs only for element and document nodes, so an expression that can yield no node has
  // no use for it and takes this node's place in the tree.
  if(src_.getStaticType().containsType(StaticType::NODE_TYPE)) return this;
  return expr_;
}

RefCountPointer<EventGenerator> XQCopy::generateEvents(EventHandler *events, DynamicContext *context,
                                                       bool preserveNS, bool preserveType) const
{
  Item::Ptr item = expr_->createResult(context)->next(context);
  return generateEventsImpl(item, events, context, preserveNS, preserveType);
}

RefCountPointer<EventGenerator> XQCopy::generateEventsImpl(const Item::Ptr &item, EventHandler *events,
                                                           DynamicContext *context, bool preserveNS,
                                                           bool preserveType) const
{
  if(item.isNull()) return RefCountPointer<EventGenerator>();
  // An atomic value gets a null kind and so falls to the last branch; node kinds are compared by
  // pointer with the Node constants.
  const XMLCh *kind = item->isNode() ? static_cast<const Node *>(item.get())->dmNodeKind() : 0;
  if(kind == Node::element_string) {
    const Node *node = static_cast<const Node *>(item.get());
    // Declared outside the if so that the filter lives until the end event, since events points to
    // it from then on.
    std::optional<NoInheritFilter> noInherit;
    if(!inheritNamespaces_) {
      noInherit.emplace(events, context->getMemoryManager());
      events = &*noInherit;
    }
    RefCountPointer<const ATQNameOrDerived> qname = node->dmNodeName(context);
    const XMLCh *prefix = nullIfEmpty(qname->getPrefix());
    const XMLCh *uri = nullIfEmpty(qname->getURI());
    const XMLCh *localName = qname->getName();
    events->startElementEvent(prefix, uri, localName);
    // Without the element's namespaces the new element still binds the one
    // its name uses.
    if(!copyNamespaces_ && uri != 0) events->namespaceEvent(prefix, uri);
    {
      ElemConstructFilter filter(events, this, context->getMemoryManager());
      if(copyNamespaces_) {
        Result namespaces = node->dmNamespaceNodes(context, this);
        Item::Ptr ns;
        while((ns = namespaces->next(context)).notNull())
          ns->generateEvents(&filter, context, preserveNS, preserveType);
      }
      // Each child runs to its end here because filter is a local, which a generator handed back
      // to the caller would outlive.
      for(const ASTNode *child : children_) child->generateAndTailCall(&filter, context, preserveNS, preserveType);
    }
    events->endElementEvent(prefix, uri, localName, xercesc::SchemaSymbols::fgURI_SCHEMAFORSCHEMA, u"untyped");
  }
  else if(kind == Node::document_string) {
    // The new document takes neither the document URI nor the encoding of its source.
    events->startDocumentEvent(0, 0);
    {
      DocConstructFilter filter(events, this);
      for(const ASTNode *child : children_) child->generateAndTailCall(&filter, context, preserveNS, preserveType);
    }
    events->endDocumentEvent();
  }
  else {
    // From createResult only nodes get here, as CopyResult returns other items itself;
    // generateEvents also brings atomic values.
    item->generateEvents(events, context, preserveNS, preserveType);
  }
  return RefCountPointer<EventGenerator>();
}

Result XQCopy::createResult(DynamicContext *, int) const
{
  return new CopyResult(this);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQCopy::walkChildren(ASTWalker &walker)
{
  setExpression(walker.walk(getExpression()));
  VectorOfASTNode &children = const_cast<VectorOfASTNode &>(getChildren());
  for(ASTNode *&child : children) child = walker.walk(child);
}

ASTNode *XQCopy::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The constructor copies the vector, so replacing a child in the new node leaves this node's
  // list as it is.
  XQCopy *result = new(mm) XQCopy(getExpression(), getChildren(), getCopyNamespaces(),
                                   getInheritNamespaces(), mm);
  return finishCopy(result, context);
}

void XQCopy::release()
{
  // The operands are reached through the vector, so they go before it, and the node that holds the
  // vector goes last.
  releaseOperands();
  releaseVector(getChildren());
  releaseNode();
}
