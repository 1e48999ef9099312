// BaseInteractiveDebugger: the command loop, breakpoints, stops and the
// source listing of the console debugger.
#include "debug/BaseInteractiveDebugger.hpp"

#include <iostream>
#include <memory>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/URLInputSource.hpp>
#include <xercesc/framework/XMLBuffer.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLURL.hpp>
#include <xercesc/util/regx/Match.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>

#include "debug/DebugCommand.hpp"
#include "debug/InputParser.hpp"
#include "utils/UTF8Str.hpp"
#include "memory/XPath2Utils.hpp"

namespace {

// Runs the prompt of a console debugger and decides when a running query stops at it. Enter and
// exit events arrive in checkBreak, which stops for a pending step or a matching breakpoint, shows
// the frame and calls readCommand. Commands act on the debugger through its methods and throw
// Continue to let the query go on, while Quit passes out of the prompt. The fields step_ and next_
// carry a step request from one event to a later one. Source listings decode the text afresh and
// count lines and columns from 1.
std::string utf8(const XMLCh *text, XMLSize_t length)
{
  std::u16string part(text, text + length);
  return UTF8Str(part.c_str()).str();
}

std::u16string fromUTF8(const std::string &text)
{
  // The transcoder owns the converted buffer and frees it on leaving, hence the copy into a
  // string.
  xercesc::TranscodeFromStr wide(reinterpret_cast<const XMLByte *>(text.data()), text.size(), "UTF-8");
  return std::u16string(wide.str(), wide.length());
}

} // namespace

BaseInteractiveDebugger::BaseInteractiveDebugger() : prevcmd_(nullptr), queryStarted_(false), step_(false), next_(0)
{
  commands_.push_back(new BacktraceCommand());
  commands_.push_back(new BreakCommand());
  commands_.push_back(new BreakpointsCommand());
  commands_.push_back(new ContinueCommand());
  commands_.push_back(new DisableCommand());
  commands_.push_back(new EnableCommand());
  commands_.push_back(new FocusOptimizationsCommand());
  commands_.push_back(new FrameCommand());
  commands_.push_back(new HelpCommand(commands_));
  commands_.push_back(new LazyCommand());
  commands_.push_back(new ListCommand());
  commands_.push_back(new NextCommand());
  commands_.push_back(new ProjectionCommand());
  commands_.push_back(new QueryCommand());
  commands_.push_back(new QueryPlanCommand());
  commands_.push_back(new QuitCommand());
  commands_.push_back(new RunCommand());
  commands_.push_back(new StepCommand());
}

BaseInteractiveDebugger::~BaseInteractiveDebugger()
{
  for(DebugCommand *c : commands_) delete c;
}

// The first command that matches wins, so the order of registration settles input that fits
// several. On success `command` is overwritten with the full name; without a match it stays as
// typed.
DebugCommand *BaseInteractiveDebugger::findCommand(std::string &command) const
{
  for(DebugCommand *c : commands_) {
    if(c->matches(command)) {
      command = c->getCommandName();
      return c;
    }
  }
  return nullptr;
}

void BaseInteractiveDebugger::readCommand()
{
  InputParser parser;
  InputParser::Args args;
  while(true) {
    std::cout << "\ndebug> " << std::flush;
    parser.parse(std::cin, args);
    // At the end of the input nothing more can be typed: the debugging ends,
    // also when the debugger is stopped in a running or failed query.
    if(args.empty() && !std::cin.good()) throw Quit();
    // An empty line repeats the previous command, with empty arguments. Before any command has
    // been run this is null and the prompt simply comes back.
    DebugCommand *command = prevcmd_;
    if(!args.empty()) {
      // Saved before findCommand can replace the word with the full command name.
      typed_ = args[0];
      command = findCommand(args[0]);
    }
    if(command != nullptr) {
      // Set before execution, so that a command that leaves by throwing Continue can also be
      // repeated at the next stop. An unknown word does not get here and leaves the previous
      // command in place.
      prevcmd_ = command;
      try {
        command->execute(args, this);
      }
      catch(Continue &) {
        return;
      }
    }
    else if(!args.empty()) std::cerr << "Unknown command: " << typed_ << std::endl;
    // A last line typed just before the input ended has had its command run by now; only then does
    // the debugger quit.
    if(!std::cin.good()) throw Quit();
  }
}

