// ContentSequenceFilter: the filter that an element constructor puts in front
// of its handler while its content sequence is evaluated. Atomic values of
// the content become text, with one space between two adjacent atomic values;
// document starts and ends and the end of the stream are swallowed, because
// the content belongs to the element being built.

#ifndef CONTENTSEQUENCEFILTER_HPP
#define CONTENTSEQUENCEFILTER_HPP

#include "events/EventHandler.hpp"

class ContentSequenceFilter : public EventFilter
{
public:
  explicit ContentSequenceFilter(EventHandler *next);

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  void endDocumentEvent() override;
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void piEvent(const XMLCh *target, const XMLCh *value) override;
  void textEvent(const XMLCh *value, unsigned int length) override;
  void textEvent(const XMLCh *value) override;
  void commentEvent(const XMLCh *value) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname,
                      const XMLCh *value, const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;
  void atomicItemEvent(AnyAtomicType::AtomicObjectType type, const XMLCh *value,
                       const XMLCh *typeURI, const XMLCh *typeName) override;
  void endEvent() override;

private:
  // The last event passed on was an atomic value turned into text.
  bool lastAtomic_;
};

#endif
