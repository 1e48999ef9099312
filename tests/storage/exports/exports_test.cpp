// The shared library exports the public interface and nothing else: every
// symbol that `nm -D --defined-only` lists is a function the public header
// declares for export (DB_EXPORT). The allowed names are read from the
// header itself.
#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The header's text without comments and preprocessor lines.
std::string
header_code(const char *path)
{
	std::ifstream in(path);
	std::stringstream ss;
	ss << in.rdbuf();
	std::string text = ss.str();
	text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
	text = std::regex_replace(text, std::regex(R"(//[^\n]*)"), " ");
	std::string code, line;
	std::istringstream lines(text);
	bool continued = false;
	while (std::getline(lines, line)) {
		size_t first = line.find_first_not_of(" \t");
		bool directive = continued ||
		    (first != std::string::npos && line[first] == '#');
		continued = directive && !line.empty() && line.back() == '\\';
		if (!directive)
			code += line + "\n";
	}
	return code;
}

// The names of the functions the header declares with DB_EXPORT: in each
// declaration, the name just before its parameter list.
std::set<std::string>
exported_names(const std::string &code)
{
	std::set<std::string> names;
	std::istringstream decls(code);
	std::string decl;
	static const std::regex name_re(R"((\w+)\s*\()");
	while (std::getline(decls, decl, ';')) {
		if (!std::regex_search(decl, std::regex(R"(\bDB_EXPORT\b)")))
			continue;
		std::smatch m;
		if (std::regex_search(decl, m, name_re))
			names.insert(m[1]);
	}
	return names;
}

// The defined dynamic symbols of the library, or an error text.
std::set<std::string>
defined_symbols(const char *lib, std::string *err)
{
	std::set<std::string> syms;
	std::string cmd = std::string("nm -D --defined-only '") + lib + "'";
	FILE *p = popen(cmd.c_str(), "r");
	if (p == nullptr) {
		*err = "cannot run " + cmd;
		return syms;
	}
	char buf[1024];
	while (fgets(buf, sizeof(buf), p) != nullptr) {
		std::istringstream fields(buf);
		std::string addr, type, name;
		if (fields >> addr >> type >> name)
			syms.insert(name);
	}
	if (pclose(p) != 0)
		*err = cmd + " failed";
	return syms;
}

TEST(Exports, OnlyThePublicHeadersFunctions)
{
	std::set<std::string> allowed = exported_names(
	    header_code(KV_PUBLIC_HEADER));
	// The header is read right: it exports its well-known entry points.
	ASSERT_TRUE(allowed.count("db_env_create") && allowed.count("db_strerror")
	    && allowed.count("log_compare")) << "no DB_EXPORT declarations "
	    "found in " KV_PUBLIC_HEADER;

	std::string err;
	std::set<std::string> syms = defined_symbols(KV_SHARED_LIBRARY, &err);
	ASSERT_TRUE(err.empty()) << err;
	ASSERT_TRUE(syms.count("db_env_create")) << "no symbols read";

	std::string extra;
	for (const std::string &s : syms)
		if (!allowed.count(s))
			extra += " " + s;
	EXPECT_TRUE(extra.empty()) << "exported but not in the public header:"
	    << extra;
}

} // namespace
