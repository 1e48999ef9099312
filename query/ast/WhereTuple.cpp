// WhereTuple: condition wrapping, the and-split, hoisting and the filtering
// stream.
#include "ast/WhereTuple.hpp"

#include "ast/ExpressionDepth.hpp"
#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/TupleResult.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQOperator.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "operators/And.hpp"
#include "optimizer/ASTCopier.hpp"
#include "optimizer/ASTReleaser.hpp"
#include "memory/XPath2MemoryManager.hpp"

namespace {

bool isAnd(const ASTNode *node)
{
  return node->getType() == ASTNode::OPERATOR &&
         static_cast<const XQOperator *>(node)->getOperatorName() == And::name;
}

// Whether a where clause reading what `src` records may move above `parent`.
bool whereMayMoveAbove(const StaticAnalysis &src, const TupleNode *parent)
{
  switch(parent->getType()) {
  case TupleNode::CONTEXT_TUPLE: return false;
  case TupleNode::FOR: {
    const ForTuple *f = static_cast<const ForTuple *>(parent);
    if(f->getVarName() != 0 && src.isVariableUsed(f->getVarURI(), f->getVarName())) return false;
    if(f->getPosName() != 0 && src.isVariableUsed(f->getPosURI(), f->getPosName())) return false;
    return true;
  }
  case TupleNode::LET: {
    const LetTuple *l = static_cast<const LetTuple *>(parent);
    return !src.isVariableUsed(l->getVarURI(), l->getVarName());
  }
  case TupleNode::WHERE: return whereMayMoveAbove(src, parent->getParent());
  default: return true;
  }
}

class WhereTupleResult : public TupleResult
{
public:
  WhereTupleResult(const WhereTuple *ast, const TupleResult::Ptr &parent)
    : TupleResult(ast), ast_(ast), parent_(parent)
  {
  }

  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    return parent_->getVar(namespaceURI, name);
  }

  virtual void getInScopeVariables(VarNames &variables) const { parent_->getInScopeVariables(variables); }

  virtual bool next(DynamicContext *context)
  {
    while(parent_->next(context)) {
      context->testInterrupt();
      AutoVariableStoreReset reset(context, parent_.get());
      Item::Ptr value = ast_->getExpression()->createResult(context, 0)->next(context);
      if(value.notNull() && static_cast<const ATBooleanOrDerived *>(value.get())->isTrue()) return true;
    }
    return false;
  }

private:
  const WhereTuple *ast_;
  TupleResult::Ptr parent_;
};

}

WhereTuple::WhereTuple(TupleNode *parent, ASTNode *expr, XPath2MemoryManager *mm)
  : TupleNode(WHERE, parent, mm), expr_(expr)
{
}

TupleNode *WhereTuple::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  setParent(getParent()->staticResolution(context));
  // An "and" wraps each of its operands itself, and is split at typing.
  if(!isAnd(expr_)) {
    ASTNode *ebv = new(context->getMemoryManager()) XQEffectiveBooleanValue(expr_, context->getMemoryManager());
    ebv->setLocationInfo(this);
    expr_ = ebv;
  }
  expr_ = expr_->staticResolution(context);
  return this;
}

TupleNode *WhereTuple::staticTypingImpl(StaticContext *context)
{
  if(expr_->getStaticAnalysis().isUpdating())
    throw StaticErrorException(u"WhereTuple::staticTypingSetup",
                               u"It is a static error for the where expression of a FLWOR expression to be an "
                               u"updating expression [err:XUST0001]",
                               this, __FILE__, __LINE__);

  if(context != 0 && isAnd(expr_)) {
    // One clause per operand, the first nearest the earlier clauses; each
    // may then move up on its own.
    XQOperator *conjunction = static_cast<XQOperator *>(expr_);
    VectorOfASTNode &args = const_cast<VectorOfASTNode &>(conjunction->getArguments());
    TupleNode *result = getParent();
    for(VectorOfASTNode::iterator i = args.begin(); i != args.end(); ++i) {
      WhereTuple *clause = new(getMemoryManager()) WhereTuple(result, *i, getMemoryManager());
      clause->setLocationInfo(this);
      *i = 0;
      result = clause->staticTypingImpl(context);
    }
    // The operands now belong to the new clauses: the emptied "and" and this
    // clause go back to the memory manager on their own.
    args.clear();
    conjunction->release();
    setParent(0);
    expr_ = 0;
    release();
    return result;
  }

  if(whereMayMoveAbove(expr_->getStaticAnalysis(), getParent())) return moveAboveParent(context);

  setMin(0);
  setMax(getParent()->getMax());
  return this;
}

TupleNode *WhereTuple::staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc)
{
  usedSrc.add(expr_->getStaticAnalysis());
  setParent(getParent()->staticTypingTeardown(context, usedSrc));
  return this;
}

RefCountPointer<TupleResult> WhereTuple::createResult(DynamicContext *context) const
{
  return new WhereTupleResult(this, getParent()->createResult(context));
}

// ------------------------------------------------------------ passes
// The default walk over this kind's children (ASTVisitor), its copy
// (ASTCopier) and its release (ASTReleaser).

TupleNode *ASTVisitor::optimizeWhereTuple(WhereTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  item->setExpression(optimize(item->getExpression()));
  return item;
}

TupleNode *ASTCopier::optimizeWhereTuple(WhereTuple *item)
{
  WhereTuple *result = new(mm_) WhereTuple(item->getParent(), item->getExpression(), mm_);
  ASTVisitor::optimizeWhereTuple(result);
  return finishClause(result, item);
}

TupleNode *ASTReleaser::optimizeWhereTuple(WhereTuple *item)
{
  ASTVisitor::optimizeWhereTuple(item);
  return releaseClause(item);
}
