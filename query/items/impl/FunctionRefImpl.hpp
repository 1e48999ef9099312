// FunctionRefImpl: the concrete function item of the function library. It
// recognises no interface key of its own.
#ifndef VINTREL_ITEMS_IMPL_FUNCTIONREFIMPL_HPP
#define VINTREL_ITEMS_IMPL_FUNCTIONREFIMPL_HPP

#include "items/FunctionRef.hpp"

class FunctionRefImpl : public FunctionRef
{
public:
  virtual void *getInterface(const XMLCh *) const { return 0; }

protected:
  FunctionRefImpl() {}
};

#endif