unsigned int BaseInteractiveDebugger::setBreakPoint(const std::string &file, unsigned int line, unsigned int column,
                                                    bool temporary)
{
  breaks_.push_back(BreakPoint{file, line, column, temporary, false});
  // The number is the position counted from 1, which is why enabling and disabling index with
  // number - 1.
  return static_cast<unsigned int>(breaks_.size());
}

void BaseInteractiveDebugger::listBreakPoints() const
{
  if(breaks_.empty()) {
    std::cerr << "No breakpoints set" << std::endl;
    return;
  }
  unsigned int n = 0;
  for(const BreakPoint &b : breaks_) {
    ++n;
    if(b.disabled) std::cout << "[disabled] ";
    if(b.temporary) std::cout << "[temporary] ";
    std::cout << "Breakpoint #" << n << " set at " << b.file << ":" << b.line << ":" << b.column << std::endl;
    // A context of 0 shows just the one line with a column marker; a breakpoint without file or
    // line shows no source.
    outputLocation(fromUTF8(b.file).c_str(), b.line, b.column, 0);
  }
}

bool BaseInteractiveDebugger::disableBreakPoint(unsigned int number)
{
  if(number < 1 || number > breaks_.size()) return false;
  breaks_[number - 1].disabled = true;
  return true;
}

bool BaseInteractiveDebugger::enableBreakPoint(unsigned int number)
{
  if(number < 1 || number > breaks_.size()) return false;
  breaks_[number - 1].disabled = false;
  return true;
}

// Notes the present stack depth. With 3 frames, the first exit seen at depth 3 arms step_, and the
// event after that one stops; deeper events stop only for breakpoints.
void BaseInteractiveDebugger::setNext() { next_ = getStackSize(); }

void BaseInteractiveDebugger::checkBreak(bool entering)
{
  // A pending step is used up by this stop, and breakpoints are not looked at, so a temporary one
  // at the same place stays enabled.
  if(step_) step_ = false;
  else if(!entering && getStackSize() == next_) {
    next_ = 0;
    step_ = true;
    return;
  }
  else {
    std::string file;
    unsigned int line = 0, column = 0;
    currentFrameLocation(file, line, column);
    // Lets a breakpoint on "q.xq" match the file "/a/b/q.xq". Without a slash in the file the
    // result is empty and only the full name can match.
    const std::string baseName = regexFind(".*/(.*)", file, 1);
    unsigned int n = 0;
    BreakPoint *hit = nullptr;
    for(BreakPoint &b : breaks_) {
      ++n;
      if(b.disabled) continue;
      const bool fileMatches = b.file.empty() || b.file == file || (!baseName.empty() && b.file == baseName);
      if(fileMatches && (b.line == 0 || b.line == line) && (b.column == 0 || b.column == column)) {
        hit = &b;
        break;
      }
    }
    if(hit == nullptr) return;
    // Disabled rather than erased, so the numbers of the later breakpoints stay valid. `hit`
    // points into breaks_ and must not be used after readCommand, where a new breakpoint may move
    // the elements.
    if(hit->temporary) hit->disabled = true;
    std::cerr << "Breakpoint #" << n << ", ";
  }
  std::cerr << (entering ? "Entering " : "Exiting ");
  outputCurrentFrame(0);
  readCommand();
  // The user asked for next while stopped at this very exit. The exit that would arm the step has
  // already happened, so it is armed here.
  if(!entering && getStackSize() == next_) {
    next_ = 0;
    step_ = true;
  }
}

void BaseInteractiveDebugger::breakForError(const char *message)
{
  std::cerr << "Error: " << message << std::endl;
  outputCurrentFrame(0);
  // Leaves only by an exception such as Quit: a command that resumes merely ends readCommand, and
  // the prompt returns. Step requests made meanwhile are cleared on each round.
  while(true) {
    next_ = 0;
    step_ = false;
    readCommand();
    std::cerr << "An error has occurred - query execution cannot resume" << std::endl;
  }
}

