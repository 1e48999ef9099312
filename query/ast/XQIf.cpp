// XQIf: the test as an effective boolean value, typing as the union of the
// branches under the update rules, and evaluation through the chosen branch.
#include "ast/XQIf.hpp"

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "ast/XQEffectiveBooleanValue.hpp"
#include "context/DynamicContext.hpp"
#include "context/StaticContext.hpp"
#include "events/EventGenerator.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "items/ATBooleanOrDerived.hpp"
#include "ast/ClosureResult.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"

XQIf::XQIf(ASTNode *test, ASTNode *whenTrue, ASTNode *whenFalse, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(IF, memMgr), _test(test), _whenTrue(whenTrue), _whenFalse(whenFalse)
{
}

ASTNode *XQIf::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  XPath2MemoryManager *mm = context->getMemoryManager();
  ASTNodeImpl *ebv = new(mm) XQEffectiveBooleanValue(_test, mm);
  ebv->setLocationInfo(this);
  _test = ebv;

  _test = _test->staticResolution(context);
  _whenTrue = _whenTrue->staticResolution(context);
  _whenFalse = _whenFalse->staticResolution(context);
  return this;
}

ASTNode *XQIf::staticTypingImpl(StaticContext *)
{
  src_.clear();
  if(_test->getStaticAnalysis().isUpdating())
    VINTREL_RAISE(UpdatingIfCondition, this);
  src_.add(_test->getStaticAnalysis());

  const StaticAnalysis &thenSrc = _whenTrue->getStaticAnalysis();
  const StaticAnalysis &elseSrc = _whenFalse->getStaticAnalysis();
  src_.getStaticType() = thenSrc.getStaticType();
  src_.setProperties(thenSrc.getProperties());
  src_.add(thenSrc);

  if((src_.isUpdating() && !elseSrc.isUpdating() && !elseSrc.isPossiblyUpdating()) ||
     (!src_.isUpdating() && elseSrc.isUpdating() && !thenSrc.isPossiblyUpdating()))
    VINTREL_RAISE(MixedUpdatingOperands, this);

  src_.getStaticType() |= elseSrc.getStaticType();
  src_.setProperties(src_.getProperties() & elseSrc.getProperties());
  src_.add(elseSrc);
  return this;
}

const ASTNode *XQIf::chooseBranch(DynamicContext *context) const
{
  // The effective boolean value always yields exactly one xs:boolean.
  Result test = _test->createResult(context, 0);
  Item::Ptr value = test->next(context);
  if(static_cast<const ATBooleanOrDerived *>(value.get())->isTrue()) return _whenTrue;
  return _whenFalse;
}

Result XQIf::createResult(DynamicContext *, int) const
{
  return new IfResult(this);
}

RefCountPointer<EventGenerator> XQIf::generateEvents(EventHandler *, DynamicContext *context, bool preserveNS,
                                                     bool preserveType) const
{
  return new ClosureEventGenerator(chooseBranch(context), context, preserveNS, preserveType);
}

PendingUpdateList XQIf::createUpdateList(DynamicContext *context) const
{
  return chooseBranch(context)->createUpdateList(context);
}

XQIf::IfResult::IfResult(const XQIf *di) : ResultImpl(di), _di(di)
{
}

Item::Ptr XQIf::IfResult::nextOrTail(Result &tail, DynamicContext *context)
{
  // The branch carries on in our place; this result is gone afterwards.
  tail = ClosureResult::create(_di->chooseBranch(context), context);
  return 0;
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQIf::walkChildren(ASTWalker &walker)
{
  setTest(walker.walk(const_cast<ASTNode *>(getTest())));
  setWhenTrue(walker.walk(const_cast<ASTNode *>(getWhenTrue())));
  setWhenFalse(walker.walk(const_cast<ASTNode *>(getWhenFalse())));
}

ASTNode *XQIf::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  XQIf *result = new(mm) XQIf(getTest(), getWhenTrue(), getWhenFalse(), mm);
  return finishCopy(result, context);
}

