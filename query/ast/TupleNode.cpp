// TupleNode: release and clause motion shared by every clause; the context
// tuple and its one-tuple stream.
#include "ast/TupleNode.hpp"

#include "ast/ASTWalker.hpp"
#include "context/StaticAnalysis.hpp"
#include "ast/TupleResult.hpp"
#include "context/DynamicContext.hpp"
#include "ast/ASTNodeImpl.hpp"
#include "memory/XPath2MemoryManager.hpp"

void TupleNode::release()
{
  releaseOperands();
  releaseClause();
}

TupleNode *TupleNode::copy(DynamicContext *) const
{
  ASTNodeImpl::cannotCopy(this);
}

void TupleNode::walkChildren(ASTWalker &walker)
{
  if(parent_ != 0) parent_ = walker.walkClause(parent_);
}

TupleNode *TupleNode::finishCopy(TupleNode *result, DynamicContext *context) const
{
  ASTCopyWalker walker(context);
  result->walkChildren(walker);
  result->setLocationInfo(this);
  result->setMin(getMin());
  result->setMax(getMax());
  return result;
}

void TupleNode::releaseOperands()
{
  ASTReleaseWalker walker;
  walkChildren(walker);
}

void TupleNode::releaseClause()
{
  getMemoryManager()->deallocate(this);
}

TupleNode *TupleNode::moveAboveParent(StaticContext *context)
{
  // With C this clause and P its parent: C takes P's parent and is set up
  // again there (it may climb further); P then sits below what C became and
  // is set up again, and stands in C's old place.
  TupleNode *parent = parent_;
  parent_ = parent->parent_;
  TupleNode *moved = staticTypingImpl(context);
  parent->parent_ = moved;
  return parent->staticTypingImpl(context);
}

TupleNode *ContextTuple::staticResolution(StaticContext *)
{
  return this;
}

TupleNode *ContextTuple::staticTypingImpl(StaticContext *)
{
  setMin(1);
  setMax(1);
  return this;
}

TupleNode *ContextTuple::staticTypingTeardown(StaticContext *, StaticAnalysis &)
{
  return this;
}

RefCountPointer<TupleResult> ContextTuple::createResult(DynamicContext *) const
{
  return new ContextTupleResult(this);
}

ContextTupleResult::ContextTupleResult(const ContextTuple *ast) : TupleResult(ast), scope_(0)
{
}

Result ContextTupleResult::getVar(const XMLCh *namespaceURI, const XMLCh *name) const
{
  if(scope_ == 0) return Result(0);
  return scope_->getVar(namespaceURI, name);
}

void ContextTupleResult::getInScopeVariables(VarNames &variables) const
{
  if(scope_ != 0) scope_->getInScopeVariables(variables);
}

bool ContextTupleResult::next(DynamicContext *context)
{
  if(scope_ != 0) return false;
  scope_ = context->getVariableStore();
  return true;
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

TupleNode *ContextTuple::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  ContextTuple *result = new(mm) ContextTuple(mm);
  return finishCopy(result, context);
}

