// VarStoreImpl: bindings newest first, in front of an optional parent.
#include "context/VarStoreImpl.hpp"

#include "ast/StaticAnalysis.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "utils/XPath2Utils.hpp"

VarStoreImpl::VarStoreImpl(XPath2MemoryManager *memMgr, const VariableStore *parent)
  : bindings_(0), parent_(parent), memMgr_(memMgr)
{
}

VarStoreImpl::VarStoreImpl(const VarStoreImpl &other, XPath2MemoryManager *memMgr)
  : bindings_(0), parent_(other.parent_), memMgr_(memMgr)
{
  // Names are unique within `other`, so the reversed order finds the same.
  for(Binding *b = other.bindings_; b != 0; b = b->next)
    bindings_ = new Binding(b->uri, b->name, b->value, bindings_);
}

VarStoreImpl::~VarStoreImpl()
{
  clear();
}

Result VarStoreImpl::getVar(const XMLCh *namespaceURI, const XMLCh *name) const
{
  for(Binding *b = bindings_; b != 0; b = b->next) {
    if(XPath2Utils::equals(b->name, name) && XPath2Utils::equals(b->uri, namespaceURI))
      return b->value.createResult();
  }
  if(parent_ != 0) return parent_->getVar(namespaceURI, name);
  return 0;
}

void VarStoreImpl::getInScopeVariables(VarNames &variables) const
{
  for(Binding *b = bindings_; b != 0; b = b->next)
    variables.push_back(std::make_pair(b->uri, b->name));
  if(parent_ != 0) parent_->getInScopeVariables(variables);
}

void VarStoreImpl::setVar(const XMLCh *namespaceURI, const XMLCh *name, AdoptedResult value,
                          unsigned int readCount)
{
  for(Binding *b = bindings_; b != 0; b = b->next) {
    if(XPath2Utils::equals(b->name, name) && XPath2Utils::equals(b->uri, namespaceURI)) {
      b->value = ResultBuffer(value, readCount);
      return;
    }
  }
  const XMLCh *pooledName = memMgr_->getPooledString(name);
  const XMLCh *pooledURI = memMgr_->getPooledString(namespaceURI);
  bindings_ = new Binding(pooledURI, pooledName, ResultBuffer(value, readCount), bindings_);
}

void VarStoreImpl::cacheVariableStore(const StaticAnalysis &src, const VariableStore *store)
{
  for(StaticAnalysis::VarEntry *v = src.variablesUsed(); v != 0; v = v->prev) {
    ResultBuffer value(store->getVar(v->uri, v->name), ResultBufferImpl::UNLIMITED_COUNT);
    bindings_ = new Binding(v->uri, v->name, value, bindings_);
  }
}

void VarStoreImpl::clear()
{
  while(bindings_ != 0) {
    Binding *next = bindings_->next;
    delete bindings_;
    bindings_ = next;
  }
}
