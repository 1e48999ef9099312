// Big (overflow) keys as separators of internal pages.  A separator
// rewritten from the first key of an internal page below names that key's
// chain too, so the chain's reference count must count both: a sorted
// duplicate set and a plain B-tree of mixed small and big items on
// 512-byte pages, split into three levels, thinned and compacted, keep
// every chain counted as often as it is named (DB->verify), every item
// readable, and the tree sound after each step; an aborted compaction
// gives the counts back.
#include <gtest/gtest.h>

#include "bt_core_support.h"
#include "model_tree_check.h"
#include "compact_util.h"

#include <map>
#include <random>
#include <set>

namespace {

using btcore::PageEnv;
using btcore::Tree;

// Item j: a third of them too big for a 512-byte page.
std::string
item_of(const char *prefix, int j)
{
	char buf[32];
	snprintf(buf, sizeof(buf), "%s%05d", prefix, j);
	return std::string(buf) +
	    std::string(j % 3 == 0 ? 180 + j % 40 : 8 + j % 5, 'a' + j % 26);
}

struct OvflTree {
	PageEnv e;
	Tree t;
	bool dups;
	std::set<std::pair<std::string, std::string>> m;

	explicit OvflTree(bool is_dups)
	    : t(e, "o.db", DB_BTREE, [is_dups](DB *dbp) {
		    ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		    if (is_dups) {
			    ASSERT_EQ(dbp->set_flags(dbp, DB_DUPSORT), 0);
		    }
	    }, DB_CREATE | DB_AUTO_COMMIT), dups(is_dups)
	{
	}

	// n items, in order: duplicates of two keys, or keys with small data.
	void fill(int n)
	{
		DB_TXN *txn = e.begin();
		for (int j = 0; j < n; ++j) {
			std::string k = dups ? (j < n / 2 ? "k0" : "k1") :
			    item_of("key", j);
			std::string d = dups ? item_of("dup", j) : "d";
			ASSERT_EQ(t.put(k, d, 0, txn), 0) << e.cap.all_errors();
			m.insert({k, d});
		}
		ASSERT_EQ(txn->commit(txn, 0), 0);
	}

	// Deletes the pairs that pick chooses, in one transaction.
	void thin(const std::function<bool(int)> &pick)
	{
		DB_TXN *txn = e.begin();
		DBC *c = t.cursor(txn);
		int i = 0;
		for (auto it = m.begin(); it != m.end(); ++i) {
			if (!pick(i)) {
				++it;
				continue;
			}
			std::string got;
			ASSERT_EQ(btcore::cget(c, DB_GET_BOTH, &got, &it->first,
			    &it->second), 0);
			ASSERT_EQ(c->del(c, 0), 0) << e.cap.all_errors();
			it = m.erase(it);
		}
		ASSERT_EQ(c->close(c), 0);
		ASSERT_EQ(txn->commit(txn, 0), 0);
	}

	void compact(DB_TXN *txn, uint32_t flags)
	{
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		ASSERT_EQ(t.dbp->compact(t.dbp, txn, nullptr, nullptr, &c,
		    flags, nullptr), 0) << e.cap.all_errors();
	}

	void check(const char *step)
	{
		SCOPED_TRACE(step);
		std::vector<std::pair<std::string, std::string>> want(
		    m.begin(), m.end());
		EXPECT_TRUE(t.scan() == want);
		EXPECT_EQ(btproof::tree_fault(t.dbp), "");
		ASSERT_EQ(t.dbp->sync(t.dbp, 0), 0);
		compacttest::verify_file(e, "o.db");
	}
};

// Thinned from the front, at random and to a few survivors, with and
// without shrinking; each step verified.
TEST(OvflSeparator, ThinnedAndCompactedTreesCountTheirChains)
{
	struct Case {
		const char *name;
		bool dups;
		double keep;
		uint32_t flags;
	} cases[] = {
		{"duplicates", true, 0.3, 0},
		{"duplicates, shrink", true, 0.1, DB_COMPACT_SHRINK},
		{"keys", false, 0.3, 0},
		{"keys, shrink", false, 0.1, DB_COMPACT_SHRINK},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		OvflTree f(k.dups);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(3000);
		f.check("filled");
		std::mt19937 rng(7);
		std::uniform_real_distribution<double> u(0, 1);
		// Whole leading pages go, then the rest thins at random.
		f.thin([](int i) { return i % 1000 < 300; });
		f.check("front deleted");
		f.compact(nullptr, k.flags);
		f.check("compacted once");
		f.thin([&](int) { return u(rng) >= k.keep; });
		f.check("thinned");
		f.compact(nullptr, k.flags);
		f.check("compacted twice");
		f.thin([](int i) { return i % 4 != 0; });
		f.compact(nullptr, k.flags);
		f.check("compacted to a few");
	}
}

// An aborted compaction of such a tree gives every count back.
TEST(OvflSeparator, AbortedCompactionRestoresTheCounts)
{
	for (bool dups : {true, false}) {
		SCOPED_TRACE(dups);
		OvflTree f(dups);
		ASSERT_EQ(f.t.open_ret, 0);
		f.fill(3000);
		std::mt19937 rng(11);
		std::uniform_real_distribution<double> u(0, 1);
		f.thin([&](int) { return u(rng) >= 0.2; });
		DB_TXN *txn = f.e.begin();
		f.compact(txn, 0);
		ASSERT_EQ(txn->abort(txn), 0);
		f.check("aborted");
		f.compact(nullptr, 0);
		f.check("compacted");
	}
}

} // namespace
