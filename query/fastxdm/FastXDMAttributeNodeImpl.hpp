// FastXDMAttributeNodeImpl, FastXDMNamespaceNodeImpl and
// FastXDMNSResolverImpl: the attribute and namespace node items of the
// FastXDM model, and the prefix resolver over an element's in-scope
// namespaces that typed-value conversion installs for QName content.
//
// Attributes are stored records; namespace nodes are not: the namespace
// axis (FastXDMAxis.hpp) makes one per in-scope binding as it walks,
// numbering them, and the sequence builder makes parentless ones.
#ifndef VINTREL_FASTXDM_FASTXDMATTRIBUTENODEIMPL_HPP
#define VINTREL_FASTXDM_FASTXDMATTRIBUTENODEIMPL_HPP

#include "dom-api/VintrelNSResolver.hpp"
#include "fastxdm/FastXDMNodeImpl.hpp"

class FastXDMAttributeNodeImpl : public Node
{
public:
  static const XMLCh fastxdm_attr_string[];

  // `attribute` must not be null nor the sentinel.
  FastXDMAttributeNodeImpl(const FastXDMDocument::Ptr &document, const FastXDMDocument::Attribute *attribute);
  ~FastXDMAttributeNodeImpl() override;

  const FastXDMDocument::Ptr &getDocument() const { return document_; }
  const FastXDMDocument::Attribute *getAttribute() const { return attribute_; }

  // Made and dropped for every attribute a path visits.
  VINTREL_SMALL_OBJECT_POOLED

  VINTREL_NODE_OVERRIDES

protected:
  virtual void getTypeUriAndName(const XMLCh *&uri, const XMLCh *&name) const;

private:
  FastXDMDocument::Ptr document_;
  const FastXDMDocument::Attribute *attribute_;
};

class FastXDMNamespaceNodeImpl : public Node
{
public:
  typedef RefCountPointer<const FastXDMNamespaceNodeImpl> Ptr;

  static const XMLCh fastxdm_ns_string[];

  // `owner` may be null (a parentless node); the strings are borrowed and
  // must outlive the item (interned in the document or a memory manager).
  FastXDMNamespaceNodeImpl(const FastXDMNodeImpl::Ptr &owner, const XMLCh *prefix, const XMLCh *uri,
                           unsigned int order);
  ~FastXDMNamespaceNodeImpl() override;

  const FastXDMNodeImpl::Ptr &getOwner() const { return owner_; }
  const XMLCh *getPrefix() const { return prefix_; }
  const XMLCh *getURI() const { return uri_; }
  unsigned int getOrder() const { return order_; }

  // equals: owned nodes, the same owner and position; a parentless node
  // equals only itself.
  VINTREL_NODE_OVERRIDES

private:
  FastXDMNodeImpl::Ptr owner_;
  const XMLCh *prefix_;
  const XMLCh *uri_;
  unsigned int order_;
};

// Resolves prefixes against the in-scope namespaces of one FastXDM element
// (null: resolves nothing). The empty or null prefix finds the default
// namespace. Lives on the stack of one typed-value computation.
class FastXDMNSResolverImpl : public VintrelNSResolver
{
public:
  FastXDMNSResolverImpl(const Node::Ptr &node, const DynamicContext *context);

  const XMLCh *lookupNamespaceURI(const XMLCh *prefix) const override;
  const XMLCh *lookupPrefix(const XMLCh *uri) const override;
  void addNamespaceBinding(const XMLCh *prefix, const XMLCh *uri) override;
  void release() override;

private:
  Node::Ptr node_;
  const DynamicContext *context_;
};

#endif
