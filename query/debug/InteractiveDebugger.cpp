// InteractiveDebugger: frames, locations and the listener calls.
#include "debug/InteractiveDebugger.hpp"

#include <iostream>

#include "ast/LocationInfo.hpp"
#include "context/DynamicContext.hpp"
#include "debug/StackFrame.hpp"
#include "exceptions/XQException.hpp"
#include "optimizer/Optimizer.hpp"
#include "utils/UTF8Str.hpp"

namespace {

std::string utf8(const XMLCh *text) { return text == nullptr ? std::string() : UTF8Str(text).str(); }

} // namespace

InteractiveDebugger::InteractiveDebugger(DynamicContext *context)
  : top_(nullptr), current_(nullptr), context_(context), lazy_(false), focus_(false),
    previousListener_(context->getDebugListener())
{
  context_->setDebugListener(this);
  context_->setProjection(false);
}

InteractiveDebugger::~InteractiveDebugger()
{
  // The context must not keep a listener that no longer exists.
  if(context_->getDebugListener() == this) context_->setDebugListener(previousListener_);
}

unsigned int InteractiveDebugger::getStackSize() const
{
  unsigned int size = 0;
  for(const StackFrame *f = top_; f != nullptr; f = f->getPreviousFrame()) ++size;
  return size;
}

unsigned int InteractiveDebugger::getCurrentFrameNumber() const
{
  unsigned int number = 0;
  for(const StackFrame *f = top_; f != nullptr && f != current_; f = f->getPreviousFrame()) ++number;
  return number;
}

bool InteractiveDebugger::changeFrame(unsigned int number)
{
  const StackFrame *f = top_;
  for(unsigned int i = 0; f != nullptr && i < number; ++i) f = f->getPreviousFrame();
  if(f == nullptr) return false;
  current_ = f;
  return true;
}

void InteractiveDebugger::output(const StackFrame *frame) const
{
  const std::string tag = regexFind("(<[^>]+>)", frame->getQueryPlan(), 1);
  if(!tag.empty()) std::cerr << " in " << tag;
  const LocationInfo *info = frame->getLocationInfo();
  std::cerr << " at " << (info != nullptr ? utf8(info->getFile()) : std::string()) << ":"
            << (info != nullptr ? info->getLine() : 0) << ":" << (info != nullptr ? info->getColumn() : 0);
}

void InteractiveDebugger::report(const StackFrame *frame) const
{
  const LocationInfo *info = frame->getLocationInfo();
  std::cerr << (info != nullptr ? utf8(info->getFile()) : std::string()) << ":" << (info != nullptr ? info->getLine() : 0)
            << ":" << (info != nullptr ? info->getColumn() : 0) << std::endl;
  outputLocation(info, 0);
}

void InteractiveDebugger::stackTrace() const
{
  unsigned int number = 0;
  for(const StackFrame *f = top_; f != nullptr; f = f->getPreviousFrame()) {
    std::cerr << "#" << number++;
    output(f);
    std::cerr << std::endl;
  }
}

bool InteractiveDebugger::outputCurrentFrame(unsigned int context) const
{
  if(current_ == nullptr) return false;
  std::cerr << "#" << getCurrentFrameNumber();
  output(current_);
  std::cerr << "\n" << std::endl;
  outputLocation(current_->getLocationInfo(), context);
  return true;
}

void InteractiveDebugger::outputLocation(const LocationInfo *info, unsigned int context)
{
  if(info != nullptr) BaseInteractiveDebugger::outputLocation(info->getFile(), info->getLine(), info->getColumn(), context);
}

bool InteractiveDebugger::currentFrameLocation(std::string &file, unsigned int &line, unsigned int &column) const
{
  const LocationInfo *info = current_ != nullptr ? current_->getLocationInfo() : nullptr;
  if(current_ == nullptr) {
    file = queryFile();
    line = column = 0;
    return false;
  }
  file = info != nullptr ? utf8(info->getFile()) : std::string();
  line = info != nullptr ? info->getLine() : 0;
  column = info != nullptr ? info->getColumn() : 0;
  return true;
}

void InteractiveDebugger::setDoProjection(bool value) { context_->setProjection(value); }

void InteractiveDebugger::stopAt(const StackFrame *frame, bool entering)
{
  AutoReset<const StackFrame *> top(top_);
  AutoReset<const StackFrame *> current(current_);
  top_ = current_ = frame;
  checkBreak(entering);
}

void InteractiveDebugger::enter(const StackFrame *frame, const DynamicContext *) { stopAt(frame, true); }

void InteractiveDebugger::exit(const StackFrame *frame, const DynamicContext *) { stopAt(frame, false); }

void InteractiveDebugger::error(const XQException &error, const StackFrame *frame, const DynamicContext *)
{
  AutoReset<const StackFrame *> top(top_);
  AutoReset<const StackFrame *> current(current_);
  top_ = current_ = frame;
  breakForError(utf8(error.getError()).c_str());
}
