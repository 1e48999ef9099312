// ASTVisitor: dispatch on the kind tables with its depth limit, and the
// default walks, generated from the kind tables: a built kind's walk hands
// each operand to the pass through the kind's own walkChildren (the
// class's, called directly, since the kind fixes the class); a kind not
// built yet has no operands known.
#include "ast/ASTVisitor.hpp"

#include <type_traits>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/TupleNode.hpp"
#include "ast/XQGlobalVariable.hpp"
#include "ast/XQUserFunction.hpp"
#include "simple-api/XQQuery.hpp"
// Generated from the kind table: every built class, complete.
#include "optimizer/ExpressionKinds.hpp"

void ASTVisitor::optimizeQuery(XQQuery *query)
{
  for(XQQuery *module : query->getImportedModules()) optimizeQuery(module);
  for(XQGlobalVariable *var : query->getVariables()) {
    if(var->getVariableExpr() != 0) var->setVariableExpr(optimize(const_cast<ASTNode *>(var->getVariableExpr())));
  }
  for(XQUserFunction *&func : query->getFunctions()) func = optimizeFunctionDef(func);
  if(query->getQueryBody() != 0) query->setQueryBody(optimize(const_cast<ASTNode *>(query->getQueryBody())));
}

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
#define VINTREL_DISPATCH_BUILT(value, E, Name, Class, Header) \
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
#define VINTREL_DISPATCH_BUILT(value, E, Name, Class, Header) \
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

XQUserFunction *ASTVisitor::optimizeFunctionDef(XQUserFunction *item)
{
  if(item->getFunctionBody() != 0) item->setFunctionBody(optimize(item->getFunctionBody()));
  if(item->getPattern() != 0) {
    for(VectorOfASTNode::iterator i = item->getPattern()->begin(); i != item->getPattern()->end(); ++i)
      *i = optimize(*i);
  }
  if(item->getTemplateInstance() != 0) item->setTemplateInstance(optimize(item->getTemplateInstance()));
  return item;
}

class ASTVisitor::OperandWalker : public ASTWalker
{
public:
  explicit OperandWalker(ASTVisitor *pass) : pass_(pass) {}
  ASTNode *walk(ASTNode *item) override { return pass_->optimize(item); }
  TupleNode *walkClause(TupleNode *item) override { return pass_->optimizeTupleNode(item); }

private:
  ASTVisitor *pass_;
};

// Every built kind makes its own copy: a kind that inherited the refusing
// default would fail only when a query's tree is copied.
#define VINTREL_DEFAULT_BUILT(number, E, Name, Class, Header)                            \
  static_assert(std::is_same<decltype(&Class::copy), ASTNode *(Class::*)(DynamicContext *) const>::value, \
                #Class " makes its own copy");                                           \
  ASTNode *ASTVisitor::optimize##Name(Class *item)                                        \
  {                                                                                      \
    OperandWalker walker(this);                                                          \
    item->Class::walkChildren(walker);                                                   \
    return item;                                                                         \
  }
// Kinds whose classes are not built yet: nothing is known of their children.
#define VINTREL_DEFAULT_PENDING(value, E, Name) \
  ASTNode *ASTVisitor::optimize##Name(ASTNode *item) { return item; }
VINTREL_AST_KINDS(VINTREL_DEFAULT_BUILT, VINTREL_DEFAULT_PENDING)
#undef VINTREL_DEFAULT_BUILT
#undef VINTREL_DEFAULT_PENDING

#define VINTREL_DEFAULT_TUPLE_BUILT(number, E, Name, Class, Header)                         \
  static_assert(std::is_same<decltype(&Class::copy), TupleNode *(Class::*)(DynamicContext *) const>::value, \
                #Class " makes its own copy");                                              \
  TupleNode *ASTVisitor::optimize##Name(Class *item)                                         \
  {                                                                                         \
    OperandWalker walker(this);                                                             \
    item->Class::walkChildren(walker);                                                      \
    return item;                                                                            \
  }
// Clause kinds not built yet: only the parent chain is known.
#define VINTREL_DEFAULT_TUPLE_PENDING(value, E, Name) \
  TupleNode *ASTVisitor::optimize##Name(TupleNode *item) { return ASTVisitor::optimizeUnknownTupleNode(item); }
VINTREL_TUPLE_KINDS(VINTREL_DEFAULT_TUPLE_BUILT, VINTREL_DEFAULT_TUPLE_PENDING)
#undef VINTREL_DEFAULT_TUPLE_BUILT
#undef VINTREL_DEFAULT_TUPLE_PENDING
