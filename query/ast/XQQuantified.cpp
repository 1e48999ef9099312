// XQQuantified: resolution, typing and the early-stopping evaluation.
#include "ast/XQQuantified.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/TupleNode.hpp"
#include "ast/TupleResult.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/StaticContext.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"

// Decides both quantifiers with one loop over the tuples of the binding chain. Static resolution
// wraps the condition so that it yields a boolean, typing fixes the result to exactly one boolean,
// and QuantifiedResult does the work when its item is asked for. The loop relies on the wrapped
// condition, so staticResolution must come before evaluation.
XQQuantified::XQQuantified(Type qType, TupleNode *parent, ASTNode *expr, XPath2MemoryManager *mm)
  : ASTNodeImpl(QUANTIFIED, mm), type_(qType), parent_(parent), expr_(expr)
{
}

ASTNode *XQQuantified::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  parent_ = parent_->staticResolution(context);
  XPath2MemoryManager *mm = context->getMemoryManager();
  // getSingleResult casts the condition's item to a boolean without a check, and this wrapper
  // makes that hold for a condition such as a number. Wrapping here and not in the constructor
  // keeps copy from adding a second wrapper.
  ASTNodeImpl *ebv = new(mm) XQEffectiveBooleanValue(expr_, mm);
  ebv->setLocationInfo(this);
  expr_ = ebv->staticResolution(context);
  return this;
}

ASTNode *XQQuantified::staticTypingImpl(StaticContext *context)
{
  src_.clear();
  src_.add(expr_->getStaticAnalysis());
  src_.getStaticType() = StaticType(StaticType::BOOLEAN_TYPE, 1, 1);
  // The clauses get src_ once the condition's analysis is in it, and the chain may come back with
  // another head.
  parent_ = parent_->staticTypingTeardown(context, src_);
  return this;
}

Result XQQuantified::createResult(DynamicContext *, int) const
{
  return new QuantifiedResult(this);
}

Item::Ptr QuantifiedResult::getSingleResult(DynamicContext *context) const
{
  // This is the answer for no tuples: false for some, true for every. Only a differing condition
  // changes it, so for every, the conditions true, false, true stop at the second tuple with
  // false.
  bool answer = ast_->getQuantifierType() != XQQuantified::SOME;
  {
    AutoVariableStoreReset reset(context);
    TupleResult::Ptr tuples = ast_->getParent()->createResult(context);
    while(tuples->next(context)) {
      context->setVariableStore(tuples.get());
      Result condition = ast_->getExpression()->createResult(context, 0);
      Item::Ptr value = condition->next(context);
      bool v = static_cast<const ATBooleanOrDerived *>(value.get())->isTrue();
      // Puts the caller's variables back before the chain advances or the loop ends; the
      // condition's value has been read by then.
      reset.reset();
      if(v != answer) {
        answer = v;
        break;
      }
    }
  }
  return context->getItemFactory()->createBoolean(answer, context);
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQQuantified::walkChildren(ASTWalker &walker)
{
  setParent(walker.walkClause(const_cast<TupleNode *>(getParent())));
  setExpression(walker.walk(const_cast<ASTNode *>(getExpression())));
}

ASTNode *XQQuantified::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQQuantified *result = new(mm) XQQuantified(getQuantifierType(), getParent(), getExpression(),
                                               mm);
  return finishCopy(result, context);
}

