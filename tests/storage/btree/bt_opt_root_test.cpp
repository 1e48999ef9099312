// Searches read a tree's root through the buffer each handle keeps for it.
// Readers on handles they open and close again, and on one shared handle,
// some inside transactions, look up pairs while writers grow a tree of
// 512-byte pages from a root that is a leaf to several levels (the root
// splitting in place) and empty it again, compaction shrinks it (the root
// taking its child's items) and cuts the file's free tail off, and a small
// cache evicts the rest: every pair that stays is found with its value, a
// writer's pair only with a value of its own, the content equals the
// writers' models, the tree is sound, and every close leaves nothing
// pinned.
#include "model_tree_check.h"
#include "get_into.h"

#include "mp/mp_int.h"

#include <atomic>
#include <map>
#include <random>
#include <thread>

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

// An environment with a cache of about 300 buffers of 512-byte pages.
struct SmallCacheEnv {
	TempDir home;
	Captured cap;
	Env dbenv{&cap};
	int open_ret;
	SmallCacheEnv()
	{
		EXPECT_EQ(dbenv->set_cachesize(dbenv.get(), 0, 192 * 1024, 1),
		    0);
		EXPECT_EQ(dbenv->set_lk_detect(dbenv.get(), DB_LOCK_DEFAULT),
		    0);
		open_ret = dbenv->open(dbenv.get(), home.path().c_str(),
		    OPEN_FLAGS | DB_THREAD, 0);
		EXPECT_EQ(dbenv->set_flags(dbenv.get(), DB_TXN_NOSYNC, 1), 0);
	}
};

int
retry(const std::function<int()> &op)
{
	int ret;
	do
		ret = op();
	while (ret == DB_LOCK_DEADLOCK);
	return ret;
}

// A get outside a transaction, or inside *txnp, which a deadlock aborts
// and begins again.
int
get(DB *dbp, int i, std::string *out, DB_TXN **txnp = nullptr)
{
	std::string k = key_of(i);
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	data.flags = DB_DBT_MALLOC;
	int ret = retry([&] {
		if (txnp == nullptr)
			return dbp->get(dbp, NULL, &key, &data, 0);
		int r = dbp->get(dbp, *txnp, &key, &data, 0);
		if (r == DB_LOCK_DEADLOCK && ((*txnp)->abort(*txnp) != 0 ||
		    dbp->dbenv->txn_begin(dbp->dbenv, NULL, txnp, 0) != 0))
			return EINVAL;
		return r;
	});
	if (ret == 0) {
		out->assign((const char *)data.data, data.size);
		free(data.data);
	}
	return ret;
}

uint8_t
root_level(DB *dbp)
{
	db_pgno_t pgno = ((BTREE *)dbp->bt_internal)->bt_root;
	PAGE *h = nullptr;
	if (__memp_page_get(dbp->cache_file, &pgno, NULL, NULL, 0, &h) != 0)
		return 0;
	uint8_t level = h->level;
	(void)__memp_fput(dbp->cache_file, NULL, h, DB_PRIORITY_UNCHANGED);
	return level;
}

} // namespace

