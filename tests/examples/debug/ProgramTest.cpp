// The program as a user runs it: from a fresh folder, its standard output
// and exit code.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A fresh folder, removed with what was written into it.
class ScratchDir
{
public:
  ScratchDir()
  {
    char pattern[] = "/tmp/debug-program-XXXXXX";
    if(mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchDir()
  {
    std::error_code ignored;
    if(!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

struct ProgramRun
{
  std::string out;
  int exitCode = -1;
};

// Runs the program in `dir` with nothing on standard input.
ProgramRun runIn(const std::string &dir)
{
  ProgramRun run;
  const std::string command = "cd '" + dir + "' && exec '" DEBUG_PROGRAM "' </dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  if(pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  if(WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

std::vector<std::string> lines(const std::string &text)
{
  std::vector<std::string> result;
  std::istringstream in(text);
  for(std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

const std::vector<std::string> header = {
  "for $a in collection('debugContainer.corvane')/root/a",
  "where $a>'2'",
  "return $a",
  "",
  "Execution process:",
  "",
};

struct TraceLine
{
  size_t indent;
  std::string label, text, location;
};

TEST(DebugProgram, TracesTheQueryWithNestedFramesAndTheirPlaces)
{
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const ProgramRun run = runIn(dir.path());
  ASSERT_EQ(0, run.exitCode) << run.out;
  const std::vector<std::string> out = lines(run.out);
  ASSERT_GT(out.size(), header.size() + 2) << run.out;
  EXPECT_EQ(header, std::vector<std::string>(out.begin(), out.begin() + header.size()));

  // label:"text" at location:line:column, indented four blanks a level.
  const std::regex form(R"re(^( *)(\{START\}|\{END\}|\[ENTER\]|\[EXIT\]):"(.*)" at (.*:-?[0-9]+:-?[0-9]+)$)re");
  std::vector<TraceLine> trace;
  for(size_t i = header.size(); i < out.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out[i], m, form)) << "line " << i + 1 << ": " << out[i];
    trace.push_back({static_cast<size_t>(m[1].length()), m[2], m[3], m[4]});
  }
  EXPECT_EQ("{START}", trace.front().label);
  EXPECT_EQ(0u, trace.front().indent);
  EXPECT_EQ("{END}", trace.back().label);

  // Starts and enters open a level, ends and exits close one: each line
  // stands at its level, so what opens inside an open frame stands four
  // blanks further right, and an exit closes the enter last opened, at the
  // same indentation and with the same frame.
  int depth = -1;
  std::vector<const TraceLine *> entered;
  for(const TraceLine &t : trace) {
    const bool opens = t.label == "{START}" || t.label == "[ENTER]";
    if(opens) ++depth;
    EXPECT_EQ(static_cast<size_t>(depth > 0 ? depth * 4 : 0), t.indent) << t.label << t.text << " " << t.location;
    if(t.label == "[ENTER]") entered.push_back(&t);
    if(t.label == "[EXIT]") {
      ASSERT_FALSE(entered.empty()) << t.text << " " << t.location;
      EXPECT_EQ(entered.back()->indent, t.indent) << t.text << " " << t.location;
      EXPECT_EQ(entered.back()->text + entered.back()->location, t.text + t.location);
      entered.pop_back();
    }
    if(!opens) --depth;
  }
  EXPECT_EQ(-1, depth);
  EXPECT_TRUE(entered.empty());

  // The where clause's comparison and the return's variable.
  bool comparison = false, variable = false;
  for(const TraceLine &t : trace) {
    comparison |= t.text == "$a>'2'" && t.location.size() > 4 && t.location.substr(t.location.size() - 4) == ":2:7";
    variable |= t.text == "$a" && t.location.size() > 4 && t.location.substr(t.location.size() - 4) == ":3:8";
  }
  EXPECT_TRUE(comparison) << run.out;
  EXPECT_TRUE(variable) << run.out;

  // The container is made anew: a second run says the same.
  const ProgramRun again = runIn(dir.path());
  EXPECT_EQ(0, again.exitCode);
  EXPECT_EQ(run.out, again.out);
}

TEST(DebugProgram, AFolderInTheContainersPlaceIsReportedAndTheExitCodeStaysZero)
{
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_EQ(0, mkdir((dir.path() + "/debugContainer.corvane").c_str(), 0700));
  const ProgramRun run = runIn(dir.path());
  EXPECT_EQ(0, run.exitCode);
  const std::vector<std::string> out = lines(run.out);
  ASSERT_EQ(1u, out.size()) << run.out;
  EXPECT_EQ(0u, out[0].find("XmlException: ")) << out[0];
  EXPECT_GT(out[0].size(), std::string("XmlException: ").size());
  // The folder is left as it was.
  struct stat st;
  ASSERT_EQ(0, stat((dir.path() + "/debugContainer.corvane").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

} // namespace
