// A transaction begun with DB_TXN_NOWAIT that finds the hash table's lock
// taken by another transaction is refused at once (DB_LOCK_DEADLOCK, or
// DB_LOCK_NOTGRANTED under DB_TIME_NOTGRANTED) instead of waiting, for a
// put, a delete and a get alike; once the other transaction is gone it
// writes as any other.
#include "../db/db_test_util.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace dbtest;

namespace {

DBT
dbt_of(const char *s)
{
	DBT d;
	memset(&d, 0, sizeof(d));
	d.data = (void *)s;
	d.size = (uint32_t)strlen(s);
	return d;
}

TEST(HashNoWait, TakenTableRefusesANoWaitTransaction)
{
	for (bool time_notgranted : { false, true })
		for (int op = 0; op < 3; op++) {
			SCOPED_TRACE(::testing::Message() << "op " << op <<
			    (time_notgranted ? ", DB_TIME_NOTGRANTED" : ""));
			ThreadEnv e;
			ASSERT_EQ(e.open_ret, 0);
			DB_ENV *dbenv = e.dbenv.get();
			if (time_notgranted) {
				ASSERT_EQ(dbenv->set_flags(dbenv,
				    DB_TIME_NOTGRANTED, 1), 0);
			}
			DB *dbp = nullptr;
			ASSERT_EQ(db_create(&dbp, dbenv, 0), 0);
			ASSERT_EQ(dbp->open(dbp, nullptr, "h.db", nullptr,
			    DB_HASH, DB_CREATE | DB_AUTO_COMMIT | DB_THREAD,
			    0600), 0);
			DBT k = dbt_of("key"), v = dbt_of("value");
			ASSERT_EQ(dbp->put(dbp, nullptr, &k, &v, 0), 0);

			DB_TXN *a = nullptr, *b = nullptr;
			ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &a, 0), 0);
			DBT k2 = dbt_of("other");
			ASSERT_EQ(dbp->put(dbp, a, &k2, &v, 0), 0);
			ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &b,
			    DB_TXN_NOWAIT), 0);

			std::atomic<int> ret{1};
			std::thread tb([&] {
				char kbuf[] = "key";
				DBT kk = dbt_of(kbuf), vv = dbt_of("new");
				kk.flags = DB_DBT_USERMEM;
				kk.ulen = kk.size;
				DBT out;
				memset(&out, 0, sizeof(out));
				out.flags = DB_DBT_MALLOC;
				int r = op == 0 ? dbp->put(dbp, b, &kk, &vv, 0) :
				    op == 1 ? dbp->del(dbp, b, &kk, 0) :
				    dbp->get(dbp, b, &kk, &out, 0);
				ret = r;
			});
			// A request that waits is let go by A's commit.
			for (int i = 0; i < 2000 && ret.load() == 1; i++)
				std::this_thread::sleep_for(
				    std::chrono::milliseconds(1));
			int early = ret.load();
			ASSERT_EQ(a->commit(a, 0), 0);
			tb.join();
			EXPECT_EQ(early, time_notgranted ? DB_LOCK_NOTGRANTED :
			    DB_LOCK_DEADLOCK) << "the request waited";
			EXPECT_EQ(b->flags & TXN_DEADLOCK_PENDING, 0u);
			ASSERT_EQ(b->abort(b), 0);

			// Nothing holds the table now: the same write works.
			ASSERT_EQ(dbenv->txn_begin(dbenv, nullptr, &b,
			    DB_TXN_NOWAIT), 0);
			DBT vv = dbt_of("new");
			EXPECT_EQ(dbp->put(dbp, b, &k, &vv, 0), 0);
			ASSERT_EQ(b->commit(b, 0), 0);
			EXPECT_EQ(dbp->close(dbp, 0), 0);
		}
}

} // namespace
