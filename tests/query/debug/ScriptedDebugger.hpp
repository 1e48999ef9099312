// A console debugger over a scripted run in place of a query, for the
// debugger's tests: the run is a list of enter, exit and
// error events, each at a stack size and a source position.
#ifndef TESTS_QUERY_DEBUG_SCRIPTEDDEBUGGER_HPP
#define TESTS_QUERY_DEBUG_SCRIPTEDDEBUGGER_HPP

#include <iostream>
#include <string>
#include <vector>

#include "debug/BaseInteractiveDebugger.hpp"

// Replays the events in order through the base class's break checks, while current_ points at the
// event in hand, so that the overrides for stack size, location and output answer from that event.
// A Run exception thrown during the replay starts it again from the first event. A Quit is not
// caught by run, so it unwinds to the caller; debug catches it around readCommand.
class ScriptedDebugger : public BaseInteractiveDebugger
{
public:
  struct Event
  {
    char kind; // 'e' enter, 'x' exit, '!' error
    unsigned int depth;
    std::string file;
    unsigned int line, column;
  };

  std::vector<Event> events;

  void debug()
  {
    try {
      readCommand();
    }
    catch(Quit &) {
    }
  }

  void run() override
  {
    while(true) {
      // Reset inside the loop, so a replay started by Run begins with the same state as the first
      // one.
      next_ = 0;
      current_ = nullptr;
      queryStarted_ = true;
      try {
        for(const Event &e : events) {
          current_ = &e;
          // If breakForError returns, the error event goes on to checkBreak with false, as an exit
          // event does.
          if(e.kind == '!') breakForError("boom");
          checkBreak(e.kind == 'e');
          current_ = nullptr;
        }
        current_ = nullptr;
        queryStarted_ = false;
        std::cout << "\nQuery completed." << std::endl;
        return;
      }
      catch(Run &) {
        queryStarted_ = false;
      }
    }
  }
  bool changeFrame(unsigned int number) override { return current_ != nullptr && number == 0; }
  unsigned int getStackSize() const override { return current_ != nullptr ? current_->depth : 0; }
  void stackTrace() const override { std::cerr << "#0 trace" << std::endl; }
  bool outputCurrentFrame(unsigned int context) const override
  {
    if(current_ == nullptr) return false;
    std::cerr << "#0 at " << current_->file << ":" << current_->line << ":" << current_->column << " (" << context
              << ")\n";
    return true;
  }
  void outputCurrentFrameQueryPlan() const override { std::cout << "<Plan/>" << std::endl; }
  bool queryCurrentFrame(const char *text) const override
  {
    if(current_ == nullptr) return false;
    std::cout << "query: " << text << std::endl;
    return true;
  }
  bool currentFrameLocation(std::string &file, unsigned int &line, unsigned int &column) const override
  {
    if(current_ == nullptr) {
      file = "main.xq";
      line = column = 0;
      return false;
    }
    file = current_->file;
    line = current_->line;
    column = current_->column;
    return true;
  }
  void setDoLazyEvaluation(bool value) override { lazy = value; }
  void setDoFocusOptimizationsn(bool value) override { focus = value; }
  void setDoProjection(bool value) override { projection = value; }

  bool lazy = true, focus = true, projection = true;

private:
  // Points into events, so that vector must not change during a replay. Null means that there is
  // no frame: the stack size is then 0 and even frame 0 cannot be selected.
  const Event *current_ = nullptr;
};

#endif
