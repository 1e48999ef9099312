// The query folders that are out of the include cycle stay out of it: a
// header or source of one of them that includes a folder above it fails here,
// with the cycle and the includes that make it.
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

TEST(LayersTest, FoldersOutsideTheIncludeCycleStayOutside)
{
  std::string output;
  EXPECT_EQ(0, runScript(std::string("--outside ") + KV_OUTSIDE_CYCLE + " '" + KV_QUERY_DIR + "'", output))
    << output;
}

TEST(LayersTest, TheCheckFailsOnlyForAFolderInACycle)
{
  // data/: mid and high include each other, low is below both.
  const std::string data = std::string(" '") + KV_TEST_SOURCE_DIR + "/data'";
  std::string output;
  EXPECT_EQ(0, runScript("--outside low" + data, output)) << output;
  output.clear();
  EXPECT_EQ(1, runScript("--outside low,high" + data, output)) << output;
  EXPECT_NE(std::string::npos, output.find("include cycle between 2 folders: high, mid")) << output;
  EXPECT_NE(std::string::npos, output.find("mid -> high: 1 includes (mid/Mid.hpp)")) << output;
  EXPECT_NE(std::string::npos, output.find("low -> [cycle of 2]")) << output;
  output.clear();
  EXPECT_EQ(2, runScript("--outside nowhere" + data, output)) << output;
}
