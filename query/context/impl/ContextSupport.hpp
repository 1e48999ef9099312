// What both context implementations share: the chain of URI resolvers with
// their ownership, and the implicit timezone.
#ifndef VINTREL_CONTEXT_IMPL_CONTEXTSUPPORT_HPP
#define VINTREL_CONTEXT_IMPL_CONTEXTSUPPORT_HPP

#include <vector>

#include "context/DynamicContext.hpp"
#include "memory/VintrelAllocator.hpp"

// A URI resolver and whether the context deletes it.
struct URIResolverEntry
{
  URIResolverEntry() : resolver(0), adopt(false) {}
  URIResolverEntry(URIResolver *r, bool a) : resolver(r), adopt(a) {}

  URIResolver *resolver;
  bool adopt;
};

// The registered resolvers (asked from the last to the first) and the
// default one (asked last). A resolver is deleted at most once, however
// often it was registered or made the default, and never while an entry of
// the chain still refers to it.
class URIResolverChain
{
public:
  explicit URIResolverChain(xercesc::MemoryManager *memMgr);
  ~URIResolverChain() { clear(); }

  // Deletes the adopted resolvers (newest first, then the default) and
  // forgets them all.
  void clear();

  // Null is ignored.
  void registerResolver(URIResolver *resolver, bool adopt);
  URIResolver *getDefault() const { return default_.resolver; }
  // Deletes the previous default when it was adopted and nothing else
  // refers to it; the same resolver again only updates the adopt flag.
  void setDefault(URIResolver *resolver, bool adopt);

  // Registered resolvers in registration order.
  const std::vector<URIResolverEntry, VintrelAllocator<URIResolverEntry> > &getRegistered() const
  {
    return registered_;
  }

  // The walks; errors without a query position get `location`.
  Sequence resolveDocument(const XMLCh *uri, DynamicContext *context, const LocationInfo *location,
                           const QueryPathNode *projection) const;
  Sequence resolveCollection(const XMLCh *uri, DynamicContext *context, const LocationInfo *location,
                             const QueryPathNode *projection) const;
  Sequence resolveDefaultCollection(DynamicContext *context, const QueryPathNode *projection) const;
  bool putDocument(const Node::Ptr &document, const XMLCh *uri, DynamicContext *context) const;

private:
  URIResolverChain(const URIResolverChain &);
  URIResolverChain &operator=(const URIResolverChain &);

  bool isReferenced(const URIResolver *resolver) const;

  std::vector<URIResolverEntry, VintrelAllocator<URIResolverEntry> > registered_;
  URIResolverEntry default_;
};

class ImplicitTimezone
{
public:
  // The machine's current offset from UTC as an xs:dayTimeDuration made by
  // the context's item factory.
  static RefCountPointer<const ATDurationOrDerived> fromMachine(const DynamicContext *context);
  // Raises the timezone range errors ([err:FODT0003]) for a duration that
  // is no valid timezone.
  static void check(const RefCountPointer<const ATDurationOrDerived> &duration, const DynamicContext *context);
};

#endif
