// SingleVarStore: one variable placed in front of a dynamic context's
// current store for one evaluation (a typeswitch case variable). Fill
// `value`, install, evaluate, and let the caller's AutoVariableStoreReset
// (or unsetAsVariableStore) put the previous store back before it dies.
#ifndef VINTREL_CONTEXT_SINGLEVARSTORE_HPP
#define VINTREL_CONTEXT_SINGLEVARSTORE_HPP

#include "context/VariableStore.hpp"
#include "runtime/Sequence.hpp"

class DynamicContext;

class SingleVarStore : public VariableStore
{
public:
  SingleVarStore();

  // Keeps the name (borrowed) and installs itself in front of the
  // context's current store.
  void setAsVariableStore(const XMLCh *namespaceURI, const XMLCh *name, DynamicContext *context);
  void unsetAsVariableStore(DynamicContext *context);

  // Must be installed before it is read.
  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const;
  virtual void getInScopeVariables(VarNames &variables) const;

  // The variable's value; filled by the user before installing.
  Sequence value;

private:
  const XMLCh *uri_;
  const XMLCh *name_;
  const VariableStore *prev_;
};

#endif
