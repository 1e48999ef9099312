// StaticContext: the services of the static context that the foundation and
// the value model use. The full context interface and its implementation
// are built on this.
#ifndef VINTREL_CONTEXT_STATICCONTEXT_HPP
#define VINTREL_CONTEXT_STATICCONTEXT_HPP

#include <xercesc/util/XercesDefs.hpp>

class ItemFactory;
class LocationInfo;
class XPath2MemoryManager;

class StaticContext
{
public:
  virtual ~StaticContext() {}

  // The factory through which value classes create every value they return.
  virtual ItemFactory *getItemFactory() const = 0;
  // The context's region: interned texts and context-long objects.
  virtual XPath2MemoryManager *getMemoryManager() const = 0;

  // Null for a null or empty prefix; an unbound prefix raises
  // NamespaceLookupException "No namespace for prefix '...' [err:XPST0081]".
  virtual const XMLCh *getUriBoundToPrefix(const XMLCh *prefix, const LocationInfo *location) const = 0;
  // Null when no prefix is bound to `uri`.
  virtual const XMLCh *getPrefixBoundToUri(const XMLCh *uri) const = 0;
  // Null when none is declared.
  virtual const XMLCh *getDefaultElementAndTypeNS() const = 0;

  // True when type {uri}typeName is {uriToCheck}typeNameToCheck or derives
  // from it.
  virtual bool isTypeOrDerivedFromType(const XMLCh *uri, const XMLCh *typeName,
                                       const XMLCh *uriToCheck, const XMLCh *typeNameToCheck) const = 0;

  // True when document projection is switched on.
  virtual bool getProjection() const = 0;
};

#endif
