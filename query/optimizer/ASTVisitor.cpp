// ASTVisitor: dispatch on the kind tables and the default walks, which visit
// each child and store the answer back into the node.
#include "optimizer/ASTVisitor.hpp"

#include "ast/ExpressionDepth.hpp"
#include "ast/ForTuple.hpp"
#include "ast/LetTuple.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "ast/XQIf.hpp"
#include "ast/XQLiteral.hpp"
#include "ast/XQNumericLiteral.hpp"
#include "ast/XQOperator.hpp"
#include "ast/XQQNameLiteral.hpp"
#include "ast/XQQuantified.hpp"
#include "ast/XQReturn.hpp"
#include "ast/XQSequence.hpp"
#include "ast/XQVariable.hpp"
#include "optimizer/ExpressionKinds.hpp"

ASTNode *ASTVisitor::optimize(ASTNode *item)
{
  ExpressionDepth depth(item);
  return dispatch(item);
}

TupleNode *ASTVisitor::optimizeTupleNode(TupleNode *item)
{
  ExpressionDepth depth(item);
  return dispatchTupleNode(item);
}

ASTNode *ASTVisitor::dispatch(ASTNode *item)
{
  switch(item->getType()) {
#define VINTREL_DISPATCH_BUILT(value, E, Name, Class) \
  case ASTNode::E: return optimize##Name(static_cast<Class *>(item));
#define VINTREL_DISPATCH_PENDING(value, E, Name) \
  case ASTNode::E: return optimize##Name(item);
    VINTREL_AST_KINDS(VINTREL_DISPATCH_BUILT, VINTREL_DISPATCH_PENDING)
#undef VINTREL_DISPATCH_BUILT
#undef VINTREL_DISPATCH_PENDING
  default: break;
  }
  return optimizeUnknown(item);
}

TupleNode *ASTVisitor::dispatchTupleNode(TupleNode *item)
{
  switch(item->getType()) {
#define VINTREL_DISPATCH_BUILT(value, E, Name, Class) \
  case TupleNode::E: return optimize##Name(static_cast<Class *>(item));
#define VINTREL_DISPATCH_PENDING(value, E, Name) \
  case TupleNode::E: return optimize##Name(item);
    VINTREL_TUPLE_KINDS(VINTREL_DISPATCH_BUILT, VINTREL_DISPATCH_PENDING)
#undef VINTREL_DISPATCH_BUILT
#undef VINTREL_DISPATCH_PENDING
  default: break;
  }
  return optimizeUnknownTupleNode(item);
}

ASTNode *ASTVisitor::optimizeUnknown(ASTNode *item)
{
  return item;
}

TupleNode *ASTVisitor::optimizeUnknownTupleNode(TupleNode *item)
{
  if(item->getParent() != 0) item->setParent(optimizeTupleNode(item->getParent()));
  return item;
}

// Kinds whose classes are not built yet: nothing is known of their children.
#define VINTREL_DEFAULT_NOTHING(value, E, Name, Class)
#define VINTREL_DEFAULT_PENDING(value, E, Name) \
  ASTNode *ASTVisitor::optimize##Name(ASTNode *item) { return item; }
VINTREL_AST_KINDS(VINTREL_DEFAULT_NOTHING, VINTREL_DEFAULT_PENDING)
#undef VINTREL_DEFAULT_PENDING

// Clause kinds not built yet: only the parent chain is known.
#define VINTREL_DEFAULT_TUPLE_PENDING(value, E, Name) \
  TupleNode *ASTVisitor::optimize##Name(TupleNode *item) { return ASTVisitor::optimizeUnknownTupleNode(item); }
VINTREL_TUPLE_KINDS(VINTREL_DEFAULT_NOTHING, VINTREL_DEFAULT_TUPLE_PENDING)
#undef VINTREL_DEFAULT_TUPLE_PENDING
#undef VINTREL_DEFAULT_NOTHING


ASTNode *ASTVisitor::optimizeLiteral(XQLiteral *item)
{
  return item;
}

ASTNode *ASTVisitor::optimizeNumericLiteral(XQNumericLiteral *item)
{
  return item;
}

ASTNode *ASTVisitor::optimizeQNameLiteral(XQQNameLiteral *item)
{
  return item;
}

ASTNode *ASTVisitor::optimizeSequence(XQSequence *item)
{
  VectorOfASTNode &children = const_cast<VectorOfASTNode &>(item->getChildren());
  for(VectorOfASTNode::iterator i = children.begin(); i != children.end(); ++i) *i = optimize(*i);
  return item;
}

ASTNode *ASTVisitor::optimizeVariable(XQVariable *item)
{
  return item;
}

ASTNode *ASTVisitor::optimizeIf(XQIf *item)
{
  item->setTest(optimize(const_cast<ASTNode *>(item->getTest())));
  item->setWhenTrue(optimize(const_cast<ASTNode *>(item->getWhenTrue())));
  item->setWhenFalse(optimize(const_cast<ASTNode *>(item->getWhenFalse())));
  return item;
}

ASTNode *ASTVisitor::optimizeOperator(XQOperator *item)
{
  VectorOfASTNode &args = const_cast<VectorOfASTNode &>(item->getArguments());
  for(VectorOfASTNode::iterator i = args.begin(); i != args.end(); ++i) *i = optimize(*i);
  return item;
}

ASTNode *ASTVisitor::optimizeQuantified(XQQuantified *item)
{
  item->setParent(optimizeTupleNode(const_cast<TupleNode *>(item->getParent())));
  item->setExpression(optimize(const_cast<ASTNode *>(item->getExpression())));
  return item;
}

ASTNode *ASTVisitor::optimizeEffectiveBooleanValue(XQEffectiveBooleanValue *item)
{
  item->setExpression(optimize(const_cast<ASTNode *>(item->getExpression())));
  return item;
}

ASTNode *ASTVisitor::optimizeReturn(XQReturn *item)
{
  item->setParent(optimizeTupleNode(const_cast<TupleNode *>(item->getParent())));
  item->setExpression(optimize(const_cast<ASTNode *>(item->getExpression())));
  return item;
}

TupleNode *ASTVisitor::optimizeContextTuple(ContextTuple *item)
{
  return item;
}

TupleNode *ASTVisitor::optimizeForTuple(ForTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  item->setExpression(optimize(const_cast<ASTNode *>(item->getExpression())));
  return item;
}

TupleNode *ASTVisitor::optimizeLetTuple(LetTuple *item)
{
  item->setParent(optimizeTupleNode(item->getParent()));
  item->setExpression(optimize(const_cast<ASTNode *>(item->getExpression())));
  return item;
}
