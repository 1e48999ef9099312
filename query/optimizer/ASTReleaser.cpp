// ASTReleaser: the post-order release of expression trees and clause chains.
#include "optimizer/ASTReleaser.hpp"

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
#include "memory/XPath2MemoryManager.hpp"

namespace {

// The last two steps for every node: its analysis gives back its entries,
// then its block goes back to its manager.
ASTNode *releaseNode(ASTNode *item)
{
  ASTNodeImpl *node = static_cast<ASTNodeImpl *>(item);
  node->getStaticAnalysis().clear();
  node->getMemoryManager()->deallocate(node);
  return 0;
}

// Frees a child vector held as a member, in place.
void releaseVector(const VectorOfASTNode &v)
{
  VectorOfASTNode &children = const_cast<VectorOfASTNode &>(v);
  VectorOfASTNode(children.get_allocator()).swap(children);
}

TupleNode *releaseClause(TupleNode *item)
{
  item->getMemoryManager()->deallocate(item);
  return 0;
}

} // namespace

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

// Plain nodes: the children, then the node.
#define VINTREL_RELEASE_PLAIN(Name, Class)              \
  ASTNode *ASTReleaser::optimize##Name(Class *item)     \
  {                                                     \
    ASTVisitor::optimize##Name(item);                   \
    return releaseNode(item);                           \
  }
VINTREL_RELEASE_PLAIN(Literal, XQLiteral)
VINTREL_RELEASE_PLAIN(NumericLiteral, XQNumericLiteral)
VINTREL_RELEASE_PLAIN(QNameLiteral, XQQNameLiteral)
VINTREL_RELEASE_PLAIN(Variable, XQVariable)
VINTREL_RELEASE_PLAIN(If, XQIf)
VINTREL_RELEASE_PLAIN(Quantified, XQQuantified)
VINTREL_RELEASE_PLAIN(EffectiveBooleanValue, XQEffectiveBooleanValue)
VINTREL_RELEASE_PLAIN(Return, XQReturn)
#undef VINTREL_RELEASE_PLAIN

ASTNode *ASTReleaser::optimizeSequence(XQSequence *item)
{
  ASTVisitor::optimizeSequence(item);
  releaseVector(item->getChildren());
  return releaseNode(item);
}

ASTNode *ASTReleaser::optimizeOperator(XQOperator *item)
{
  ASTVisitor::optimizeOperator(item);
  releaseVector(item->getArguments());
  return releaseNode(item);
}

// Kinds not built yet: their children are unknown and stay with the memory
// manager; the node itself is still an ASTNodeImpl and is given back.
#define VINTREL_RELEASE_NOTHING(value, E, Name, Class)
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

TupleNode *ASTReleaser::optimizeContextTuple(ContextTuple *item)
{
  ASTVisitor::optimizeContextTuple(item);
  return releaseClause(item);
}

TupleNode *ASTReleaser::optimizeForTuple(ForTuple *item)
{
  ASTVisitor::optimizeForTuple(item);
  return releaseClause(item);
}

TupleNode *ASTReleaser::optimizeLetTuple(LetTuple *item)
{
  ASTVisitor::optimizeLetTuple(item);
  return releaseClause(item);
}
