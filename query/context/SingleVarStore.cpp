// SingleVarStore: one binding in front of the store it was installed over.
#include "context/SingleVarStore.hpp"

#include <cassert>

#include "items/DynamicContext.hpp"
#include "memory/XPath2Utils.hpp"

SingleVarStore::SingleVarStore() : uri_(0), name_(0), prev_(0)
{
}

void SingleVarStore::setAsVariableStore(const XMLCh *namespaceURI, const XMLCh *name, DynamicContext *context)
{
  uri_ = namespaceURI;
  name_ = name;
  // Taken before the next line replaces the store. Installing twice without unsetting would make
  // prev_ this object, and a lookup of another name would then never end.
  prev_ = context->getVariableStore();
  context->setVariableStore(this);
}

void SingleVarStore::unsetAsVariableStore(DynamicContext *context)
{
  context->setVariableStore(prev_);
}

Result SingleVarStore::getVar(const XMLCh *namespaceURI, const XMLCh *name) const
{
  if(XPath2Utils::equals(name, name_) && XPath2Utils::equals(namespaceURI, uri_))
    return Result(value);
  // A name other than the bound one needs a previous store to ask.
  assert(prev_ != 0);
  return prev_->getVar(namespaceURI, name);
}

void SingleVarStore::getInScopeVariables(VarNames &variables) const
{
  // Comes first, so a variable it hides may follow again under the same name.
  variables.push_back(std::make_pair(uri_, name_));
  if(prev_ != 0) prev_->getInScopeVariables(variables);
}
