// XQTypeswitch: case resolution and typing, compile-time pruning and choice
// (the cases pruned are released), and the three forms of evaluation with
// the chosen case's variable bound.
#include "ast/XQTypeswitch.hpp"

#include <memory>

#include "ast/ASTWalker.hpp"
#include "ast/ExpressionDepth.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "context/SingleVarStore.hpp"
#include "context/StaticContext.hpp"
#include "events/EventGenerator.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "ast/ClosureResult.hpp"
#include "runtime/ResultBuffer.hpp"
#include "runtime/Sequence.hpp"
#include "schema/SequenceType.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "memory/XPath2NSUtils.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "exceptions/ErrorTable.hpp"

using xercesc::XMLPlatformUtils;

// Carries a typeswitch from name resolution to evaluation, with each pass changing the node in
// place for the next. Resolution fills in the variables' URIs and local names. Typing merges the
// branches into src_ and may shorten cases_ or replace default_, so evaluation sees only the
// branches that are left. Items, events and updates all go through CaseScope, which calls
// chooseCase and binds the variable. Two null pointers carry meaning throughout: a null qname_ is
// a branch without a variable, a null seqType_ is the default. A case that does not match shows
// itself as an XPath2TypeMatchException.
static const XMLCh emptyCode[] = {0};

XQTypeswitch::Case::Case(const XMLCh *qname, SequenceType *seqType, ASTNode *expr)
  : qname_(qname), uri_(0), name_(0), seqType_(seqType), expr_(expr)
{
}

XQTypeswitch::Case::Case(const XMLCh *qname, const XMLCh *uri, const XMLCh *name, SequenceType *seqType,
                         ASTNode *expr)
  : qname_(qname), uri_(uri), name_(name), seqType_(seqType), expr_(expr)
{
}

void XQTypeswitch::Case::staticResolution(StaticContext *context)
{
  if(seqType_ != 0) seqType_->staticResolution(context);
  expr_ = expr_->staticResolution(context);
  if(qname_ != 0) {
    const XMLCh *prefix = XPath2NSUtils::getPrefix(qname_, context->getMemoryManager());
    // An unprefixed name is in no namespace: "x" gets a null URI and the name "x", while "p:x"
    // gets the URI bound to "p" and the name "x".
    uri_ = prefix == 0 || *prefix == 0 ? 0 : context->getUriBoundToPrefix(prefix, this);
    name_ = XPath2NSUtils::getLocalName(qname_);
  }
}

// Branches may not mix updating and plain expressions, but a possibly updating one goes with
// either. After a possibly updating default, an updating case is accepted and a plain case after
// that raises. After a plain default, an updating case raises at once. The default is merged first
// and has no sequence type, so it skips the test.
void XQTypeswitch::Case::staticTyping(StaticAnalysis &src, StaticContext *, bool &possiblyUpdating, bool first)
{
  const StaticAnalysis &caseSrc = expr_->getStaticAnalysis();
  if(seqType_ != 0) {
    if((src.isUpdating() && !caseSrc.isUpdating() && !caseSrc.isPossiblyUpdating()) ||
       (!src.isUpdating() && caseSrc.isUpdating() && !possiblyUpdating))
      VINTREL_RAISE(MixedUpdatingOperands, this);
  }
  // A variable the expression never reads is not bound at all.
  if(qname_ != 0 && !caseSrc.isVariableUsed(uri_, name_)) qname_ = 0;
  // Stays true only while every branch merged so far is possibly updating; one that is not settles
  // it for the rest.
  if(possiblyUpdating) possiblyUpdating = caseSrc.isPossiblyUpdating();

  // The first branch overwrites the type, so the operand's analysis, added earlier, does not leak
  // into the result type. Later branches widen the type and keep only the properties that all
  // share.
  if(first) {
    src.getStaticType() = caseSrc.getStaticType();
    src.setProperties(caseSrc.getProperties());
  }
  else {
    src.getStaticType() |= caseSrc.getStaticType();
    src.setProperties(src.getProperties() & caseSrc.getProperties());
  }

  // The case binds this variable itself, so it must not count as one the typeswitch needs from
  // outside.
  if(qname_ != 0)
    src.addExceptVariable(uri_, name_, caseSrc);
  else
    src.add(caseSrc);
}

XQTypeswitch::XQTypeswitch(ASTNode *expr, Cases *cases, Case *defaultCase, XPath2MemoryManager *memMgr)
  : ASTNodeImpl(TYPESWITCH, memMgr), expr_(expr), cases_(cases), default_(defaultCase)
{
}

ASTNode *XQTypeswitch::staticResolution(StaticContext *context)
{
  ExpressionDepth depth(this);
  expr_ = expr_->staticResolution(context);
  for(Cases::iterator i = cases_->begin(); i != cases_->end(); ++i) (*i)->staticResolution(context);
  default_->staticResolution(context);
  return this;
}

