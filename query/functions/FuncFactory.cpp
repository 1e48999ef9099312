// FuncFactory and ExternalFunction: the names and keys of functions.
#include "functions/ExternalFunction.hpp"
#include "ast/FuncFactory.hpp"

#include "memory/XPath2MemoryManager.hpp"
#include "memory/XPath2Utils.hpp"

// The key is the local name directly followed by the URI, with no separator: name "sum" and URI
// "urn:x" give "sumurn:x". All three strings are made through the manager, so the factory does not
// depend on the caller's buffers.
FuncFactory::FuncFactory(const XMLCh *uri, const XMLCh *name, size_t minArgs, size_t maxArgs,
                         XPath2MemoryManager *memMgr)
  : uri_(memMgr->getPooledString(uri)),
    name_(memMgr->getPooledString(name)),
    uriName_(XPath2Utils::concatStrings(name, uri, memMgr)),
    minArgs_(minArgs),
    maxArgs_(maxArgs),
    memMgr_(memMgr)
{
}

// Replaces the URI, name and key together, since a key left from the old pair would no longer
// match them.
void FuncFactory::setURINameHash(const XMLCh *uri, const XMLCh *name)
{
  uri_ = memMgr_->getPooledString(uri);
  name_ = memMgr_->getPooledString(name);
  uriName_ = XPath2Utils::concatStrings(name, uri, memMgr_);
}

// Builds the key in the same order as FuncFactory, so equal names and URIs give equal keys.
ExternalFunction::ExternalFunction(const XMLCh *uri, const XMLCh *name, size_t numberOfArgs,
                                   XPath2MemoryManager *memMgr)
  : uri_(memMgr->getPooledString(uri)),
    name_(memMgr->getPooledString(name)),
    uriName_(XPath2Utils::concatStrings(name, uri, memMgr)),
    numArgs_(numberOfArgs)
{
}

// The arguments are not read, so nothing they would compute or raise happens here.
Result ExternalFunction::execute(const Arguments *, DynamicContext *) const
{
  return Result(0);
}

PendingUpdateList ExternalFunction::executeUpdate(const Arguments *, DynamicContext *) const
{
  return PendingUpdateList();
}
