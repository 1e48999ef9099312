// FuncFactory: makes the call node of one function for a list of arguments.
// Function tables (FunctionLookup) hold factories under their name key, the
// local name immediately followed by the namespace URI, with the range of
// argument counts they accept. As two different (URI, local name) pairs can
// give one key, tables compare the URI and the name as well.
//
// FuncFactoryTemplate<T> is the factory of a built-in function class T,
// which declares its static `name`, `minArgs` and `maxArgs` and a
// constructor from the argument vector and a memory manager.
#ifndef VINTREL_AST_FUNCFACTORY_HPP
#define VINTREL_AST_FUNCFACTORY_HPP

#include <cstddef>
#include <type_traits>

#include <xercesc/util/XMemory.hpp>

#include "ast/ASTNode.hpp"
#include "ast/VintrelFunction.hpp"
#include "ast/XQFunction.hpp"
#include "utils/VintrelExport.h"

class XPath2MemoryManager;

class VINTREL_EXPORT FuncFactory : public xercesc::XMemory
{
public:
  virtual ~FuncFactory() {}

  // The call node over a copy of `args`, allocated from `memMgr`.
  virtual ASTNode *createInstance(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) const = 0;

  // Null for a factory without a name (an unnamed template).
  virtual const XMLCh *getName() const { return name_; }
  virtual const XMLCh *getURI() const { return uri_; }
  // Local name followed by the namespace URI.
  virtual const XMLCh *getURINameHash() const { return uriName_; }
  virtual size_t getMinArgs() const { return minArgs_; }
  virtual size_t getMaxArgs() const { return maxArgs_; }

  // Renames the factory and rebuilds its key; it must not be registered.
  void setURINameHash(const XMLCh *uri, const XMLCh *name);

protected:
  // Interns the name, the URI and the key in `memMgr`; `name` may be null.
  FuncFactory(const XMLCh *uri, const XMLCh *name, size_t minArgs, size_t maxArgs,
              XPath2MemoryManager *memMgr);

  const XMLCh *uri_;
  const XMLCh *name_;
  const XMLCh *uriName_;
  size_t minArgs_;
  size_t maxArgs_;
  XPath2MemoryManager *memMgr_;
};

template <class T>
class FuncFactoryTemplate : public FuncFactory
{
public:
  explicit FuncFactoryTemplate(XPath2MemoryManager *memMgr)
    : FuncFactory(std::is_base_of<VintrelFunction, T>::value ? VintrelFunction::XMLChFunctionURI
                                                              : XQFunction::XMLChFunctionURI,
                  T::name, T::minArgs, T::maxArgs, memMgr)
  {
  }

  // The lookup has checked the number of arguments.
  ASTNode *createInstance(const VectorOfASTNode &args, XPath2MemoryManager *memMgr) const override
  {
    return new(memMgr) T(args, memMgr);
  }
};

#endif
