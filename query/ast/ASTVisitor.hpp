// ASTVisitor: the generic walker over expression trees that the rewriting
// passes derive from (static typer, partial evaluator, ...). It has one
// method per node kind and per clause kind, generated from the kind tables
// (ast/ASTKinds.hpp); dispatch is by the kind number the node reports. Each
// method answers the node that takes the given one's place; the default
// methods, generated too, visit the children through the node's own walk
// (walkChildren, ast/ASTWalker.hpp), store each child's answer back into
// the node and answer the node itself. A pass overrides the kinds it cares about and
// calls the default method to have the children walked, so every kind
// works in every pass at once.
//
// Kinds whose class is not built yet receive the plain node; their default
// walk visits nothing. The walk's depth is limited (ast/ExpressionDepth.hpp).
#ifndef VINTREL_AST_ASTVISITOR_HPP
#define VINTREL_AST_ASTVISITOR_HPP

#include "ast/ASTKinds.hpp"
#include "ast/ASTNode.hpp"
#include "ast/Optimizer.hpp"
#include "utils/VintrelExport.h"

#define VINTREL_VISITOR_FORWARD(value, E, Name, Class, Header) class Class;
#define VINTREL_VISITOR_NOTHING(value, E, Name)
VINTREL_AST_KINDS(VINTREL_VISITOR_FORWARD, VINTREL_VISITOR_NOTHING)
VINTREL_TUPLE_KINDS(VINTREL_VISITOR_FORWARD, VINTREL_VISITOR_NOTHING)
#undef VINTREL_VISITOR_FORWARD
#undef VINTREL_VISITOR_NOTHING

class TupleNode;
class XQUserFunction;

class VINTREL_EXPORT ASTVisitor : public Optimizer
{
public:
  ASTVisitor(Optimizer *parent = 0) : Optimizer(parent) {}
  virtual ~ASTVisitor() {}

protected:
  // Dispatch one level deeper: beyond ExpressionDepth::MAX_DEPTH nested
  // levels a StaticErrorException stops the walk. `item` must not be null.
  virtual ASTNode *optimize(ASTNode *item);
  virtual TupleNode *optimizeTupleNode(TupleNode *item);
  // The imported modules, the global variables' initialisers, the user
  // functions' bodies, then the body.
  virtual void optimizeQuery(XQQuery *query);
  // Dispatches on getType(); a kind outside the table goes to
  // optimizeUnknown. No depth limit: for walks that must not fail.
  ASTNode *dispatch(ASTNode *item);
  // Dispatches on TupleNode::getType(); an unknown clause kind goes to
  // optimizeUnknownTupleNode.
  TupleNode *dispatchTupleNode(TupleNode *item);

  virtual ASTNode *optimizeUnknown(ASTNode *item);
  virtual TupleNode *optimizeUnknownTupleNode(TupleNode *item);
  // A user function's definition: its body, each pattern expression in
  // place and its template instance, where present.
  virtual XQUserFunction *optimizeFunctionDef(XQUserFunction *item);

#define VINTREL_VISITOR_BUILT(value, E, Name, Class, Header) virtual ASTNode *optimize##Name(Class *item);
#define VINTREL_VISITOR_PENDING(value, E, Name) virtual ASTNode *optimize##Name(ASTNode *item);
  VINTREL_AST_KINDS(VINTREL_VISITOR_BUILT, VINTREL_VISITOR_PENDING)
#undef VINTREL_VISITOR_BUILT
#undef VINTREL_VISITOR_PENDING

#define VINTREL_VISITOR_TUPLE_BUILT(value, E, Name, Class, Header) virtual TupleNode *optimize##Name(Class *item);
#define VINTREL_VISITOR_TUPLE_PENDING(value, E, Name) virtual TupleNode *optimize##Name(TupleNode *item);
  VINTREL_TUPLE_KINDS(VINTREL_VISITOR_TUPLE_BUILT, VINTREL_VISITOR_TUPLE_PENDING)
#undef VINTREL_VISITOR_TUPLE_BUILT
#undef VINTREL_VISITOR_TUPLE_PENDING

  // Hands a node's operands to this pass's optimize and optimizeTupleNode.
  class OperandWalker;
};

#endif
