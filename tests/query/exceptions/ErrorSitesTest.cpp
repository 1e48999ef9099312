// The query engine's sources raise their errors through the error table: no
// error code typed into a string literal, no throw that types its own
// function name, and no __FILE__ or __LINE__ outside the table's raise
// helpers. The check lists every offender and fails on any.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct Offence
{
  std::string where;
  std::string what;
};

// `text` with its comments blanked out (newlines kept, so that lines still
// count), and the string literals it holds with their lines.
struct Source
{
  std::string code;
  std::vector<std::pair<unsigned, std::string>> literals;
};

Source scan(const std::string &text)
{
  Source s;
  s.code = text;
  unsigned line = 1;
  for(size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if(c == '\n') ++line;
    else if(c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while(i < text.size() && text[i] != '\n') s.code[i++] = ' ';
      --i;
    }
    else if(c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      for(; i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/'); ++i) {
        if(text[i] == '\n') ++line;
        else s.code[i] = ' ';
      }
      if(i < text.size()) s.code[i] = s.code[i + 1] = ' ';
      ++i;
    }
    else if(c == '\'') {
      for(++i; i < text.size() && text[i] != '\''; ++i)
        if(text[i] == '\\') ++i;
    }
    else if(c == '"') {
      std::string literal;
      for(++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
        if(text[i] == '\\' && i + 1 < text.size()) literal += text[i++];
        literal += text[i];
      }
      s.literals.push_back({line, literal});
    }
  }
  return s;
}

bool isSource(const fs::path &p)
{
  const std::string e = p.extension().string();
  return e == ".cpp" || e == ".hpp" || e == ".h" || e == ".y" || e == ".re" || e == ".l";
}

std::vector<Offence> offences(const fs::path &root)
{
  static const std::regex CODE(R"(\[err:[A-Z])");
  static const std::regex HAND_NAMED(R"(\bthrow\s+\w*Exception\s*\(\s*u?")");
  static const std::regex POSITION(R"(\b__FILE__\b)");
  static const std::regex XERCES_POSITION(R"(\bthrow\s+\w+Exception\(\s*$)");
  std::vector<fs::path> files;
  for(const auto &entry : fs::recursive_directory_iterator(root / "query"))
    if(entry.is_regular_file() && isSource(entry.path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  std::vector<Offence> found;
  for(const fs::path &file : files) {
    const std::string rel = fs::relative(file, root).generic_string();
    // The table itself, and the helpers that take the compiler's position.
    if(rel.rfind("query/exceptions/ErrorTable.", 0) == 0) continue;
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const Source s = scan(buffer.str());
    for(const auto &l : s.literals)
      if(std::regex_search(l.second, CODE))
        found.push_back({rel + ":" + std::to_string(l.first), "error code in a string: \"" + l.second + "\""});
    auto lineOf = [&](size_t at) { return 1 + std::count(s.code.begin(), s.code.begin() + at, '\n'); };
    for(auto m = std::sregex_iterator(s.code.begin(), s.code.end(), HAND_NAMED); m != std::sregex_iterator(); ++m)
      found.push_back({rel + ":" + std::to_string(lineOf(m->position())), "throw with a hand-typed function name"});
    for(auto m = std::sregex_iterator(s.code.begin(), s.code.end(), POSITION); m != std::sregex_iterator(); ++m)
      // A Xerces-C exception takes the position as its first arguments.
      if(!std::regex_search(s.code.substr(m->position() < 80 ? 0 : m->position() - 80,
                                          m->position() < 80 ? m->position() : 80),
                            XERCES_POSITION))
        found.push_back({rel + ":" + std::to_string(lineOf(m->position())), "__FILE__ and __LINE__ typed at a throw site"});
  }
  return found;
}

TEST(ErrorSites, EveryErrorIsRaisedThroughTheTable)
{
  const fs::path root = fs::path(KV_TEST_SOURCE_DIR) / ".." / ".." / "..";
  ASSERT_TRUE(fs::exists(root / "query" / "exceptions" / "ErrorTable.hpp"));
  const std::vector<Offence> found = offences(fs::canonical(root));
  for(const Offence &o : found) std::cout << o.where << ": " << o.what << "\n";
  std::cout << found.size() << " places raise an error outside the error table\n";
  EXPECT_TRUE(found.empty());
}

// The scanner itself: what it must find and what it must pass over.
TEST(ErrorSites, ScannerFindsLiteralsOutsideComments)
{
  const Source s = scan("// \"[err:XPST0003]\" in a comment\n"
                        "/* \"[err:XPST0003]\" */ x = u\"a \\\" [err:FOAR0001]\";\n"
                        "c = '\"'; d = \"two\";\n");
  ASSERT_EQ(s.literals.size(), 2u);
  EXPECT_EQ(s.literals[0].first, 2u);
  EXPECT_EQ(s.literals[0].second, "a \\\" [err:FOAR0001]");
  EXPECT_EQ(s.literals[1].first, 3u);
  EXPECT_EQ(s.literals[1].second, "two");
  EXPECT_EQ(s.code.find("XPST0003"), std::string::npos);
}

} // namespace
