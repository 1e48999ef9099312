// XQDocumentConstructor: content wrapping, typing and the document events;
// the top-level checks of DocConstructFilter.
#include "ast/XQDocumentConstructor.hpp"
#include "ast/ExpressionDepth.hpp"

#include "ast/XQContentSequence.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/Node.hpp"
#include "exceptions/ErrorTable.hpp"

// Turns a content expression into the events of one document node. Resolution wraps the content,
// typing refuses an updating one and fixes the type at exactly one document, and evaluation sends
// the content's events between a start and an end event. On the way they pass DocConstructFilter,
// which counts the open elements to tell top-level events from nested ones.
XQDocumentConstructor::XQDocumentConstructor(ASTNode *value, XPath2MemoryManager *memMgr)
  : XQDOMConstructor(memMgr), value_(value)
{
}

const XMLCh *XQDocumentConstructor::getNodeType() const
{
  return Node::document_string;
}

ASTNode *XQDocumentConstructor::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = getMemoryManager();
  // Each call wraps value_ once more, so the node is to be resolved once, after its content is
  // set.
  ASTNodeImpl *content = new(mm) XQContentSequence(value_, mm);
  content->setLocationInfo(this);
  value_ = content->staticResolution(context);
  return this;
}

ASTNode *XQDocumentConstructor::staticTypingImpl(StaticContext *)
{
  src_.clear();
  addOperand(value_, VINTREL_SITE, VintrelError::UpdatingDocumentContent);
  setConstructedType(StaticType(StaticType::DOCUMENT_TYPE, 1, 1));
  return this;
}

RefCountPointer<EventGenerator> XQDocumentConstructor::generateEvents(EventHandler *events, DynamicContext *context,
                                                                      bool preserveNS, bool preserveType) const
{
  events->startDocumentEvent(0, 0);
  // The filter lives in this stack frame and the end event follows directly, so the content must
  // have sent all its events when the call returns. The null generator leaves the caller nothing
  // to continue.
  DocConstructFilter filter(events, this);
  value_->generateAndTailCall(&filter, context, preserveNS, preserveType);
  events->endDocumentEvent();
  return RefCountPointer<EventGenerator>();
}

DocConstructFilter::DocConstructFilter(EventHandler *next, const LocationInfo *location)
  : EventFilter(next), location_(location), level_(0)
{
}

void DocConstructFilter::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  // Raised before the element's own attributes arrive: attribute b of a top-level element a comes
  // at level 1 and passes, while a bare attribute comes at level 0 and raises the error.
  ++level_;
  EventFilter::startElementEvent(prefix, uri, localname);
}

void DocConstructFilter::endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                         const XMLCh *typeURI, const XMLCh *typeName)
{
  EventFilter::endElementEvent(prefix, uri, localname, typeURI, typeName);
  --level_;
}

void DocConstructFilter::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                        const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  if(level_ == 0)
    VINTREL_RAISE(AttributeChildOfDocument, location_);
  EventFilter::attributeEvent(prefix, uri, localname, value, typeURI, typeName);
}

void DocConstructFilter::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  if(level_ == 0)
    VINTREL_RAISE(NamespaceChildOfDocument, location_);
  EventFilter::namespaceEvent(prefix, uri);
}
