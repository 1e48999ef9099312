// StaticAnalysis: the list of variables read (interned names, entries in
// the memory manager) and the focus flags.
#include "ast/StaticAnalysis.hpp"

#include <new>

#include "memory/XPath2MemoryManager.hpp"

StaticAnalysis::StaticAnalysis(XPath2MemoryManager *memMgr)
  : contextItem_(false), contextPosition_(false), contextSize_(false), dynamicVariables_(0), memMgr_(memMgr)
{
}

// Reads the link before giving the entry back, since the block must not be touched afterwards.
StaticAnalysis::~StaticAnalysis()
{
  while(dynamicVariables_ != 0) {
    VarEntry *prev = dynamicVariables_->prev;
    memMgr_->deallocate(dynamicVariables_);
    dynamicVariables_ = prev;
  }
}

// Both names are interned first, so comparing pointers is enough to spot a variable already
// listed. Recording one twice adds nothing; a new one becomes the head of the list.
void StaticAnalysis::variableUsed(const XMLCh *namespaceURI, const XMLCh *name)
{
  namespaceURI = memMgr_->getPooledString(namespaceURI);
  name = memMgr_->getPooledString(name);
  for(VarEntry *v = dynamicVariables_; v != 0; v = v->prev)
    if(v->uri == namespaceURI && v->name == name) return;
  dynamicVariables_ = new(memMgr_->allocate(sizeof(VarEntry))) VarEntry(namespaceURI, name, dynamicVariables_);
}
