// Console sessions over queries parsed from text with the debug flag: the
// query is written to a file, so that the debugger's listings can read it
// back, and the commands come from standard input.
#ifndef TESTS_QUERY_DEBUG_QUERYSESSION_HPP
#define TESTS_QUERY_DEBUG_QUERYSESSION_HPP

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "context/DynamicContext.hpp"
#include "debug/InteractiveDebugger.hpp"
#include "simple-api/Vintrel.hpp"
#include "simple-api/XQQuery.hpp"
#include "utils/XStr.hpp"

namespace querysession {

// Hooked and not partially evaluated, so that every expression keeps its
// frame.
inline std::unique_ptr<XQQuery> debugParse(const XMLCh *text, const XMLCh *file = u"q.xq")
{
  return std::unique_ptr<XQQuery>(
    Vintrel::parse(text, nullptr, file, Vintrel::INSERT_DEBUG_HOOKS | Vintrel::SKIP_OPTIMISER));
}

// What standard output and standard error received.
struct Session
{
  std::string out, err;
};

// Runs the debugger over `query` with `commands` on standard input.
inline Session debugSession(const XQQuery *query, DynamicContext *context, const std::string &commands)
{
  std::istringstream in(commands);
  std::streambuf *oldIn = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  InteractiveDebugger::debugQuery(query, context);
  std::cout.flush();
  std::cerr.flush();
  Session session;
  session.out = testing::internal::GetCapturedStdout();
  session.err = testing::internal::GetCapturedStderr();
  std::cin.rdbuf(oldIn);
  std::cin.clear();
  EXPECT_EQ(nullptr, context->getDebugListener());
  return session;
}

inline Session debugSession(const XMLCh *text, const std::string &commands)
{
  std::unique_ptr<XQQuery> query = debugParse(text);
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  return debugSession(query.get(), context.get(), commands);
}

// A scratch directory, removed with what was written into it.
class ScratchDir
{
public:
  ScratchDir()
  {
    char pattern[] = "/tmp/vintrel-debug-XXXXXX";
    path_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  }
  ~ScratchDir()
  {
    std::error_code ignored;
    if(path_ != "/tmp") std::filesystem::remove_all(path_, ignored);
  }
  // Writes `text` at `relative` (its folders made) and returns the path.
  std::string write(const std::string &relative, const std::string &text) const
  {
    const std::string path = path_ + "/" + relative;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream(path) << text;
    return path;
  }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

// A session over the query written at `path`, parsed with that file name.
inline Session fileSession(const std::string &path, const std::string &text, const std::string &commands)
{
  XStr wideText(text.c_str()), widePath(path.c_str());
  std::unique_ptr<XQQuery> query = debugParse(wideText.str(), widePath.str());
  std::unique_ptr<DynamicContext> context(query->createDynamicContext());
  return debugSession(query.get(), context.get(), commands);
}

} // namespace querysession

#endif
