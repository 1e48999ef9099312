// XQFunctionDeref: the function()? check on the called expression, typing,
// and the tail call into the function item.
#include "ast/XQFunctionDeref.hpp"

#include <vector>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQTreatAs.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "items/FunctionRef.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "ast/ClosureResult.hpp"
#include "schema/SequenceType.hpp"

static const XMLCh err_TBD[] = u"err:TBD";

XQFunctionDeref::XQFunctionDeref(ASTNode *expr, VectorOfASTNode *args, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(FUNCTION_DEREF, memMgr), expr_(expr), args_(args)
{
}

ASTNode *XQFunctionDeref::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  SequenceType *anyFunction =
    new(mm) SequenceType(new(mm) SequenceType::ItemType(0, 0), SequenceType::ZERO_OR_ONE);
  anyFunction->setLocationInfo(this);
  XQTreatAs *treat = new(mm) XQTreatAs(expr_, anyFunction, mm, err_TBD);
  treat->setLocationInfo(this);
  expr_ = treat->staticResolution(context);
  if(args_ != 0)
    for(VectorOfASTNode::iterator i = args_->begin(); i != args_->end(); ++i) *i = (*i)->staticResolution(context);
  return this;
}

ASTNode *XQFunctionDeref::staticTypingImpl(StaticContext *)
{
  src_.clear();
  src_.add(expr_->getStaticAnalysis());
  if(args_ != 0)
    for(VectorOfASTNode::iterator i = args_->begin(); i != args_->end(); ++i) src_.add((*i)->getStaticAnalysis());
  const StaticType *returnType = expr_->getStaticAnalysis().getStaticType().getReturnType();
  if(returnType != 0)
    src_.getStaticType() = *returnType;
  else
    src_.getStaticType() = StaticType(StaticType::ITEM_TYPE, 0, StaticType::UNLIMITED);
  // The called function's body is not known: it may read the focus.
  src_.contextItemUsed(true);
  src_.contextPositionUsed(true);
  src_.contextSizeUsed(true);
  return this;
}

Result XQFunctionDeref::createResult(DynamicContext *, int) const
{
  return new FunctionDerefResult(this);
}

FunctionDerefResult::FunctionDerefResult(const XQFunctionDeref *di) : ResultImpl(di), di_(di)
{
}

Item::Ptr FunctionDerefResult::nextOrTail(Result &tail, DynamicContext *context)
{
  Item::Ptr func = di_->getExpression()->createResult(context, 0)->next(context);
  if(func.isNull()) {
    // No function: the empty sequence, and no argument is evaluated.
    tail = Result(0);
    return 0;
  }
  std::vector<Result> args;
  const VectorOfASTNode *argExprs = di_->getArguments();
  if(argExprs != 0)
    for(VectorOfASTNode::const_iterator i = argExprs->begin(); i != argExprs->end(); ++i)
      args.push_back(ClosureResult::create(*i, context, 0));
  // Assigning the tail destroys this object; the location is copied first.
  LocationInfo location;
  location.setLocationInfo(this);
  tail = static_cast<const FunctionRef *>(func.get())->execute(args, context, &location);
  return 0;
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQFunctionDeref::walkChildren(ASTWalker &walker)
{
  setExpression(walker.walk(getExpression()));
  VectorOfASTNode *args = getArguments();
  if(args != 0)
    for(VectorOfASTNode::iterator i = args->begin(); i != args->end(); ++i) *i = walker.walk(*i);
}

ASTNode *XQFunctionDeref::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  VectorOfASTNode *args = 0;
  if(getArguments() != 0)
    args = new(mm->allocate(sizeof(VectorOfASTNode))) VectorOfASTNode(*getArguments(),
                                                                      VintrelAllocator<ASTNode *>(mm));
  XQFunctionDeref *result = new(mm) XQFunctionDeref(getExpression(), args, mm);
  return finishCopy(result, context);
}

void XQFunctionDeref::release()
{
  releaseOperands();
  VectorOfASTNode *args = getArguments();
  if(args != 0) {
    VectorOfASTNode(args->get_allocator()).swap(*args);
    getMemoryManager()->deallocate(args);
  }
  releaseNode();
}
