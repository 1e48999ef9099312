// Includes between storage modules go down the module order: the order in
// which storage/include/kdb_int.h includes the module headers.  A file of
// a module in that list includes headers of its own module and of modules
// before it; what comes from a later module reaches it through kdb_int.h
// or not at all.  Modules the list does not name (dbreg, verify, repmgr,
// ...) sit outside the order and are not checked.  The test fails on a
// wrong-way include not on the known list below, and on a listed one that
// is gone (so that the list only shrinks).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path storage_root()
{
	return fs::path(KV_TEST_SOURCE_DIR) / ".." / ".." / ".." / "storage";
}

// Wrong-way includes still present: (file below storage/, header).  None
// today; an entry may be added only with the reason it cannot be avoided.
const std::set<std::pair<std::string, std::string>> known = {};

const std::regex include_re(R"(^\s*#\s*include\s+"([^"]+)\")");

// The folders of the module headers kdb_int.h includes, in its order.
std::vector<std::string> module_order()
{
	std::vector<std::string> order;
	std::ifstream in(storage_root() / "include" / "kdb_int.h");
	std::string line;
	std::smatch m;
	while (std::getline(in, line)) {
		if (!std::regex_search(line, m, include_re))
			continue;
		fs::path dir = fs::path(m[1].str()).parent_path();
		if (dir.empty())
			continue;
		std::string d = dir.generic_string();
		if (std::find(order.begin(), order.end(), d) == order.end())
			order.push_back(d);
	}
	return order;
}

// The module of a path below storage/: the longest folder of the order
// that holds it, or -1.
int module_of(const std::vector<std::string> &order, const std::string &p)
{
	int best = -1;
	size_t best_len = 0;
	for (size_t i = 0; i < order.size(); ++i) {
		const std::string &d = order[i];
		if (p.size() > d.size() && p.compare(0, d.size(), d) == 0 &&
		    p[d.size()] == '/' && d.size() > best_len) {
			best = (int)i;
			best_len = d.size();
		}
	}
	return best;
}

TEST(StorageLayers, IncludesFollowTheModuleOrder)
{
	std::vector<std::string> order = module_order();
	ASSERT_GT(order.size(), 10u) << "module list of kdb_int.h not read";
	fs::path root = storage_root();
	std::set<std::pair<std::string, std::string>> found;
	std::string faults;
	for (const auto &e : fs::recursive_directory_iterator(root)) {
		std::string ext = e.path().extension().string();
		if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
			continue;
		std::string rel = fs::relative(e.path(), root).generic_string();
		int from = module_of(order, rel);
		if (from < 0)
			continue;
		std::ifstream in(e.path());
		std::string line;
		std::smatch m;
		for (int n = 1; std::getline(in, line); ++n) {
			if (!std::regex_search(line, m, include_re))
				continue;
			std::string inc = m[1].str();
			int to = module_of(order, inc);
			if (to <= from)
				continue;
			found.insert({rel, inc});
			if (!known.count({rel, inc}))
				faults += rel + ":" + std::to_string(n) + " (" +
				    order[from] + ") includes " + inc + " (" +
				    order[to] + "), a later module\n";
		}
	}
	for (const auto &k : known)
		if (!found.count(k))
			faults += k.first + " no longer includes " + k.second +
			    ": take it off the known list\n";
	EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
