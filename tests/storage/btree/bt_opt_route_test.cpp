// A plain get in a tree of four levels or more goes past the root and the
// root's children by its cursor's route, and in three or four levels past
// the leaf's parent by a copy of it the handle's gets share: it reads one
// to three internal pages fewer than a descent, gives the values a descent
// gives, and notices when a page the route or a copy was made from
// changed, whether the change came before the get or while readers were
// getting.
#include "model_tree_check.h"
#include "get_into.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace dbtest;

namespace {

std::string
key_of(int i)
{
	return numbered_key('r', i);
}

std::string
value_of(int i)
{
	return numbered_value(i);
}

// Internal pages the views of the calling thread's gets read.
thread_local long internal_views;

void
count_internal(DBC *, PAGE *h)
{
	if (TYPE(h) == P_IBTREE)
		++internal_views;
}

// A B-tree of 512-byte pages in a cache that holds it whole, so that
// every get reads its pages through views.
struct RouteEnv {
	TempDir home;
	Captured cap;
	Env dbenv{&cap};
	DB *dbp = nullptr;

	RouteEnv()
	{
		EXPECT_EQ(dbenv->set_cachesize(dbenv.get(), 0, 64 << 20, 1),
		    0);
		EXPECT_EQ(dbenv->open(dbenv.get(), home.path().c_str(),
		    OPEN_FLAGS | DB_THREAD, 0), 0);
		EXPECT_EQ(dbenv->set_flags(dbenv.get(), DB_TXN_NOSYNC, 1), 0);
		dbp = open_plain_get_db(dbenv.get(), "r.db", 0, true);
	}
	~RouteEnv()
	{
		close_plain_get_db(dbp);
	}
	int put(const std::string &k, const std::string &v)
	{
		DBT key = dbt_of(k), data = dbt_of(v);
		return dbp->put(dbp, NULL, &key, &data, 0);
	}
	// The keys of ids, put in a shuffled order.
	void load(std::vector<int> ids)
	{
		std::mt19937 rng(7);
		std::shuffle(ids.begin(), ids.end(), rng);
		for (int i : ids)
			ASSERT_EQ(put(key_of(i), value_of(i)), 0);
	}
	uint32_t levels()
	{
		BT_STATISTICS *sp = nullptr;
		EXPECT_EQ(dbp->stat(dbp, NULL, &sp, 0), 0);
		uint32_t l = sp == nullptr ? 0 : sp->st_levels;
		free(sp);
		return l;
	}
	// Gets every key of ids on this thread, each checked; the internal
	// pages their views read.
	long get_all(const std::vector<int> &ids)
	{
		internal_views = 0;
		__bam_opt_hook = count_internal;
		for (int i : ids) {
			Got g = get_into(dbp, key_of(i), Mem::User);
			EXPECT_EQ(g.ret, 0) << key_of(i);
			EXPECT_EQ(g.bytes, value_of(i)) << key_of(i);
			if (g.ret != 0 || g.bytes != value_of(i))
				break;
		}
		__bam_opt_hook = nullptr;
		return internal_views;
	}
};

std::vector<int>
ids_of(int from, int to, int step)
{
	std::vector<int> v;
	for (int i = from; i < to; i += step)
		v.push_back(i);
	return v;
}

} // namespace

// In a tree of three levels nearly every get after the first reads the
// root alone, the leaf's parent coming from its copy; in trees of four
// and five levels nearly every get reads two internal pages fewer than a
// descent from the root would.
TEST(BtreeOptRoute, GetsGoPastTheRootAndItsChildren)
{
	for (int n : {1500, 20000, 150000}) {
		SCOPED_TRACE(n);
		RouteEnv e;
		std::vector<int> ids = ids_of(0, n, 1);
		e.load(ids);
		uint32_t levels = e.levels();
		ASSERT_GE(levels, n == 1500 ? 3u : 4u);
		(void)e.get_all({0});
		long views = e.get_all(ids);
		// A descent views levels - 1 internal pages, the route two
		// fewer; where the leaves' parents are the root's children or
		// the route's, the parent's copy serves but for keys whose
		// first bytes are a separator's (one in ten or so with these
		// keys: the parent is read then).
		if (levels == 3) {
			EXPECT_LE(views, (long)n + n * 3 / 20);
		} else if (levels == 4) {
			EXPECT_LE(views, (long)n * 3 / 20);
		} else {
			EXPECT_LE(views, (long)n * (levels - 3) + n / 20)
			    << levels << " levels";
		}
	}
}

// Puts that split pages under the route, between gets, change no value
// read, and gets take routes again once rebuilt.
TEST(BtreeOptRoute, ARouteOverChangedPagesIsNotFollowed)
{
	RouteEnv e;
	std::vector<int> even = ids_of(0, 40000, 2), odd = ids_of(1, 40000, 2);
	e.load(even);
	(void)e.get_all(even);
	// Every page below the root splits about once: a stale route would
	// lead half the keys of a split page to its old half.
	e.load(odd);
	std::vector<int> all = ids_of(0, 40000, 1);
	(void)e.get_all(all);
	uint32_t levels = e.levels();
	EXPECT_LE(e.get_all(all),
	    levels == 4 ? 40000L * 3 / 20 : 40000L * (levels - 3) + 2000);
}

// A few puts that split one leaf change its parent but not the pages
// above it: the parent's copy is stale, and the keys the split moved to
// the new leaf are still found.
TEST(BtreeOptRoute, AStaleCopyOfALeafsParentIsNotFollowed)
{
	RouteEnv e;
	std::vector<int> even = ids_of(0, 40000, 2);
	e.load(even);
	ASSERT_EQ(e.levels(), 4u);
	(void)e.get_all(even);
	(void)e.get_all(even);
	std::vector<int> near = ids_of(20001, 20061, 2);
	for (int i : near)
		ASSERT_EQ(e.put(key_of(i), value_of(i)), 0);
	(void)e.get_all(even);
	(void)e.get_all(near);
}

// Readers get keys no writer touches while a writer puts and deletes
// others around them, splitting and merging pages the routes pass.
TEST(BtreeOptRoute, ReadersGetRightValuesWhileAWriterChangesTheTree)
{
	RouteEnv e;
	std::vector<int> stable = ids_of(0, 60000, 3);
	e.load(stable);
	std::atomic<bool> done{false};
	std::atomic<long> bad{0}, gets{0};
	std::vector<std::thread> readers;
	for (int t = 0; t < 2; ++t)
		readers.emplace_back([&, t] {
			std::mt19937 rng(t + 1);
			while (!done.load()) {
				int i = stable[rng() % stable.size()];
				Got g = get_into(e.dbp, key_of(i), Mem::User);
				if (g.ret != 0 || g.bytes != value_of(i))
					++bad;
				++gets;
			}
		});
	std::mt19937 rng(3);
	for (int round = 0; round < 2; ++round) {
		std::vector<int> churn = ids_of(1 + round, 60000, 3);
		std::shuffle(churn.begin(), churn.end(), rng);
		for (int i : churn)
			ASSERT_EQ(e.put(key_of(i), value_of(i)), 0);
		for (int i : churn) {
			std::string k = key_of(i);
			DBT key = dbt_of(k);
			ASSERT_EQ(e.dbp->del(e.dbp, NULL, &key, 0), 0);
		}
	}
	done = true;
	for (auto &r : readers)
		r.join();
	EXPECT_EQ(bad.load(), 0);
	EXPECT_GT(gets.load(), 1000);
}
