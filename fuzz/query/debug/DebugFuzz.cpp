// Fuzz target for the console debugger's command half.
//
// Input: a command script, typed at the debugger's prompt over a scripted
// run (enters and exits at three positions, then an error). Every script
// must end when its input ends, whatever it breaks at, steps through or
// restarts, and never crash. The listing and the regex helper also see the
// script as query text and as text to search.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "simple-api/VintrelPlatformUtils.hpp"

#include "../../../tests/query/debug/ScriptedDebugger.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool started = false;
  if(!started) {
    VintrelPlatformUtils::initialize();
    started = true;
  }
  const std::string script(reinterpret_cast<const char *>(data), size);
  std::istringstream in(script);
  std::ostringstream out, err;
  std::streambuf *oldIn = std::cin.rdbuf(in.rdbuf());
  std::streambuf *oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf *oldErr = std::cerr.rdbuf(err.rdbuf());
  std::cin.clear();

  ScriptedDebugger debugger;
  debugger.events = {{'e', 1, "/q/main.xq", 1, 1}, {'e', 2, "/q/main.xq", 2, 3}, {'x', 2, "/q/main.xq", 2, 3},
                     {'e', 2, "lib.xq", 3, 0},     {'x', 2, "lib.xq", 3, 0},     {'x', 1, "/q/main.xq", 1, 1},
                     {'!', 1, "/q/main.xq", 1, 1}};
  debugger.debug();

  std::u16string text;
  for(char c : script) text += static_cast<char16_t>(static_cast<unsigned char>(c));
  for(unsigned int context : {0u, 6u}) BaseInteractiveDebugger::outputLocationFromString(text.c_str(), 2, 3, context);
  for(const char *pattern : {".*/(.*)", "(<[^>]+>)", "([^:0-9][^:]*)(:([0-9]+)(:([0-9]+))?)?"})
    BaseInteractiveDebugger::regexFind(pattern, script, 3);

  std::cin.rdbuf(oldIn);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  std::cin.clear();
  return 0;
}
