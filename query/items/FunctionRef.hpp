// FunctionRef: the interface of function items. A function item has no type
// annotation: its type URI and name are null.
#ifndef VINTREL_ITEMS_FUNCTIONREF_HPP
#define VINTREL_ITEMS_FUNCTIONREF_HPP

#include <cstddef>
#include <vector>

#include "items/Item.hpp"
#include "items/Result.hpp"
#include "utils/VintrelExport.h"

// Abstract base through which a function value can be asked for its name and argument count,
// called, or partly applied. The three kind tests and the two type getters are answered here; the
// rest is left to the implementing class.
class ATQNameOrDerived;
class LocationInfo;

class VINTREL_EXPORT FunctionRef : public Item
{
public:
  // Hides Item::Ptr, so that partialApply hands back a handle that can itself be executed or
  // applied again without a cast.
  typedef RefCountPointer<const FunctionRef> Ptr;

  virtual bool isNode() const { return false; }
  virtual bool isAtomicValue() const { return false; }
  virtual bool isFunction() const { return true; }

  virtual const XMLCh *getTypeURI() const { return 0; }
  virtual const XMLCh *getTypeName() const { return 0; }

  virtual RefCountPointer<const ATQNameOrDerived> getName(const DynamicContext *context) const = 0;
  virtual size_t getNumArgs() const = 0;
  virtual Result execute(const std::vector<Result> &args, DynamicContext *context,
                         const LocationInfo *location) const = 0;
  virtual FunctionRef::Ptr partialApply(AdoptedResult arg, unsigned int argumentNumber,
                                        DynamicContext *context, const LocationInfo *location) const = 0;

protected:
  FunctionRef() {}
};

#endif
