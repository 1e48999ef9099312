// FuncFactory and ExternalFunction: the names and keys of functions.
#include "functions/ExternalFunction.hpp"
#include "functions/FuncFactory.hpp"

#include "memory/XPath2MemoryManager.hpp"
#include "utils/XPath2Utils.hpp"

FuncFactory::FuncFactory(const XMLCh *uri, const XMLCh *name, size_t minArgs, size_t maxArgs,
                         XPath2MemoryManager *memMgr)
  : uri_(memMgr->getPooledString(uri)),
    name_(memMgr->getPooledString(name)),
    uriName_(XPath2Utils::concatStrings(name, uri, memMgr)),
    minArgs_(minArgs),
    maxArgs_(maxArgs)
{
}

ExternalFunction::ExternalFunction(const XMLCh *uri, const XMLCh *name, size_t numberOfArgs,
                                   XPath2MemoryManager *memMgr)
  : uri_(memMgr->getPooledString(uri)),
    name_(memMgr->getPooledString(name)),
    uriName_(XPath2Utils::concatStrings(name, uri, memMgr)),
    numArgs_(numberOfArgs)
{
}
