// The console debugger's commands: their names, aliases, help texts and what
// each does with its arguments.
#include "debug/DebugCommand.hpp"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "debug/BaseInteractiveDebugger.hpp"

namespace {

// Carries out what the user types at the debugger prompt. A command hands its names and help texts
// to the base constructor, and its execute checks the argument list, in which args[0] is the
// command word, before it acts on the debugger. Most of the work is then one call to a debugger
// operation. The commands that resume, restart or leave a query instead throw Continue, Run or
// Quit, so control leaves execute by the exception and not by a return. A complaint goes to
// standard error and leaves the debugger's state as it was.
const char *const WRONG_ARGS = "Wrong number of arguments";
const char *const NOT_RUNNING = "No query execution in progress.";
const char *const NO_FRAME = "There is no current frame";

// Reads leading digits and ignores what follows, so "12x" gives 12. Text that does not start with
// a number gives 0, and a negative number wraps round to a very large unsigned one.
unsigned int number(const std::string &text) { return static_cast<unsigned int>(std::atoi(text.c_str())); }

// The argument count is in [min, max]; otherwise the complaint is written.
bool argsBetween(const std::vector<std::string> &args, size_t min, size_t max)
{
  // The count includes the command word, so a command with one operand asks for 2 to 2. A minimum
  // of 0 lets a command also run with the empty list that a repeated empty line produces.
  if(args.size() >= min && args.size() <= max) return true;
  std::cerr << WRONG_ARGS << std::endl;
  return false;
}

// For the commands that only act while the query runs.
bool running(BaseInteractiveDebugger *debugger)
{
  // A false answer has already been reported, so callers just return. They test the argument count
  // first, which gives the user one complaint and not two.
  if(debugger->queryStarted()) return true;
  std::cerr << NOT_RUNNING << std::endl;
  return false;
}

// "on" switches on, any other word off; the message tells which.
void onOff(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger,
           void (BaseInteractiveDebugger::*set)(bool), const char *what)
{
  if(!argsBetween(args, 2, 2)) return;
  // The comparison is case sensitive, unlike the matching of command names: "ON" switches the
  // option off.
  const bool on = args[1] == "on";
  (debugger->*set)(on);
  std::cout << what << (on ? " on" : " off") << std::endl;
}

// Breakpoint n enabled or disabled, or the complaint.
void toggle(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger,
            bool (BaseInteractiveDebugger::*set)(unsigned int))
{
  // The member pointer lets enable and disable share the check and the message; a false result
  // from the operation means that the number names no break point.
  if(!argsBetween(args, 2, 2)) return;
  if(!(debugger->*set)(number(args[1]))) std::cerr << "Invalid break point number: " << args[1] << std::endl;
}

} // namespace

