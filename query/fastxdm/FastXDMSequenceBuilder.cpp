// FastXDMSequenceBuilder: one FastXDMDocument per top-level node item.
#include "fastxdm/FastXDMSequenceBuilder.hpp"

#include <cassert>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "exceptions/XMLParseException.hpp"
#include "fastxdm/FastXDMAttributeNodeImpl.hpp"
#include "exceptions/ErrorTable.hpp"

// Sends the events of one top-level node to a single document and appends an item once that node
// is complete. level_ counts the open document and element events: at 0 a node event gets a new
// document, above 0 it goes to the one in document_. When an event leaves level_ at 0, the
// document is finished, its item appended and document_ cleared. Namespace bindings and atomic
// values at level 0 become items without a document. Finished items gather in first_ or seq_,
// which the two getters read.
FastXDMSequenceBuilder::FastXDMSequenceBuilder(const DynamicContext *context)
  : context_(context), level_(0), seq_(context->getMemoryManager())
{
}

FastXDMDocument *FastXDMSequenceBuilder::newDocument(unsigned int nodes, unsigned int attributes,
                                                     unsigned int namespaces)
{
  document_ = FastXDMDocument::create(nodes, attributes, namespaces, context_->getMemoryManager());
  return document_.get();
}

void FastXDMSequenceBuilder::finishNode()
{
  // The document is ended before the item is made from it, and document_ is cleared last because
  // both steps still use it. Record 0 is the top-level node itself.
  document_->endEvent();
  add(new FastXDMNodeImpl(document_, document_->getNode(0)));
  document_ = 0;
}

void FastXDMSequenceBuilder::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  // The sizes count only when this event opens the item; inside an open one openDocument ignores
  // them. It must run before the increment, since it takes level_ 0 as the sign to make a new
  // document.
  openDocument(1000, 500, 5)->startDocumentEvent(documentURI, encoding);
  ++level_;
}

void FastXDMSequenceBuilder::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  // An element item is mostly a small constructed one: its arrays start
  // small and double as it grows. A document keeps the larger start.
  openDocument(16, 8, 2)->startElementEvent(prefix, uri, localname);
  ++level_;
}

void FastXDMSequenceBuilder::closeNesting()
{
  // An unbalanced stream is the sender's fault, but must not reach a
  // missing document.
  if(level_ == 0)
    VINTREL_RAISE(EndEventWithoutOpenNode, 0);
  // Callers compare level_ with 0 after this. For a document holding one element it goes 0, 1, 2,
  // then 1 at the element's end and 0 at the document's end, so only the latter finishes the item.
  --level_;
}

void FastXDMSequenceBuilder::endDocumentEvent()
{
  closeNesting();
  document_->endDocumentEvent();
  if(level_ == 0) finishNode();
}

void FastXDMSequenceBuilder::endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                             const XMLCh *typeURI, const XMLCh *typeName)
{
  closeNesting();
  document_->endElementEvent(prefix, uri, localname, typeURI, typeName);
  if(level_ == 0) finishNode();
}

void FastXDMSequenceBuilder::piEvent(const XMLCh *target, const XMLCh *value)
{
  openDocument(1, 0, 0)->piEvent(target, value);
  if(level_ == 0) finishNode();
}

void FastXDMSequenceBuilder::textEvent(const XMLCh *value)
{
  openDocument(1, 0, 0)->textEvent(value);
  if(level_ == 0) finishNode();
}

void FastXDMSequenceBuilder::textEvent(const XMLCh *value, unsigned int length)
{
  openDocument(1, 0, 0)->textEvent(value, length);
  if(level_ == 0) finishNode();
}

void FastXDMSequenceBuilder::commentEvent(const XMLCh *value)
{
  openDocument(1, 0, 0)->commentEvent(value);
  if(level_ == 0) finishNode();
}

void FastXDMSequenceBuilder::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                            const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  openDocument(0, 1, 0)->attributeEvent(prefix, uri, localname, value, typeURI, typeName);
  if(level_ != 0) return;
  // A top-level attribute has no node record, so finishNode, which takes node 0, does not fit; the
  // item is made from attribute 0.
  document_->endEvent();
  add(new FastXDMAttributeNodeImpl(document_, document_->getAttribute(0)));
  document_ = 0;
}

void FastXDMSequenceBuilder::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  if(level_ != 0) {
    document_->namespaceEvent(prefix, uri);
    return;
  }
  XPath2MemoryManager *mm = context_->getMemoryManager();
  add(new FastXDMNamespaceNodeImpl(0, mm->getPooledString(prefix), mm->getPooledString(uri), 0));
}

void FastXDMSequenceBuilder::atomicItemEvent(AnyAtomicType::AtomicObjectType type, const XMLCh *value,
                                             const XMLCh *typeURI, const XMLCh *typeName)
{
  // An atomic value is a whole item and goes straight to the result, so it may only arrive between
  // nodes, never inside an open one.
  assert(level_ == 0);
  add(context_->getItemFactory()->createDerivedFromAtomicType(type, typeURI, typeName, value, context_));
}

// Nothing is left to do here: each item was appended by the event that completed it.
void FastXDMSequenceBuilder::endEvent() {}

void FastXDMSequenceBuilder::add(const Item::Ptr &item)
{
  // Both tests are needed. With items A, B, C, A waits in first_, B moves A and then itself into
  // seq_, and C finds first_ null but seq_ filled, so it is appended behind them.
  if(first_.isNull() && seq_.isEmpty()) {
    first_ = item;
    return;
  }
  if(first_.notNull()) {
    seq_.addItem(first_);
    first_ = 0;
  }
  seq_.addItem(item);
}

Sequence FastXDMSequenceBuilder::getSequence() const
{
  // A set first_ means that seq_ is empty, so it is the whole result. With no items at all the
  // empty seq_ is returned.
  if(first_.notNull()) return Sequence(first_, context_->getMemoryManager());
  return seq_;
}

Result FastXDMSequenceBuilder::getResult() const
{
  if(first_.notNull()) return Result(first_);
  return Result(seq_);
}
