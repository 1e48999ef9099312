// FastXDMSequenceBuilder: turns an event stream of any number of top-level
// items into FastXDM items. Each top-level document, element, text,
// comment, processing instruction or attribute is stored in a
// FastXDMDocument of its own; a top-level namespace binding becomes a
// parentless namespace node and an atomic event an atomic item of the
// context's item factory.
#ifndef VINTREL_FASTXDM_FASTXDMSEQUENCEBUILDER_HPP
#define VINTREL_FASTXDM_FASTXDMSEQUENCEBUILDER_HPP

#include "events/SequenceBuilder.hpp"
#include "fastxdm/FastXDMDocument.hpp"
#include "memory/SmallObjectPool.hpp"

class DynamicContext;

class FastXDMSequenceBuilder : public SequenceBuilder
{
public:
  // Borrows `context`, which supplies the memory manager and item factory.
  explicit FastXDMSequenceBuilder(const DynamicContext *context);

  // A builder is made and dropped for every constructed node: it comes
  // from the small-object pool, not from the context's memory manager.
  VINTREL_SMALL_OBJECT_POOLED

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  // An end event with nothing open raises XMLParseException.
  void endDocumentEvent() override;
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *typeURI,
                       const XMLCh *typeName) override;
  void piEvent(const XMLCh *target, const XMLCh *value) override;
  void textEvent(const XMLCh *value) override;
  void textEvent(const XMLCh *value, unsigned int length) override;
  void commentEvent(const XMLCh *value) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *value,
                      const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;
  void atomicItemEvent(AnyAtomicType::AtomicObjectType type, const XMLCh *value, const XMLCh *typeURI,
                       const XMLCh *typeName) override;
  void endEvent() override;

  Sequence getSequence() const override;
  Result getResult() const override;

private:
  // The document of the item the next event belongs to, new at level 0.
  FastXDMDocument *openDocument(unsigned int nodes, unsigned int attributes, unsigned int namespaces)
  {
    return level_ != 0 ? document_.get() : newDocument(nodes, attributes, namespaces);
  }
  FastXDMDocument *newDocument(unsigned int nodes, unsigned int attributes, unsigned int namespaces);
  void closeNesting();
  // Finishes the document of a top-level item and appends its node item.
  void finishNode();
  // Appends a top-level item. The first waits alone in first_ (most
  // builders make one item), without the sequence's array.
  void add(const Item::Ptr &item);

  const DynamicContext *context_;
  unsigned int level_;
  FastXDMDocument::Ptr document_;
  Item::Ptr first_;
  Sequence seq_;
};

#endif
