// The namespace resolver over a DOM node.
#include "dom-api/VintrelNSResolverImpl.hpp"

#include <new>

#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "exceptions/StaticErrorException.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"
#include "exceptions/ErrorTable.hpp"

// Searches its own linked list of bindings first, then the node, then the outer resolver, so that
// a nearer binding hides a farther one. The constructors all end in the three-argument one, which
// seeds the list through addNamespaceBinding. That method accepts reserved prefixes, as the
// seeding needs; forbiddenBindingCheck is a separate step for callers to run on declarations
// before adding them.
XERCES_CPP_NAMESPACE_USE

VintrelNSResolverImpl::VintrelNSResolverImpl(XPath2MemoryManager *memMgr) : VintrelNSResolverImpl(memMgr, 0, 0) {}

VintrelNSResolverImpl::VintrelNSResolverImpl(XPath2MemoryManager *memMgr, const DOMXPathNSResolver *outer)
  : VintrelNSResolverImpl(memMgr, 0, outer)
{
}

VintrelNSResolverImpl::VintrelNSResolverImpl(XPath2MemoryManager *memMgr, DOMNode *resolverNode,
                                             const DOMXPathNSResolver *outer)
  : memMgr_(memMgr), resolverNode_(resolverNode), outer_(outer), bindings_(0)
{
  addNamespaceBinding(XMLUni::fgXMLString, XMLUni::fgXMLURIName);
  addNamespaceBinding(XMLUni::fgXMLNSString, XMLUni::fgXMLNSURIName);
}

VintrelNSResolverImpl::~VintrelNSResolverImpl()
{
  // The successor is read before its block is given back. The strings belong to the memory
  // manager's pool and are not freed here, and the manager must outlive the resolver.
  while(bindings_ != 0) {
    Binding *next = bindings_->next;
    memMgr_->deallocate(bindings_);
    bindings_ = next;
  }
}

const VintrelNSResolverImpl::Binding *VintrelNSResolverImpl::find(const XMLCh *prefix) const
{
  for(const Binding *b = bindings_; b != 0; b = b->next)
    if(XPath2Utils::equals(b->prefix, prefix)) return b;
  return 0;
}

const XMLCh *VintrelNSResolverImpl::lookupNamespaceURI(const XMLCh *prefix) const
{
  const Binding *b = find(prefix);
  // A binding ends the search even when its URI is null. If the outer resolver binds p and p was
  // added here with an empty URI, the answer is null and the outer one is not asked.
  if(b != 0) return b->uri;
  if(resolverNode_ != 0) {
    // DOM nodes expect null, not an empty string, when asked for the default namespace.
    const XMLCh *uri = resolverNode_->lookupNamespaceURI(prefix != 0 && *prefix != 0 ? prefix : 0);
    if(uri != 0) return uri;
  }
  if(outer_ != 0) return outer_->lookupNamespaceURI(prefix);
  return 0;
}

const XMLCh *VintrelNSResolverImpl::lookupPrefix(const XMLCh *uri) const
{
  if(uri == 0 || *uri == 0) return 0;
  // New bindings go to the front, so with a and then b bound to one URI the answer is b. Unbound
  // prefixes are passed over.
  for(const Binding *b = bindings_; b != 0; b = b->next)
    if(b->uri != 0 && XPath2Utils::equals(b->uri, uri)) return b->prefix;
  if(resolverNode_ != 0) {
    const XMLCh *prefix = resolverNode_->lookupPrefix(uri);
    if(prefix != 0) return prefix;
  }
  if(outer_ != 0) return outer_->lookupPrefix(uri);
  return 0;
}

void VintrelNSResolverImpl::addNamespaceBinding(const XMLCh *prefix, const XMLCh *uri)
{
  prefix = memMgr_->getPooledString(prefix);
  // Empty is folded into null here, so the lookups have one form of "unbound" to test for.
  uri = (uri == 0 || *uri == 0) ? 0 : memMgr_->getPooledString(uri);
  for(Binding *b = bindings_; b != 0; b = b->next) {
    if(XPath2Utils::equals(b->prefix, prefix)) {
      // Overwriting in place keeps one entry per prefix, so find can stop at its first match.
      b->uri = uri;
      return;
    }
  }
  // The block is raw memory, so each field has to be set by hand.
  Binding *b = static_cast<Binding *>(memMgr_->allocate(sizeof(Binding)));
  b->prefix = prefix;
  b->uri = uri;
  b->next = bindings_;
  bindings_ = b;
}

void VintrelNSResolverImpl::release()
{
}

void VintrelNSResolverImpl::forbiddenBindingCheck(const XMLCh *prefix, const XMLCh *uri,
                                                  const LocationInfo *location)
{
  // The prefix is tested first: "xml" declared with the XML namespace itself raises
  // ReservedPrefixDeclared, not XMLNamespaceBound.
  if(XPath2Utils::equals(prefix, XMLUni::fgXMLNSString) || XPath2Utils::equals(prefix, XMLUni::fgXMLString))
    VINTREL_RAISE(ReservedPrefixDeclared, location);
  if(XPath2Utils::equals(uri, XMLUni::fgXMLURIName))
    VINTREL_RAISE(XMLNamespaceBound, location);
}
