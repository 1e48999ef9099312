// InteractiveDebugger: frames, locations and the listener calls.
#include "debug/InteractiveDebugger.hpp"

#include <iostream>
#include <memory>

#include <xercesc/framework/StdOutFormatTarget.hpp>

#include "exceptions/LocationInfo.hpp"
#include "context/DynamicContext.hpp"
#include "debug/PrintAST.hpp"
#include "debug/StackFrame.hpp"
#include "events/EventSerializer.hpp"
#include "events/NSFixupFilter.hpp"
#include "exceptions/XQException.hpp"
#include "ast/Optimizer.hpp"
#include "simple-api/XQQuery.hpp"
#include "utils/UTF8Str.hpp"
#include "utils/XStr.hpp"

namespace {

// Runs a query with this object as the context's debug listener. debugQuery reads commands, and
// run executes the query; during that execution the listener calls enter, exit and error receive a
// stack frame, make it the top and current one, and hand over to the base class to stop if need
// be. The inspection commands work on those two pointers, following the previous-frame links from
// top_. Run and Quit travel as exceptions out through the execution to run, which restarts or
// passes them on.
std::string utf8(const XMLCh *text) { return text == nullptr ? std::string() : UTF8Str(text).str(); }

// Standard output as serialized XML 1.1 in UTF-8, one item a line, with
// the namespace declarations the events leave out put back.
struct ConsoleOutput
{
  explicit ConsoleOutput(DynamicContext *context)
    : serializer("UTF-8", "1.1", &target, context->getMemoryManager()), filter(&serializer, context->getMemoryManager())
  {
    serializer.addNewlines(true);
  }
  // The order of these members matters: they are constructed as declared, and each of the later
  // two is given a pointer to the one before.
  xercesc::StdOutFormatTarget target;
  EventSerializer serializer;
  NSFixupFilter filter;
};

} // namespace

InteractiveDebugger::InteractiveDebugger(const XQQuery *query, DynamicContext *context)
  : query_(query), top_(nullptr), current_(nullptr), context_(context), lazy_(false), focus_(false),
    previousListener_(context->getDebugListener())
{
  // The previous listener was saved in the initialiser list, before this call replaces it.
  // Projection is a setting of the context, whereas the lazy and focus settings are held here.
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

// Counts the links from the top down to the current frame, the reverse of changeFrame; with an
// empty stack it gives 0.
unsigned int InteractiveDebugger::getCurrentFrameNumber() const
{
  unsigned int number = 0;
  for(const StackFrame *f = top_; f != nullptr && f != current_; f = f->getPreviousFrame()) ++number;
  return number;
}

bool InteractiveDebugger::changeFrame(unsigned int number)
{
  const StackFrame *f = top_;
  // Stops early at the end of the stack, so a number that is too large leaves f null and current_
  // unchanged. With no stack even 0 is refused.
  for(unsigned int i = 0; f != nullptr && i < number; ++i) f = f->getPreviousFrame();
  if(f == nullptr) return false;
  current_ = f;
  return true;
}

void InteractiveDebugger::output(const StackFrame *frame) const
{
  // The first tag in the plan serves as a short name for the expression. No line end is written,
  // so that callers can put the frame number before this text and finish the line themselves.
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
  // Does nothing without location information; the line above then reads ":0:0".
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
  // The qualified name is needed because this overload hides the base class's function of the same
  // name.
  if(info != nullptr) BaseInteractiveDebugger::outputLocation(info->getFile(), info->getLine(), info->getColumn(), context);
}

bool InteractiveDebugger::currentFrameLocation(std::string &file, unsigned int &line, unsigned int &column) const
{
  const LocationInfo *info = current_ != nullptr ? current_->getLocationInfo() : nullptr;
  // No frame answers false with the query's own file and position 0:0. A frame without location
  // information answers true, with an empty file and zeros.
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
  // Both pointers are set before checkBreak, so commands given at this stop see its stack and
  // begin at frame 0, whatever frame was chosen at an earlier stop.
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
  // The temporary string lives until the call is over, so the pointer stays valid throughout the
  // command loop it opens.
  breakForError(utf8(error.getError()).c_str());
}

void InteractiveDebugger::debugQuery(const XQQuery *query, DynamicContext *context)
{
  InteractiveDebugger debugger(query, context);
  try {
    debugger.readCommand();
  }
  catch(Quit &) {
  }
}

std::string InteractiveDebugger::queryFile() const
{
  return query_ != nullptr ? utf8(query_->getFile()) : std::string();
}

void InteractiveDebugger::reportError(const XQException &error, const XMLCh *queryText)
{
  std::cerr << utf8(error.getXQueryFile()) << ":" << error.getXQueryLine() << ":" << error.getXQueryColumn()
            << ": error: " << utf8(error.getError()) << std::endl;
  // An error without a file, in a query typed by the user, refers to the typed text, so the line
  // is shown from there; otherwise it is looked up by file.
  if(queryText != nullptr && error.getXQueryFile() == nullptr)
    outputLocationFromString(queryText, error.getXQueryLine(), error.getXQueryColumn(), 0);
  else
    BaseInteractiveDebugger::outputLocation(error.getXQueryFile(), error.getXQueryLine(), error.getXQueryColumn(), 0);
}

void InteractiveDebugger::run()
{
  // Goes round again just for Run; completion and errors return, and Quit is passed on.
  while(true) {
    next_ = 0;
    top_ = current_ = nullptr;
    queryStarted_ = true;
    try {
      // Made inside the try block, so a restart begins with a new serializer and not one left
      // halfway through its output.
      ConsoleOutput out(context_);
      query_->execute(&out.filter, context_);
      queryStarted_ = false;
      std::cout << "\nQuery completed." << std::endl;
      return;
    }
    catch(Run &) {
      queryStarted_ = false;
    }
    catch(Quit &) {
      // Without this clause the catch-all below would swallow Quit and the debugger would go on.
      throw;
    }
    catch(const XQException &e) {
      queryStarted_ = false;
      reportError(e, nullptr);
      return;
    }
    catch(...) {
      queryStarted_ = false;
      std::cerr << "Caught unknown exception" << std::endl;
      return;
    }
  }
}

void InteractiveDebugger::outputCurrentFrameQueryPlan() const
{
  std::cout << (current_ != nullptr ? current_->getQueryPlan() : PrintAST::print(query_, context_, 0)) << std::endl;
}

bool InteractiveDebugger::queryCurrentFrame(const char *queryText) const
{
  if(current_ == nullptr) return false;
  // Declared outside the try block so that the handler can show the text. It is still null there
  // if the conversion itself threw.
  std::unique_ptr<XStr> text;
  try {
    text.reset(new XStr(queryText));
    ConsoleOutput out(context_);
    current_->query(text->str(), &out.filter);
  }
  catch(const XQException &e) {
    reportError(e, text != nullptr ? text->str() : nullptr);
  }
  catch(...) {
    std::cerr << "Caught unknown exception" << std::endl;
  }
  // Also true after an error, which has been reported by then: the result tells whether there was
  // a frame, not whether the query succeeded.
  return true;
}
