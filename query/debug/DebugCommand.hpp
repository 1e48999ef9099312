// DebugCommand: one command of the console debugger, with its name, alias
// and help texts; and the 18 commands themselves.
#ifndef VINTREL_DEBUG_DEBUGCOMMAND_HPP
#define VINTREL_DEBUG_DEBUGCOMMAND_HPP

#include <string>
#include <vector>

// Gives the debugger one interface for its commands: a word is tested with matches, and the chosen
// object is run with execute. The base class holds the names and texts, while the subclasses add
// behaviour and, but for help, no data. The debugger is passed to each execute call and not
// stored.
class BaseInteractiveDebugger;

class DebugCommand
{
public:
  // Keeps the pointers and copies no text, so the strings must outlive the command; string
  // literals do.
  DebugCommand(const char *name, const char *alias, const char *briefHelp, const char *moreHelp)
    : name_(name), alias_(alias), briefHelp_(briefHelp), moreHelp_(moreHelp)
  {
  }
  virtual ~DebugCommand() {}

  virtual const char *getCommandName() const { return name_; }
  virtual const char *getCommandNameCompat() const { return alias_; }
  virtual const char *getBriefHelp() const { return briefHelp_; }
  virtual const char *getMoreHelp() const { return moreHelp_; }
  // The word, ignoring case, is a non-empty prefix of the name or the alias.
  virtual bool matches(const std::string &typed) const;
  // An implementation may leave by throwing one of the debugger's Run, Continue or Quit types, so
  // a caller must be ready for that.
  virtual void execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger) = 0;

  static bool matches(const std::string &typed, const char *name);

private:
  const char *name_;
  const char *alias_;
  const char *briefHelp_;
  const char *moreHelp_;
};

// Declares a command that has a default constructor and no members of its own. The closing
// semicolon is part of the macro, so its uses have none.
#define VINTREL_DEBUG_COMMAND(Class)                                                   \
  class Class : public DebugCommand                                                    \
  {                                                                                    \
  public:                                                                              \
    Class();                                                                           \
    void execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger) override; \
  };

VINTREL_DEBUG_COMMAND(BacktraceCommand)
VINTREL_DEBUG_COMMAND(BreakCommand)
VINTREL_DEBUG_COMMAND(BreakpointsCommand)
VINTREL_DEBUG_COMMAND(ContinueCommand)
VINTREL_DEBUG_COMMAND(DisableCommand)
VINTREL_DEBUG_COMMAND(EnableCommand)
VINTREL_DEBUG_COMMAND(FocusOptimizationsCommand)
VINTREL_DEBUG_COMMAND(FrameCommand)
VINTREL_DEBUG_COMMAND(LazyCommand)
VINTREL_DEBUG_COMMAND(ListCommand)
VINTREL_DEBUG_COMMAND(NextCommand)
VINTREL_DEBUG_COMMAND(ProjectionCommand)
VINTREL_DEBUG_COMMAND(QueryCommand)
VINTREL_DEBUG_COMMAND(QueryPlanCommand)
VINTREL_DEBUG_COMMAND(QuitCommand)
VINTREL_DEBUG_COMMAND(RunCommand)
VINTREL_DEBUG_COMMAND(StepCommand)

#undef VINTREL_DEBUG_COMMAND

class HelpCommand : public DebugCommand
{
public:
  explicit HelpCommand(const std::vector<DebugCommand *> &commands);
  void execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger) override;

private:
  // A reference to the caller's list, not a copy: commands added after construction show up in the
  // help, and the list must outlive this object.
  const std::vector<DebugCommand *> &commands_;
};

#endif
