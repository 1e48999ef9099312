// VarStoreImpl: the general variable store, a list of bindings (newest
// first) in front of an optional parent store. Each binding holds its value
// as a ResultBuffer, so that it can be read several times.
#ifndef VINTREL_CONTEXT_VARSTOREIMPL_HPP
#define VINTREL_CONTEXT_VARSTOREIMPL_HPP

#include "context/VariableStore.hpp"
#include "runtime/ResultBuffer.hpp"

class StaticAnalysis;
class XPath2MemoryManager;

class VarStoreImpl : public VariableStore
{
public:
  // Borrows both; `parent` may be null.
  VarStoreImpl(XPath2MemoryManager *memMgr, const VariableStore *parent);
  // A store with `other`'s parent and its bindings, sharing each value
  // buffer (reads through either store count against one read count).
  VarStoreImpl(const VarStoreImpl &other, XPath2MemoryManager *memMgr);
  virtual ~VarStoreImpl();

  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const;
  // A bound value's item when its buffer already holds all of the value
  // and that is one item; the parent answers names not bound here.
  virtual Item::Ptr getSoleItem(const XMLCh *namespaceURI, const XMLCh *name) const;
  virtual void getInScopeVariables(VarNames &variables) const;

  // Binds or rebinds a variable. `readCount` is how often the value will be
  // read, or ResultBufferImpl::UNLIMITED_COUNT when the caller cannot tell;
  // the buffer lets go of the value at the last counted read.
  void setVar(const XMLCh *namespaceURI, const XMLCh *name, AdoptedResult value, unsigned int readCount);

  // Binds, at the head of the list, every variable that `src` lists as used
  // to a buffer over its current value in `store`, readable any number of
  // times. An existing binding of the same name is shadowed, not replaced.
  // A value `store` holds as one item is bound as that item.
  void cacheVariableStore(const StaticAnalysis &src, const VariableStore *store);

  // Deletes every binding.
  void clear();

private:
  VarStoreImpl(const VarStoreImpl &);
  VarStoreImpl &operator=(const VarStoreImpl &);

  struct Binding
  {
    Binding(const XMLCh *u, const XMLCh *n, const ResultBuffer &v, Binding *nx)
      : uri(u), name(n), value(v), next(nx) {}

    const XMLCh *uri;
    const XMLCh *name;
    ResultBuffer value;
    Binding *next;
  };

  // A new binding at the head of the list: in the store's own space while
  // it lasts (a tuple's few variables are read next to its store, with no
  // allocation), on the heap after that.
  void bind(const XMLCh *uri, const XMLCh *name, const ResultBuffer &value);

  static const unsigned int INLINE_BINDINGS = 2;

  Binding *bindings_;
  const VariableStore *parent_;
  XPath2MemoryManager *memMgr_;
  unsigned int inlineUsed_;
  alignas(Binding) unsigned char inline_[INLINE_BINDINGS * sizeof(Binding)];
};

#endif
