// A compaction takes the file's allocation lock (page 0) before it latches
// the pages a step changes, its root collapse included, and its moves and
// frees run under it: while another transaction holds that lock the
// compaction waits for it with no page latched.  One that waited with
// pages latched held up every thread needing their latches, the lock
// holder's own cache flush among them, in a cycle the deadlock detector
// cannot see.  Debug builds also check at every lock wait that the
// waiting thread holds no latch.
#include "../db/db_test_util.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace dbtest;

namespace {

// A thinned tree (most keys deleted, so that leaves merge, pages move and
// the root is left with one child), with and without duplicate trees, is
// compacted by B while transaction A holds the allocation lock through
// another database of the file; A's thread flushes the file while B
// waits.  Lock waits are bounded by a 10-second timeout.
TEST(CompactAllocLockWait, CompactionWaitsWithNoPageLatched)
{
	for (const bool dups : {false, true}) {
		SCOPED_TRACE(dups ? "duplicate trees" : "plain tree");
		LockWaitEnv e;
		ASSERT_EQ(e.ret, 0) << e.cap.all_errors();
		DB_ENV *env = e.env;
		DB *dbp = e.dbp;
		if (dups) {
			ASSERT_EQ(dbp->set_flags(dbp, DB_DUPSORT), 0);
		}
		ASSERT_EQ(dbp->open(dbp, nullptr, "c.db", "tested", DB_BTREE,
		    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
		    << e.cap.all_errors();
		DB *other = nullptr;
		ASSERT_EQ(db_create(&other, env, 0), 0);
		ASSERT_EQ(other->open(other, nullptr, "c.db", "other",
		    DB_BTREE, DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644),
		    0) << e.cap.all_errors();

		// Keys with 40 duplicates each (a tree each), or plain keys;
		// all but every 50th key's items go again.
		const unsigned nkeys = dups ? 40 : 2000, ndup = dups ? 40 : 1;
		int kept = 0;
		for (unsigned i = 0; i < nkeys; ++i)
			for (unsigned j = 0; j < ndup; ++j) {
				const std::string k = numbered_key(i),
				    v = numbered_key(j) + std::string(30, 'v');
				DBT kd = dbt_of(k), dd = dbt_of(v);
				ASSERT_EQ(dbp->put(dbp, nullptr, &kd, &dd, 0),
				    0);
			}
		DB_TXN *t = nullptr;
		ASSERT_EQ(env->txn_begin(env, nullptr, &t, 0), 0);
		DBC *c = nullptr;
		ASSERT_EQ(dbp->cursor(dbp, t, &c, 0), 0);
		DBT kd, dd;
		memset(&kd, 0, sizeof(kd));
		memset(&dd, 0, sizeof(dd));
		for (unsigned n = 0; c->get(c, &kd, &dd, DB_NEXT) == 0; ++n) {
			// A key's items go but for one in 50 (every 50th key's
			// in a plain tree).
			if (n % 50 != 0) {
				ASSERT_EQ(c->del(c, 0), 0);
			} else
				++kept;
		}
		ASSERT_EQ(c->close(c), 0);
		ASSERT_EQ(t->commit(t, 0), 0);

		DB_TXN *a = nullptr;
		ASSERT_EQ(env->txn_begin(env, nullptr, &a, 0), 0);
		ASSERT_EQ(put_in(other, a, numbered_key(0),
		    std::string(1500, 'b')), 0);

		std::atomic<bool> bdone{false};
		Expirer expirer(env);
		const uint64_t waits = lock_waits(env);
		int bret = -1;
		DB_COMPACT cd;
		memset(&cd, 0, sizeof(cd));
		std::thread b([&] {
			bret = dbp->compact(dbp, nullptr, nullptr, nullptr, &cd,
			    DB_COMPACT_SHRINK, nullptr);
			bdone = true;
		});
		EXPECT_TRUE(waits_beside_a_flush(env, waits, dbp, bdone, bret));
		ASSERT_EQ(a->commit(a, 0), 0);
		b.join();
		expirer.finish();
		EXPECT_EQ(bret, 0) << e.cap.all_errors();
		EXPECT_GT(cd.pages_freed, 0u);
		EXPECT_EQ(count_records(dbp), kept);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
		EXPECT_EQ(other->close(other, 0), 0);
	}
}

}  // namespace
