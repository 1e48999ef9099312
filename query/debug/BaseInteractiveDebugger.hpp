// BaseInteractiveDebugger: the console debugger's engine, independent of the
// query engine's frames: the command loop, breakpoints, step and next, the
// source listing and the regex helper. A subclass binds it to frames and a
// query through the pure operations.
#ifndef VINTREL_DEBUG_BASEINTERACTIVEDEBUGGER_HPP
#define VINTREL_DEBUG_BASEINTERACTIVEDEBUGGER_HPP

#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

class DebugCommand;

class BaseInteractiveDebugger
{
public:
  // Thrown by the commands: Continue ends a command loop, Run restarts the
  // query, Quit ends the debugging.
  struct Run {};
  struct Continue {};
  struct Quit {};

  struct BreakPoint
  {
    std::string file;
    unsigned int line;
    unsigned int column;
    bool temporary;
    bool disabled;
  };

  virtual ~BaseInteractiveDebugger();

  virtual void run() = 0;
  virtual bool changeFrame(unsigned int number) = 0;
  virtual unsigned int getStackSize() const = 0;
  virtual void stackTrace() const = 0;
  virtual bool outputCurrentFrame(unsigned int context) const = 0;
  virtual void outputCurrentFrameQueryPlan() const = 0;
  virtual bool queryCurrentFrame(const char *queryText) const = 0;
  virtual bool currentFrameLocation(std::string &file, unsigned int &line, unsigned int &column) const = 0;
  virtual void setDoLazyEvaluation(bool value) = 0;
  virtual void setDoFocusOptimizationsn(bool value) = 0;
  virtual void setDoProjection(bool value) = 0;

  bool queryStarted() const { return queryStarted_; }
  unsigned int setBreakPoint(const std::string &file, unsigned int line, unsigned int column, bool temporary);
  void listBreakPoints() const;
  bool disableBreakPoint(unsigned int number);
  bool enableBreakPoint(unsigned int number);
  void setNext();
  void setStep() { step_ = true; }
  // The first command the word selects; the word becomes its name.
  DebugCommand *findCommand(std::string &command) const;
  // The word the user typed for the command being run, before findCommand
  // replaced it by the command's name.
  const std::string &getTypedCommand() const { return typed_; }
  void interrupted();

  static void outputLocation(const XMLCh *file, unsigned int line, unsigned int column, unsigned int context);
  static void outputLocationFromString(const XMLCh *query, unsigned int line, unsigned int column,
                                       unsigned int context);
  static std::string regexFind(const char *regex, const std::string &str, int groupNo);

protected:
  BaseInteractiveDebugger();

  // Reads and runs commands until one continues; at the end of the input
  // the debugging ends as after quit.
  void readCommand();
  void checkBreak(bool entering);
  // Stays in the command loop until the query is restarted or abandoned.
  void breakForError(const char *message);

  std::vector<DebugCommand *> commands_;
  DebugCommand *prevcmd_;
  bool queryStarted_;
  std::vector<BreakPoint> breaks_;
  bool step_;
  unsigned int next_;

private:
  BaseInteractiveDebugger(const BaseInteractiveDebugger &);
  BaseInteractiveDebugger &operator=(const BaseInteractiveDebugger &);

  std::string typed_;
};

#endif
