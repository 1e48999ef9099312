// ClosureResult: evaluates an expression later in the variable and focus
// environment of the moment it was created: the context item, position and
// size, the document cache, and the values of the variables that the
// expression reads.
#ifndef VINTREL_RUNTIME_CLOSURERESULT_HPP
#define VINTREL_RUNTIME_CLOSURERESULT_HPP

#include <cstdint>

#include "context/VarStoreImpl.hpp"
#include "runtime/ResultImpl.hpp"
#include "runtime/Result.hpp"

class ASTNode;
class DocumentCache;

class ClosureResult : public ResultImpl
{
public:
  // A closure when `ast` reads variables or the focus; otherwise simply the
  // expression's result. Variables are taken from `varStore`, or from the
  // context's current store when it is null.
  static Result create(const ASTNode *ast, DynamicContext *context, const VariableStore *varStore = 0);

  virtual ~ClosureResult();

  virtual Item::Ptr next(DynamicContext *context);
  // A tail call of the wrapped result replaces the whole closure.
  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

private:
  ClosureResult(const ASTNode *ast, DynamicContext *context, const VariableStore *varStore);

  Item::Ptr contextItem_;
  uint64_t contextPosition_;
  uint64_t contextSize_;
  VarStoreImpl varStore_;
  DocumentCache *docCache_;
  Result result_;
};

#endif
