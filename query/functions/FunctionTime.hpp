// vintrel:time: the value of its first argument, unchanged, and, as a side
// effect, the time spent evaluating that argument reported with the label
// of the second argument to the context's message listener, as an
// xs:dayTimeDuration. Only the argument's own evaluation is timed, never
// the consumer's work between items.
#ifndef VINTREL_FUNCTIONS_FUNCTIONTIME_HPP
#define VINTREL_FUNCTIONS_FUNCTIONTIME_HPP

#include <cstdint>
#include <memory>

#include "ast/BuiltInFunction.hpp"
#include "ast/VintrelFunction.hpp"
#include "runtime/Result.hpp"
#include "runtime/ResultImpl.hpp"

class FunctionTime : public VintrelFunction
{
  VINTREL_BUILTIN_FUNCTION(FunctionTime)

  ASTNode *staticResolution(StaticContext *context) override;
  ASTNode *staticTypingImpl(StaticContext *context) override;
  Result createResult(DynamicContext *context, int flags = 0) const override;
  RefCountPointer<EventGenerator> generateEvents(EventHandler *events, DynamicContext *context, bool preserveNS,
                                                 bool preserveType) const override;
  PendingUpdateList createUpdateList(DynamicContext *context) const override;

  // The label: the string of argument 2.
  const XMLCh *label(DynamicContext *context) const;
};

// One measurement: milliseconds accumulated while running, reported once.
class FunctionTimeTimer
{
public:
  FunctionTimeTimer(const XMLCh *label, DynamicContext *context, const LocationInfo *location, bool start);
  // Reports what is still unreported; an error of the listener is dropped
  // here, never thrown.
  ~FunctionTimeTimer();

  void resume();
  void pause();
  // Pauses and hands the total to the listener, once.
  void report();

private:
  const XMLCh *label_;
  DynamicContext *context_;
  const LocationInfo *location_;
  uint64_t start_, total_;
  bool reported_;
};

// The lazy result of the call.
class FunctionTimeResult : public ResultImpl
{
public:
  explicit FunctionTimeResult(const FunctionTime *func);
  virtual Item::Ptr next(DynamicContext *context);
  virtual const XMLCh *getDescription() const { return u""; }

private:
  const FunctionTime *func_;
  std::unique_ptr<FunctionTimeTimer> timer_;
  Result input_;
  bool first_;
};

#endif
