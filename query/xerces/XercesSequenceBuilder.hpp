// XercesSequenceBuilder: turns an event stream into Xerces-C DOM nodes.
// Each top-level item of the stream gets a document of its own
// (XPathDocumentImpl); node items are XercesNodeImpl wrappers counted by
// the context's default URI resolver, which must be a XercesURIResolver.
#ifndef VINTREL_XERCES_XERCESSEQUENCEBUILDER_HPP
#define VINTREL_XERCES_XERCESSEQUENCEBUILDER_HPP

#include <xercesc/dom/DOMNode.hpp>

#include <memory>

#include "events/SequenceBuilder.hpp"
#include "runtime/Sequence.hpp"
#include "xerces/XercesNodeIndex.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DOMAttr;
class DOMElement;
XERCES_CPP_NAMESPACE_END

class DynamicContext;
class XPathDocumentImpl;
class XercesURIResolver;

class XercesSequenceBuilder : public SequenceBuilder
{
public:
  // Raises when the context's default URI resolver is not a
  // XercesURIResolver.
  explicit XercesSequenceBuilder(const DynamicContext *context);
  ~XercesSequenceBuilder() override;

  void startDocumentEvent(const XMLCh *documentURI, const XMLCh *encoding) override;
  void endDocumentEvent() override;
  void startElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname) override;
  void endElementEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *typeURI,
                       const XMLCh *typeName) override;
  void piEvent(const XMLCh *target, const XMLCh *value) override;
  void textEvent(const XMLCh *value, unsigned int length) override;
  void textEvent(const XMLCh *value) override;
  void commentEvent(const XMLCh *value) override;
  void attributeEvent(const XMLCh *prefix, const XMLCh *uri, const XMLCh *localname, const XMLCh *value,
                      const XMLCh *typeURI, const XMLCh *typeName) override;
  void namespaceEvent(const XMLCh *prefix, const XMLCh *uri) override;
  void atomicItemEvent(AnyAtomicType::AtomicObjectType type, const XMLCh *value, const XMLCh *typeURI,
                       const XMLCh *typeName) override;
  void endEvent() override {}
  Sequence getSequence() const override { return seq_; }

  // Annotates a DOM element or attribute with a valid schema type.
  static void setTypeInfo(xercesc::DOMElement *element, const XMLCh *typeURI, const XMLCh *typeName);
  static void setTypeInfo(xercesc::DOMAttr *attr, const XMLCh *typeURI, const XMLCh *typeName);

private:
  void ensureDocument();
  void attach(xercesc::DOMNode *node);
  void text(const XMLCh *value, XMLSize_t length);
  // Hands the finished top-level node over when no parent is open.
  void handOverIfTopLevel();

  const DynamicContext *context_;
  // The context's default URI resolver, which counts the documents made
  // here and holds their memory.
  XercesURIResolver *resolver_;
  XPathDocumentImpl *document_;
  xercesc::DOMNode *currentParent_;
  xercesc::DOMNode *currentNode_;
  Sequence seq_;
  // The node index of the document being built, made with its nodes;
  // null outside a document or when the resolver makes no indexes.
  std::unique_ptr<XercesNodeIndex::Builder> index_;
};

#endif
