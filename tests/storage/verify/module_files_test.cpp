// The verify folder's module header lists exactly the source files of its
// folder, so a file added, removed or renamed there shows in its list.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

TEST(VerifyModule, HeaderListsExactlyTheFolderFiles)
{
	const std::string dir =
	    std::string(KV_TEST_SOURCE_DIR) + "/../../../storage/verify";
	std::set<std::string> files;
	DIR *d = opendir(dir.c_str());
	ASSERT_NE(d, nullptr) << dir;
	while (struct dirent *e = readdir(d)) {
		std::string n = e->d_name;
		if (n.size() > 4 && n.compare(n.size() - 4, 4, ".cpp") == 0)
			files.insert(n);
	}
	closedir(d);

	// The lines between "Files:" and the first line not indented as a
	// list entry name one file each at their start.
	std::ifstream in(dir + "/db_vrfy.h");
	ASSERT_TRUE(in.good());
	std::set<std::string> listed;
	std::string line;
	bool in_list = false;
	const std::regex entry(R"(^ \*\t  ([a-z_0-9]+\.cpp)\s)");
	while (std::getline(in, line)) {
		if (line.find("Files:") != std::string::npos) {
			in_list = true;
			continue;
		}
		if (!in_list)
			continue;
		if (line.rfind(" *\t  ", 0) != 0)
			break;
		std::smatch m;
		if (std::regex_search(line, m, entry))
			listed.insert(m[1]);
	}
	EXPECT_FALSE(listed.empty());
	EXPECT_EQ(listed, files);
}

}  // namespace
