// The members every built-in function class declares for the registry
// (FuncFactoryTemplate): its local name and arity range, its constructor
// from the argument vector, and its evaluation.
#ifndef VINTREL_AST_BUILTINFUNCTION_HPP
#define VINTREL_AST_BUILTINFUNCTION_HPP

#include "ast/ConstantFoldingFunction.hpp"

#define VINTREL_BUILTIN_FUNCTION(Class)                                    \
public:                                                                    \
  static const XMLCh name[];                                               \
  static const unsigned int minArgs;                                       \
  static const unsigned int maxArgs;                                       \
  Class(const VectorOfASTNode &args, XPath2MemoryManager *memMgr);         \
  Sequence createSequence(DynamicContext *context, int flags = 0) const override;

#endif
