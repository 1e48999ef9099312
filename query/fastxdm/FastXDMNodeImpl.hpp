// FastXDMNodeImpl: the node item of one document, element, text, comment
// or processing-instruction record of a finished FastXDMDocument. Items are
// made afresh for every visit (axes, parent, root) and never cached; two
// items of one record are equal but different objects.
//
// The same unit holds the typed value of list types (shared with the
// attribute items), the record filters that apply a NodeTest while an axis
// walks (FastXDMAxis.hpp), and the document order of all three FastXDM node
// items.
#ifndef VINTREL_FASTXDM_FASTXDMNODEIMPL_HPP
#define VINTREL_FASTXDM_FASTXDMNODEIMPL_HPP

#include "fastxdm/FastXDMDocument.hpp"
#include "items/Node.hpp"
#include "runtime/Sequence.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DatatypeValidator;
XERCES_CPP_NAMESPACE_END

class FastXDMAttributeNodeImpl;
class FastXDMNamespaceNodeImpl;

class FastXDMNodeImpl : public Node
{
public:
  typedef RefCountPointer<const FastXDMNodeImpl> Ptr;

  // The interface key, recognised by address.
  static const XMLCh fastxdm_string[];

  // `node` must not be null nor a KIND_END record.
  FastXDMNodeImpl(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *node);
  ~FastXDMNodeImpl() override;

  const FastXDMDocument::Ptr &getDocument() const { return document_; }
  const FastXDMDocument::Node *getNode() const { return node_; }

  VINTREL_NODE_OVERRIDES

  // The items of a list-typed value, in token order.
  static Sequence getListTypeTypedValue(const XMLCh *value, const xercesc::DatatypeValidator *dtv,
                                        const DynamicContext *context);

  // The document order of any two FastXDM node items: the element, its
  // attributes, its namespace nodes, then its children; trees order by
  // their document objects, parentless namespace nodes first. A node of
  // another document model comes after every FastXDM node.
  // Each form reads a's place from its own class, without an interface
  // look-up; b's takes one look-up per class tried, its own first.
  static bool fastxdmLessThan(const FastXDMNodeImpl *a, const Node::Ptr &b);
  static bool fastxdmLessThan(const FastXDMAttributeNodeImpl *a, const Node::Ptr &b);
  static bool fastxdmLessThan(const FastXDMNamespaceNodeImpl *a, const Node::Ptr &b);

protected:
  virtual void getTypeUriAndName(const XMLCh *&uri, const XMLCh *&name) const;

private:
  FastXDMDocument::Ptr document_;
  const FastXDMDocument::Node *node_;
};

// A new item for the record when it passes `test` (null: every record),
// else null.
Item::Ptr filterNodeRecord(const FastXDMDocument::Ptr &document, const FastXDMDocument::Node *node,
                           const NodeTest *test, DynamicContext *context);
Item::Ptr filterAttributeRecord(const FastXDMDocument::Ptr &document, const FastXDMDocument::Attribute *attr,
                                const NodeTest *test, DynamicContext *context);
bool filterNamespaceNode(const Node::Ptr &node, const NodeTest *test, DynamicContext *context);

// The typed value of a simple-typed text of an element or attribute:
// untypedAtomic for the untyped annotations, the validator's list or atomic
// value otherwise. Shared by the element and attribute items.
Sequence fastxdmSimpleTypedValue(const XMLCh *typeURI, const XMLCh *typeName, const XMLCh *value,
                                 const xercesc::DatatypeValidator *dtv, const DynamicContext *context);
// Raises the ItemException of an annotation that the document cache knows
// neither as a simple nor as a complex type.
[[noreturn]] void fastxdmUnknownType(const XMLCh *function, const XMLCh *typeURI, const XMLCh *typeName,
                                     const DynamicContext *context);

#endif