void BaseInteractiveDebugger::interrupted()
{
  std::cerr << "Interrupted!" << std::endl;
  outputCurrentFrame(0);
  // Earlier step requests are cleared before the prompt, since clearing them afterwards would wipe
  // out what the user has just asked for.
  next_ = 0;
  step_ = false;
  readCommand();
}

void BaseInteractiveDebugger::outputLocation(const XMLCh *file, unsigned int line, unsigned int column,
                                             unsigned int context)
{
  if(file == nullptr || *file == 0 || line == 0) return;
  try {
    std::unique_ptr<xercesc::InputSource> source;
    xercesc::XMLURL url;
    // Only an absolute URL is opened as one; a relative name such as "q.xq" is read as a local
    // path.
    if(xercesc::XMLURL::parse(file, url) && !url.isRelative())
      source.reset(new xercesc::URLInputSource(url));
    else source.reset(new xercesc::LocalFileInputSource(file));
    xercesc::XMLBuffer text;
    if(XPath2Utils::readSource(*source, xercesc::XMLPlatformUtils::fgMemoryManager, text, true))
      outputLocationFromString(text.getRawBuffer(), line, column, context);
  }
  catch(...) {
    // A source that cannot be read shows nothing.
  }
}

void BaseInteractiveDebugger::outputLocationFromString(const XMLCh *query, unsigned int line, unsigned int column,
                                                       unsigned int context)
{
  if(line == 0 || query == nullptr) return;
  const unsigned int first = line <= context / 2 ? 1 : line - context / 2;
  const unsigned int last = first + context + 1;

  const XMLCh *p = query;
  unsigned int number = 1;
  // Past one line end: LF, CR or CR LF.
  auto skipLineEnd = [](const XMLCh *&q) {
    if(*q == '\r' && q[1] == '\n') q += 2;
    else ++q;
  };
  while(number < first) {
    while(*p != 0 && *p != '\n' && *p != '\r') ++p;
    if(*p == 0) return;
    skipLineEnd(p);
    ++number;
  }
  while(*p != 0 || (context == 0 && number == first)) {
    const XMLCh *start = p;
    while(*p != 0 && *p != '\n' && *p != '\r') ++p;
    const bool ended = *p != 0;
    const std::string text = utf8(start, static_cast<XMLSize_t>(p - start));
    if(context == 0) {
      std::cerr << text << "\n";
      std::string marker;
      const XMLSize_t length = static_cast<XMLSize_t>(p - start);
      // The extra turn puts the caret on the line end: in "ab\n", column 3 is marked one place
      // after the b. Tabs are copied into the marker so that it lines up with the text above.
      for(XMLSize_t i = 0; i < length || (ended && i == length && column == length + 1); ++i) {
        if(i + 1 == column) marker += '^';
        else if(i < length && start[i] == '\t') marker += '\t';
        else marker += ' ';
      }
      std::cerr << marker << std::endl;
      return;
    }
    if(ended || !text.empty()) {
      std::cerr << (number < 100 ? " " : "") << (number < 10 ? " " : "") << number << ": " << text << "\n";
    }
    if(!ended) break;
    skipLineEnd(p);
    // `last` is exclusive, so context + 1 lines are shown at most.
    if(++number >= last) break;
  }
  std::cerr.flush();
}

// Gives the text of one group, or an empty string if nothing matched, the group does not exist or
// the pattern is invalid; callers can't tell these from an empty match.
std::string BaseInteractiveDebugger::regexFind(const char *regex, const std::string &str, int groupNo)
{
  try {
    const std::u16string pattern = fromUTF8(regex);
    const std::u16string text = fromUTF8(str);
    xercesc::RegularExpression re(pattern.c_str(), u"mH");
    xercesc::Match match;
    if(re.matches(text.c_str(), &match) && groupNo < match.getNoGroups()) {
      // The positions count UTF-16 units, so they are applied to the converted text and not to
      // `str`.
      const int start = match.getStartPos(groupNo);
      const int end = match.getEndPos(groupNo);
      if(start >= 0 && end >= start) return utf8(text.c_str() + start, static_cast<XMLSize_t>(end - start));
    }
  }
  catch(const xercesc::XMLException &e) {
    std::cerr << "Regex exception: " << UTF8Str(e.getMessage()).str() << std::endl;
  }
  return std::string();
}