// Prefix test behind abbreviated commands: "BRE" matches "break", "breaks" does not. One word can
// match several names, as "b" does "backtrace" and "break", so the choice between them is left to
// the caller.
bool DebugCommand::matches(const std::string &typed, const char *name)
{
  const size_t length = std::strlen(name);
  // Rejecting longer words here also keeps name[i] in the loop within the string. A name of length
  // 0 matches nothing, since the word must not be empty.
  if(typed.empty() || typed.size() > length) return false;
  // The casts to unsigned char are needed because tolower is undefined for negative values, which
  // bytes above 127 become where char is signed.
  for(size_t i = 0; i < typed.size(); ++i)
    if(std::tolower(static_cast<unsigned char>(typed[i])) != std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

bool DebugCommand::matches(const std::string &typed) const
{
  // Both calls go to the static overload through the virtual getters, so a subclass that overrides
  // a name is matched by its own.
  return matches(typed, getCommandName()) || matches(typed, getCommandNameCompat());
}

BacktraceCommand::BacktraceCommand()
  : DebugCommand("backtrace", "bt", "Prints a stack trace of the currently evaluating query", "Usage: backtrace\n")
{
}

void BacktraceCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  if(argsBetween(args, 0, 1) && running(debugger)) debugger->stackTrace();
}

// The alias is not a mere synonym here: "tbreak" selects the same command object, and execute
// tells the two apart by the word typed.
BreakCommand::BreakCommand()
  : DebugCommand(
      "break", "tbreak", "Sets a break point",
      "Usage: break [file:line:column]\nUsage: tbreak [file:line:column]\nIf the 'tbreak' variant of the command is "
      "given a temporary break point is set, which\nbecomes disabled when it is reached.\nIf no arguments are given a "
      "break point is set at the current stack frame's position.\nIf an argument is given it is parsed for colon "
      "separated file, line and column\ninformation. If the filename is absent, the name of the current frame's file "
      "is used.\nThe column information can also be left absent to break at any sub-expression on the\nspecified "
      "line.")
{
}

void BreakCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  const std::string &typed = debugger->getTypedCommand();
  // The first letter is enough, as "break" and "tbreak" differ there and abbreviations such as
  // "tb" keep it. The word must come from getTypedCommand because findCommand replaces the one it
  // is given by the command's name.
  const bool temporary = !typed.empty() && (typed[0] == 't' || typed[0] == 'T');
  std::string frameFile;
  unsigned int frameLine = 0, frameColumn = 0;
  // Asked for before the arguments are looked at, since two of the forms below borrow from the
  // frame: no argument takes the whole position, a missing file name takes the file.
  const bool hasFrame = debugger->currentFrameLocation(frameFile, frameLine, frameColumn);

  std::string file;
  unsigned int line = 0, column = 0;
  if(args.size() == 1) {
    if(!debugger->queryStarted() || !hasFrame) {
      std::cerr << NOT_RUNNING << std::endl;
      return;
    }
    file = frameFile;
    line = frameLine;
    column = frameColumn;
  }
  else if(args.size() == 2) {
    // Groups 1, 3 and 5 hold file, line and column: "q.xq:12:5" gives "q.xq", 12 and 5. The file
    // may not begin with a digit or a colon, which is what tells it from a bare line number.
    static const char *const withFile = "([^:0-9][^:]*)(:([0-9]+)(:([0-9]+))?)?";
    std::string lineText, columnText;
    file = BaseInteractiveDebugger::regexFind(withFile, args[1], 1);
    if(!file.empty()) {
      lineText = BaseInteractiveDebugger::regexFind(withFile, args[1], 3);
      columnText = BaseInteractiveDebugger::regexFind(withFile, args[1], 5);
    }
    else {
      static const char *const withoutFile = "([0-9]+)(:([0-9]+))?";
      lineText = BaseInteractiveDebugger::regexFind(withoutFile, args[1], 1);
      columnText = BaseInteractiveDebugger::regexFind(withoutFile, args[1], 3);
      if(!lineText.empty()) {
        // The frame is needed just for the missing file name. With a file given, a break point can
        // be set before the query has started.
        if(!debugger->queryStarted() || !hasFrame) {
          std::cerr << NOT_RUNNING << std::endl;
          return;
        }
        file = frameFile;
      }
    }
    if(!lineText.empty()) line = number(lineText);
    if(!columnText.empty()) column = number(columnText);
    if(line == 0) {
      std::cerr << "Breakpoint not recognized: " << args[1] << std::endl;
      return;
    }
  }
  else {
    std::cerr << WRONG_ARGS << std::endl;
    return;
  }
  const unsigned int n = debugger->setBreakPoint(file, line, column, temporary);
  std::cout << "Breakpoint #" << n << " set at " << file << ":" << line << ":" << column << std::endl;
}

BreakpointsCommand::BreakpointsCommand()
  : DebugCommand("breakpoints", "bps", "Lists the break points set", "Usage: breakpoints")
{
}

void BreakpointsCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  if(argsBetween(args, 1, 1)) debugger->listBreakPoints();
}

ContinueCommand::ContinueCommand()
  : DebugCommand("continue", "", "Continues execution of the query", "Usage: continue\n")
{
}

void ContinueCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  // The exception carries control out of the command loop, so nothing may be placed after it that
  // has to run before the query resumes.
  if(argsBetween(args, 0, 1) && running(debugger)) throw BaseInteractiveDebugger::Continue();
}

DisableCommand::DisableCommand()
  : DebugCommand("disable", "", "Disables the break point indentified by the numeric argument",
                 "Usage: disable <number>")
{
}

void DisableCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  toggle(args, debugger, &BaseInteractiveDebugger::disableBreakPoint);
}

EnableCommand::EnableCommand()
  : DebugCommand("enable", "", "Enables the break point indentified by the numeric argument", "Usage: enable <number>")
{
}

void EnableCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  toggle(args, debugger, &BaseInteractiveDebugger::enableBreakPoint);
}

FocusOptimizationsCommand::FocusOptimizationsCommand()
  : DebugCommand("optimizeFocus", "", "Enables or disable focus optimisations",
                 "Usage: optimizeFocus <on | off>\nFocus optimizations are off by default whilst debugging. Enabling "
                 "them can result\nin the context item not being set to what the user expects it to be.")
{
}

void FocusOptimizationsCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  onOff(args, debugger, &BaseInteractiveDebugger::setDoFocusOptimizationsn, "Focus optimizations");
}

FrameCommand::FrameCommand()
  : DebugCommand("frame", "", "Changes the current frame",
                 "Usage: frame <number>\nFrames are number from 0 - the currently executing frame.")
{
}

void FrameCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  if(!argsBetween(args, 2, 2)) return;
  // changeFrame leaves the current frame alone when it fails. With three frames on the stack the
  // numbers 0 to 2 are accepted and 3 is refused.
  if(debugger->changeFrame(number(args[1]))) debugger->outputCurrentFrame(0);
  else std::cerr << "Invalid frame number: " << args[1] << std::endl;
}

HelpCommand::HelpCommand(const std::vector<DebugCommand *> &commands)
  : DebugCommand("help", "?", "Print help information.  Use 'help commandName' for extended help",
                 "Usage: help [commmand]\nIf no command is specified, help prints a summary of the\ncommands "
                 "available."),
    commands_(commands)
{
}

void HelpCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *)
{
  // An empty list (a repeated empty line) prints the summary too.
  if(args.size() <= 1) {
    // Ends as the length of the longest name, and never less than 4. The padding below subtracts
    // unsigned sizes, so the width must not be smaller than a name.
    size_t width = 4;
    for(const DebugCommand *c : commands_) width = std::max(width, std::strlen(c->getCommandName()));
    std::cout << "\nCommand Summary\n---------------\n\n";
    for(const DebugCommand *c : commands_) {
      const std::string name = c->getCommandName();
      std::cout << name << std::string(width - name.size(), ' ') << " - " << c->getBriefHelp() << "\n";
    }
    std::cout.flush();
  }
  else if(args.size() == 2) {
    bool found = false;
    // Goes on after a match, unlike findCommand, which picks the first: a short prefix prints the
    // help of each command it fits.
    for(const DebugCommand *c : commands_) {
      if(!c->matches(args[1])) continue;
      found = true;
      std::cout << "\n" << c->getCommandName() << " -- " << c->getBriefHelp() << "\n\n" << c->getMoreHelp() << "\n";
    }
    std::cout.flush();
    if(!found) std::cerr << "Unknown command: " << args[1] << std::endl;
  }
  else std::cerr << WRONG_ARGS << std::endl;
}

LazyCommand::LazyCommand()
  : DebugCommand("lazy", "", "Enables or disable lazy evaluation optimisations",
                 "Usage: lazy <on | off>\nLazy evaluation is off by default whilst debugging.")
{
}

void LazyCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  onOff(args, debugger, &BaseInteractiveDebugger::setDoLazyEvaluation, "Lazy evaluation");
}

ListCommand::ListCommand()
  : DebugCommand("list", "", "Prints the query at the current frame",
                 "Usage: list [line of context]\nThe optional parameter can be used to specify the number of lines of "
                 "extra lines of\nthe queryto be output. This defaults to 6.")
{
}

void ListCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  if(!argsBetween(args, 0, 2)) return;
  // The default of 6 lines also serves the empty argument list. A false result means that there is
  // no current frame to list.
  if(!debugger->outputCurrentFrame(args.size() == 2 ? number(args[1]) : 6)) std::cerr << NO_FRAME << std::endl;
}

NextCommand::NextCommand()
  : DebugCommand("next", "", "Skips query execution to the end of the current sub-expression", "Usage: next\n")
{
}

void NextCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  if(!argsBetween(args, 0, 1) || !running(debugger)) return;
  // The request must be recorded before the throw, which ends this call.
  debugger->setNext();
  throw BaseInteractiveDebugger::Continue();
}

ProjectionCommand::ProjectionCommand()
  : DebugCommand("projection", "", "Enables or disable document projection optimisations",
                 "Usage: projection <on | off>\nDocument projection is off by default whilst debugging.")
{
}

void ProjectionCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  onOff(args, debugger, &BaseInteractiveDebugger::setDoProjection, "Document projection");
}

QueryCommand::QueryCommand()
  : DebugCommand("query", "print", "Executes a query in the context of the current frame",
                 "Usage: query <query>\nThis command can be used to examine the in scope variables and context "
                 "item\nfor a paticular stack frame.")
{
}

void QueryCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  // The query has to arrive as one argument, so a text with blanks must be quoted or put in
  // braces: query {1 + 2} passes "1 + 2". The count is tested first because args[1] need not
  // exist.
  if(argsBetween(args, 2, 2) && !debugger->queryCurrentFrame(args[1].c_str())) std::cerr << NO_FRAME << std::endl;
}

QueryPlanCommand::QueryPlanCommand()
  : DebugCommand("queryplan", "qplan", "Prints the query plan for the expression at the current frame",
                 "Usage: queryplan")
{
}

void QueryPlanCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  // Needs neither a running query nor a frame; without a frame the debugger prints the plan of the
  // whole query.
  if(argsBetween(args, 1, 1)) debugger->outputCurrentFrameQueryPlan();
}

QuitCommand::QuitCommand() : DebugCommand("quit", "exit", "Exits the debugger", "Usage: quit\n") {}

void QuitCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *)
{
  // Works whether or not a query is running, as the exception passes through the debugger's run as
  // well.
  if(argsBetween(args, 0, 1)) throw BaseInteractiveDebugger::Quit();
}

RunCommand::RunCommand()
  : DebugCommand("run", "", "Runs the query. If the query is already running it will be re-started", "Usage: run\n")
{
}

void RunCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  if(!argsBetween(args, 0, 1)) return;
  // Calling run here would start a second execution inside the first. The exception first unwinds
  // the running one to the loop in run, which then starts again.
  if(debugger->queryStarted()) throw BaseInteractiveDebugger::Run();
  debugger->run();
}

StepCommand::StepCommand()
  : DebugCommand("step", "", "Skips query execution forward one sub-expression", "Usage: step\n")
{
}

void StepCommand::execute(const std::vector<std::string> &args, BaseInteractiveDebugger *debugger)
{
  if(!argsBetween(args, 0, 1)) return;
  // Set in both cases: a running query resumes with the request pending, and a query not yet
  // started begins with it, because run clears next_ but leaves step_ alone.
  debugger->setStep();
  if(debugger->queryStarted()) throw BaseInteractiveDebugger::Continue();
  debugger->run();
}
