// ASTDebugHook: the listener calls round each evaluation of the wrapped
// expression, eager and lazy.
#include "debug/ASTDebugHook.hpp"

#include "ast/ASTWalker.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "debug/DebugListener.hpp"
#include "events/EventGenerator.hpp"
#include "exceptions/XQException.hpp"
#include "runtime/Sequence.hpp"
#include "runtime/PendingUpdateList.hpp"

// Reports each evaluation of a wrapped expression to the context's debug listener, and calls the
// expression directly when there is none. The eager path runs the expression to its end inside a
// frame local to the call; the lazy path returns a result object that carries the frame and
// reports every pull. When the expression fails eagerly, the listener's error call takes the place
// of exit and end, and if that call returns, the caller gets an empty answer. A lazy result uses
// its context pointer as late as its destructor, so the context must outlive it.
ASTDebugHook::ASTDebugHook(ASTNode *expr, XPath2MemoryManager *mm) : ASTNodeImpl(AST_DEBUG_HOOK, mm), expr_(expr)
{
  src_.copy(expr->getStaticAnalysis());
  setLocationInfo(expr);
}

ASTNode *ASTDebugHook::staticResolution(StaticContext *context)
{
  // Resolution may return a different node, so the operand is replaced; the hook itself stays in
  // the tree.
  expr_ = expr_->staticResolution(context);
  return this;
}

ASTNode *ASTDebugHook::staticTypingImpl(StaticContext *)
{
  // The analysis copied in the constructor dates from before resolution and may belong to a node
  // since replaced, so it is dropped and taken again from the present operand.
  src_.clear();
  src_.copy(expr_->getStaticAnalysis());
  return this;
}

bool ASTDebugHook::isConstant() const { return expr_->isConstant(); }

bool ASTDebugHook::isDateOrTimeAndHasNoTimezone(StaticContext *context) const
{
  return expr_->isDateOrTimeAndHasNoTimezone(context);
}

Result ASTDebugHook::createResult(DynamicContext *context, int) const
{
  DebugListener *listener = context->getDebugListener();
  if(listener == nullptr) return expr_->createResult(context, 0);
  if(listener->doLazyEvaluation()) return new ASTDebugHookResult(expr_, context);

  ASTStackFrame frame(expr_, context);
  AutoStackFrameReset reset(context, &frame);
  listener->start(&frame, context);
  listener->enter(&frame, context);
  // Declared outside the try so that an expression that throws leaves an empty sequence to return
  // once the listener's error call comes back.
  Sequence seq(context->getMemoryManager());
  try {
    // Turning the result into a sequence here forces the whole evaluation to happen between enter
    // and exit; an unread lazy result would do its work after the frame is gone.
    seq = expr_->createResult(context, 0)->toSequence(context);
    listener->exit(&frame, context);
    listener->end(&frame, context);
  }
  catch(XQException &e) {
    listener->error(e, &frame, context);
  }
  return seq;
}

Result ASTDebugHook::iterateResult(AdoptedResult contextItems, DynamicContext *context) const
{
  DebugListener *listener = context->getDebugListener();
  if(listener == nullptr) return expr_->iterateResult(contextItems, context);
  // Both settings are needed to run the operand's own iteration under one frame; with either off,
  // the base class does the iterating.
  if(listener->doLazyEvaluation() && listener->doFocusOptimizations())
    return new ASTDebugHookResult(contextItems, expr_, context);
  return ASTNodeImpl::iterateResult(contextItems, context);
}

namespace {

// One eager call of the wrapped expression in a frame of its own: start and
// enter, the call, exit and end; on an error only the listener's error, and
// `failed` is what the call then answers.
template <class T, class Call>
T hooked(const ASTNode *expr, DynamicContext *context, DebugListener *listener, Call call, T failed)
{
  // The frame lives on the C++ stack, so `call` must finish its work before returning. Start and
  // enter stand outside the try: an XQException thrown by them goes to the caller without an error
  // report.
  ASTStackFrame frame(expr, context);
  AutoStackFrameReset reset(context, &frame);
  listener->start(&frame, context);
  listener->enter(&frame, context);
  try {
    T answer = call();
    listener->exit(&frame, context);
    listener->end(&frame, context);
    return answer;
  }
  catch(XQException &e) {
    listener->error(e, &frame, context);
  }
  return failed;
}

} // namespace

RefCountPointer<EventGenerator> ASTDebugHook::generateEvents(EventHandler *events, DynamicContext *context,
                                                             bool preserveNS, bool preserveType) const
{
  DebugListener *listener = context->getDebugListener();
  if(listener == nullptr) return expr_->generateEvents(events, context, preserveNS, preserveType);
  // The lambda captures by reference, which is sound because `hooked` calls it before returning
  // and does not keep it.
  return hooked<RefCountPointer<EventGenerator>>(
    expr_, context, listener, [&] { return expr_->generateEvents(events, context, preserveNS, preserveType); },
    RefCountPointer<EventGenerator>());
}

