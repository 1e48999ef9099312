// UApplyUpdates: the body of an updating main module. Pulling its result
// evaluates the body's pending update list and applies it through an
// update factory of the context's configuration; the value is empty. A
// body that turns out not to be updating takes the wrapper's place at
// static typing.
#ifndef VINTREL_UPDATE_UAPPLYUPDATES_HPP
#define VINTREL_UPDATE_UAPPLYUPDATES_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"
#include "schema/DocumentCache.hpp"

class PendingUpdateList;

class UApplyUpdates : public ASTNodeImpl
{
public:
  // Adopts `expr`; the revalidation mode is skip until static resolution
  // takes the context's.
  UApplyUpdates(ASTNode *expr, XPath2MemoryManager *memMgr);
  UApplyUpdates(ASTNode *expr, DocumentCache::ValidationMode valMode, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }
  DocumentCache::ValidationMode getRevalidationMode() const { return valMode_; }

  // Applies `pul` through a factory of the context's configuration, which
  // is deleted on every way out. An empty list makes no factory.
  static void apply(const PendingUpdateList &pul, DocumentCache::ValidationMode valMode, DynamicContext *context);

private:
  ASTNode *expr_;
  DocumentCache::ValidationMode valMode_;
};

// Applies the body's updates on the first pull; the sequence is empty.
class ApplyUpdatesResult : public ResultImpl
{
public:
  explicit ApplyUpdatesResult(const UApplyUpdates *ast);

  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

private:
  const UApplyUpdates *ast_;
};

#endif
