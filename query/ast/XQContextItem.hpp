// XQContextItem: the context item expression ".", whose value is the
// dynamic context item.
#ifndef VINTREL_AST_XQCONTEXTITEM_HPP
#define VINTREL_AST_XQCONTEXTITEM_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/SingleResult.hpp"

class XQContextItem : public ASTNodeImpl
{
public:
  XQContextItem(XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  // Raises [err:XPDY0002] at `location` when `context` declares no context
  // item; a null context is not checked.
  static void checkContextItemType(const StaticContext *context, const LocationInfo *location);
};

// The context item; [err:XPDY0002] when there is none.
class ContextItemResult : public SingleResult
{
public:
  ContextItemResult(const LocationInfo *location);

  virtual Item::Ptr getSingleResult(DynamicContext *context) const;
};

#endif