PendingUpdateList ASTDebugHook::createUpdateList(DynamicContext *context) const
{
  DebugListener *listener = context->getDebugListener();
  if(listener == nullptr) return expr_->createUpdateList(context);
  return hooked<PendingUpdateList>(
    expr_, context, listener, [&] { return expr_->createUpdateList(context); }, PendingUpdateList());
}

// ------------------------------------------------------------ lazy result

ASTDebugHookResult::ASTDebugHookResult(const ASTNode *expr, DynamicContext *context)
  : ResultImpl(expr), context_(context), frame_(expr, context)
{
  AutoStackFrameReset reset(context, &frame_);
  DebugListener *listener = context->getDebugListener();
  if(listener != nullptr) listener->start(&frame_, context);
  try {
    result_ = expr->createResult(context, 0);
  }
  catch(XQException &e) {
    if(listener != nullptr) {
      listener->error(e, &frame_, context);
      // A constructor that throws never gets its destructor run, so the end that the destructor
      // would report has to be reported here.
      listener->end(&frame_, context);
    }
    throw;
  }
}

ASTDebugHookResult::ASTDebugHookResult(AdoptedResult contextItems, const ASTNode *expr, DynamicContext *context)
  : ResultImpl(expr), context_(context), frame_(expr, context)
{
  AutoStackFrameReset reset(context, &frame_);
  DebugListener *listener = context->getDebugListener();
  if(listener != nullptr) listener->start(&frame_, context);
  try {
    result_ = expr->iterateResult(contextItems, context);
  }
  catch(XQException &e) {
    // Unlike the other constructor this one does not rethrow: the object is completed, and its
    // destructor reports the end.
    if(listener != nullptr) listener->error(e, &frame_, context);
  }
}

ASTDebugHookResult::~ASTDebugHookResult()
{
  // The wrapped result is dropped first, so that any hook results released with it report their
  // end before this one does.
  result_ = Result(0);
  AutoStackFrameReset reset(context_, &frame_);
  if(DebugListener *listener = context_->getDebugListener()) listener->end(&frame_, context_);
}

Item::Ptr ASTDebugHookResult::next(DynamicContext *context)
{
  // A lazy result can be pulled from another place than where it was made, so the frame is linked
  // anew to the caller's frame on each pull. This must come before the frame itself is put in the
  // context.
  frame_.setPreviousFrame(context->getStackFrame());
  AutoStackFrameReset reset(context, &frame_);
  DebugListener *listener = context->getDebugListener();
  try {
    if(listener != nullptr) listener->enter(&frame_, context);
    Item::Ptr item = result_->next(context);
    if(listener != nullptr) listener->exit(&frame_, context);
    return item;
  }
  catch(XQException &e) {
    if(listener != nullptr) listener->error(e, &frame_, context);
  }
  return Item::Ptr();
}

Item::Ptr ASTDebugHookResult::nextOrTail(Result &tail, DynamicContext *context)
{
  Item::Ptr item;
  // Remembered only for comparison: the call below gets result_ as its own tail argument and may
  // overwrite it.
  ResultImpl *held = result_.isNull() ? nullptr : result_.get();
  {
    frame_.setPreviousFrame(context->getStackFrame());
    AutoStackFrameReset reset(context, &frame_);
    DebugListener *listener = context->getDebugListener();
    try {
      if(listener != nullptr) listener->enter(&frame_, context);
      item = result_->nextOrTail(result_, context);
      if(listener != nullptr) listener->exit(&frame_, context);
    }
    catch(XQException &e) {
      if(listener != nullptr) listener->error(e, &frame_, context);
      return Item::Ptr();
    }
  }
  // The wrapped result was replaced (a tail call) or emptied: hand it to the
  // caller, which deletes this result; its end is reported then.
  ResultImpl *now = result_.isNull() ? nullptr : result_.get();
  // The assignment may delete this object, so the frame reset has already gone out of scope above,
  // and only the local item is used afterwards.
  if(now != held) tail = result_;
  return item;
}

// ------------------------------------------------------------ passes
// The walk over a hook's operand and its copy.

VINTREL_WALK_EXPRESSION(ASTDebugHook)

ASTNode *ASTDebugHook::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  // The new hook starts on the same operand as this one, because the constructor reads location
  // and analysis from it.
  ASTDebugHook *result = new(mm) ASTDebugHook(getExpression(), mm);
  return finishCopy(result, context);
}

