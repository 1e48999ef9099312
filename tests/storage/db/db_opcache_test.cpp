// The cursors of DB->get come from a per-thread cache on the handle and
// stay off its active queue: gets on many threads beside writers that
// split and merge pages, handles opened, read and closed meanwhile (their
// cached cursors freed at close), cursors of a handle that is not
// free-threaded still moved by a split, a secondary built on a handle
// that cached cursors, and the common get taking no handle mutex.  The
// cursors of DB->put and DB->del come from the same cache but are listed
// while they work: writers of duplicate sets that split pages and move to
// trees of their own, on a shared handle and on handles of their own, and
// writers through secondary and foreign indexes.
#include "db_test_util.h"
#include "mutex/mutex.h"

#include <atomic>
#include <algorithm>
#include <map>
#include <set>
#include <thread>

using namespace dbtest;

namespace {

std::string
key_of(int i)
{
	return kvtest::key_of(i, 5, "k");
}

std::string
value_of(int i)
{
	return "value-" + std::to_string(i) + std::string(30, 'x');
}

// A handle on "c.db" of 512-byte pages opened with flags.
DB *
open_db(DB_ENV *dbenv, uint32_t flags = DB_AUTO_COMMIT | DB_THREAD)
{
	DB *dbp = nullptr;
	EXPECT_EQ(db_create(&dbp, dbenv, 0), 0);
	EXPECT_EQ(dbp->set_pagesize(dbp, 512), 0);
	EXPECT_EQ(dbp->open(dbp, NULL, "c.db", NULL, DB_BTREE,
	    DB_CREATE | flags, 0644), 0);
	return dbp;
}

// A free-threaded handle on "s.db" with sorted duplicates (of 512-byte
// pages when small), to become a secondary index.
DB *
open_secondary_db(DB_ENV *dbenv, bool small = false)
{
	DB *sdbp = nullptr;
	EXPECT_EQ(db_create(&sdbp, dbenv, 0), 0);
	EXPECT_EQ(sdbp->set_flags(sdbp, DB_DUPSORT), 0);
	if (small) {
		EXPECT_EQ(sdbp->set_pagesize(sdbp, 512), 0);
	}
	EXPECT_EQ(sdbp->open(sdbp, NULL, "s.db", NULL, DB_BTREE, DB_CREATE |
	    DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
	return sdbp;
}

// DB->get of key into malloc'd memory: the return code, the data in *out.
int
get_str(DB *dbp, const std::string &k, std::string *out)
{
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	data.flags = DB_DBT_MALLOC;
	int ret;
	do
		ret = dbp->get(dbp, NULL, &key, &data, 0);
	while (ret == DB_LOCK_DEADLOCK);
	if (ret == 0) {
		out->assign((const char *)data.data, data.size);
		free(data.data);
	}
	return ret;
}

int
put_str(DB *dbp, const std::string &k, const std::string &v)
{
	DBT key = dbt_of(k), data = dbt_of(v);
	int ret;
	do
		ret = dbp->put(dbp, NULL, &key, &data, 0);
	while (ret == DB_LOCK_DEADLOCK);
	return ret;
}

int
del_str(DB *dbp, const std::string &k)
{
	DBT key = dbt_of(k);
	int ret;
	do
		ret = dbp->del(dbp, NULL, &key, 0);
	while (ret == DB_LOCK_DEADLOCK);
	return ret;
}

// The handle's thread-mutex acquisitions so far.
uint64_t
thread_mutex_holds(DB *dbp)
{
	uint64_t wait = 0, nowait = 0;
	EXPECT_EQ(__mutex_set_wait_info(dbp->env, dbp->thread_mutex, &wait,
	    &nowait), 0);
	return wait + nowait;
}

struct CacheEnv : ThreadEnv {
	CacheEnv()
	{
		EXPECT_EQ(open_ret, 0);
		EXPECT_EQ(dbenv->set_flags(dbenv.get(), DB_TXN_NOSYNC, 1), 0);
		EXPECT_EQ(dbenv->set_lk_detect(dbenv.get(), DB_LOCK_DEFAULT),
		    0);
	}
};

const int PRELOAD = 300;

} // namespace

// Readers check every preloaded pair while writers insert and delete keys
// between them (splits and page merges move the preloaded pairs), and two
// threads open their own handles, read through them and close them with
// their cached cursors.  At the end the content equals the writers' model.
TEST(DbOpCache, ManyThreadsGetBesideWritersAndClosingHandles)
{
	CacheEnv e;
	DB *dbp = open_db(e.dbenv.get());
	for (int i = 0; i < PRELOAD; ++i)
		ASSERT_EQ(put_str(dbp, key_of(i * 10), value_of(i * 10)), 0);

	std::atomic<int> bad{0};
	std::vector<std::thread> threads;
	for (int r = 0; r < 4; ++r)
		threads.emplace_back([&, r] {
			std::string v;
			for (int n = 0; n < 3000; ++n) {
				int i = ((n * 7 + r * 13) % PRELOAD) * 10;
				if (get_str(dbp, key_of(i), &v) != 0 ||
				    v != value_of(i))
					++bad;
			}
		});
	std::map<std::string, std::string> model[2];
	for (int w = 0; w < 2; ++w)
		threads.emplace_back([&, w] {
			for (int n = 0; n < 400; ++n) {
				// Keys between the preloaded ones, per writer.
				int i = ((n * 37) % PRELOAD) * 10 + 1 + w;
				std::string k = key_of(i);
				if (n % 3 == 2 && model[w].count(k) != 0) {
					if (del_str(dbp, k) != 0)
						++bad;
					model[w].erase(k);
				} else {
					std::string v = value_of(i) +
					    std::to_string(n);
					if (put_str(dbp, k, v) != 0)
						++bad;
					model[w][k] = v;
				}
			}
		});
	for (int h = 0; h < 2; ++h)
		threads.emplace_back([&] {
			std::string v;
			for (int round = 0; round < 10; ++round) {
				DB *own = open_db(e.dbenv.get());
				for (int n = 0; n < 50; ++n) {
					int i = ((n * 11 + round) % PRELOAD) *
					    10;
					if (get_str(own, key_of(i), &v) != 0 ||
					    v != value_of(i))
						++bad;
				}
				if (own->close(own, 0) != 0)
					++bad;
			}
		});
	for (std::thread &t : threads)
		t.join();
	EXPECT_EQ(bad.load(), 0);

	std::map<std::string, std::string> want;
	for (int i = 0; i < PRELOAD; ++i)
		want[key_of(i * 10)] = value_of(i * 10);
	for (auto &m : model)
		want.insert(m.begin(), m.end());
	std::map<std::string, std::string> have;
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
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// After the first get has cached its cursor, gets and misses on one thread
// of a free-threaded handle take no handle mutex.
TEST(DbOpCache, RepeatedGetsTakeNoHandleMutex)
{
	CacheEnv e;
	DB *dbp = open_db(e.dbenv.get());
	for (int i = 0; i < 100; ++i)
		ASSERT_EQ(put_str(dbp, key_of(i), value_of(i)), 0);
	std::string v;
	ASSERT_EQ(get_str(dbp, key_of(0), &v), 0);
	uint64_t before = thread_mutex_holds(dbp);
	for (int i = 0; i < 1000; ++i) {
		ASSERT_EQ(get_str(dbp, key_of(i % 100), &v), 0);
		ASSERT_EQ(v, value_of(i % 100));
		ASSERT_EQ(get_str(dbp, key_of(1000 + i), &v), DB_NOTFOUND);
	}
	EXPECT_EQ(thread_mutex_holds(dbp), before);
	// An application's cursor is queued on the handle, under the mutex.
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	ASSERT_EQ(c->close(c), 0);
	EXPECT_GT(thread_mutex_holds(dbp), before);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// On a handle that is not free-threaded (in a cache-only environment, so
// no page lock keeps the puts away), an open cursor is still moved by the
// splits of puts made between gets, and stays open until the handle
// closes it along with the cached one.
TEST(DbOpCache, OpenCursorFollowsSplitsBetweenGets)
{
	TempDir home;
	Captured cap;
	Env dbenv{&cap};
	ASSERT_EQ(dbenv->open(dbenv.get(), home.path().c_str(), DB_CREATE |
	    DB_INIT_MPOOL, 0), 0);
	DB *dbp = open_db(dbenv.get(), 0);
	for (int i = 0; i < 40; ++i)
		ASSERT_EQ(put_str(dbp, key_of(i * 100), value_of(i * 100)), 0);
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	std::string want = key_of(1500);
	DBT k = dbt_of(want), d;
	memset(&d, 0, sizeof(d));
	ASSERT_EQ(c->get(c, &k, &d, DB_SET), 0);
	std::string v;
	for (int i = 0; i < 600; ++i) {
		ASSERT_EQ(put_str(dbp, key_of(i * 5 + 1), value_of(i)), 0);
		ASSERT_EQ(get_str(dbp, key_of((i % 40) * 100), &v), 0);
		ASSERT_EQ(v, value_of((i % 40) * 100));
	}
	memset(&k, 0, sizeof(k));
	ASSERT_EQ(c->get(c, &k, &d, DB_CURRENT), 0);
	EXPECT_EQ(std::string((char *)k.data, k.size), want);
	ASSERT_EQ(c->get(c, &k, &d, DB_NEXT), 0);
	EXPECT_EQ(std::string((char *)k.data, k.size), key_of(1501));
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

namespace {

int
first_byte_index(DB *, const DBT *, const DBT *data, DBT *skey)
{
	memset(skey, 0, sizeof(*skey));
	skey->data = data->data;
	skey->size = 1;
	return 0;
}

} // namespace

// A handle that cached get cursors as a plain database becomes a
// secondary index; its gets then return the primary's data.
TEST(DbOpCache, HandleWithCachedCursorsBecomesASecondary)
{
	CacheEnv e;
	DB *pdbp = open_db(e.dbenv.get());
	DB *sdbp = open_secondary_db(e.dbenv.get());
	std::vector<std::thread> readers;
	for (int t = 0; t < 4; ++t)
		readers.emplace_back([&] {
			std::string v;
			for (int i = 0; i < 20; ++i)
				EXPECT_EQ(get_str(sdbp, "a", &v), DB_NOTFOUND);
		});
	for (std::thread &t : readers)
		t.join();
	ASSERT_EQ(put_str(pdbp, "p1", "apple"), 0);
	ASSERT_EQ(put_str(pdbp, "p2", "banana"), 0);
	ASSERT_EQ(pdbp->associate(pdbp, NULL, sdbp, first_byte_index,
	    DB_CREATE | DB_AUTO_COMMIT), 0);
	std::string v;
	ASSERT_EQ(get_str(sdbp, "b", &v), 0);
	EXPECT_EQ(v, "banana");
	ASSERT_EQ(put_str(pdbp, "p3", "cherry"), 0);
	ASSERT_EQ(get_str(sdbp, "c", &v), 0);
	EXPECT_EQ(v, "cherry");
	EXPECT_EQ(sdbp->close(sdbp, 0), 0);
	EXPECT_EQ(pdbp->close(pdbp, 0), 0);
}

namespace {

// Each of 4 writers owns 12 keys of a sorted-duplicate database and puts
// up to 24 data items under each (a set grows past a 512-byte page's share
// and moves to a tree of its own, and the leaves split) or deletes the
// key's whole set; 2 readers get keys meanwhile.  The writers use one
// free-threaded handle or each a handle of its own (not free-threaded),
// closed with its cached cursors.  At the end every key holds its model's
// set.
void
duplicate_writers(bool shared)
{
	CacheEnv e;
	const uint32_t flags = DB_AUTO_COMMIT | (shared ? DB_THREAD : 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_flags(dbp, DB_DUPSORT), 0);
	ASSERT_EQ(dbp->open(dbp, NULL, "d.db", NULL, DB_BTREE, DB_CREATE |
	    DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
	const int W = 4, KEYS = 12, OPS = 500;
	std::map<std::string, std::set<std::string>> model[W];
	std::atomic<int> bad{0};
	std::atomic<int> writing{W};
	std::vector<std::thread> threads;
	for (int w = 0; w < W; ++w)
		threads.emplace_back([&, w] {
			DB *h = dbp;
			if (!shared) {
				EXPECT_EQ(db_create(&h, e.dbenv.get(), 0), 0);
				EXPECT_EQ(h->open(h, NULL, "d.db", NULL,
				    DB_BTREE, flags, 0644), 0);
			}
			for (int n = 0; n < OPS; ++n) {
				int i = (n * 5) % KEYS;
				std::string k = key_of(w * 100 + i);
				auto &set = model[w][k];
				if (n % 29 == 28 || set.size() == 24) {
					int ret = del_str(h, k);
					if (ret != (set.empty() ? DB_NOTFOUND : 0))
						++bad;
					model[w].erase(k);
				} else {
					std::string v = value_of(n);
					if (put_str(h, k, v) != 0)
						++bad;
					set.insert(v);
				}
			}
			if (!shared && h->close(h, 0) != 0)
				++bad;
			--writing;
		});
	for (int r = 0; r < 2; ++r)
		threads.emplace_back([&, r] {
			std::string v;
			for (int n = 0; writing.load() != 0; ++n) {
				int ret = get_str(dbp, key_of((n + r) % W *
				    100 + n % KEYS), &v);
				if (ret != 0 && ret != DB_NOTFOUND)
					++bad;
			}
		});
	for (std::thread &t : threads)
		t.join();
	EXPECT_EQ(bad.load(), 0);

	std::map<std::string, std::set<std::string>> want, have;
	for (auto &m : model)
		for (auto &kv : m)
			if (!kv.second.empty())
				want[kv.first] = kv.second;
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, NULL, &c, 0), 0);
	DBT k, d;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	while (c->get(c, &k, &d, DB_NEXT) == 0)
		have[std::string((char *)k.data, k.size)].insert(
		    std::string((char *)d.data, d.size));
	ASSERT_EQ(c->close(c), 0);
	EXPECT_EQ(have, want);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

} // namespace

TEST(DbOpCache, DuplicateWritersOnOneFreeThreadedHandle)
{
	duplicate_writers(true);
}

TEST(DbOpCache, DuplicateWritersOnHandlesOfTheirOwn)
{
	duplicate_writers(false);
}

namespace {

// The primary's cursors on its active queue, as a secondary callback
// sees them in the middle of the primary's put.
DB *seen_primary;
std::vector<std::vector<DBC *>> seen_active;

int
index_and_look(DB *, const DBT *, const DBT *data, DBT *skey)
{
	std::vector<DBC *> active;
	for (DBC *c = seen_primary->active_queue.tqh_first; c != NULL;
	    c = c->links.tqe_next)
		active.push_back(c);
	seen_active.push_back(active);
	return first_byte_index(nullptr, nullptr, data, skey);
}

} // namespace

// DB->put's and DB->del's cursors go back to the thread's slot, not to
// the free queue; a put's cursor is on the active queue while the put
// works, where the cursor changes of others reach it, and it is the one
// the thread's next put takes again.
TEST(DbOpCache, PutCursorIsListedWhileItWorksAndReused)
{
	CacheEnv e;
	DB *pdbp = open_db(e.dbenv.get());
	DB *sdbp = open_secondary_db(e.dbenv.get());
	// Closed, each goes back to the thread's slot, and the next takes it.
	DBC *last = nullptr;
	for (int i = 0; i < 50; ++i) {
		std::string k = "q" + std::to_string(i);
		for (int op = 0; op < 2; ++op) {
			ASSERT_EQ(op == 0 ? put_str(pdbp, k, "v") :
			    del_str(pdbp, k), 0);
			ASSERT_EQ(pdbp->active_queue.tqh_first, (DBC *)NULL);
			DBC *cached = __db_opcache_take(pdbp);
			ASSERT_NE(cached, (DBC *)NULL);
			if (last != nullptr) {
				EXPECT_EQ(cached, last);
			}
			last = cached;
			ASSERT_EQ(__db_opcache_give(pdbp, cached), 1);
		}
	}
	ASSERT_EQ(pdbp->associate(pdbp, NULL, sdbp, index_and_look,
	    DB_AUTO_COMMIT), 0);
	seen_primary = pdbp;
	seen_active.clear();
	ASSERT_EQ(put_str(pdbp, "p0", "zero"), 0);
	for (int i = 1; i <= 50; ++i)
		ASSERT_EQ(put_str(pdbp, "p" + std::to_string(i), value_of(i)),
		    0);
	ASSERT_EQ(seen_active.size(), 51u);
	for (const auto &a : seen_active) {
		ASSERT_EQ(a.size(), 1u);
		EXPECT_EQ(a[0], seen_active[0][0]);
	}
	EXPECT_EQ(pdbp->active_queue.tqh_first, (DBC *)NULL);
	std::string v;
	ASSERT_EQ(get_str(sdbp, "z", &v), 0);
	EXPECT_EQ(v, "zero");
	EXPECT_EQ(sdbp->close(sdbp, 0), 0);
	EXPECT_EQ(pdbp->close(pdbp, 0), 0);
}

namespace {

int
first_byte_foreign(DB *, const DBT *, DBT *data, const DBT *, int *changed)
{
	(void)data;
	*changed = 0;
	return 0;
}

} // namespace

// Writers on a primary indexed by a secondary whose keys must exist in a
// foreign database, beside a thread deleting foreign keys with the
// cascade: every handle is free-threaded and caches its put and delete
// cursors.  At the end no primary record refers to a deleted foreign key
// and the secondary indexes exactly the primary's records.
TEST(DbOpCache, WritersThroughSecondaryAndForeignIndexes)
{
	CacheEnv e;
	DB *pdbp = open_db(e.dbenv.get());
	DB *sdbp = open_secondary_db(e.dbenv.get(), true), *fdbp = nullptr;
	ASSERT_EQ(db_create(&fdbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(fdbp->open(fdbp, NULL, "f.db", NULL, DB_BTREE, DB_CREATE |
	    DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
	for (char c = 'a'; c <= 'h'; ++c)
		ASSERT_EQ(put_str(fdbp, std::string(1, c), "f"), 0);
	ASSERT_EQ(pdbp->associate(pdbp, NULL, sdbp, first_byte_index,
	    DB_AUTO_COMMIT), 0);
	ASSERT_EQ(fdbp->associate_foreign(fdbp, sdbp, nullptr,
	    DB_FOREIGN_CASCADE), 0);
	(void)first_byte_foreign;

	// Records first of every letter, then the writers keep to e-h
	// while a-d are deleted from the foreign database.
	for (int i = 0; i < 200; ++i)
		ASSERT_EQ(put_str(pdbp, key_of(i), std::string(1,
		    (char)('a' + i % 8)) + value_of(i)), 0);
	std::atomic<int> bad{0};
	std::vector<std::thread> threads;
	for (int w = 0; w < 3; ++w)
		threads.emplace_back([&, w] {
			for (int n = 0; n < 300; ++n) {
				std::string k = key_of(1000 + w * 1000 + n % 60);
				int ret = n % 4 == 3 ? del_str(pdbp, k) :
				    put_str(pdbp, k, std::string(1,
				    (char)('e' + n % 4)) + value_of(n));
				if (ret != 0 && ret != DB_NOTFOUND)
					++bad;
			}
		});
	threads.emplace_back([&] {
		for (char c = 'a'; c <= 'd'; ++c)
			if (del_str(fdbp, std::string(1, c)) != 0)
				++bad;
	});
	for (std::thread &t : threads)
		t.join();
	EXPECT_EQ(bad.load(), 0);

	std::multimap<std::string, std::string> by_letter, indexed;
	DBC *c = nullptr;
	DBT k, d, pk;
	memset(&k, 0, sizeof(k));
	memset(&d, 0, sizeof(d));
	memset(&pk, 0, sizeof(pk));
	ASSERT_EQ(pdbp->cursor(pdbp, NULL, &c, 0), 0);
	while (c->get(c, &k, &d, DB_NEXT) == 0) {
		std::string letter((char *)d.data, 1);
		EXPECT_GE(letter, "e") << std::string((char *)k.data, k.size);
		by_letter.emplace(letter, std::string((char *)k.data, k.size));
	}
	ASSERT_EQ(c->close(c), 0);
	ASSERT_EQ(sdbp->cursor(sdbp, NULL, &c, 0), 0);
	while (c->pget(c, &k, &pk, &d, DB_NEXT) == 0)
		indexed.emplace(std::string((char *)k.data, k.size),
		    std::string((char *)pk.data, pk.size));
	ASSERT_EQ(c->close(c), 0);
	std::vector<std::pair<std::string, std::string>> a(by_letter.begin(),
	    by_letter.end()), b(indexed.begin(), indexed.end());
	std::sort(a.begin(), a.end());
	std::sort(b.begin(), b.end());
	EXPECT_EQ(a, b);
	EXPECT_EQ(sdbp->close(sdbp, 0), 0);
	EXPECT_EQ(fdbp->close(fdbp, 0), 0);
	EXPECT_EQ(pdbp->close(pdbp, 0), 0);
}

// A cached cursor keeps, from one operation to the next, what its tree's
// kind fixes: record counts on a numbered B-tree, renumbering on a record
// tree, and the size past which items go to overflow pages (which a
// checksummed page header shrinks).  Puts of small and overflow items and
// deletes through the handle's cached cursors, then every record read back
// by key and, where the tree numbers them, by number.
struct NumberedCase {
	const char *name;
	DBTYPE type;
	uint32_t flags;
};

TEST(DbOpCache, CachedCursorsKeepTheirTreesNumberingAndOverflowSize)
{
	const NumberedCase cases[] = {
		{"btree", DB_BTREE, 0},
		{"btree-recnum", DB_BTREE, DB_RECNUM},
		{"btree-chksum", DB_BTREE, DB_CHKSUM},
		{"recno-renumber", DB_RECNO, DB_RENUMBER},
	};
	for (const NumberedCase &c : cases) {
		SCOPED_TRACE(c.name);
		CacheEnv e;
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.dbenv.get(), 0), 0);
		ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
		ASSERT_EQ(dbp->set_flags(dbp, c.flags), 0);
		ASSERT_EQ(dbp->open(dbp, NULL, "n.db", NULL, c.type,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
		bool recno = c.type == DB_RECNO;
		auto key_at = [&](int i) {
			return recno ? std::string((const char *)&i, sizeof(i)) :
			    key_of(i);
		};
		auto value = [](int i) {
			return std::string((size_t)(i * 37 % 700) + 1,
			    (char)('a' + i % 26));
		};
		// The model: values in key order (record order for recno).
		std::vector<std::string> model;
		for (int i = 0; i < 200; ++i) {
			ASSERT_EQ(put_str(dbp, key_at(recno ? i + 1 : i),
			    value(i)), 0);
			model.push_back(value(i));
			std::string v;
			ASSERT_EQ(get_str(dbp, key_at(recno ? i + 1 : i / 2),
			    &v), 0);
			ASSERT_EQ(v, model[(size_t)(recno ? i : i / 2)]);
		}
		// Every third record goes; a record tree renumbers the rest.
		std::vector<std::string> kept;
		for (int i = 199; i >= 0; --i) {
			if (i % 3 == 0) {
				ASSERT_EQ(del_str(dbp, key_at(recno ? i + 1 : i)),
				    0);
			}
		}
		for (int i = 0; i < 200; ++i)
			if (i % 3 != 0)
				kept.push_back(model[(size_t)i]);
		std::string v;
		if (recno) {
			for (size_t r = 0; r < kept.size(); ++r) {
				ASSERT_EQ(get_str(dbp, key_at((int)r + 1), &v), 0)
				    << r;
				EXPECT_EQ(v, kept[r]) << r;
			}
			EXPECT_EQ(get_str(dbp, key_at((int)kept.size() + 1),
			    &v), DB_NOTFOUND);
		} else
			for (int i = 0; i < 200; ++i) {
				int want = i % 3 == 0 ? DB_NOTFOUND : 0;
				ASSERT_EQ(get_str(dbp, key_of(i), &v), want) << i;
				if (want == 0) {
					EXPECT_EQ(v, model[(size_t)i]) << i;
				}
			}
		if (c.flags & DB_RECNUM) {
			for (db_recno_t r = 1; r <= kept.size(); ++r) {
				DBT key = dbt_of(&r, sizeof(r)), data;
				memset(&data, 0, sizeof(data));
				// The key comes back as the record's own.
				key.flags = data.flags = DB_DBT_MALLOC;
				ASSERT_EQ(dbp->get(dbp, NULL, &key, &data,
				    DB_SET_RECNO), 0) << r;
				EXPECT_EQ(std::string((const char *)data.data,
				    data.size), kept[r - 1]) << r;
				free(data.data);
				if (key.data != &r)
					free(key.data);
			}
		}
		BT_STATISTICS *st = nullptr;
		ASSERT_EQ(dbp->stat(dbp, NULL, &st, 0), 0);
		EXPECT_EQ(st->st_data_count, kept.size());
		EXPECT_GT(st->st_overflow_pages, 0u);
		free(st);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// A get without flags or a transaction, whose cursor mostly comes from the
// cache, answers as the same get inside a transaction (the general path
// with every check): for each kind of item return, a buffer too small, a
// missing key, an item on overflow pages, and items the checks refuse.
// Each get runs repeatedly, so both a cached and a new cursor serve it.
TEST(DbOpCache, PlainGetAnswersAsTheGeneralPath)
{
	struct GetCase {
		const char *what;
		int key;		/* -1: a key never stored. */
		uint32_t key_flags, data_flags, ulen;
		int ret;
	};
	const GetCase cases[] = {
		{"usermem", 7, 0, DB_DBT_USERMEM, 4096, 0},
		{"usermem-exact", 7, 0, DB_DBT_USERMEM, 0, 0},
		{"usermem-short", 7, 0, DB_DBT_USERMEM, 3, DB_BUFFER_SMALL},
		{"usermem-empty", 7, 0, DB_DBT_USERMEM, 0xffffffff,
		    DB_BUFFER_SMALL},
		{"malloc", 8, 0, DB_DBT_MALLOC, 0, 0},
		{"realloc", 9, 0, DB_DBT_REALLOC, 0, 0},
		{"key-malloc", 10, DB_DBT_MALLOC, DB_DBT_MALLOC, 0, 0},
		{"overflow", 1, 0, DB_DBT_MALLOC, 0, 0},
		{"overflow-short", 1, 0, DB_DBT_USERMEM, 100, DB_BUFFER_SMALL},
		{"missing", -1, 0, DB_DBT_MALLOC, 0, DB_NOTFOUND},
		{"no-memory-flag", 7, 0, 0, 0, EINVAL},
		{"two-memory-flags", 7, 0, DB_DBT_MALLOC | DB_DBT_USERMEM, 0,
		    EINVAL},
		{"key-two-flags", 7, DB_DBT_MALLOC | DB_DBT_REALLOC,
		    DB_DBT_MALLOC, 0, EINVAL},
		{"partial", 7, 0, DB_DBT_MALLOC | DB_DBT_PARTIAL, 0, 0},
	};
	CacheEnv e;
	DB *dbp = open_db(e.dbenv.get());
	for (int i = 0; i < 50; ++i)
		ASSERT_EQ(put_str(dbp, key_of(i), i == 1 ?
		    std::string(2000, 'o') : value_of(i)), 0);
	struct Answer {
		int ret;
		uint32_t size;
		std::string bytes;
	};
	auto get = [&](const GetCase &c, DB_TXN *txn) {
		std::string k = key_of(c.key < 0 ? 999 : c.key);
		std::vector<char> buf(c.ulen == 0xffffffff ? 0 :
		    c.ulen == 0 ? value_of(c.key).size() : c.ulen);
		DBT key = dbt_of(k), data;
		memset(&data, 0, sizeof(data));
		key.flags = c.key_flags;
		data.flags = c.data_flags;
		data.dlen = 5;
		data.doff = 2;
		if (c.data_flags & DB_DBT_USERMEM) {
			data.data = buf.data();
			data.ulen = (uint32_t)buf.size();
		}
		Answer a;
		a.ret = dbp->get(dbp, txn, &key, &data, 0);
		a.size = data.size;
		if (a.ret == 0)
			a.bytes.assign((const char *)data.data, data.size);
		if (data.data != buf.data() && data.data != NULL)
			free(data.data);
		if (key.data != (void *)k.data() && key.data != NULL)
			free(key.data);
		return a;
	};
	for (const GetCase &c : cases) {
		SCOPED_TRACE(c.what);
		DB_TXN *t = nullptr;
		ASSERT_EQ(e.dbenv->txn_begin(e.dbenv.get(), NULL, &t, 0), 0);
		Answer want = get(c, t);
		ASSERT_EQ(t->commit(t, 0), 0);
		EXPECT_EQ(want.ret, c.ret);
		for (int round = 0; round < 3; ++round) {
			Answer got = get(c, NULL);
			EXPECT_EQ(got.ret, want.ret) << round;
			EXPECT_EQ(got.size, want.size) << round;
			EXPECT_EQ(got.bytes, want.bytes) << round;
		}
	}
	EXPECT_EQ(dbp->close(dbp, 0), 0);

	// A handle not opened yet refuses the get, as before.
	DB *closed = nullptr;
	ASSERT_EQ(db_create(&closed, e.dbenv.get(), 0), 0);
	std::string k = key_of(7);
	DBT key = dbt_of(k), data;
	memset(&data, 0, sizeof(data));
	data.flags = DB_DBT_MALLOC;
	EXPECT_EQ(closed->get(closed, NULL, &key, &data, 0), EINVAL);
	EXPECT_EQ(closed->close(closed, 0), 0);
}