TEST(BtreeKeptRoot, ReadersBesideRootSplitsCompactionEvictionAndCloses)
{
	SmallCacheEnv e;
	ASSERT_EQ(e.open_ret, 0) << e.cap.all_errors();
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, "kr.db", NULL, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
	// Few pairs stay: the root starts as the tree's only leaf.
	const int STAY = 8, STEP = 1000, WRITERS = 2, READERS = 6;
	auto put = [&](int i, const std::string &v) {
		std::string k = key_of(i);
		DBT key = dbt_of(k), data = dbt_of(v);
		return retry([&] {
			return dbp->put(dbp, NULL, &key, &data, 0);
		});
	};
	auto del = [&](int i) {
		std::string k = key_of(i);
		DBT key = dbt_of(k);
		return retry([&] { return dbp->del(dbp, NULL, &key, 0); });
	};
	for (int i = 0; i < STAY; ++i)
		ASSERT_EQ(put(i * STEP, value_of(i * STEP)), 0);
	ASSERT_EQ(root_level(dbp), LEAF_LEVEL);

	std::atomic<int> bad{0}, writing{WRITERS}, max_level{1};
	std::atomic<bool> stop{false};
	std::vector<std::thread> readers;
	for (int r = 0; r < READERS; ++r)
		readers.emplace_back([&, r] {
			std::mt19937 rng(r);
			std::string v;
			while (!stop.load()) {
				// Half the readers go through handles of their
				// own, each kept for a hundred gets.
				DB *own = nullptr;
				if (r % 2 == 1 && (db_create(&own,
				    e.dbenv.get(), 0) != 0 || own->open(own,
				    NULL, "kr.db", NULL, DB_BTREE, DB_THREAD,
				    0) != 0)) {
					++bad;
					return;
				}
				DB *h = own != nullptr ? own : dbp;
				// Two on the shared handle read inside
				// transactions of ten gets.
				DB_TXN *t = nullptr, **tp = own == nullptr &&
				    r != 0 ? &t : nullptr;
				for (int n = 0; n < 100; ++n) {
					if (tp != nullptr && n % 10 == 0 &&
					    ((t != nullptr &&
					    t->commit(t, 0) != 0) ||
					    e.dbenv->txn_begin(e.dbenv.get(),
					    NULL, &t, 0) != 0)) {
						++bad;
						return;
					}
					int i = (int)(rng() % STAY) * STEP;
					if (get(h, i, &v, tp) != 0 ||
					    v != value_of(i))
						++bad;
					int j = i + 1 + (int)(rng() % (STEP - 1));
					int ret = get(h, j, &v, tp);
					if ((ret != 0 && ret != DB_NOTFOUND) ||
					    (ret == 0 && v.compare(0,
					    value_of(j).size(),
					    value_of(j)) != 0))
						++bad;
				}
				if (t != nullptr && t->commit(t, 0) != 0)
					++bad;
				if (own != nullptr && own->close(own, 0) != 0)
					++bad;
			}
		});
	std::map<int, std::string> model[WRITERS];
	std::vector<std::thread> writers;
	for (int w = 0; w < WRITERS; ++w)
		writers.emplace_back([&, w] {
			std::mt19937 rng(100 + w);
			for (int round = 0; round < 3; ++round) {
				// Fill this writer's keys between the pairs
				// that stay, then empty most of them.
				std::vector<int> mine;
				for (int s = 0; s < STAY; ++s)
					for (int n = 1 + w; n < 300;
					    n += WRITERS)
						mine.push_back(s * STEP + n);
				std::shuffle(mine.begin(), mine.end(), rng);
				for (int i : mine) {
					std::string v = value_of(i) + "/" +
					    std::to_string(round) +
					    std::string(30, 'w');
					if (put(i, v) != 0)
						++bad;
					model[w][i] = v;
				}
				int level = root_level(dbp);
				if (level > max_level.load())
					max_level = level;
				for (size_t n = 0; n < mine.size(); ++n) {
					if (n % 9 == 0)
						continue;
					if (del(mine[n]) != 0)
						++bad;
					model[w].erase(mine[n]);
				}
			}
			--writing;
		});
	int compactions = 0;
	uint32_t freed = 0, truncated = 0;
	while (writing.load() != 0 || compactions < 2) {
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		// Every other pass gives the file's free tail back.
		int ret = dbp->compact(dbp, NULL, NULL, NULL, &c,
		    compactions % 2 == 1 ? DB_COMPACT_SHRINK : 0, NULL);
		if (ret != 0 && ret != DB_LOCK_DEADLOCK)
			++bad;
		++compactions;
		freed += c.pages_freed;
		truncated += c.pages_truncated;
	}
	for (std::thread &t : writers)
		t.join();
	// The writers' pairs go, and compaction lowers the tree under the
	// readers: the root takes its only child's items.
	for (auto &m : model) {
		for (auto &kv : m)
			if (del(kv.first) != 0)
				++bad;
		m.clear();
	}
	// The last pass, after most pages were freed, gives the free tail
	// back while the readers still read (the passes beside the writers
	// may find no free tail to cut).
	for (int n = 0; n < 3; ++n) {
		DB_COMPACT c;
		memset(&c, 0, sizeof(c));
		if (dbp->compact(dbp, NULL, NULL, NULL, &c,
		    n == 2 ? DB_COMPACT_SHRINK : 0, NULL) != 0)
			++bad;
		freed += c.pages_freed;
		truncated += c.pages_truncated;
	}
	int final_level = root_level(dbp);
	stop = true;
	for (std::thread &t : readers)
		t.join();
	EXPECT_EQ(bad.load(), 0) << e.cap.all_errors();
	EXPECT_GE(max_level.load(), 3);
	EXPECT_LT(final_level, max_level.load());
	EXPECT_GT(freed, 0u);
	EXPECT_GT(truncated, 0u) << "compactions " << compactions;
	EXPECT_NE(__memp_opt_kept_page(dbp->cache_file,
	    ((BTREE *)dbp->bt_internal)->bt_root), nullptr);

	std::map<std::string, std::string> want, have;
	for (int i = 0; i < STAY; ++i)
		want[key_of(i * STEP)] = value_of(i * STEP);
	for (auto &m : model)
		for (auto &kv : m)
			want[key_of(kv.first)] = kv.second;
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	while (c->get(c, &k, &d, DB_NEXT) == 0)
		have[std::string((char *)k.data, k.size)] =
		    std::string((char *)d.data, d.size);
	ASSERT_EQ(c->close(c), 0);
	EXPECT_EQ(have, want);
	EXPECT_EQ(btproof::TreeCheck(dbp).run(), "");
	EXPECT_EQ(dbp->close(dbp, 0), 0) << e.cap.all_errors();
	EXPECT_FALSE(e.cap.has_error("pinned")) << e.cap.all_errors();
	EXPECT_EQ(e.dbenv.close(), 0) << e.cap.all_errors();
}
