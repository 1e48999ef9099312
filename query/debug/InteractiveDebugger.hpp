// InteractiveDebugger: binds the console debugger's engine to the frames of
// a debug-parsed query. As the context's debug listener it stops at
// breakpoints and steps in enter and exit, and stays stopped in a failed
// frame on error. It takes the context's listener slot while it exists and
// gives back what was there when it goes.
//
// debugQuery runs a query parsed with the debug flag under the console's
// control; a subclass may run something else in place of the query (run
// and outputCurrentFrameQueryPlan are virtual).
#ifndef VINTREL_DEBUG_INTERACTIVEDEBUGGER_HPP
#define VINTREL_DEBUG_INTERACTIVEDEBUGGER_HPP

#include "debug/BaseInteractiveDebugger.hpp"
#include "debug/DebugListener.hpp"

class LocationInfo;
class XQException;
class XQQuery;

class InteractiveDebugger : public BaseInteractiveDebugger, public DebugListener
{
public:
  // `query` may be null for a subclass that runs something else.
  InteractiveDebugger(const XQQuery *query, DynamicContext *context);
  ~InteractiveDebugger() override;

  // Debugs `query` (parsed with the debug flag) in `context` until the
  // user quits or the input ends.
  static void debugQuery(const XQQuery *query, DynamicContext *context);

  unsigned int getCurrentFrameNumber() const;
  static void outputLocation(const LocationInfo *info, unsigned int context);
  // " in <first tag of the plan> at file:line:column", to standard error.
  void output(const StackFrame *frame) const;
  void report(const StackFrame *frame) const;

  void run() override;
  void outputCurrentFrameQueryPlan() const override;
  bool queryCurrentFrame(const char *queryText) const override;
  bool changeFrame(unsigned int number) override;
  unsigned int getStackSize() const override;
  void stackTrace() const override;
  bool outputCurrentFrame(unsigned int context) const override;
  bool currentFrameLocation(std::string &file, unsigned int &line, unsigned int &column) const override;
  void setDoLazyEvaluation(bool value) override { lazy_ = value; }
  void setDoFocusOptimizationsn(bool value) override { focus_ = value; }
  void setDoProjection(bool value) override;

  void enter(const StackFrame *frame, const DynamicContext *context) override;
  void exit(const StackFrame *frame, const DynamicContext *context) override;
  void error(const XQException &error, const StackFrame *frame, const DynamicContext *context) override;
  bool doLazyEvaluation() const override { return lazy_; }
  bool doFocusOptimizations() const override { return focus_; }

protected:
  // The query's file, the location outside every frame; empty when none.
  std::string queryFile() const;
  // "file:line:column: error: reason" and the source line, to standard error.
  static void reportError(const XQException &error, const XMLCh *queryText);

  const XQQuery *query_;
  const StackFrame *top_;
  const StackFrame *current_;
  DynamicContext *context_;
  bool lazy_;
  bool focus_;

private:
  // Makes `frame` the top and current frame for the call, then checks for a
  // stop.
  void stopAt(const StackFrame *frame, bool entering);

  DebugListener *previousListener_;
};

#endif
