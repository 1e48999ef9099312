// ASTWalker: what a node's or a clause's walkChildren hands its operands to.
// Each operand is given to walk (an expression) or walkClause (a clause) and
// replaced by what the walker answers, so one walk per kind serves every
// use: the optimiser's passes (ASTVisitor), the deep copy and the release.
//
// The copy and the release of the node kinds use the two walkers below;
// each kind writes its walk, its copy and any release of its own at the end
// of its source file (ast/ASTKinds.hpp says how a new kind is added).
#ifndef VINTREL_AST_ASTWALKER_HPP
#define VINTREL_AST_ASTWALKER_HPP

class ASTNode;
class DynamicContext;
class TupleNode;

class ASTWalker
{
public:
  // Each receives a non-null operand and answers what takes its place.
  virtual ASTNode *walk(ASTNode *item) = 0;
  virtual TupleNode *walkClause(TupleNode *item) = 0;

protected:
  ~ASTWalker() {}
};

// Replaces each operand by a deep copy in a dynamic context's memory
// manager; every level counts against the expression depth limit
// (ast/ExpressionDepth.hpp).
class ASTCopyWalker : public ASTWalker
{
public:
  explicit ASTCopyWalker(DynamicContext *context) : context_(context) {}
  ASTNode *walk(ASTNode *item) override;
  TupleNode *walkClause(TupleNode *item) override;

private:
  DynamicContext *context_;
};

// Releases each operand and stores null in its place. A release never stops
// half-way, so it has no depth limit: the trees it is given passed the limit
// when they were resolved, or are partial trees of a failed resolution.
class ASTReleaseWalker : public ASTWalker
{
public:
  ASTNode *walk(ASTNode *item) override;
  TupleNode *walkClause(TupleNode *item) override;
};

// The walk of a kind with one operand reached through
// getExpression/setExpression, for the kind's own source file.
#define VINTREL_WALK_EXPRESSION(Class)                                       \
  void Class::walkChildren(ASTWalker &walker)                                \
  {                                                                          \
    setExpression(walker.walk(const_cast<ASTNode *>(getExpression())));      \
  }

#endif
