// ClosureResult: an expression evaluated later in the environment captured
// at creation. Defined here, with the expressions it evaluates, so that
// runtime/ needs nothing of the expression trees.
#include "ast/ClosureResult.hpp"

#include "ast/ASTNode.hpp"
#include "context/StaticAnalysis.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"

// Decides from the static analysis alone, without evaluating anything. For an expression that
// reads neither variables nor focus, `varStore` is ignored and no environment is kept.
Result ClosureResult::create(const ASTNode *ast, DynamicContext *context, const VariableStore *varStore)
{
  const StaticAnalysis &src = ast->getStaticAnalysis();
  if(src.variablesUsed() != 0 || src.areContextFlagsUsed())
    return new ClosureResult(ast, context, varStore);
  return ast->createResult(context, 0);
}

// Takes the focus and document cache as they stand at creation: a closure made at position 3 of 5
// still reports 3 of 5 when it is pulled while the context stands at 1 of 2. `docCache_` is a
// plain pointer that is never released here, so the cache must outlive the closure.
ClosureResult::ClosureResult(const ASTNode *ast, DynamicContext *context, const VariableStore *varStore)
  : ResultImpl(ast), contextItem_(context->getContextItem()),
    contextPosition_(context->getContextPosition()), contextSize_(context->getContextSize()),
    varStore_(context->getMemoryManager(), 0), docCache_(context->getDocumentCache())
{
  try {
    // The store must be filled before it is installed below, since createResult may already read
    // variables.
    varStore_.cacheVariableStore(ast->getStaticAnalysis(),
                                 varStore != 0 ? varStore : context->getVariableStore());
    AutoVariableStoreReset reset(context, &varStore_);
    result_ = ast->createResult(context, 0);
  }
  catch(...) {
    // ~ClosureResult does not run when the constructor throws, so the captured values are dropped
    // here before the same exception goes on.
    varStore_.clear();
    throw;
  }
}

ClosureResult::~ClosureResult()
{
}

Item::Ptr ClosureResult::next(DynamicContext *context)
{
  // The guard comes before setDocumentCache so that it can restore the caller's cache. All three
  // guards undo their changes on return or on an exception, in reverse order.
  AutoDocumentCacheReset dcReset(context);
  context->setDocumentCache(docCache_);
  AutoContextInfoReset ciReset(context, contextItem_, contextPosition_, contextSize_);
  AutoVariableStoreReset vsReset(context, &varStore_);

  // `result_` keeps its place between calls, while the environment is installed anew for each pull
  // because the caller's may have changed.
  return result_->next(context);
}

Item::Ptr ClosureResult::nextOrTail(Result &tail, DynamicContext *context)
{
  AutoDocumentCacheReset dcReset(context);
  context->setDocumentCache(docCache_);
  AutoContextInfoReset ciReset(context, contextItem_, contextPosition_, contextSize_);
  AutoVariableStoreReset vsReset(context, &varStore_);

  // Passing on our own tail: a tail call made by the wrapped result
  // replaces the whole closure.
  return result_->nextOrTail(tail, context);
}

long long ClosureResult::count(DynamicContext *context)
{
  AutoDocumentCacheReset dcReset(context);
  context->setDocumentCache(docCache_);
  AutoContextInfoReset ciReset(context, contextItem_, contextPosition_, contextSize_);
  AutoVariableStoreReset vsReset(context, &varStore_);
  return result_->count(context);
}

long long ClosureResult::skip(long long n, DynamicContext *context)
{
  AutoDocumentCacheReset dcReset(context);
  context->setDocumentCache(docCache_);
  AutoContextInfoReset ciReset(context, contextItem_, contextPosition_, contextSize_);
  AutoVariableStoreReset vsReset(context, &varStore_);
  return result_->skip(n, context);
}

Item::Ptr ClosureResult::last(DynamicContext *context)
{
  AutoDocumentCacheReset dcReset(context);
  context->setDocumentCache(docCache_);
  AutoContextInfoReset ciReset(context, contextItem_, contextPosition_, contextSize_);
  AutoVariableStoreReset vsReset(context, &varStore_);
  return result_->last(context);
}

// Unlike ClosureResult::create, this captures the environment whatever the expression reads, and
// evaluates nothing until generateEvents.
ClosureEventGenerator::ClosureEventGenerator(const ASTNode *ast, DynamicContext *context, bool preserveNS,
                                             bool preserveType)
  : ASTNodeEventGenerator(ast, preserveNS, preserveType), contextItem_(context->getContextItem()),
    contextPosition_(context->getContextPosition()), contextSize_(context->getContextSize()),
    varStore_(context->getMemoryManager(), 0), docCache_(context->getDocumentCache())
{
  varStore_.cacheVariableStore(ast->getStaticAnalysis(), context->getVariableStore());
}

EventGenerator::Ptr ClosureEventGenerator::generateEvents(EventHandler *events, DynamicContext *context)
{
  AutoDocumentCacheReset dcReset(context);
  context->setDocumentCache(docCache_);
  AutoContextInfoReset ciReset(context, contextItem_, contextPosition_, contextSize_);
  AutoVariableStoreReset vsReset(context, &varStore_);

  // The guards end with this call, so a generator returned from here runs later in its caller's
  // environment.
  return ast_->generateEvents(events, context, preserveNS_, preserveType_);
}
