// No function of the storage engine runs over 300 lines, braces included:
// a longer one is split into named phases.  The test reads every source
// and header under storage/, blanks comments, string and character
// literals and preprocessor lines, and measures each outermost brace
// block whose head ends like a function's (a closing parenthesis, then
// at most qualifiers, or a constructor's initializer list).  A function
// that grows past the limit fails here with its file, line and name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxLines = 300;

fs::path storage_root()
{
	return fs::path(KV_TEST_SOURCE_DIR) / ".." / ".." / ".." / "storage";
}

// Blanks [from, to) of s, keeping the newlines so that lines still count.
void blank(std::string &s, size_t from, size_t to)
{
	for (size_t j = from; j < to && j < s.size(); ++j)
		if (s[j] != '\n')
			s[j] = ' ';
}

// The code of a file without comments, literals and preprocessor lines,
// which may hold braces that are not the code's.
std::string code_of(const std::string &text)
{
	std::string s = text;
	bool line_start = true;
	for (size_t i = 0; i < s.size(); ++i) {
		char c = s[i];
		if (c == '\n') {
			line_start = true;
			continue;
		}
		if (line_start && c == '#') {
			size_t end = i;
			while (end < s.size() && s[end] != '\n')
				end = s[end] == '\\' && end + 1 < s.size() ?
				    end + 2 : end + 1;
			blank(s, i, end);
			i = end - 1;
			continue;
		}
		if (c != ' ' && c != '\t')
			line_start = false;
		if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
			size_t end = s.find("*/", i + 2);
			end = end == std::string::npos ? s.size() : end + 2;
			blank(s, i, end);
			i = end - 1;
		} else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
			size_t end = s.find('\n', i);
			end = end == std::string::npos ? s.size() : end;
			blank(s, i, end);
			i = end - 1;
		} else if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' &&
		    (i == 0 || !(isalnum((unsigned char)s[i - 1]) ||
		    s[i - 1] == '_'))) {
			size_t open = s.find('(', i + 2);
			if (open == std::string::npos)
				continue;
			std::string close = ")" + s.substr(i + 2,
			    open - i - 2) + "\"";
			size_t end = s.find(close, open);
			end = end == std::string::npos ? s.size() :
			    end + close.size();
			blank(s, i, end);
			i = end - 1;
		} else if (c == '"' || c == '\'') {
			size_t end = i + 1;
			while (end < s.size() && s[end] != c && s[end] != '\n')
				end += s[end] == '\\' ? 2 : 1;
			end = std::min(end + 1, s.size());
			blank(s, i, end);
			i = end - 1;
		}
	}
	return s;
}

struct Function {
	std::string name;
	size_t line;
	size_t lines;
};

// The outermost function bodies of a file's code.
std::vector<Function> functions_of(const std::string &code)
{
	static const std::regex fn_head(
	    R"(\)\s*(?:(?:const|noexcept|override|final|mutable)\s*)*)"
	    R"((?:->\s*[\w:<>*&\s]+)?$|\)\s*:\s*\w[^;]*$)");
	static const std::regex name_re(R"(([~\w:]+)\s*\()");
	struct Open {
		bool function;
		size_t line;
		std::string name;
	};
	std::vector<Open> stack;
	std::vector<Function> out;
	size_t line = 1, head_from = 0;
	int depth_in_function = 0;
	for (size_t i = 0; i < code.size(); ++i) {
		char c = code[i];
		if (c == '\n') {
			++line;
		} else if (c == '{') {
			std::string head = code.substr(head_from, i - head_from);
			while (!head.empty() && isspace((unsigned char)head.back()))
				head.pop_back();
			bool fn = depth_in_function == 0 &&
			    std::regex_search(head, fn_head);
			// The first name called in the head, attributes aside.
			std::string name;
			for (auto it = std::sregex_iterator(head.begin(),
			    head.end(), name_re); fn && it != std::sregex_iterator();
			    ++it)
				if ((*it)[1].str() != "__attribute__") {
					name = (*it)[1].str();
					break;
				}
			stack.push_back({fn, line, name});
			if (fn || depth_in_function > 0)
				++depth_in_function;
			head_from = i + 1;
		} else if (c == '}') {
			if (!stack.empty()) {
				Open o = stack.back();
				stack.pop_back();
				if (depth_in_function > 0)
					--depth_in_function;
				if (o.function)
					out.push_back({o.name, o.line,
					    line - o.line + 1});
			}
			head_from = i + 1;
		} else if (c == ';') {
			head_from = i + 1;
		}
	}
	return out;
}

std::string read_file(const fs::path &p)
{
	std::ifstream in(p);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

// The scanner itself: what it must and must not take for a function body.
TEST(StorageLayers, FunctionScannerMeasuresBodies)
{
	struct Case {
		const char *what;
		const char *code;
		size_t count;		// functions found
		size_t lines;		// lines of the first one
		const char *name;
	};
	const Case cases[] = {
	    {"engine style", "int\n__a_b(int x)\n{\n\tif (x) {\n\t}\n"
		"\treturn (0);\n}\n", 1, 5, "__a_b"},
	    {"braces in comments and strings", "void\nf(void)\n{\n"
		"\t/* { */ const char *s = \"}\"; char c = '{';\n"
		"\t// }\n}\n", 1, 4, "f"},
	    {"preprocessor lines", "#define M(x) { x }\nvoid\ng(void)\n{\n"
		"#ifdef X\n\tx();\n#endif\n}\n", 1, 5, "g"},
	    {"table, not a function", "static const int t[] = {\n1,\n2\n};\n",
		0, 0, ""},
	    {"struct with a method", "struct S {\n\tint f() const\n\t{\n"
		"\t\treturn 1;\n\t}\n};\n", 1, 3, "f"},
	    {"attribute before the name", "static inline "
		"__attribute__((always_inline)) int\n__x_in(int a)\n{\n"
		"\treturn a;\n}\n", 1, 3, "__x_in"},
	    {"constructor with initializers", "S::S(int a) : a_(a)\n{\n"
		"\tb_ = a;\n}\n", 1, 3, "S::S"},
	    {"lambda inside counts toward its function", "void\nh(void)\n{\n"
		"\tauto l = [](int) {\n\t\treturn;\n\t};\n}\n", 1, 5, "h"},
	};
	for (const Case &c : cases) {
		std::vector<Function> fns = functions_of(code_of(c.code));
		ASSERT_EQ(fns.size(), c.count) << c.what;
		if (c.count == 0)
			continue;
		EXPECT_EQ(fns[0].lines, c.lines) << c.what;
		EXPECT_EQ(fns[0].name, c.name) << c.what;
	}
}

TEST(StorageLayers, NoFunctionOverThreeHundredLines)
{
	ASSERT_TRUE(fs::is_directory(storage_root())) << storage_root();
	std::vector<std::string> found;
	size_t seen = 0;
	for (const auto &e : fs::recursive_directory_iterator(storage_root())) {
		std::string ext = e.path().extension().string();
		if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" &&
		    ext != ".c"))
			continue;
		for (const Function &f :
		    functions_of(code_of(read_file(e.path())))) {
			++seen;
			if (f.lines > kMaxLines)
				found.push_back(fs::relative(e.path(),
				    storage_root()).generic_string() + ":" +
				    std::to_string(f.line) + " " + f.name +
				    ": " + std::to_string(f.lines) + " lines");
		}
	}
	// The scan saw the engine, not an empty or unreadable tree.
	EXPECT_GT(seen, 1000u);
	std::string all;
	for (const auto &f : found)
		all += f + "\n";
	EXPECT_TRUE(found.empty()) << all;
}

}  // namespace
