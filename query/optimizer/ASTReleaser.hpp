// ASTReleaser: gives a subtree's memory back to its memory manager in one
// post-order walk, without running destructors: each node's children are
// released first (the default walk stores null into the parent), then the
// node's own vectors are freed, its StaticAnalysis is cleared (returning its
// variable entries) and its block is deallocated. Strings, sequence types
// and other shared values stay with the memory manager. Each built kind's
// release is at the end of the kind's own source file.
#ifndef VINTREL_OPTIMIZER_ASTRELEASER_HPP
#define VINTREL_OPTIMIZER_ASTRELEASER_HPP

#include "optimizer/ASTVisitor.hpp"

class ASTReleaser : public ASTVisitor
{
public:
  ASTReleaser() : ASTVisitor(0) {}

  // Each accepts null and does nothing for it.
  void release(ASTNode *item);
  // The clause, every clause before it and their expressions.
  void release(TupleNode *item);

protected:
  virtual ASTNode *optimize(ASTNode *item);
  virtual TupleNode *optimizeTupleNode(TupleNode *item);

#define VINTREL_RELEASER_BUILT(value, E, Name, Class, Header) virtual ASTNode *optimize##Name(Class *item);
#define VINTREL_RELEASER_PENDING(value, E, Name) virtual ASTNode *optimize##Name(ASTNode *item);
  VINTREL_AST_KINDS(VINTREL_RELEASER_BUILT, VINTREL_RELEASER_PENDING)
#undef VINTREL_RELEASER_BUILT
#undef VINTREL_RELEASER_PENDING

#define VINTREL_RELEASER_TUPLE_BUILT(value, E, Name, Class, Header) virtual TupleNode *optimize##Name(Class *item);
#define VINTREL_RELEASER_TUPLE_PENDING(value, E, Name) virtual TupleNode *optimize##Name(TupleNode *item);
  VINTREL_TUPLE_KINDS(VINTREL_RELEASER_TUPLE_BUILT, VINTREL_RELEASER_TUPLE_PENDING)
#undef VINTREL_RELEASER_TUPLE_BUILT
#undef VINTREL_RELEASER_TUPLE_PENDING

  // The last steps of every release: a node's analysis gives back its
  // entries and its block goes back to its manager; a child vector held as a
  // member is freed in place; a clause's block goes back. Answer null.
  static ASTNode *releaseNode(ASTNode *item);
  static void releaseVector(const VectorOfASTNode &v);
  static TupleNode *releaseClause(TupleNode *item);
};

// The release of a kind that owns nothing but its children, for the kind's
// own source file.
#define VINTREL_RELEASE_PLAIN(Name, Class)          \
  ASTNode *ASTReleaser::optimize##Name(Class *item) \
  {                                                 \
    ASTVisitor::optimize##Name(item);               \
    return releaseNode(item);                       \
  }

#endif
