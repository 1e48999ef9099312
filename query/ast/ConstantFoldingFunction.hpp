// ConstantFoldingFunction: the base of functions whose result depends on
// their arguments alone. Its analysis records exactly what the arguments
// use, so a call with constant arguments is constant and the partial
// evaluator folds it.
#ifndef VINTREL_AST_CONSTANTFOLDINGFUNCTION_HPP
#define VINTREL_AST_CONSTANTFOLDINGFUNCTION_HPP

#include "ast/XQFunction.hpp"
#include "utils/VintrelExport.h"

class VINTREL_EXPORT ConstantFoldingFunction : public XQFunction
{
public:
  ConstantFoldingFunction(const XMLCh *name, unsigned int minArgs, unsigned int maxArgs, const char *paramDecl,
                          const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
    : XQFunction(name, minArgs, maxArgs, paramDecl, args, memMgr)
  {
  }

  virtual ASTNode *staticResolution(StaticContext *context);
  // Adds what the arguments use; a derived constructor sets the result
  // type, which this keeps.
  virtual ASTNode *staticTypingImpl(StaticContext *context);
};

#endif
