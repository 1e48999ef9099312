// ContentSequenceFilter: atomic values of element content become text.

#include "events/ContentSequenceFilter.hpp"

// Zero-terminated because it goes out through the textEvent overload that takes no length.
static const XMLCh gSpace[] = { u' ', 0 };

// Starts false so that a leading atomic value gets no space before it.
ContentSequenceFilter::ContentSequenceFilter(EventHandler *next)
  : EventFilter(next), lastAtomic_(false)
{
}

void ContentSequenceFilter::startDocumentEvent(const XMLCh *, const XMLCh *)
{
}

void ContentSequenceFilter::endDocumentEvent()
{
}

// endEvent closes a whole stream once, so forwarding it here would end the outer stream while the
// element is still open.
void ContentSequenceFilter::endEvent()
{
}

void ContentSequenceFilter::startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname)
{
  lastAtomic_ = false;
  next_->startElementEvent(prefix, uri, localname);
}

void ContentSequenceFilter::piEvent(const XMLCh *target, const XMLCh *value)
{
  lastAtomic_ = false;
  next_->piEvent(target, value);
}

void ContentSequenceFilter::textEvent(const XMLCh *value, unsigned int length)
{
  // A text node breaks adjacency: 1, text x, 2 comes out as 1x2.
  lastAtomic_ = false;
  next_->textEvent(value, length);
}

void ContentSequenceFilter::textEvent(const XMLCh *value)
{
  lastAtomic_ = false;
  next_->textEvent(value);
}

void ContentSequenceFilter::commentEvent(const XMLCh *value)
{
  lastAtomic_ = false;
  next_->commentEvent(value);
}

void ContentSequenceFilter::attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                                           const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName)
{
  lastAtomic_ = false;
  next_->attributeEvent(prefix, uri, localname, value, typeURI, typeName);
}

void ContentSequenceFilter::namespaceEvent(const XMLCh *prefix, const XMLCh *uri)
{
  lastAtomic_ = false;
  next_->namespaceEvent(prefix, uri);
}

void ContentSequenceFilter::atomicItemEvent(AnyAtomicType::AtomicObjectType, const XMLCh *value,
                                            const XMLCh *, const XMLCh *)
{
  // The separator goes before a value, so none trails: 1, 2 is sent as "1", " ", "2". An empty
  // string still counts as a value, so 1, "", 2 gets two spaces.
  if(lastAtomic_)
    next_->textEvent(gSpace);
  // Sent straight to next_, since this filter's own textEvent would clear the flag.
  next_->textEvent(value);
  lastAtomic_ = true;
}
