// Every storage module (a folder under storage/, include/ aside) that has
// headers has one module header whose first comment holds a "Files:"
// paragraph, and that paragraph names exactly the module's files: each
// source and header of the folder (the module header itself may be left
// out), and of its subfolders that are not modules of their own, by their
// path below the module ("rijndael/rijndael.cpp").  A name may carry the
// module's own path ("crypto/sha1.cpp"); a name under any other folder
// ("btree/bt_verify.cpp") points into another module and is not counted.
// The paragraph runs from the line that starts with "Files:" to the next
// empty comment line or the end of the comment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path storage_root()
{
	return fs::path(KV_TEST_SOURCE_DIR) / ".." / ".." / ".." / "storage";
}

bool is_source(const fs::path &p)
{
	std::string ext = p.extension().string();
	return ext == ".cpp" || ext == ".h" || ext == ".c";
}

// The lines of a file's first block comment, "*/" line included.
std::vector<std::string> first_comment(const fs::path &file)
{
	std::ifstream in(file);
	std::vector<std::string> lines;
	std::string line;
	bool in_comment = false;
	while (std::getline(in, line)) {
		if (!in_comment) {
			if (line.rfind("/*", 0) != 0)
				return lines;
			in_comment = true;
		}
		lines.push_back(line);
		if (line.find("*/") != std::string::npos)
			break;
	}
	return lines;
}

// The text after a comment line's leading " *", or "" for the first line.
std::string comment_text(const std::string &line)
{
	size_t i = line.find_first_not_of(" \t");
	if (i == std::string::npos)
		return "";
	if (line.compare(i, 2, "/*") == 0)
		i += 2;
	else if (line[i] == '*' && line.compare(i, 2, "*/") != 0)
		i += 1;
	std::string t = line.substr(i);
	size_t end = t.find("*/");
	if (end != std::string::npos)
		t = t.substr(0, end);
	return t;
}

bool blank(const std::string &s)
{
	return s.find_first_not_of(" \t") == std::string::npos;
}

// The "Files:" paragraph of a header's first comment, or false if none.
bool files_paragraph(const fs::path &header, std::string *text)
{
	std::vector<std::string> lines = first_comment(header);
	for (size_t i = 0; i < lines.size(); ++i) {
		std::string t = comment_text(lines[i]);
		size_t s = t.find_first_not_of(" \t");
		if (s == std::string::npos || t.compare(s, 6, "Files:") != 0)
			continue;
		std::string para = t.substr(s + 6);
		for (size_t j = i + 1; j < lines.size(); ++j) {
			if (lines[j].find("*/") != std::string::npos &&
			    blank(comment_text(lines[j])))
				break;
			std::string u = comment_text(lines[j]);
			if (blank(u))
				break;
			para += "\n" + u;
		}
		*text = para;
		return true;
	}
	return false;
}

// The file names a paragraph gives: words ending in .cpp, .h or .c.
std::vector<std::string> names_in(const std::string &para)
{
	std::vector<std::string> out;
	std::string word;
	auto flush = [&]() {
		while (!word.empty() && word.back() == '.')
			word.pop_back();
		if (is_source(fs::path(word)) && word[0] != '.')
			out.push_back(word);
		word.clear();
	};
	for (char c : para) {
		if (std::isalnum((unsigned char)c) || c == '_' || c == '.' ||
		    c == '/' || c == '-')
			word += c;
		else
			flush();
	}
	flush();
	return out;
}

struct Module {
	fs::path dir;
	fs::path header;	// empty: none found
	int headers = 0;
	int headers_with_list = 0;
	std::string para;
};

// Every folder under storage/ but include/, and the module headers in it.
std::map<std::string, Module> modules()
{
	std::map<std::string, Module> out;
	fs::path root = storage_root();
	for (const auto &e : fs::recursive_directory_iterator(root)) {
		if (!e.is_directory())
			continue;
		std::string rel = fs::relative(e.path(), root).generic_string();
		if (rel == "include" || rel.rfind("include/", 0) == 0)
			continue;
		Module m;
		m.dir = e.path();
		for (const auto &f : fs::directory_iterator(e.path())) {
			std::string para;
			if (f.path().extension() == ".h")
				m.headers++;
			if (f.path().extension() == ".h" &&
			    files_paragraph(f.path(), &para)) {
				m.headers_with_list++;
				m.header = f.path();
				m.para = para;
			}
		}
		out[rel] = m;
	}
	return out;
}

// A folder is a module when it has a module header or sits right under
// storage/; the rest belong to the nearest module above them.
bool is_module(const std::string &rel, const Module &m)
{
	return m.headers_with_list > 0 || rel.find('/') == std::string::npos;
}

TEST(StorageModules, EveryModuleHeaderListsExactlyItsFiles)
{
	ASSERT_TRUE(fs::is_directory(storage_root())) << storage_root();
	std::map<std::string, Module> all = modules();
	ASSERT_FALSE(all.empty());
	std::string faults;
	for (const auto &[rel, m] : all) {
		// A module of sources only has no header to hold a list.
		if (!is_module(rel, m) || m.headers == 0)
			continue;
		if (m.headers_with_list == 0) {
			faults += rel + ": no header with a Files: list\n";
			continue;
		}
		if (m.headers_with_list > 1) {
			faults += rel + ": more than one header with a "
			    "Files: list\n";
			continue;
		}
		// The module's own files, its non-module subfolders' included.
		std::set<std::string> files;
		std::set<std::string> subdirs;
		for (auto it = fs::recursive_directory_iterator(m.dir);
		    it != fs::recursive_directory_iterator(); ++it) {
			std::string sub = fs::relative(it->path(), m.dir)
			    .generic_string();
			if (it->is_directory()) {
				std::string srel = rel + "/" + sub;
				if (is_module(srel, all.at(srel)))
					it.disable_recursion_pending();
				else
					subdirs.insert(sub);
				continue;
			}
			if (is_source(it->path()))
				files.insert(sub);
		}
		files.erase(m.header.filename().string());
		std::set<std::string> listed;
		for (std::string n : names_in(m.para)) {
			if (n.rfind(rel + "/", 0) == 0)
				n = n.substr(rel.size() + 1);	// own path
			size_t slash = n.rfind('/');
			if (slash != std::string::npos &&
			    !subdirs.count(n.substr(0, slash)))
				continue;	// another module's file
			listed.insert(n);
		}
		listed.erase(m.header.filename().string());
		std::string where = m.header.filename().string();
		for (const std::string &f : files)
			if (!listed.count(f))
				faults += rel + "/" + where +
				    " does not list " + f + "\n";
		for (const std::string &f : listed)
			if (!files.count(f))
				faults += rel + "/" + where + " lists " + f +
				    ", which is not in the folder\n";
	}
	EXPECT_TRUE(faults.empty()) << faults;
}

// The paragraph reader itself, on the list forms the headers use.
TEST(StorageModules, FilesParagraphForms)
{
	struct Case {
		const char *para;
		std::vector<std::string> names;
	} cases[] = {
	    {" a.cpp (one), b.h (two).", {"a.cpp", "b.h"}},
	    {"\n  a.cpp   text\n  b.c     text\n  sub/c.cpp x",
	     {"a.cpp", "b.c", "sub/c.cpp"}},
	    {" x.cpp; see btree/bt_verify.cpp and no.hpp or .h",
	     {"x.cpp", "btree/bt_verify.cpp"}},
	};
	for (const Case &c : cases)
		EXPECT_EQ(names_in(c.para), c.names) << c.para;
}

}  // namespace
