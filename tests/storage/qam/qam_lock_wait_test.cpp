// A queue operation that waits for a record another transaction holds
// waits with nothing of the queue held: the holder's next operation on
// the queue (which needs the meta page and the table lock) goes on, and
// the waiter, granted when the holder commits, ends with its own
// transaction free to commit.
#include "qam_test_util.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace dbtest;
using namespace qamtest;

namespace {

enum class Op { Get, Put, Delete };

int
run_op(DB *dbp, DB_TXN *t, Op op, db_recno_t r)
{
	static const std::string replaced("replaced");
	DBT key = dbt_of(&r, sizeof(r)), data;
	switch (op) {
	case Op::Get:
		memset(&data, 0, sizeof(data));
		data.flags = DB_DBT_MALLOC;
		{
			int ret = dbp->get(dbp, t, &key, &data, 0);
			free(data.data);
			return ret;
		}
	case Op::Put:
		data = dbt_of(replaced);
		return dbp->put(dbp, t, &key, &data, 0);
	case Op::Delete:
		return dbp->del(dbp, t, &key, 0);
	}
	return EINVAL;
}

// Transaction A holds record 1 written; B asks for it (B's lock waits
// end after 10 seconds, so that a B that held the queue while it waited
// fails instead of hanging the test).  While B waits, A appends: a B that
// kept the meta page latched and the table lock held would stop A until
// B's wait ran out, and B would fail.  After A commits, B's request is
// granted, B's operation succeeds and B commits.
TEST(QueueLockWait, WaiterHoldsNothingOfTheQueue)
{
	const struct {
		Op op;
		const char *name;
	} cases[] = {
		{Op::Get, "get"}, {Op::Put, "put"}, {Op::Delete, "delete"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ThreadEnv e;
		ASSERT_EQ(e.open_ret, 0);
		DB_ENV *env = e.dbenv.get();
		DB *dbp = nullptr;
		ASSERT_EQ(db_create(&dbp, env, 0), 0);
		ASSERT_EQ(dbp->set_re_len(dbp, 8), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, "q.db", nullptr, DB_QUEUE,
		    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
		    << e.cap.all_errors();

		DB_TXN *a = nullptr, *b = nullptr;
		ASSERT_EQ(env->txn_begin(env, nullptr, &a, 0), 0);
		ASSERT_EQ(env->txn_begin(env, nullptr, &b, 0), 0);
		ASSERT_NE(a, nullptr);
		ASSERT_NE(b, nullptr);
		ASSERT_EQ(b->set_timeout(b, 10 * 1000000, DB_SET_LOCK_TIMEOUT),
		    0);
		db_recno_t r1 = 0, r2 = 0;
		ASSERT_EQ(append_to(dbp, a, "first", &r1), 0);

		// Expired waits end only when a detector pass finds them.
		Expirer expirer(env);
		const uint64_t waits = lock_waits(env);
		std::atomic<bool> b_done{false};
		int b_ret = -1;
		std::thread tb([&] {
			b_ret = run_op(dbp, b, c.op, r1);
			b_done = true;
		});
		ASSERT_TRUE(someone_waits(env, waits)) << "B never waited";

		// A's next operation needs the queue B must not be holding.
		EXPECT_EQ(append_to(dbp, a, "second", &r2), 0);
		EXPECT_FALSE(b_done.load()) << "B gave up waiting: " << b_ret;
		ASSERT_EQ(a->commit(a, 0), 0);
		tb.join();
		expirer.finish();
		EXPECT_EQ(b_ret, 0) << e.cap.all_errors();
		EXPECT_EQ(b->commit(b, 0), 0) << e.cap.all_errors();

		std::string d;
		DBT key = dbt_of(&r1, sizeof(r1)), data;
		memset(&data, 0, sizeof(data));
		data.flags = DB_DBT_MALLOC;
		int ret = dbp->get(dbp, nullptr, &key, &data, 0);
		if (c.op == Op::Delete) {
			EXPECT_EQ(ret, DB_NOTFOUND);
		} else {
			ASSERT_EQ(ret, 0);
			d.assign((const char *)data.data, 8);
			EXPECT_EQ(d.substr(0, 5),
			    c.op == Op::Put ? "repla" : "first");
			free(data.data);
		}
		EXPECT_EQ(r2, r1 + 1);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

// A consume deletes the record's secondary entries with nothing of the
// queue held, the record still locked.  Writer W holds the secondary's
// leaf written (its append of record 3 is not committed); consumer C1,
// outside a transaction, takes record 1 and waits for that leaf, C2, in
// a transaction, skips record 1 and takes record 2, and waits too.  W
// then appends again, which needs the queue's meta page and table lock:
// a consumer that waited holding them would stall W until its lock
// timeout (10 seconds) ran out, and fail.  After W commits, both
// consumers finish, each with its own record.
TEST(QueueLockWait, ConsumerDeletesSecondaryEntriesHoldingNothingOfTheQueue)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_ENV *env = e.dbenv.get();
	ASSERT_EQ(env->set_timeout(env, 10 * 1000000, DB_SET_LOCK_TIMEOUT), 0);
	DB *p = nullptr, *s = nullptr;
	ASSERT_NO_FATAL_FAILURE(open_queue_indexed(env, &p, &s))
	    << e.cap.all_errors();
	db_recno_t r = 0;
	for (const char *v : {"aaaa", "bbbb"})
		ASSERT_EQ(append_to(p, nullptr, v, &r), 0);
	DB_TXN *w = nullptr, *t2 = nullptr;
	ASSERT_EQ(env->txn_begin(env, nullptr, &w, 0), 0);
	ASSERT_EQ(append_to(p, w, "wwww", &r), 0);
	EXPECT_EQ(r, 3u);

	db_recno_t r1 = 0, r2 = 0;
	int ret1 = -1, ret2 = -1;
	std::atomic<bool> c1_done{false}, c2_done{false};
	{
		Expirer expirer(env);
		uint64_t waits = lock_waits(env);
		std::thread c1([&] {
			DBC *c = nullptr;
			ret1 = p->cursor(p, nullptr, &c, 0);
			if (ret1 == 0) {
				DBT key = recno_out(&r1), data;
				memset(&data, 0, sizeof(data));
				ret1 = c->get(c, &key, &data, DB_CONSUME);
				int t = c->close(c);
				if (ret1 == 0)
					ret1 = t;
			}
			c1_done = true;
		});
		ASSERT_TRUE(someone_waits(env, waits)) << "C1 never waited";
		waits = lock_waits(env);
		std::thread c2([&] {
			ret2 = env->txn_begin(env, nullptr, &t2, 0);
			if (ret2 == 0)
				ret2 = consume_from(p, t2, &r2, nullptr);
			c2_done = true;
		});
		ASSERT_TRUE(someone_waits(env, waits)) << "C2 never waited";

		EXPECT_EQ(append_to(p, w, "xxxx", &r), 0) << e.cap.all_errors();
		EXPECT_FALSE(c1_done.load()) << "C1 gave up waiting: " << ret1;
		EXPECT_FALSE(c2_done.load()) << "C2 gave up waiting: " << ret2;
		ASSERT_EQ(w->commit(w, 0), 0);
		c1.join();
		c2.join();
	}
	EXPECT_EQ(ret1, 0) << e.cap.all_errors();
	ASSERT_EQ(ret2, 0) << e.cap.all_errors();
	ASSERT_EQ(t2->commit(t2, 0), 0);
	EXPECT_EQ(r1, 1u);
	EXPECT_EQ(r2, 2u);

	auto in_secondary = [&](char k) {
		DBT key = dbt_of(&k, 1), pkey, data;
		memset(&pkey, 0, sizeof(pkey));
		memset(&data, 0, sizeof(data));
		pkey.flags = data.flags = DB_DBT_MALLOC;
		int ret = s->pget(s, nullptr, &key, &pkey, &data, 0);
		if (ret == 0) {
			free(pkey.data);
			free(data.data);
		}
		return ret;
	};
	EXPECT_EQ(in_secondary('a'), DB_NOTFOUND);
	EXPECT_EQ(in_secondary('b'), DB_NOTFOUND);
	EXPECT_EQ(in_secondary('w'), 0);
	EXPECT_EQ(in_secondary('x'), 0);
	EXPECT_EQ(s->close(s, 0), 0);
	EXPECT_EQ(p->close(p, 0), 0);
}

}  // namespace
