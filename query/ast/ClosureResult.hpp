// ClosureResult: evaluates an expression later in the variable and focus
// environment of the moment it was created: the context item, position and
// size, the document cache, and the values of the variables that the
// expression reads.
//
// ClosureEventGenerator does the same for event generation.
#ifndef VINTREL_AST_CLOSURERESULT_HPP
#define VINTREL_AST_CLOSURERESULT_HPP

#include <cstdint>

#include "context/VarStoreImpl.hpp"
#include "runtime/EventGenerator.hpp"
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
  // Counted and skipped by the wrapped result, in the captured environment.
  virtual long long count(DynamicContext *context);
  virtual long long skip(long long n, DynamicContext *context);
  virtual Item::Ptr last(DynamicContext *context);

private:
  ClosureResult(const ASTNode *ast, DynamicContext *context, const VariableStore *varStore);

  Item::Ptr contextItem_;
  uint64_t contextPosition_;
  uint64_t contextSize_;
  VarStoreImpl varStore_;
  DocumentCache *docCache_;
  Result result_;
};

// ClosureEventGenerator: the same captured environment for deferred event
// generation. Variables are always taken from the context's current store.
class ClosureEventGenerator : public ASTNodeEventGenerator
{
public:
  ClosureEventGenerator(const ASTNode *ast, DynamicContext *context, bool preserveNS, bool preserveType);

  // Sends the expression's events in the captured environment; returns the
  // next generator of the chain, or null.
  virtual EventGenerator::Ptr generateEvents(EventHandler *events, DynamicContext *context);

private:
  Item::Ptr contextItem_;
  uint64_t contextPosition_;
  uint64_t contextSize_;
  VarStoreImpl varStore_;
  DocumentCache *docCache_;
};

#endif
