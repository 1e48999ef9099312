// VarTypeStoreImpl: the variable type store of a context.
#ifndef VINTREL_CONTEXT_VARTYPESTOREIMPL_HPP
#define VINTREL_CONTEXT_VARTYPESTOREIMPL_HPP

#include "context/VariableTypeStore.hpp"

class XPath2MemoryManager;

class VarTypeStoreImpl : public VariableTypeStore
{
public:
  // An empty store; borrows `memMgr`.
  VarTypeStoreImpl(XPath2MemoryManager *memMgr) : memMgr_(memMgr) {}

private:
  XPath2MemoryManager *memMgr_;
};

#endif
