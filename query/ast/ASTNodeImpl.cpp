// ASTNodeImpl: the default operations of expression nodes, and the printed
// names of the node kinds.
#include "ast/ASTNodeImpl.hpp"

#include "ast/NavStepResult.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventGenerator.hpp"
#include "events/EventHandler.hpp"
#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/TupleNode.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/SequenceResult.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "exceptions/ErrorTable.hpp"

// Both row forms feed one macro: its trailing ... swallows the Class and Header that only BUILT
// rows carry. Row LITERAL becomes case LITERAL: return "Literal"; KIND_COUNT has no row and
// reaches the default.
const char *ASTNode::kindName(whichType kind)
{
  switch(kind) {
#define VINTREL_KIND_NAME(value, E, Name, ...) \
  case E: return #Name;
    VINTREL_AST_KINDS(VINTREL_KIND_NAME, VINTREL_KIND_NAME)
#undef VINTREL_KIND_NAME
  default: break;
  }
  return "Unknown";
}

// mm must be the manager the node was placed on, because releaseNode returns the block through it.
ASTNodeImpl::ASTNodeImpl(whichType type, XPath2MemoryManager *mm) : src_(mm), kind_(type), memMgr_(mm)
{
}

ASTNodeImpl::~ASTNodeImpl()
{
}

void ASTNodeImpl::release()
{
  // Operands go first: walkChildren reads fields inside the block that releaseNode frees.
  releaseOperands();
  releaseNode();
}

// Kinds not built yet cannot be reconstructed; sharing them between the two
// trees would free them twice.
ASTNode *ASTNodeImpl::copy(DynamicContext *) const
{
  cannotCopy(this);
}

void ASTNodeImpl::walkChildren(ASTWalker &)
{
}

void ASTNodeImpl::cannotCopy(const LocationInfo *where)
{
  VINTREL_RAISE(ExpressionNotCopyable, where);
}

ASTNode *ASTNodeImpl::finishCopy(ASTNodeImpl *result, DynamicContext *context) const
{
  ASTCopyWalker walker(context);
  // Until this walk, result points at this node's own operands. Each one is passed to
  // ASTCopyWalker, and the copy it answers is stored over the shared pointer; an operand
  // walkChildren missed would stay owned by both trees.
  result->walkChildren(walker);
  result->setLocationInfo(this);
  result->getStaticAnalysis().copy(getStaticAnalysis());
  return result;
}

void ASTNodeImpl::releaseOperands()
{
  ASTReleaseWalker walker;
  walkChildren(walker);
}

void ASTNodeImpl::releaseNode()
{
  // The block is deallocated without running the destructor, so whatever a node owns must be freed
  // explicitly before this point.
  src_.clear();
  memMgr_->deallocate(this);
}

void ASTNodeImpl::releaseVector(const VectorOfASTNode &v)
{
  VectorOfASTNode &children = const_cast<VectorOfASTNode &>(v);
  // The unnamed vector takes over the storage and frees it at the end of the statement, leaving
  // the member empty; clear() would keep the capacity allocated.
  VectorOfASTNode(children.get_allocator()).swap(children);
}

ASTNode *ASTCopyWalker::walk(ASTNode *item)
{
  if(item == 0) return 0;
  // Stays in scope until the nested copy returns, so every level of a recursive copy holds its
  // own.
  ExpressionDepth depth(item);
  return item->copy(context_);
}

TupleNode *ASTCopyWalker::walkClause(TupleNode *item)
{
  if(item == 0) return 0;
  ExpressionDepth depth(item);
  return item->copy(context_);
}

ASTNode *ASTReleaseWalker::walk(ASTNode *item)
{
  if(item != 0) item->release();
  // The null answer overwrites the operand's pointer, so no dangling pointer remains.
  return 0;
}

TupleNode *ASTReleaseWalker::walkClause(TupleNode *item)
{
  if(item != 0) item->release();
  return 0;
}

bool ASTNodeImpl::isSubsetOf(const ASTNode *) const
{
  // Even a node compared with itself gets false unless its kind overrides this.
  return false;
}

bool ASTNodeImpl::isEqualTo(const ASTNode *) const
{
  return false;
}

ASTNode::whichType ASTNodeImpl::getType() const
{
  return kind_;
}

XPath2MemoryManager *ASTNodeImpl::getMemoryManager() const
{
  return memMgr_;
}

const StaticAnalysis &ASTNodeImpl::getStaticAnalysis() const
{
  return src_;
}

bool ASTNodeImpl::isConstant() const
{
  return !src_.isUsed();
}

bool ASTNodeImpl::isDateOrTimeAndHasNoTimezone(StaticContext *) const
{
  return src_.getStaticType().containsType(StaticType::TIMEZONE_TYPE);
}

Result ASTNodeImpl::iterateResult(AdoptedResult contextItems, DynamicContext *context) const
{
  if(src_.isContextSizeUsed()) {
    // The size must be known before the first evaluation: read ahead.
    Sequence seq = const_cast<Result &>(contextItems)->toSequence(context);
    uint64_t size = seq.getLength();
    // toSequence has consumed contextItems, so the items are replayed from seq; three items give a
    // size of 3.
    return new NavStepResult(Result(new SequenceResult(this, seq)), this, size);
  }
  return new NavStepResult(contextItems, this, 0);
}

RefCountPointer<EventGenerator> ASTNodeImpl::generateEvents(EventHandler *events, DynamicContext *context,
                                                            bool preserveNS, bool preserveType) const
{
  Result result = createResult(context, 0);
  Item::Ptr item;
  while((item = result->next(context)).notNull())
    item->generateEvents(events, context, preserveNS, preserveType);
  // The loop has drained the result, so no work is left to hand back.
  return RefCountPointer<EventGenerator>();
}

PendingUpdateList ASTNodeImpl::createUpdateList(DynamicContext *) const
{
  return PendingUpdateList();
}

ASTNode *ASTNodeImpl::substitute(ASTNode *&child)
{
  ASTNode *result = child;
  // child is a field of this node: cleared, it reaches the release walker as null and is skipped.
  // Otherwise release() would free the node being returned.
  child = 0;
  release();
  return result;
}