// Starts from a cleared src_, so it can run again after pruning. The default goes first because it
// is the one branch that always exists.
void XQTypeswitch::typeCases(StaticContext *context, bool withOperand)
{
  src_.clear();
  bool possiblyUpdating = true;
  if(withOperand) src_.add(expr_->getStaticAnalysis());
  default_->staticTyping(src_, context, possiblyUpdating, true);
  for(Cases::iterator i = cases_->begin(); i != cases_->end(); ++i)
    (*i)->staticTyping(src_, context, possiblyUpdating, false);
  src_.possiblyUpdating(possiblyUpdating);
}

ASTNode *XQTypeswitch::staticTypingImpl(StaticContext *context)
{
  const StaticAnalysis &operand = expr_->getStaticAnalysis();
  if(operand.isUpdating())
    VINTREL_RAISE(UpdatingTypeswitchOperand, this);
  typeCases(context, true);
  // Without a context no sequence type can be turned into a static type and no operand evaluated,
  // so every case stays.
  if(context == 0) return this;

  if(operand.isUsed()) {
    // Prune by static types.
    const StaticType &s = operand.getStaticType();
    Cases retained{Cases::allocator_type(getMemoryManager())};
    Cases::iterator i = cases_->begin();
    for(; i != cases_->end(); ++i) {
      StaticType c;
      bool isExact = false;
      (*i)->getSequenceType()->getStaticType(c, context, isExact, *i);
      // Proves a match for every possible value: an operand of exactly one element (1 to 1) always
      // fits a case of any number of elements, since 1 >= 0 and the case's maximum is at least 1.
      // An inexact static type proves nothing, so isExact is required.
      if(isExact && s.isType(c) && s.getMin() >= c.getMin() && c.getMax() >= s.getMax()) {
        // Always matches: it is the default from now on.
        chooseAsDefault(*i);
        // Steps past the new default, which the loop below would otherwise release.
        ++i;
        break;
      }
      // A case survives if the counts overlap and either the item types do or both sides allow the
      // empty sequence. An optional integer keeps a case for an optional string, as the empty
      // value matches both; an operand of exactly one item drops a case of range 0 to 0.
      if(s.getMax() >= c.getMin() && c.getMax() >= s.getMin() &&
         (s.containsType(c) || (c.getMin() == 0 && s.getMin() == 0)))
        retained.push_back(*i);
      else
        releaseCase(*i);
    }
    // The cases after one that always matches are never reached.
    for(; i != cases_->end(); ++i) releaseCase(*i);
    // An always-matching case is not in retained either, so this also holds when only the default
    // changed. The swap removes the released pointers from cases_ before typeCases walks it again.
    if(retained.size() < cases_->size()) {
      cases_->swap(retained);
      typeCases(context, true);
    }
    return this;
  }

  // A constant operand: the case is chosen now.
  std::unique_ptr<DynamicContext> dContext(context->createDynamicContext(XMLPlatformUtils::fgMemoryManager));
  dContext->setMemoryManager(context->getMemoryManager());
  // Held as a sequence because several cases may test the same value. Errors raised here leave
  // typing; only type mismatches are caught below.
  Sequence value = expr_->createResult(dContext.get(), 0)->toSequence(dContext.get());
  Case *chosen = 0;
  for(Cases::iterator i = cases_->begin(); i != cases_->end() && chosen == 0; ++i) {
    try {
      (*i)->getSequenceType()->matches(Result(value), *i, emptyCode)->toSequence(dContext.get());
      chosen = *i;
    }
    catch(const XPath2TypeMatchException &) {
    }
  }
  // With no match, chosen is null: every case is released and the default stays.
  for(Cases::iterator i = cases_->begin(); i != cases_->end(); ++i)
    if(*i != chosen) releaseCase(*i);
  cases_->clear();
  if(chosen != 0) chooseAsDefault(chosen);
  typeCases(context, false);
  return this;
}

// The former default is released before the pointer is overwritten. Clearing the sequence type
// marks the case as the default, which is not matched again.
void XQTypeswitch::chooseAsDefault(Case *c)
{
  releaseCase(default_);
  default_ = c;
  default_->setSequenceType(0);
}

// Frees the case's memory without running a destructor. The sequence type and the names are
// borrowed and stay.
void XQTypeswitch::releaseCase(Case *c)
{
  c->getExpression()->release();
  getMemoryManager()->deallocate(c);
}

const XQTypeswitch::Case *XQTypeswitch::chooseCase(DynamicContext *context, Sequence &value) const
{
  // The buffer lets the operand be evaluated once and read again by each case tried and by the
  // variable.
  ResultBuffer buffer(expr_->createResult(context, 0), ResultBufferImpl::UNLIMITED_COUNT);
  const Case *chosen = default_;
  for(Cases::const_iterator i = cases_->begin(); i != cases_->end(); ++i) {
    // Draining the result performs the match. Any exception but a mismatch ends the evaluation
    // instead of moving on to the next case.
    try {
      (*i)->getSequenceType()->matches(buffer.createResult(), *i, emptyCode)->toSequence(context);
    }
    catch(const XPath2TypeMatchException &) {
      continue;
    }
    chosen = *i;
    break;
  }
  if(chosen->isVariableUsed()) value = buffer.createResult()->toSequence(context);
  return chosen;
}

