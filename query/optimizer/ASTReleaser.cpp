// ASTReleaser: the entry points, the steps every release ends with, and the
// release of the kinds not built yet. Each built kind's release is at the
// end of its own source file.
#include "optimizer/ASTReleaser.hpp"

#include "ast/ASTNodeImpl.hpp"
#include "ast/TupleNode.hpp"
#include "memory/XPath2MemoryManager.hpp"

ASTNode *ASTReleaser::releaseNode(ASTNode *item)
{
  ASTNodeImpl *node = static_cast<ASTNodeImpl *>(item);
  node->getStaticAnalysis().clear();
  node->getMemoryManager()->deallocate(node);
  return 0;
}

void ASTReleaser::releaseVector(const VectorOfASTNode &v)
{
  VectorOfASTNode &children = const_cast<VectorOfASTNode &>(v);
  VectorOfASTNode(children.get_allocator()).swap(children);
}

TupleNode *ASTReleaser::releaseClause(TupleNode *item)
{
  item->getMemoryManager()->deallocate(item);
  return 0;
}

void ASTReleaser::release(ASTNode *item)
{
  optimize(item);
}

void ASTReleaser::release(TupleNode *item)
{
  optimizeTupleNode(item);
}

// A release never stops half-way, so it has no depth limit: the trees it
// is given passed the limit when they were resolved, or are partial trees
// of a failed resolution.
ASTNode *ASTReleaser::optimize(ASTNode *item)
{
  if(item == 0) return 0;
  return dispatch(item);
}

TupleNode *ASTReleaser::optimizeTupleNode(TupleNode *item)
{
  if(item == 0) return 0;
  return dispatchTupleNode(item);
}

// Kinds not built yet: their children are unknown and stay with the memory
// manager; the node itself is still an ASTNodeImpl and is given back.
#define VINTREL_RELEASE_NOTHING(value, E, Name, Class, Header)
#define VINTREL_RELEASE_PENDING(value, E, Name) \
  ASTNode *ASTReleaser::optimize##Name(ASTNode *item) { return releaseNode(item); }
VINTREL_AST_KINDS(VINTREL_RELEASE_NOTHING, VINTREL_RELEASE_PENDING)
#undef VINTREL_RELEASE_PENDING

#define VINTREL_RELEASE_TUPLE_PENDING(value, E, Name)      \
  TupleNode *ASTReleaser::optimize##Name(TupleNode *item) \
  {                                                       \
    ASTVisitor::optimize##Name(item);                     \
    return releaseClause(item);                           \
  }
VINTREL_TUPLE_KINDS(VINTREL_RELEASE_NOTHING, VINTREL_RELEASE_TUPLE_PENDING)
#undef VINTREL_RELEASE_TUPLE_PENDING
#undef VINTREL_RELEASE_NOTHING
