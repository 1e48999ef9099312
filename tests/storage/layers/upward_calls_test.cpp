// Calls that would go from a lower storage module to a higher one, by the
// order of the module headers in storage/include/kdb_int.h: each such need
// is handed down instead (a count, a function pointer in ENV, or the
// function living in the lower module).  The test reads the sources, so a
// call that comes back fails here with its file and line.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path storage_root()
{
	return fs::path(KV_TEST_SOURCE_DIR) / ".." / ".." / ".." / "storage";
}

// The text of a source file with its comments blanked, so that a function
// named in a comment is not taken for a call.
std::string code_of(const fs::path &file)
{
	std::ifstream in(file);
	std::stringstream ss;
	ss << in.rdbuf();
	std::string s = ss.str();
	for (size_t i = 0; i + 1 < s.size(); ++i) {
		if (s[i] == '/' && s[i + 1] == '*') {
			size_t end = s.find("*/", i + 2);
			end = end == std::string::npos ? s.size() : end + 2;
			for (size_t j = i; j < end; ++j)
				if (s[j] != '\n')
					s[j] = ' ';
			i = end - 1;
		} else if (s[i] == '/' && s[i + 1] == '/') {
			while (i < s.size() && s[i] != '\n')
				s[i++] = ' ';
		}
	}
	return s;
}

struct Rule {
	const char *module;	// folder under storage/
	const char *calls;	// functions it must not call
	const char *why;
};

const Rule rules[] = {
	{"mutex", R"(__(lock|log|txn|memp)_\w+)",
	    "the mutex region is sized from the count the environment passes"},
	{"log", R"(__qam_\w+)",
	    "archiving reaches queue extents through ENV's queue_extent_names"},
	{"mp", R"(__ham_(?!func5\b)\w+)",
	    "the cache hashes with the FNV hash, which lives in common/"},
	{"os", R"(__env_file_overwrite)",
	    "unlink overwrites through ENV's file_overwrite"},
	{"common", R"(__ham_(?!func5\b)\w+|__(qam|bam|memp|lock|log|txn)_\w+)",
	    "common/ sits below every subsystem (it holds __ham_func5 itself)"},
};

TEST(StorageLayers, NoUpwardCalls)
{
	ASSERT_TRUE(fs::is_directory(storage_root())) << storage_root();
	std::vector<std::string> found;
	for (const Rule &r : rules) {
		std::regex call("\\b(" + std::string(r.calls) + ")\\s*\\(");
		fs::path dir = storage_root() / r.module;
		ASSERT_TRUE(fs::is_directory(dir)) << dir;
		for (const auto &e : fs::directory_iterator(dir)) {
			if (e.path().extension() != ".cpp")
				continue;
			std::string code = code_of(e.path());
			for (auto it = std::sregex_iterator(code.begin(),
			    code.end(), call); it != std::sregex_iterator(); ++it) {
				size_t line = 1 + (size_t)std::count(code.begin(),
				    code.begin() + it->position(), '\n');
				found.push_back(e.path().filename().string() +
				    ":" + std::to_string(line) + " calls " +
				    (*it)[1].str() + " (" + r.why + ")");
			}
		}
	}
	std::string all;
	for (const auto &f : found)
		all += f + "\n";
	EXPECT_TRUE(found.empty()) << all;
}

}  // namespace
