// Fuzz target for the console debugger over a parsed query.
//
// Input: a command script, a NUL byte, then the query text (one byte a
// character). The query is parsed with the debug hooks (the low bit of the
// input's length also skips the optimiser); an accepted query prints its
// plan, then runs under InteractiveDebugger with the script on standard
// input and a small document as its context item. The listing of the query
// text round a position taken from the script's length runs too.
//
// Every input must end: the script ends with its input, a budget of listener
// events and of the engine's interrupt checks ends the debugging as quit
// does, and what reaches standard output and error is capped. A query, or an
// XQException whose reason holds "[err:" and a code, are the normal outcomes
// of the parse. Any other exception escaping, or a sanitizer report, is a
// finding (abort).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>

#include "context/DynamicContext.hpp"
#include "debug/InteractiveDebugger.hpp"
#include "exceptions/XQException.hpp"
#include "fastxdm/FastXDMConfiguration.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/VintrelPlatformUtils.hpp"
#include "simple-api/XQQuery.hpp"

namespace {

const unsigned long STEPS = 20000;
const size_t OUTPUT = 1 << 16;

void finding(const char *what)
{
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

// Keeps the first OUTPUT characters written, drops the rest.
class CappedBuffer : public std::streambuf
{
protected:
  int_type overflow(int_type c) override
  {
    if(c != traits_type::eof() && kept_.size() < OUTPUT) kept_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }

private:
  std::string kept_;
};

// The step budget of one input, shared by its runs and typed queries.
unsigned long gSteps = 0;

void step()
{
  if(++gSteps > STEPS) throw BaseInteractiveDebugger::Quit();
}

// The engine's interrupt check spends the budget too: ranges, clauses and
// calls check it as they go.
class BoundedConfiguration : public FastXDMConfiguration
{
public:
  void testInterrupt() override { step(); }
};

class BoundedDebugger : public InteractiveDebugger
{
public:
  BoundedDebugger(const XQQuery *query, DynamicContext *context) : InteractiveDebugger(query, context) {}

  void debug()
  {
    try {
      readCommand();
    }
    catch(Quit &) {
    }
  }
  void enter(const StackFrame *frame, const DynamicContext *context) override
  {
    step();
    InteractiveDebugger::enter(frame, context);
  }
  void exit(const StackFrame *frame, const DynamicContext *context) override
  {
    step();
    InteractiveDebugger::exit(frame, context);
  }
};

const char DOC[] = "<r><a x='1'>one</a><a x='2'><b>two</b></a><!--c--><?p i?></r>";

void debugQuery(const std::u16string &text, const std::string &script, bool skipOptimiser,
                BoundedConfiguration *conf)
{
  std::unique_ptr<XQQuery> query;
  try {
    query.reset(Vintrel::parse(text.c_str(), Vintrel::createContext(Vintrel::XQUERY, conf), u"fuzz.xq",
                               Vintrel::INSERT_DEBUG_HOOKS | (skipOptimiser ? Vintrel::SKIP_OPTIMISER : 0)));
  }
  catch(const XQException &e) {
    if(std::u16string(e.getError()).find(u"[err:") == std::u16string::npos) finding("error without a code");
    return;
  }
  catch(BaseInteractiveDebugger::Quit &) {
    // Compile-time evaluation spent the budget.
    return;
  }
  std::cout << query->getQueryPlan();

  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(DOC), sizeof(DOC) - 1, "doc.xml");
  context->setContextItem(context->parseDocument(source));
  context->setContextPosition(1);
  context->setContextSize(1);

  std::istringstream in(script);
  std::streambuf *oldIn = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  {
    BoundedDebugger debugger(query.get(), context.get());
    debugger.debug();
  }
  std::cin.rdbuf(oldIn);
  std::cin.clear();
  if(context->getDebugListener() != nullptr) finding("the debugger left itself as the listener");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static BoundedConfiguration *conf = nullptr;
  if(conf == nullptr) {
    VintrelPlatformUtils::initialize();
    conf = new BoundedConfiguration;
    // Query results go to the C standard output, which nobody reads here.
    const int null = open("/dev/null", O_WRONLY);
    if(null >= 0) dup2(null, 1);
  }
  const std::string input(reinterpret_cast<const char *>(data), size);
  const size_t split = input.find('\0');
  const std::string script = input.substr(0, split);
  std::u16string text;
  if(split != std::string::npos)
    for(char c : input.substr(split + 1)) text += static_cast<char16_t>(static_cast<unsigned char>(c));

  CappedBuffer out, err;
  std::streambuf *oldOut = std::cout.rdbuf(&out);
  std::streambuf *oldErr = std::cerr.rdbuf(&err);
  gSteps = 0;
  try {
    debugQuery(text, script, (size & 1) != 0, conf);
    for(unsigned int context : {0u, 6u})
      BaseInteractiveDebugger::outputLocationFromString(text.c_str(), 1 + script.size() % 8, script.size() % 5,
                                                        context);
  }
  catch(...) {
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    finding("an exception escaped the debugger");
  }
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  return 0;
}
