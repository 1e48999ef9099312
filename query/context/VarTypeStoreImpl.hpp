// VarTypeStoreImpl: the variable type store of a static context, made by
// its memory manager's createVariableTypeStore.
#ifndef VINTREL_CONTEXT_VARTYPESTOREIMPL_HPP
#define VINTREL_CONTEXT_VARTYPESTOREIMPL_HPP

#include "context/VariableStoreTemplate.hpp"
#include "context/VariableTypeStore.hpp"

class XPath2MemoryManager;

class VarTypeStoreImpl : public VariableTypeStore
{
public:
  // An empty store; borrows `memMgr`.
  VarTypeStoreImpl(XPath2MemoryManager *memMgr);
  virtual ~VarTypeStoreImpl();

  virtual void clear();
  virtual void addLocalScope();
  virtual void addLogicalBlockScope();
  virtual void removeScope();
  virtual void declareGlobalVar(const XMLCh *namespaceURI, const XMLCh *name, const StaticAnalysis &value);
  virtual const StaticAnalysis *getGlobalVar(const XMLCh *namespaceURI, const XMLCh *name) const;
  virtual void declareVar(const XMLCh *namespaceURI, const XMLCh *name, const StaticAnalysis &value);
  virtual const StaticAnalysis *getVar(const XMLCh *namespaceURI, const XMLCh *name) const;

private:
  VariableStoreTemplate<const StaticAnalysis *> store_;
};

#endif
