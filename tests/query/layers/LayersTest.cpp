// The query folders form layers: no folder includes, directly or through
// others, a folder that includes it. A header or source that includes a
// folder above its own fails here, with the cycle and the includes that make
// it.
#include <cstdio>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

// The script's exit status and what it printed.
int runScript(const std::string &args, std::string &output)
{
  std::string command = std::string("'") + KV_PYTHON + "' '" + KV_LAYER_SCRIPT + "' " + args + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if(pipe == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(LayersTest, NoIncludeCycleBetweenQueryFolders)
{
  std::string output;
  EXPECT_EQ(0, runScript(std::string("'") + KV_QUERY_DIR + "'", output)) << output;
  EXPECT_NE(std::string::npos, output.find("no include cycle between the")) << output;
}

TEST(LayersTest, TheCheckFailsOnACycleAndNamesItsIncludes)
{
  // data/: mid and high include each other, low is below both.
  std::string output;
  EXPECT_EQ(1, runScript(std::string("'") + KV_TEST_SOURCE_DIR + "/data'", output)) << output;
  EXPECT_NE(std::string::npos, output.find("include cycle between 2 folders: high, mid")) << output;
  EXPECT_NE(std::string::npos, output.find("mid -> high: 1 includes (mid/Mid.hpp)")) << output;
  EXPECT_NE(std::string::npos, output.find("low -> [cycle of 2]")) << output;
  output.clear();
  EXPECT_EQ(2, runScript(std::string("'") + KV_TEST_SOURCE_DIR + "/data/nowhere'", output)) << output;
}
