// ASTNodeImpl: the default operations of expression nodes, and the printed
// names of the node kinds.
#include "ast/ASTNodeImpl.hpp"

#include "ast/NavStepResult.hpp"
#include "context/DynamicContext.hpp"
#include "events/EventGenerator.hpp"
#include "events/EventHandler.hpp"
#include "optimizer/ASTCopier.hpp"
#include "optimizer/ASTReleaser.hpp"
#include "optimizer/StaticTyper.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/SequenceResult.hpp"
#include "update/PendingUpdateList.hpp"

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

ASTNodeImpl::ASTNodeImpl(whichType type, XPath2MemoryManager *mm) : src_(mm), kind_(type), memMgr_(mm)
{
}

ASTNodeImpl::~ASTNodeImpl()
{
}

void ASTNodeImpl::release()
{
  ASTReleaser().release(this);
}

ASTNode *ASTNodeImpl::copy(DynamicContext *context) const
{
  return ASTCopier().copy(this, context);
}

bool ASTNodeImpl::isSubsetOf(const ASTNode *) const
{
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

ASTNode *ASTNodeImpl::staticTyping(StaticContext *context, StaticTyper *styper)
{
  if(styper == 0) {
    StaticTyper defaultTyper;
    return defaultTyper.run(this, context);
  }
  return styper->run(this, context);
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
  return RefCountPointer<EventGenerator>();
}

PendingUpdateList ASTNodeImpl::createUpdateList(DynamicContext *) const
{
  return PendingUpdateList();
}

ASTNode *ASTNodeImpl::substitute(ASTNode *&child)
{
  ASTNode *result = child;
  child = 0;
  release();
  return result;
}
