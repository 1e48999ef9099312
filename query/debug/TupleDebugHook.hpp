// TupleDebugHook: the FLWOR clause that a debug parse puts in place of every
// clause; the wrapped clause is its parent. Its stream reports each step of
// the wrapped clause's stream to the context's debug listener.
#ifndef VINTREL_DEBUG_TUPLEDEBUGHOOK_HPP
#define VINTREL_DEBUG_TUPLEDEBUGHOOK_HPP

#include "ast/TupleNode.hpp"
#include "ast/TupleResult.hpp"
#include "debug/StackFrame.hpp"

class TupleDebugHook : public TupleNode
{
public:
  // Adopts `clause` as its parent; takes its location.
  TupleDebugHook(TupleNode *clause, XPath2MemoryManager *mm);

  void walkChildren(ASTWalker &walker) override;
  TupleNode *copy(DynamicContext *context) const override;
  TupleNode *staticResolution(StaticContext *context) override;
  TupleNode *staticTypingImpl(StaticContext *context) override;
  TupleNode *staticTypingTeardown(StaticContext *context, StaticAnalysis &usedSrc) override;
  RefCountPointer<TupleResult> createResult(DynamicContext *context) const override;
};

class TupleDebugHookResult : public TupleResult
{
public:
  TupleDebugHookResult(const TupleNode *clause, DynamicContext *context);
  ~TupleDebugHookResult() override;

  // Without a stream (the clause failed and the listener let it pass) there
  // are no variables and no tuples.
  Result getVar(const XMLCh *namespaceURI, const XMLCh *name) const override;
  void getInScopeVariables(VarNames &variables) const override;
  bool next(DynamicContext *context) override;

private:
  DynamicContext *context_;
  TupleStackFrame frame_;
  TupleResult::Ptr stream_;
};

#endif
