// VarTypeStoreImpl: every operation goes to the scoped table.
#include "context/VarTypeStoreImpl.hpp"

// Maps variable names to the addresses of StaticAnalysis records by forwarding to one
// VariableStoreTemplate of pointers, so scoping, URI ids and the ownership of entries are all
// settled there. The records are neither copied nor deleted here.
VarTypeStoreImpl::VarTypeStoreImpl(XPath2MemoryManager *memMgr) : store_(memMgr)
{
}

VarTypeStoreImpl::~VarTypeStoreImpl()
{
}

void VarTypeStoreImpl::clear()
{
  store_.clear();
}

void VarTypeStoreImpl::addLocalScope()
{
  store_.addLocalScope();
}

void VarTypeStoreImpl::addLogicalBlockScope()
{
  store_.addLogicalBlockScope();
}

void VarTypeStoreImpl::removeScope()
{
  store_.removeScope();
}

void VarTypeStoreImpl::declareGlobalVar(const XMLCh *namespaceURI, const XMLCh *name, const StaticAnalysis &value)
{
  store_.setGlobalVar(namespaceURI, name, &value);
}

const StaticAnalysis *VarTypeStoreImpl::getGlobalVar(const XMLCh *namespaceURI, const XMLCh *name) const
{
  VarHashEntry<const StaticAnalysis *> *entry = store_.getGlobalVar(namespaceURI, name);
  return entry != 0 ? entry->getValue() : 0;
}

void VarTypeStoreImpl::declareVar(const XMLCh *namespaceURI, const XMLCh *name, const StaticAnalysis &value)
{
  store_.declareVar(namespaceURI, name, &value);
}

const StaticAnalysis *VarTypeStoreImpl::getVar(const XMLCh *namespaceURI, const XMLCh *name) const
{
  // The table answers with its entry, not the record, so a miss has to be caught before getValue.
  // A name declared only outside the nearest local scope, and not global, is such a miss.
  VarHashEntry<const StaticAnalysis *> *entry = store_.getVar(namespaceURI, name);
  return entry != 0 ? entry->getValue() : 0;
}