namespace {

// The chosen case with its variable bound, for the lifetime of the scope;
// the caller's store is back in force when it ends, also on an error.
class CaseScope
{
public:
  CaseScope(const XQTypeswitch *node, DynamicContext *context) : reset_(context), store_()
  {
    store_.value = Sequence(context->getMemoryManager());
    // The operand is evaluated before the store is installed, so it sees the caller's variables
    // and not the case's own.
    chosen_ = node->chooseCase(context, store_.value);
    if(chosen_->isVariableUsed()) store_.setAsVariableStore(chosen_->getURI(), chosen_->getName(), context);
  }
  const XQTypeswitch::Case *chosen() const { return chosen_; }

private:
  AutoVariableStoreReset reset_;
  SingleVarStore store_;
  const XQTypeswitch::Case *chosen_;
};

}

// Evaluates nothing yet; the operand is read and the case chosen in nextOrTail.
Result XQTypeswitch::createResult(DynamicContext *, int) const
{
  return new TypeswitchResult(this);
}

RefCountPointer<EventGenerator> XQTypeswitch::generateEvents(EventHandler *, DynamicContext *context,
                                                             bool preserveNS, bool preserveType) const
{
  // The scope ends on return, before the caller can run the generator, so the expression goes out
  // as a closure made while the variable is still bound.
  CaseScope scope(this, context);
  return new ClosureEventGenerator(scope.chosen()->getExpression(), context, preserveNS, preserveType);
}

PendingUpdateList XQTypeswitch::createUpdateList(DynamicContext *context) const
{
  // The update list is complete before the scope ends, so no closure is needed.
  CaseScope scope(this, context);
  return scope.chosen()->getExpression()->createUpdateList(context);
}

XQTypeswitch::TypeswitchResult::TypeswitchResult(const XQTypeswitch *di) : ResultImpl(di), di_(di)
{
}

// Yields no item itself: the null return comes with a tail, from which the chosen case's items are
// read.
Item::Ptr XQTypeswitch::TypeswitchResult::nextOrTail(Result &tail, DynamicContext *context)
{
  const XQTypeswitch *di = di_;
  CaseScope scope(di, context);
  // The closure captures what the case reads; assigning the tail destroys
  // this object, so nothing of it is used afterwards.
  tail = ClosureResult::create(scope.chosen()->getExpression(), context, 0);
  return 0;
}

// ------------------------------------------------------------ passes
// The walk over this kind's operands (walkChildren), its copy and its
// release, where it owns more than its operands.

void XQTypeswitch::walkChildren(ASTWalker &walker)
{
  // The walker may hand back a different node, so each result is stored in place of the old
  // operand.
  setExpression(walker.walk(getExpression()));
  XQTypeswitch::Cases *cases = getCases();
  for(XQTypeswitch::Cases::iterator i = cases->begin(); i != cases->end(); ++i)
    (*i)->setExpression(walker.walk((*i)->getExpression()));
  getDefaultCase()->setExpression(walker.walk(getDefaultCase()->getExpression()));
}

ASTNode *XQTypeswitch::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The list and its cases are new objects because passes overwrite case expressions in place;
  // sharing them would change both trees.
  XQTypeswitch::Cases *cases =
    new(mm->allocate(sizeof(XQTypeswitch::Cases))) XQTypeswitch::Cases(XQTypeswitch::Cases::allocator_type(mm));
  const XQTypeswitch::Cases *from = getCases();
  for(XQTypeswitch::Cases::const_iterator i = from->begin(); i != from->end(); ++i) {
    // The longer constructor carries over the resolved URI and name, which the shorter one would
    // leave null.
    XQTypeswitch::Case *c = new(mm) XQTypeswitch::Case((*i)->getQName(), (*i)->getURI(), (*i)->getName(),
                                                        (*i)->getSequenceType(), (*i)->getExpression());
    // Errors about a case are reported at the case's own location, so the copy needs it too.
    c->setLocationInfo(*i);
    cases->push_back(c);
  }
  const XQTypeswitch::Case *d = getDefaultCase();
  XQTypeswitch::Case *defaultCase =
    new(mm) XQTypeswitch::Case(d->getQName(), d->getURI(), d->getName(), d->getSequenceType(), d->getExpression());
  defaultCase->setLocationInfo(d);
  XQTypeswitch *result = new(mm) XQTypeswitch(getExpression(), cases, defaultCase, mm);
  return finishCopy(result, context);
}

void XQTypeswitch::release()
{
  // The operands go first, while the cases that point to them still exist.
  releaseOperands();
  XPath2MemoryManager *mm = getMemoryManager();
  XQTypeswitch::Cases *cases = getCases();
  for(XQTypeswitch::Cases::iterator i = cases->begin(); i != cases->end(); ++i) mm->deallocate(*i);
  mm->deallocate(getDefaultCase());
  // Swapping with an empty temporary frees the vector's buffer; deallocating the vector object
  // alone would leak it, as no destructor runs.
  XQTypeswitch::Cases(cases->get_allocator()).swap(*cases);
  mm->deallocate(cases);
  releaseNode();
}
