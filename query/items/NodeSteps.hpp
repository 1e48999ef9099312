// Steps of the node accessors that both document models take alike: the
// text of a node serialised, a base URI as a sequence, and the accessors
// that read a node's type annotation.
#ifndef VINTREL_ITEMS_NODESTEPS_HPP
#define VINTREL_ITEMS_NODESTEPS_HPP

#include <xercesc/util/XercesDefs.hpp>

#include "items/DynamicContext.hpp"
#include "items/Node.hpp"
#include "items/Sequence.hpp"

class ATQNameOrDerived;

namespace NodeSteps {

// `node` serialised with its namespaces fixed up, in the context's memory
// (defined with the serialiser, in events/ItemEvents.cpp).
const XMLCh *serialize(const Node *node, const DynamicContext *context);

// `base` as an xs:anyURI, or the empty sequence where it is null or empty.
Sequence baseURISequence(const XMLCh *base, const DynamicContext *context);

// The base URI of the parent of `node`, which has none of its own.
Sequence parentBaseURI(const Node *node, const DynamicContext *context);

// The QName of the type annotation `uri`, `name`.
RefCountPointer<const ATQNameOrDerived> typeQName(const XMLCh *uri, const XMLCh *name,
                                                  const DynamicContext *context);

// The accessors over a type annotation, given as `annotate(uri, name)`.
template <class Annotate> const XMLCh *typeURI(const Annotate &annotate)
{
  const XMLCh *uri, *name;
  annotate(uri, name);
  return uri;
}

template <class Annotate> const XMLCh *typeName(const Annotate &annotate)
{
  const XMLCh *uri, *name;
  annotate(uri, name);
  return name;
}

template <class Annotate>
bool hasInstanceOfType(const Annotate &annotate, const XMLCh *typeURI, const XMLCh *typeName,
                       const DynamicContext *context)
{
  const XMLCh *uri, *name;
  annotate(uri, name);
  return context->isTypeOrDerivedFromType(uri, name, typeURI, typeName);
}

} // namespace NodeSteps

#endif
