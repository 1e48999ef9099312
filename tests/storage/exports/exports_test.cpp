// The shared library exports the public interface and nothing else: every
// symbol that `nm -D --defined-only` lists is a function the public C header
// declares for export (DB_EXPORT), or a member, virtual table or type
// information of a class the C++ header marks DB_EXPORT. The allowed names
// are read from the headers themselves.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <stdio.h>
#include <stdlib.h>

#include <string.h>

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

// The classes the C++ header declares with DB_EXPORT.
std::set<std::string>
exported_classes(const std::string &code)
{
	std::set<std::string> names;
	static const std::regex class_re(R"(\bclass\s+DB_EXPORT\s+(\w+))");
	for (std::sregex_iterator it(code.begin(), code.end(), class_re), end;
	    it != end; ++it)
		names.insert((*it)[1]);
	return names;
}

// The demangled form of a C++ symbol, or "" for a C one.
std::string
demangled(const std::string &sym)
{
	if (sym.compare(0, 2, "_Z") != 0)
		return "";
	int status = 0;
	char *text = abi::__cxa_demangle(sym.c_str(), nullptr, nullptr, &status);
	std::string out = status == 0 && text != nullptr ? text : "";
	free(text);
	return out;
}

// Whether a demangled symbol belongs to one of the classes: a member, or the
// class's virtual table or type information.
bool
of_class(const std::string &name, const std::set<std::string> &classes)
{
	for (const char *lead : {"vtable for ", "typeinfo for ",
	    "typeinfo name for "})
		if (name.compare(0, strlen(lead), lead) == 0)
			return classes.count(name.substr(strlen(lead))) != 0;
	size_t colons = name.find("::");
	return colons != std::string::npos &&
	    classes.count(name.substr(0, colons)) != 0;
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

	std::set<std::string> classes = exported_classes(
	    header_code(KV_CXX_HEADER));
	ASSERT_TRUE(classes.count("DbEnv") && classes.count("DbException"))
	    << "no DB_EXPORT classes found in " KV_CXX_HEADER;

	std::string extra;
	std::set<std::string> seen;
	for (const std::string &s : syms) {
		std::string name = demangled(s);
		if (!name.empty() && of_class(name, classes)) {
			seen.insert(name.substr(0, name.find("::")));
			continue;
		}
		if (!allowed.count(s))
			extra += " " + s + (name.empty() ? "" : " (" + name + ")");
	}
	EXPECT_TRUE(extra.empty()) << "exported but not in the public headers:"
	    << extra;
	// The classes reach applications: their members and the exceptions'
	// type information (without which a catch outside the library fails).
	for (const char *name : {"DbEnv", "Db", "Dbc", "DbTxn", "DbSequence",
	    "DbMpoolFile", "DbLogc", "typeinfo for DbException",
	    "typeinfo for DbMemoryException",
	    "typeinfo for DbLockNotGrantedException"})
		EXPECT_TRUE(seen.count(name) || [&] {
			for (const std::string &s : syms)
				if (demangled(s) == name)
					return true;
			return false;
		}()) << name << " is not exported";
}

} // namespace
