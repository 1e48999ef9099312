// LetTuple: name resolution, hoisting above clauses it does not depend on,
// and its stream, which binds a buffered closure per tuple.
#include "ast/LetTuple.hpp"

#include "ast/ASTNode.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/ForTuple.hpp"
#include "ast/TupleResult.hpp"
#include "ast/XQNav.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "context/VariableNameMatch.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "fastxdm/FastXDMSoleNode.hpp"
#include "runtime/ClosureResult.hpp"
#include "runtime/ResultBuffer.hpp"
#include "utils/XPath2NSUtils.hpp"
#include "utils/XPath2Utils.hpp"
#include "optimizer/ASTCopier.hpp"
#include "optimizer/ASTReleaser.hpp"
#include "memory/XPath2MemoryManager.hpp"

namespace {

class LetTupleResult : public TupleResult
{
public:
  LetTupleResult(const LetTuple *ast, const TupleResult::Ptr &parent) : TupleResult(ast), ast_(ast), parent_(parent), value_(static_cast<ResultBufferImpl *>(0))
  {
  }

  virtual Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    if(sameVariable(namespaceURI, name, ast_->getVarURI(), ast_->getVarName()))
      return const_cast<ResultBuffer &>(value_).createResult();
    return parent_->getVar(namespaceURI, name);
  }

  // The value is a buffer, read as far as its readers went: it answers
  // only once some reader has taken all of it and found one item, so that
  // asking evaluates nothing (a let never read raises nothing).
  virtual Item::Ptr getSoleItem(const XMLCh *namespaceURI, const XMLCh *name) const
  {
    if(sameVariable(namespaceURI, name, ast_->getVarURI(), ast_->getVarName()))
      return value_.soleItem();
    return parent_->getSoleItem(namespaceURI, name);
  }

  virtual void getInScopeVariables(VarNames &variables) const
  {
    variables.push_back(VarNames::value_type(ast_->getVarURI(), ast_->getVarName()));
    parent_->getInScopeVariables(variables);
  }

  virtual bool next(DynamicContext *context)
  {
    context->testInterrupt();
    if(!parent_->next(context)) return false;
    if(boundFromWalk(context)) return true;
    // Nothing is computed yet: the closure captures the variables the
    // expression reads from the parent's current tuple.
    value_ = ResultBuffer(ClosureResult::create(ast_->getExpression(), context, parent_.get()),
                          ResultBufferImpl::UNLIMITED_COUNT);
    return true;
  }

private:
  // A path of child steps from a variable's node of the parent's tuple
  // that reaches one node or none is bound to that value at once: the
  // walk raises nothing and stops at a second node, and costs less than
  // the closure and the path's result it replaces. Other values, and
  // paths of several nodes, answer false and are bound as closures.
  bool boundFromWalk(DynamicContext *context)
  {
    const ASTNode *expr = ast_->getExpression();
    if(expr->getType() != ASTNode::NAV) return false;
    FastXDMSoleNode sole;
    {
      AutoVariableStoreReset reset(context, parent_.get());
      if(static_cast<const XQNav *>(expr)->visitFromSoleItem(sole, context) < 0 || sole.reached() > 1)
        return false;
    }
    value_ = ResultBuffer(sole.reached() == 0 ? Item::Ptr() : sole.item(), ResultBufferImpl::UNLIMITED_COUNT);
    return true;
  }

  const LetTuple *ast_;
  TupleResult::Ptr parent_;
  ResultBuffer value_;
};

bool sameName(const XMLCh *uri1, const XMLCh *name1, const XMLCh *uri2, const XMLCh *name2)
{
  return name2 != 0 && XPath2Utils::equals(name1, name2) && XPath2Utils::equals(uri1, uri2);
}

