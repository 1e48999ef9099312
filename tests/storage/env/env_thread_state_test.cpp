// The thread table under a panic and under verification: a thread that
// waits for a lock when the environment panics gets DB_RUNRECOVERY and
// leaves its slot active, so that leaving the call works; DB->verify
// enters the environment, so that its mutexes find the thread's slot.
#include "env_test_util.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using envtest::Captured;
using envtest::Env;
using envtest::TempDir;

const uint32_t TXN_THREAD_ENV = DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
    DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD;

int
open_tracked(Env &e, const TempDir &home)
{
	int ret = e->set_thread_count(e.get(), 16);
	if (ret == 0)
		ret = e->open(e.get(), home.path().c_str(), TXN_THREAD_ENV, 0);
	return ret;
}

// A transaction holds a write lock; a second thread blocks in
// DB->get(DB_RMW) on it; the main thread panics the environment.  The
// waiter returns DB_RUNRECOVERY and the process goes on.
TEST(ThreadState, LockWaiterSeesThePanic)
{
	TempDir home;
	Captured cap;
	Env e(&cap);
	ASSERT_EQ(open_tracked(e, home), 0);
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, e.get(), 0), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "t.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0600), 0);
	DBT k = kvtest::dbt_of("key"), v = kvtest::dbt_of("value");
	DB_TXN *holder = nullptr;
	ASSERT_EQ(e->txn_begin(e.get(), nullptr, &holder, 0), 0);
	ASSERT_EQ(dbp->put(dbp, holder, &k, &v, 0), 0);

	DB_LOCK_STAT *st = nullptr;
	ASSERT_EQ(e->lock_stat(e.get(), &st, 0), 0);
	uint64_t waits = st->conflict_waits;
	free(st);

	std::atomic<int> got{1};
	DB_TXN *waiter_txn = nullptr;
	std::thread waiter([&] {
		DB_TXN *t = nullptr;
		if (e->txn_begin(e.get(), nullptr, &t, 0) != 0)
			return;
		waiter_txn = t;
		DBT key = kvtest::dbt_of("key"), data;
		memset(&data, 0, sizeof(data));
		data.flags = DB_DBT_MALLOC;
		got = dbp->get(dbp, t, &key, &data, DB_RMW);
		if (got == 0)
			free(data.data);
	});
	// Wait until the get sleeps on the lock.
	for (int i = 0; i < 2000; i++) {
		ASSERT_EQ(e->lock_stat(e.get(), &st, 0), 0);
		uint64_t now = st->conflict_waits;
		free(st);
		if (now > waits)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	ASSERT_EQ(e->set_flags(e.get(), DB_PANIC_ENVIRONMENT, 1), 0);
	waiter.join();
	EXPECT_EQ(got.load(), DB_RUNRECOVERY);

	// Cleared again, the environment lets everything be closed.
	ASSERT_EQ(e->set_flags(e.get(), DB_PANIC_ENVIRONMENT, 0), 0);
	if (waiter_txn != nullptr) {
		EXPECT_EQ(waiter_txn->abort(waiter_txn), 0);
	}
	EXPECT_EQ(holder->abort(holder), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

// DB->verify in an environment with a thread table, for each access
// method: it enters the environment and ends with its result.
TEST(ThreadState, VerifyEntersTheEnvironment)
{
	TempDir home;
	Captured cap;
	Env e(&cap);
	ASSERT_EQ(open_tracked(e, home), 0);
	for (DBTYPE t : { DB_BTREE, DB_HASH, DB_RECNO, DB_QUEUE }) {
		SCOPED_TRACE(t);
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, e.get(), 0), 0);
		if (t == DB_QUEUE) {
			ASSERT_EQ(dbp->set_re_len(dbp, 16), 0);
		}
		std::string name = "v" + std::to_string(t) + ".db";
		ASSERT_EQ(dbp->open(dbp, nullptr, name.c_str(), nullptr, t,
		    DB_CREATE | DB_AUTO_COMMIT | DB_THREAD, 0600), 0);
		for (db_recno_t r = 1; r <= 50; r++) {
			DBT key, data = kvtest::dbt_of("some data");
			memset(&key, 0, sizeof(key));
			key.data = &r;
			key.size = sizeof(r);
			ASSERT_EQ(dbp->put(dbp, nullptr, &key, &data,
			    DB_AUTO_COMMIT), 0);
		}
		ASSERT_EQ(dbp->close(dbp, 0), 0);
		ASSERT_EQ(e->memp_sync(e.get(), nullptr), 0);
		ASSERT_EQ(db_create(&dbp, e.get(), 0), 0);
		EXPECT_EQ(dbp->verify(dbp, name.c_str(), nullptr, nullptr, 0),
		    0) << cap.all_errors();
	}
}

} // namespace

namespace {

// A region file cut short while no process had the environment open is
// refused at the next join with a message naming it, never mapped with
// zeros in place of its structures.
TEST(RegionJoin, ShortRegionFileIsRefused)
{
	TempDir home;
	{
		Captured cap;
		Env e(&cap);
		ASSERT_EQ(e->open(e.get(), home.path().c_str(),
		    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL |
		    DB_INIT_TXN, 0), 0);
	}
	int refused = 0;
	for (const char *name : { "__db.002", "__db.003", "__db.004" }) {
		std::string path = home.file(name);
		struct stat sb;
		if (stat(path.c_str(), &sb) != 0 || sb.st_size < 8192)
			continue;
		SCOPED_TRACE(name);
		std::string keep = envtest::read_file(path);
		ASSERT_EQ(truncate(path.c_str(), sb.st_size / 2), 0);
		Captured cap;
		Env e(&cap);
		EXPECT_EQ(e->open(e.get(), home.path().c_str(),
		    DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN,
		    0), EINVAL);
		EXPECT_TRUE(cap.has_error("region file is shorter than its "
		    "size")) << cap.all_errors();
		envtest::write_file(path, keep);
		++refused;
	}
	EXPECT_GT(refused, 0);
}

} // namespace
