// VariableStoreTemplate: a scoped symbol table from (namespace URI, local
// name) to a value of type T. The global scope always exists; local and
// logical-block scopes open and close as a stack. URIs are given small ids
// by a string pool (0: never declared), so entries are keyed by the
// interned local name and an integer.
//
// Everything lives in the memory manager given to the constructor.
#ifndef VINTREL_CONTEXT_VARIABLESTORETEMPLATE_HPP
#define VINTREL_CONTEXT_VARIABLESTORETEMPLATE_HPP

#include <cassert>

#include <xercesc/util/RefHash2KeysTableOf.hpp>
#include <xercesc/util/XMemory.hpp>
#include <xercesc/util/StringPool.hpp>

#include "memory/XPath2MemoryManager.hpp"

template <class T>
class VarHashEntry : public xercesc::XMemory
{
public:
  virtual ~VarHashEntry() {}
  virtual T &getValue() = 0;
  virtual void setValue(const T &value) = 0;
};

template <class T>
class VarHashEntryImpl : public VarHashEntry<T>
{
public:
  explicit VarHashEntryImpl(const T &value) : value_(value) {}
  virtual T &getValue() { return value_; }
  virtual void setValue(const T &value) { value_ = value; }

private:
  T value_;
};

template <class T>
class VariableStoreTemplate
{
public:
  enum ScopeType {
    GLOBAL_SCOPE = 0,
    LOCAL_SCOPE = 1,
    LOGICAL_BLOCK_SCOPE = 2
  };

  class Scope : public xercesc::XMemory
  {
  public:
    Scope(XPath2MemoryManager *memMgr, ScopeType type)
      : type_(type), table_(17, true, memMgr), memMgr_(memMgr), next_(0) {}

    ScopeType getType() const { return type_; }
    VarHashEntry<T> *get(const XMLCh *name, int uriId) const
    {
      return const_cast<xercesc::RefHash2KeysTableOf<VarHashEntry<T> > &>(table_).get(name, uriId);
    }
    // Adopts `entry`, replacing (and deleting) one of the same name.
    void put(const XMLCh *name, int uriId, VarHashEntry<T> *entry)
    {
      table_.put(const_cast<XMLCh *>(name), uriId, entry);
    }
    void removeAll() { table_.removeAll(); }
    Scope *getNext() const { return next_; }
    void setNext(Scope *next) { next_ = next; }

  private:
    ScopeType type_;
    xercesc::RefHash2KeysTableOf<VarHashEntry<T> > table_;
    XPath2MemoryManager *memMgr_;
    Scope *next_;
  };

  explicit VariableStoreTemplate(XPath2MemoryManager *memMgr)
    : uriPool_(new(memMgr) xercesc::XMLStringPool(17, memMgr)), memMgr_(memMgr),
      global_(new(memMgr) Scope(memMgr, GLOBAL_SCOPE)), current_(0) {}

  ~VariableStoreTemplate()
  {
    clear();
    delete global_;
    delete uriPool_;
  }

  void clear()
  {
    while(current_ != 0) removeScope();
    global_->removeAll();
  }

  void addLocalScope() { addScope(LOCAL_SCOPE); }
  void addLogicalBlockScope() { addScope(LOGICAL_BLOCK_SCOPE); }

  void removeScope()
  {
    assert(current_ != NULL && "_current!=NULL");
    Scope *old = current_;
    current_ = old->getNext();
    delete old;
  }

  void setGlobalVar(const XMLCh *uri, const XMLCh *name, const T &value)
  {
    int id = uriId(uri, true);
    VarHashEntry<T> *entry = global_->get(name, id);
    if(entry != 0) entry->setValue(value);
    else global_->put(memMgr_->getPooledString(name), id, new(memMgr_) VarHashEntryImpl<T>(value));
  }

  void declareVar(const XMLCh *uri, const XMLCh *name, const T &value)
  {
    assert(current_ != NULL && "_current!=NULL");
    int id = uriId(uri, true);
    current_->put(memMgr_->getPooledString(name), id, new(memMgr_) VarHashEntryImpl<T>(value));
  }

  // The visible entry; null when none.
  VarHashEntry<T> *getVar(const XMLCh *uri, const XMLCh *name) const
  {
    int id = uriId(uri, false);
    if(id == 0) return 0;
    for(Scope *s = current_; s != 0; s = s->getNext()) {
      VarHashEntry<T> *entry = s->get(name, id);
      if(entry != 0) return entry;
      if(s->getType() == LOCAL_SCOPE) break;
    }
    return global_->get(name, id);
  }

  VarHashEntry<T> *getGlobalVar(const XMLCh *uri, const XMLCh *name) const
  {
    int id = uriId(uri, false);
    if(id == 0) return 0;
    return global_->get(name, id);
  }

private:
  VariableStoreTemplate(const VariableStoreTemplate &);
  VariableStoreTemplate &operator=(const VariableStoreTemplate &);

  void addScope(ScopeType type)
  {
    Scope *s = new(memMgr_) Scope(memMgr_, type);
    s->setNext(current_);
    current_ = s;
  }

  // Null and empty URIs are the same (no namespace). Lookups never add.
  int uriId(const XMLCh *uri, bool add) const
  {
    static const XMLCh empty[] = {0};
    if(uri == 0) uri = empty;
    int id = static_cast<int>(uriPool_->getId(uri));
    if(id != 0 || !add) return id;
    return static_cast<int>(uriPool_->addOrFind(memMgr_->getPooledString(uri)));
  }

  xercesc::XMLStringPool *uriPool_;
  XPath2MemoryManager *memMgr_;
  Scope *global_;
  Scope *current_;
};

#endif
