// TupleDebugHook: the listener calls round each step of a clause's stream.
#include "debug/TupleDebugHook.hpp"

#include "ast/ASTWalker.hpp"
#include "context/ContextHelpers.hpp"
#include "context/DynamicContext.hpp"
#include "debug/DebugListener.hpp"
#include "exceptions/XQException.hpp"

TupleDebugHook::TupleDebugHook(TupleNode *clause, XPath2MemoryManager *mm) : TupleNode(DEBUG_HOOK, clause, mm)
{
  setLocationInfo(clause);
}

TupleNode *TupleDebugHook::staticResolution(StaticContext *context)
{
  setParent(getParent()->staticResolution(context));
  return this;
}

TupleNode *TupleDebugHook::staticTypingImpl(StaticContext *) { return this; }

TupleNode *TupleDebugHook::staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc)
{
  setParent(getParent()->staticTypingTeardown(context, usedSrc));
  return this;
}

RefCountPointer<TupleResult> TupleDebugHook::createResult(DynamicContext *context) const
{
  return new TupleDebugHookResult(getParent(), context);
}

TupleDebugHookResult::TupleDebugHookResult(const TupleNode *clause, DynamicContext *context)
  : TupleResult(clause), context_(context), frame_(clause, context)
{
  AutoStackFrameReset reset(context, &frame_);
  DebugListener *listener = context->getDebugListener();
  if(listener != nullptr) listener->start(&frame_, context);
  try {
    stream_ = clause->createResult(context);
  }
  catch(XQException &e) {
    // Without a listener nothing takes the error: it goes on as it came.
    if(listener == nullptr) throw;
    listener->error(e, &frame_, context);
  }
}

TupleDebugHookResult::~TupleDebugHookResult()
{
  stream_ = TupleResult::Ptr();
  AutoStackFrameReset reset(context_, &frame_);
  if(DebugListener *listener = context_->getDebugListener()) listener->end(&frame_, context_);
}

Result TupleDebugHookResult::getVar(const XMLCh *namespaceURI, const XMLCh *name) const
{
  return stream_.isNull() ? Result(0) : stream_->getVar(namespaceURI, name);
}

void TupleDebugHookResult::getInScopeVariables(VarNames &variables) const
{
  if(stream_.notNull()) stream_->getInScopeVariables(variables);
}

bool TupleDebugHookResult::next(DynamicContext *context)
{
  if(stream_.isNull()) return false;
  AutoStackFrameReset reset(context, &frame_);
  DebugListener *listener = context->getDebugListener();
  try {
    if(listener != nullptr) listener->enter(&frame_, context);
    const bool more = stream_->next(context);
    if(listener != nullptr) listener->exit(&frame_, context);
    return more;
  }
  catch(XQException &e) {
    if(listener == nullptr) throw;
    listener->error(e, &frame_, context);
  }
  return false;
}

// ------------------------------------------------------------ passes

void TupleDebugHook::walkChildren(ASTWalker &walker)
{
  setParent(walker.walkClause(getParent()));
}

TupleNode *TupleDebugHook::copy(DynamicContext *context) const
{
  XPath2MemoryManager *mm = context->getMemoryManager();
  TupleDebugHook *result = new(mm) TupleDebugHook(getParent(), mm);
  return finishCopy(result, context);
}

