// A record-number search building a write stack waits for a page lock
// another transaction holds with the pages of its stack given back: a
// read that takes no conflicting lock (read-uncommitted) passes through
// the pages meanwhile, and the waiter, granted when the holder commits,
// goes on from the root.
#include "../db/db_test_util.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using namespace dbtest;

namespace {

int
put_recno(DB *dbp, DB_TXN *t, db_recno_t r, const std::string &v)
{
	DBT key = dbt_of(&r, sizeof(r)), data = dbt_of(v);
	return dbp->put(dbp, t, &key, &data, 0);
}

int
get_recno(DB *dbp, DB_TXN *t, db_recno_t r, uint32_t flags, std::string *v)
{
	DBT key = dbt_of(&r, sizeof(r)), data;
	memset(&data, 0, sizeof(data));
	data.flags = DB_DBT_MALLOC;
	int ret = dbp->get(dbp, t, &key, &data, flags);
	if (ret == 0)
		v->assign((const char *)data.data, data.size);
	free(data.data);
	return ret;
}

// Transaction A holds the last leaf read; B appends, so its stack down
// the right edge waits for that leaf (B's lock waits end after 10 seconds, so that a B that kept its
// stack latched fails instead of hanging the test).  While B waits, a
// read-uncommitted read of a record under the same root must not be held
// up by B's latches: a B that kept them would stop it until B's wait ran
// out, and B would fail.  After A commits, B's append succeeds.
TEST(RecnoLockWait, StackGivenBackWhileWaiting)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_ENV *env = e.dbenv.get();
	DB *dbp = nullptr;
	ASSERT_EQ(db_create(&dbp, env, 0), 0);
	ASSERT_EQ(dbp->set_pagesize(dbp, 512), 0);
	ASSERT_EQ(dbp->set_flags(dbp, DB_RENUMBER), 0);
	ASSERT_EQ(dbp->open(dbp, nullptr, "r.db", nullptr, DB_RECNO,
	    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT | DB_READ_UNCOMMITTED,
	    0644), 0) << e.cap.all_errors();
	const db_recno_t N = 300;
	const std::string v(40, 'v');
	for (db_recno_t r = 1; r <= N; ++r)
		ASSERT_EQ(put_recno(dbp, nullptr, r, v), 0);

	DB_TXN *a = nullptr, *b = nullptr;
	ASSERT_EQ(env->txn_begin(env, nullptr, &a, 0), 0);
	ASSERT_EQ(env->txn_begin(env, nullptr, &b, 0), 0);
	ASSERT_EQ(b->set_timeout(b, 10 * 1000000, DB_SET_LOCK_TIMEOUT), 0);
	// A read-committed cursor keeps the lock of its own page only.
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, a, &c, DB_READ_COMMITTED), 0);
	{
		db_recno_t r = N;
		DBT key = dbt_of(&r, sizeof(r)), data;
		memset(&data, 0, sizeof(data));
		data.flags = DB_DBT_MALLOC;
		ASSERT_EQ(c->get(c, &key, &data, DB_SET), 0);
		free(data.data);
	}

	// Expired waits end only when a detector pass finds them.
	Expirer expirer(env);
	const uint64_t waits = lock_waits(env);
	std::atomic<bool> b_done{false};
	int b_ret = -1;
	db_recno_t appended = 0;
	std::thread tb([&] {
		DBT key, data = dbt_of(v);
		memset(&key, 0, sizeof(key));
		key.data = &appended;
		key.ulen = sizeof(appended);
		key.flags = DB_DBT_USERMEM;
		b_ret = dbp->put(dbp, b, &key, &data, DB_APPEND);
		b_done = true;
	});
	ASSERT_TRUE(someone_waits(env, waits)) << "B never waited";

	std::string got;
	EXPECT_EQ(get_recno(dbp, nullptr, 1, DB_READ_UNCOMMITTED, &got), 0);
	EXPECT_EQ(got, v);
	EXPECT_FALSE(b_done.load()) << "B gave up waiting: " << b_ret;
	ASSERT_EQ(c->close(c), 0);
	ASSERT_EQ(a->commit(a, 0), 0);
	tb.join();
	expirer.finish();
	EXPECT_EQ(b_ret, 0) << e.cap.all_errors();
	EXPECT_EQ(b->commit(b, 0), 0) << e.cap.all_errors();

	EXPECT_EQ(appended, N + 1);
	EXPECT_EQ(get_recno(dbp, nullptr, N + 1, 0, &got), 0);
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

}  // namespace
