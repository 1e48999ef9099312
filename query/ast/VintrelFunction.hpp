// VintrelFunction: the engine's own extension functions share this base; it
// names their namespace and the prefix bound to it, and places each of its
// functions in that namespace.
#ifndef VINTREL_AST_VINTRELFUNCTION_HPP
#define VINTREL_AST_VINTRELFUNCTION_HPP

#include "ast/ConstantFoldingFunction.hpp"
#include "utils/VintrelExport.h"

class VINTREL_EXPORT VintrelFunction : public ConstantFoldingFunction
{
public:
  // "vintrel".
  static const XMLCh VintrelPrefix[];
  // The extension-function namespace.
  static const XMLCh XMLChFunctionURI[];

protected:
  VintrelFunction(const XMLCh *name, unsigned int minArgs, unsigned int maxArgs, const char *paramDecl,
                  const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
    : ConstantFoldingFunction(name, minArgs, maxArgs, paramDecl, args, memMgr)
  {
    fURI_ = XMLChFunctionURI;
  }
};

#endif
