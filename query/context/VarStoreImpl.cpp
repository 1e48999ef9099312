// VarStoreImpl: bindings newest first, in front of an optional parent.
#include "context/VarStoreImpl.hpp"

#include <new>

#include "items/StaticAnalysis.hpp"
#include "context/VariableNameMatch.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

VarStoreImpl::VarStoreImpl(XPath2MemoryManager *memMgr, const VariableStore *parent)
  : bindings_(0), parent_(parent), memMgr_(memMgr), inlineUsed_(0)
{
}

VarStoreImpl::VarStoreImpl(const VarStoreImpl &other, XPath2MemoryManager *memMgr)
  : bindings_(0), parent_(other.parent_), memMgr_(memMgr), inlineUsed_(0)
{
  // Names are unique within `other`, so the reversed order finds the same.
  for(Binding *b = other.bindings_; b != 0; b = b->next) bind(b->uri, b->name, b->value);
}

// Prepends without looking for a duplicate; callers keep names unique.
void VarStoreImpl::bind(const XMLCh *uri, const XMLCh *name, const ResultBuffer &value)
{
  // Slots are handed out in order: with inlineUsed_ at 2 and room left, the binding goes at byte 2
  // * sizeof(Binding) and the count becomes 3.
  if(inlineUsed_ < INLINE_BINDINGS)
    bindings_ = new(inline_ + inlineUsed_++ * sizeof(Binding)) Binding(uri, name, value, bindings_);
  else
    bindings_ = new Binding(uri, name, value, bindings_);
}

VarStoreImpl::~VarStoreImpl()
{
  clear();
}

Result VarStoreImpl::getVar(const XMLCh *namespaceURI, const XMLCh *name) const
{
  for(Binding *b = bindings_; b != 0; b = b->next) {
    if(sameVariable(namespaceURI, name, b->uri, b->name)) return b->value.createResult();
  }
  if(parent_ != 0) return parent_->getVar(namespaceURI, name);
  return 0;
}

// Null does not prove the variable unbound: a binding found here answers without asking the
// parent, even when its soleItem is null.
Item::Ptr VarStoreImpl::getSoleItem(const XMLCh *namespaceURI, const XMLCh *name) const
{
  for(Binding *b = bindings_; b != 0; b = b->next) {
    if(sameVariable(namespaceURI, name, b->uri, b->name)) return b->value.soleItem();
  }
  if(parent_ != 0) return parent_->getSoleItem(namespaceURI, name);
  return Item::Ptr();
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
    // Replacing in place keeps names unique, as the copy constructor needs. A parent's variable of
    // the same name is hidden, not changed.
    if(XPath2Utils::equals(b->name, name) && XPath2Utils::equals(b->uri, namespaceURI)) {
      b->value = ResultBuffer(value, readCount);
      return;
    }
  }
  const XMLCh *pooledName = memMgr_->getPooledString(name);
  const XMLCh *pooledURI = memMgr_->getPooledString(namespaceURI);
  bind(pooledURI, pooledName, ResultBuffer(value, readCount));
}

// Binds each variable that src uses, with the name pointers of src, which must outlive the
// bindings. None may be bound here already: lookup would find the newer duplicate, but a copy,
// being reversed, the older.
void VarStoreImpl::cacheVariableStore(const StaticAnalysis &src, const VariableStore *store)
{
  for(StaticAnalysis::VarEntry *v = src.variablesUsed(); v != 0; v = v->prev) {
    // A sole item is buffered directly; anything else, also a null answer, goes through getVar.
    Item::Ptr item = store->getSoleItem(v->uri, v->name);
    if(item.notNull())
      bind(v->uri, v->name, ResultBuffer(item, ResultBufferImpl::UNLIMITED_COUNT));
    else
      bind(v->uri, v->name, ResultBuffer(store->getVar(v->uri, v->name), ResultBufferImpl::UNLIMITED_COUNT));
  }
}

void VarStoreImpl::clear()
{
  const unsigned char *const inlineEnd = inline_ + sizeof(inline_);
  while(bindings_ != 0) {
    // Read before the binding that holds it is destroyed.
    Binding *next = bindings_->next;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(bindings_);
    // The address tells where a binding lives. Inline ones lie in this object's own bytes, so they
    // are only destroyed; delete is for those from the heap.
    if(at >= inline_ && at < inlineEnd)
      bindings_->~Binding();
    else
      delete bindings_;
    bindings_ = next;
  }
  // Every inline binding is gone by now, so the slots can be filled again from the first.
  inlineUsed_ = 0;
}
