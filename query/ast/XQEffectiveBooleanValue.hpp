// XQEffectiveBooleanValue: the xs:boolean a condition stands for. Conditions
// of if, where, quantifiers, logical operators and boolean functions are
// wrapped in it during static resolution; get() is the rule itself, for
// callers that hold the first two items of a sequence.
#ifndef VINTREL_AST_XQEFFECTIVEBOOLEANVALUE_HPP
#define VINTREL_AST_XQEFFECTIVEBOOLEANVALUE_HPP

#include "ast/ASTNodeImpl.hpp"
#include "runtime/ResultImpl.hpp"

class XQEffectiveBooleanValue : public ASTNodeImpl
{
public:
  // Adopts `expr`.
  XQEffectiveBooleanValue(ASTNode *expr, XPath2MemoryManager *memMgr);

  virtual void walkChildren(ASTWalker &walker);
  virtual ASTNode *copy(DynamicContext *context) const;
  virtual ASTNode *staticResolution(StaticContext *context);
  virtual ASTNode *staticTypingImpl(StaticContext *context);
  virtual Result createResult(DynamicContext *context, int flags = 0) const;

  ASTNode *getExpression() const { return expr_; }
  void setExpression(ASTNode *expr) { expr_ = expr; }

  // The effective boolean value of a sequence given by its first two items
  // (null where it has fewer); errors are reported at `location`.
  static bool get(const Item::Ptr &first, const Item::Ptr &second, DynamicContext *context,
                  const LocationInfo *location);

private:
  ASTNode *expr_;
};

// Yields exactly one xs:boolean, pulling at most two items of its parent.
class EffectiveBooleanValueResult : public ResultImpl
{
public:
  // Takes over `parent`.
  EffectiveBooleanValueResult(const LocationInfo *location, AdoptedResult parent);

  virtual Item::Ptr nextOrTail(Result &tail, DynamicContext *context);

private:
  Result parent_;
};

#endif
