// The context objects a memory manager creates inside its region: collations
// and variable type stores. They are of the context layer, so they are made
// here rather than with the region bookkeeping of memory/BaseMemoryManager.cpp.
#include "memory/BaseMemoryManager.hpp"

#include "context/CollationImpl.hpp"
#include "context/VarTypeStoreImpl.hpp"

Collation *BaseMemoryManager::createCollation(CollationHelper *helper)
{
  return new(this) CollationImpl(this, helper);
}

VariableTypeStore *BaseMemoryManager::createVariableTypeStore()
{
  return new(this) VarTypeStoreImpl(this);
}