// Whether the let `let` (whose expression has the analysis `src`) may move
// above `parent`. Besides the variables the expression reads, the let may
// not pass a clause that binds its own name: after the move that clause's
// binding would hide the let's from every later reference.
bool canMoveAbove(const LetTuple *let, const StaticAnalysis &src, const TupleNode *parent)
{
  const XMLCh *uri = let->getVarURI(), *name = let->getVarName();
  switch(parent->getType()) {
  case TupleNode::CONTEXT_TUPLE: return false;
  case TupleNode::FOR: {
    const ForTuple *f = static_cast<const ForTuple *>(parent);
    if(f->getVarName() != 0 && src.isVariableUsed(f->getVarURI(), f->getVarName())) return false;
    if(f->getPosName() != 0 && src.isVariableUsed(f->getPosURI(), f->getPosName())) return false;
    if(sameName(uri, name, f->getVarURI(), f->getVarName()) || sameName(uri, name, f->getPosURI(), f->getPosName()))
      return false;
    return true;
  }
  case TupleNode::LET: {
    const LetTuple *l = static_cast<const LetTuple *>(parent);
    if(src.isVariableUsed(l->getVarURI(), l->getVarName())) return false;
    if(sameName(uri, name, l->getVarURI(), l->getVarName())) return false;
    return canMoveAbove(let, src, parent->getParent());
  }
  case TupleNode::WHERE:
  case TupleNode::ORDER_BY: return canMoveAbove(let, src, parent->getParent());
  default: return true;
  }
}

} // namespace

LetTuple::LetTuple(TupleNode *parent, const XMLCh *varQName, ASTNode *expr, XPath2MemoryManager *mm)
  : TupleNode(LET, parent, mm), seqType_(0), varQName_(varQName), varURI_(0), varName_(0), varSrc_(mm), expr_(expr)
{
}

LetTuple::LetTuple(TupleNode *parent, const XMLCh *varURI, const XMLCh *varName, ASTNode *expr,
                   XPath2MemoryManager *mm)
  : TupleNode(LET, parent, mm), seqType_(0), varQName_(0), varURI_(varURI), varName_(varName), varSrc_(mm),
    expr_(expr)
{
}

TupleNode *LetTuple::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  setParent(getParent()->staticResolution(context));
  if(varName_ == 0 && varQName_ != 0) {
    const XMLCh *prefix = XPath2NSUtils::getPrefix(varQName_, context->getMemoryManager());
    varURI_ = prefix == 0 || *prefix == 0 ? 0 : context->getUriBoundToPrefix(prefix, this);
    varName_ = XPath2NSUtils::getLocalName(varQName_);
  }
  expr_ = expr_->staticResolution(context);
  return this;
}

TupleNode *LetTuple::staticTypingImpl(StaticContext *context)
{
  const StaticAnalysis &src = expr_->getStaticAnalysis();
  if(src.isUpdating())
    throw StaticErrorException(u"LetTuple::staticTypingSetup",
                               u"It is a static error for the let expression of a FLWOR expression to be an "
                               u"updating expression [err:XUST0001]",
                               this, __FILE__, __LINE__);

  // New nodes have a new identity per tuple: such a let stays where it is.
  if(!src.isCreative() && canMoveAbove(this, src, getParent())) return moveAboveParent(context);

  setMin(getParent()->getMin());
  setMax(getParent()->getMax());
  return this;
}

TupleNode *LetTuple::staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc)
{
  usedSrc.removeVariable(varURI_, varName_);
  usedSrc.add(expr_->getStaticAnalysis());
  setParent(getParent()->staticTypingTeardown(context, usedSrc));
  return this;
}

RefCountPointer<TupleResult> LetTuple::createResult(DynamicContext *context) const
{
  TupleResult::Ptr parent = getParent()->createResult(context);
  return new LetTupleResult(this, parent);
}

// ------------------------------------------------------------ passes
// The default walk over this kind's children (ASTVisitor), its copy
// (ASTCopier) and its release (ASTReleaser).

TupleNode *ASTVisitor::optimizeLetTuple(LetTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  item->setExpression(optimize(const_cast<ASTNode *>(item->getExpression())));
  return item;
}

TupleNode *ASTCopier::optimizeLetTuple(LetTuple *item)
{
  LetTuple *result = new(mm_) LetTuple(item->getParent(), item->getVarURI(), item->getVarName(),
                                       item->getExpression(), mm_);
  ASTVisitor::optimizeLetTuple(result);
  finishClause(result, item);
  result->getVarSRC().copy(item->getVarSRC());
  return result;
}

TupleNode *ASTReleaser::optimizeLetTuple(LetTuple *item)
{
  ASTVisitor::optimizeLetTuple(item);
  return releaseClause(item);
}
