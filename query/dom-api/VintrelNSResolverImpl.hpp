// VintrelNSResolverImpl: a namespace resolver that answers from its own
// bindings ("xml" and "xmlns" and those added), then from a DOM node's
// in-scope namespaces, then from an outer resolver. Allocated in a memory
// manager (XPath2MemoryManager::createNSResolver); its strings are pooled
// there.
#ifndef VINTREL_DOMAPI_VINTRELNSRESOLVERIMPL_HPP
#define VINTREL_DOMAPI_VINTRELNSRESOLVERIMPL_HPP

#include "dom-api/VintrelNSResolver.hpp"

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

class LocationInfo;
class XPath2MemoryManager;

class VintrelNSResolverImpl : public VintrelNSResolver
{
public:
  // No node and no outer scope.
  explicit VintrelNSResolverImpl(XPath2MemoryManager *memMgr);
  // A scope of its own over `outer` (borrowed, may be null).
  VintrelNSResolverImpl(XPath2MemoryManager *memMgr, const xercesc::DOMXPathNSResolver *outer);
  // Borrows all three; `resolverNode` and `outer` may be null.
  VintrelNSResolverImpl(XPath2MemoryManager *memMgr, xercesc::DOMNode *resolverNode,
                        const xercesc::DOMXPathNSResolver *outer);
  virtual ~VintrelNSResolverImpl();

  virtual const XMLCh *lookupNamespaceURI(const XMLCh *prefix) const;
  virtual const XMLCh *lookupPrefix(const XMLCh *uri) const;
  // A null or empty URI records the prefix as explicitly unbound.
  virtual void addNamespaceBinding(const XMLCh *prefix, const XMLCh *uri);
  // Raises StaticErrorException [err:XQST0070] when `prefix` is "xml" or
  // "xmlns" or `uri` is the XML namespace: those bindings are fixed.
  static void forbiddenBindingCheck(const XMLCh *prefix, const XMLCh *uri, const LocationInfo *location);

  // The resolver lives in its memory manager's region; release does nothing.
  virtual void release();

private:
  struct Binding
  {
    const XMLCh *prefix;
    const XMLCh *uri; // null: explicitly unbound
    Binding *next;
  };

  const Binding *find(const XMLCh *prefix) const;

  XPath2MemoryManager *memMgr_;
  xercesc::DOMNode *resolverNode_;
  const xercesc::DOMXPathNSResolver *outer_;
  Binding *bindings_;
};

#endif
