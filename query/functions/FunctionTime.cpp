// vintrel:time.
#include "functions/FunctionTime.hpp"

#include <m_apm.h>
#include <xercesc/util/PlatformUtils.hpp>

#include "context/DynamicContext.hpp"
#include "context/ItemFactory.hpp"
#include "context/MessageListener.hpp"
#include "exceptions/ExceptionClasses.hpp"
#include "functions/FunctionSupport.hpp"
#include "items/ATDurationOrDerived.hpp"
#include "memory/XPath2MemoryManager.hpp"
#include "runtime/PendingUpdateList.hpp"
#include "exceptions/ErrorTable.hpp"

// Passes its first argument through while a timer adds up the milliseconds spent on it. Three
// routes evaluate the argument: items pulled lazily, events and update lists; createSequence
// drains the lazy one. The event and update routes time one uninterrupted run, whereas the lazy
// result resumes and pauses the timer around each pull. The timer reports once, at the end or from
// its destructor.
const XMLCh FunctionTime::name[] = u"time";
const unsigned int FunctionTime::minArgs = 2;
const unsigned int FunctionTime::maxArgs = 2;

FunctionTime::FunctionTime(const VectorOfASTNode &args, XPath2MemoryManager *memMgr)
  : VintrelFunction(name, minArgs, maxArgs, "item()*, string", args, memMgr)
{
}

ASTNode *FunctionTime::staticResolution(StaticContext *context)
{
  return resolveArguments(context, false, false);
}

ASTNode *FunctionTime::staticTypingImpl(StaticContext *)
{
  src_.clear();
  // The result has the type and properties of argument 1, which may be updating; the label adds
  // its own analysis but may not be updating.
  src_.copy(args_[0]->getStaticAnalysis());
  src_.add(args_[1]->getStaticAnalysis());
  if(args_[1]->getStaticAnalysis().isUpdating())
    VINTREL_RAISE(UpdatingFunctionCallArgument, this);
  // Timed at run time, so never folded.
  src_.forceNoFolding(true);
  return this;
}

const XMLCh *FunctionTime::label(DynamicContext *context) const
{
  // Interned, so that the label outlives the argument's item.
  return context->getMemoryManager()->getPooledString(FunctionSupport::stringArg(this, 2, context));
}

Sequence FunctionTime::createSequence(DynamicContext *context, int flags) const
{
  return createResult(context, flags)->toSequence(context);
}

Result FunctionTime::createResult(DynamicContext *, int) const
{
  return new FunctionTimeResult(this);
}

RefCountPointer<EventGenerator> FunctionTime::generateEvents(EventHandler *events, DynamicContext *context,
                                                             bool preserveNS, bool preserveType) const
{
  // The label is evaluated before the timer's constructor reads the clock, so its cost is not
  // counted.
  FunctionTimeTimer timer(label(context), context, this, true);
  args_[0]->generateAndTailCall(events, context, preserveNS, preserveType);
  // Reporting here lets a listener's error reach the caller, which the destructor would swallow.
  timer.report();
  return 0;
}

PendingUpdateList FunctionTime::createUpdateList(DynamicContext *context) const
{
  FunctionTimeTimer timer(label(context), context, this, true);
  PendingUpdateList updates = args_[0]->createUpdateList(context);
  timer.report();
  return updates;
}

// The timer

namespace {

uint64_t now()
{
  return xercesc::XMLPlatformUtils::getCurrentMillis();
}

}

// A start_ of 0 means paused, so without `start` nothing is counted until resume().
FunctionTimeTimer::FunctionTimeTimer(const XMLCh *label, DynamicContext *context, const LocationInfo *location,
                                     bool start)
  : label_(label), context_(context), location_(location), start_(start ? now() : 0), total_(0), reported_(false)
{
}

FunctionTimeTimer::~FunctionTimeTimer()
{
  try {
    report();
  }
  catch(...) {
    // A destructor may run while an error unwinds; the report is lost then.
  }
}

void FunctionTimeTimer::resume()
{
  // Resuming a running timer keeps the earlier start, so no time is lost.
  if(start_ == 0) start_ = now();
}

void FunctionTimeTimer::pause()
{
  // Running from 1000 to 1250 and from 1400 to 1500 adds 250 and 100, a total of 350.
  if(start_ != 0) total_ += now() - start_;
  start_ = 0;
}

void FunctionTimeTimer::report()
{
  pause();
  if(reported_) return;
  // Set before the listener is called, so that an error thrown there does not lead to a second
  // report from the destructor.
  reported_ = true;
  MessageListener *listener = context_->getMessageListener();
  if(listener == 0) return;
  // Divided as decimals to keep the fraction: 350 milliseconds become 0.35 seconds.
  MAPM seconds = MAPM(static_cast<unsigned long long>(total_)) / MAPM(1000);
  Sequence value(context_->getItemFactory()->createDayTimeDuration(seconds, context_),
                 context_->getMemoryManager());
  listener->trace(label_, value, location_, context_);
}

// The lazy result

namespace {

// Runs a timer for one scope, also when an error leaves it.
class RunningTimer
{
public:
  explicit RunningTimer(FunctionTimeTimer &timer) : timer_(timer) { timer_.resume(); }
  ~RunningTimer() { timer_.pause(); }

private:
  FunctionTimeTimer &timer_;
};

}

FunctionTimeResult::FunctionTimeResult(const FunctionTime *func) : ResultImpl(func), func_(func), input_(0), first_(true)
{
}

Item::Ptr FunctionTimeResult::next(DynamicContext *context)
{
  if(first_) {
    first_ = false;
    // Started already here, so that creating the argument's result is timed too; the RunningTimer
    // below finds it running and pauses it after the first item.
    timer_.reset(new FunctionTimeTimer(func_->label(context), context, func_, true));
    input_ = func_->getArguments()[0]->createResult(context);
  }
  // A null timer marks the end: later calls keep returning null without touching the released
  // input.
  if(timer_ == nullptr) return 0;
  Item::Ptr item;
  {
    RunningTimer running(*timer_);
    item = input_->next(context);
  }
  if(item.isNull()) {
    // The argument is exhausted: the time is complete now.
    timer_->report();
    timer_.reset();
    input_ = Result(0);
  }
  return item;
}
