// NoInheritFilter: undeclares the prefixes of a built element in its
// children. The sets are keyed by interned prefixes (null is a key too, the
// default namespace); their values are unused.

#include "events/NoInheritFilter.hpp"

#include "memory/XPath2MemoryManager.hpp"

// Forwards every event and notes on the way which prefixes the depth-1 element binds and which its
// current depth-2 child uses, so that the difference can be sent as undeclarations. The start of a
// child empties inner_ and sets pending_; the next start, end or content event calls flush before
// it is passed on. Attribute and namespace events don't flush, as they still add to the sets.
NoInheritFilter::NoInheritFilter(EventHandler *next, XPath2MemoryManager *mm)
  : EventFilter(next),
    mm_(mm),
    outer_(7, false),
    inner_(7, false),
    depth_(0),
    pending_(false)
{
}

void NoInheritFilter::record(PrefixSet &set, const XMLCh *prefix)
{
  // The table keeps the key pointer itself, not a copy, so the key must be the pooled string and
  // not the event's own.
  const XMLCh *key = prefix == 0 ? 0 : mm_->getPooledString(prefix);
  // Unused value: any non-null pointer would do; the key itself is at hand.
  set.put((void *)key, (XMLCh *)key);
}

void NoInheritFilter::flush()
{
  if(!pending_) return;
  pending_ = false;
  if(depth_ != 2) return;

  xercesc::RefHashTableOfEnumerator<XMLCh> it(&outer_, false, mm_);
  while(it.hasMoreElements()) {
    const XMLCh *prefix = (const XMLCh *)it.nextElementKey();
    // With p and q in outer_ and q in inner_, only p is sent, with a null URI.
    if(!inner_.containsKey(prefix))
      next_->namespaceEvent(prefix, 0);
  }
}

void NoInheritFilter::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  // Must run before depth_ grows: a grandchild's start would raise it to 3, and flush would then
  // clear pending_ and send nothing.
  flush();
  ++depth_;
  next_->startElementEvent(prefix, uri, localname);
  if(depth_ == 1) {
    if(uri != 0) record(outer_, prefix);
  }
  else if(depth_ == 2) {
    inner_.removeAll();
    record(inner_, prefix);
    pending_ = true;
  }
}

void NoInheritFilter::endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                      const XMLCh *typeURI, const XMLCh *typeName)
{
  flush();
  next_->endElementEvent(prefix, uri, localname, typeURI, typeName);
  --depth_;
}

void NoInheritFilter::piEvent(const XMLCh *target, const XMLCh *value)
{
  flush();
  next_->piEvent(target, value);
}

void NoInheritFilter::textEvent(const XMLCh *value, unsigned int length)
{
  flush();
  next_->textEvent(value, length);
}

void NoInheritFilter::textEvent(const XMLCh *value)
{
  flush();
  next_->textEvent(value);
}

void NoInheritFilter::commentEvent(const XMLCh *value)
{
  flush();
  next_->commentEvent(value);
}

void NoInheritFilter::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                     const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  next_->attributeEvent(prefix, uri, localname, value, typeURI, typeName);
  // An attribute in no namespace binds no prefix; recording its null prefix would stand for the
  // default namespace.
  if(uri == 0) return;
  if(depth_ == 1) record(outer_, prefix);
  else if(depth_ == 2) record(inner_, prefix);
}

void NoInheritFilter::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  next_->namespaceEvent(prefix, uri);
  if(depth_ == 1) {
    if(uri != 0) record(outer_, prefix);
  }
  else if(depth_ == 2) {
    // An undeclaration counts here too, unlike at depth 1: the child has already settled that
    // prefix itself.
    record(inner_, prefix);
  }
}

void NoInheritFilter::startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding)
{
  // A document takes up a level, so its top element is at depth 2.
  ++depth_;
  next_->startDocumentEvent(documentURI, encoding);
}

void NoInheritFilter::endDocumentEvent()
{
  next_->endDocumentEvent();
  --depth_;
}

void NoInheritFilter::endEvent()
{
  next_->endEvent();
  depth_ = 0;
}
