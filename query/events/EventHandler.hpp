// The event interface through which XML results are pushed instead of pulled,
// and EventFilter, the forwarding base of every filter.
//
// Node constructors, copies, document loaders and the query entry that
// executes into a handler all send their output as a stream of these events.
// Handlers that consume the stream are the serialiser (EventSerializer.hpp),
// the sequence builders of the document models (SequenceBuilder.hpp) and the
// filters of this folder, which sit in front of another handler.
//
// Rules of the stream that every handler may rely on:
//  - strings are borrowed for the duration of the call only;
//  - a null prefix means "no prefix", a null URI "no namespace"; in
//    namespaceEvent a null prefix is the default namespace and a null URI an
//    undeclaration;
//  - an element is startElementEvent, its own attribute and namespace events,
//    its children, then endElementEvent repeating the name and carrying the
//    type annotation;
//  - attribute, namespace, text, comment, processing-instruction and atomic
//    events may come outside any element or document: they are then
//    free-standing items of a result sequence;
//  - endEvent closes the whole stream once.

#ifndef EVENTHANDLER_HPP
#define EVENTHANDLER_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "items/AnyAtomicType.hpp"
#include "utils/VintrelExport.h"

class LocationInfo;

class VINTREL_EXPORT EventHandler
{
public:
  virtual ~EventHandler() {}

  // Passes a query location along the stream; nothing acts on it.
  virtual void setLocationInfo(const LocationInfo * /*location*/) {}

  virtual void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) = 0;
  virtual void endDocumentEvent() = 0;
  virtual void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) = 0;
  virtual void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                               const XMLCh *typeURI, const XMLCh *typeName) = 0;
  virtual void piEvent(const XMLCh *target, const XMLCh *value) = 0;
  // Exactly `length` code units of `value`; the text need not be terminated.
  virtual void textEvent(const XMLCh *value, unsigned int length) = 0;
  virtual void textEvent(const XMLCh *value) = 0;
  virtual void commentEvent(const XMLCh *value) = 0;
  virtual void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                              const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName) = 0;
  virtual void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) = 0;
  // An atomic value as its string form, with its primitive type index and the
  // URI and name of its type. Handlers that hold no atomic values ignore it.
  virtual void atomicItemEvent(AnyAtomicType::AtomicObjectType /*type*/, const XMLCh * /*value*/,
                               const XMLCh * /*typeURI*/, const XMLCh * /*typeName*/) {}
  virtual void endEvent() = 0;
};

// Passes every event unchanged to the next handler. Filters derive from it and
// override only the events they change. The next handler is borrowed.
class VINTREL_EXPORT EventFilter : public EventHandler
{
public:
  explicit EventFilter(EventHandler *next) : next_(next) {}

  void setNextEventHandler(EventHandler *next) { next_ = next; }

  void setLocationInfo(const LocationInfo *location) override
  { next_->setLocationInfo(location); }

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override
  { next_->startDocumentEvent(documentURI, encoding); }
  void endDocumentEvent() override
  { next_->endDocumentEvent(); }
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override
  { next_->startElementEvent(prefix, uri, localname); }
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                       const XMLCh *typeURI, const XMLCh *typeName) override
  { next_->endElementEvent(prefix, uri, localname, typeURI, typeName); }
  void piEvent(const XMLCh *target, const XMLCh *value) override
  { next_->piEvent(target, value); }
  void textEvent(const XMLCh *value, unsigned int length) override
  { next_->textEvent(value, length); }
  void textEvent(const XMLCh *value) override
  { next_->textEvent(value); }
  void commentEvent(const XMLCh *value) override
  { next_->commentEvent(value); }
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                      const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName) override
  { next_->attributeEvent(prefix, uri, localname, value, typeURI, typeName); }
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override
  { next_->namespaceEvent(prefix, uri); }
  void atomicItemEvent(AnyAtomicType::AtomicObjectType type, const XMLCh *value,
                       const XMLCh *typeURI, const XMLCh *typeName) override
  { next_->atomicItemEvent(type, value, typeURI, typeName); }
  void endEvent() override
  { next_->endEvent(); }

protected:
  EventHandler *next_;
};

#endif
