// The cursors of DB->get come from a per-thread cache on the handle and
// stay off its active queue: gets on many threads beside writers that
// split and merge pages, handles opened, read and closed meanwhile (their
// cached cursors freed at close), cursors of a handle that is not
// free-threaded still moved by a split, a secondary built on a handle
// that cached cursors, and the common get taking no handle mutex.
#include "db_test_util.h"
#include "mutex/mutex.h"

#include <atomic>
#include <map>
#include <thread>

using namespace dbtest;

namespace {

std::string
key_of(int i)
{
	char k[16];
	snprintf(k, sizeof(k), "k%05d", i);
	return k;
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
	DB *sdbp = nullptr;
	ASSERT_EQ(db_create(&sdbp, e.dbenv.get(), 0), 0);
	ASSERT_EQ(sdbp->set_flags(sdbp, DB_DUPSORT), 0);
	ASSERT_EQ(sdbp->open(sdbp, NULL, "s.db", NULL, DB_BTREE, DB_CREATE |
	    DB_AUTO_COMMIT | DB_THREAD, 0644), 0);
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
