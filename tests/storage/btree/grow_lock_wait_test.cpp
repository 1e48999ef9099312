// A write that grows the file asks for the lock of the page past the
// file's end before it changes anything; a reader that followed a link to
// that page before it was freed and cut off may still hold it.  Refused,
// the write gives its pages back and waits for that lock alone: a root
// split's second page, a duplicate set moved to a tree of its own, a new
// subdatabase's root.  One that waited with its pages latched held up
// every thread needing their latches, a flush of the file among them, in
// a cycle the deadlock detector cannot see.  Debug builds also check at
// every lock wait that the waiting thread holds no latch.
#include "../db/db_test_util.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace dbtest;

namespace {

// B's write grows the file to a page whose lock another locker holds
// (the lock of page last + ahead, where last is the file's last page
// before B starts).  A flush of the file must finish while B waits; B
// finishes once the lock goes.  Lock waits are bounded by a 10-second
// timeout, so a write that waits with its pages latched fails (and the
// flush is late) instead of hanging.
TEST(GrowLockWait, WriteWaitsForTheNewPageWithNoPageLatched)
{
	enum { ROOT_SPLIT, DUP_MOVE, SUBDB_ROOT };
	const struct {
		int op;
		db_pgno_t ahead;
		bool txn;
		const char *name;
	} cases[] = {
		{ROOT_SPLIT, 2, true, "a root split's second page"},
		{ROOT_SPLIT, 2, false, "a root split's second page, no "
		    "transaction"},
		{DUP_MOVE, 1, true, "a duplicate set moved to its tree"},
		{DUP_MOVE, 1, false, "a duplicate set moved to its tree, no "
		    "transaction"},
		{SUBDB_ROOT, 2, true, "a new subdatabase's root"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		LockWaitEnv e;
		ASSERT_EQ(e.ret, 0) << e.cap.all_errors();
		DB_ENV *env = e.env;
		DB *dbp = e.dbp;
		if (c.op == DUP_MOVE) {
			ASSERT_EQ(dbp->set_flags(dbp, DB_DUP), 0);
		}
		ASSERT_EQ(dbp->open(dbp, nullptr, "g.db",
		    c.op == SUBDB_ROOT ? "first" : nullptr, DB_BTREE,
		    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
		    << e.cap.all_errors();
		// One key, on the root leaf: the next put of a duplicate
		// (a few of them) moves the set.
		for (unsigned i = 0; c.op == DUP_MOVE && i < 4; ++i) {
			const std::string k("dup"), v = numbered_key(i, "d");
			DBT kd = dbt_of(k), dd = dbt_of(v);
			ASSERT_EQ(dbp->put(dbp, nullptr, &kd, &dd, 0), 0);
		}
		DB_MPOOLFILE *mpf = dbp->get_mpf(dbp);
		db_pgno_t last = 0;
		ASSERT_EQ(mpf->get_last_pgno(mpf, &last), 0);
		StalePageLock stale(dbp, last + c.ahead);

		std::atomic<bool> bdone{false};
		Expirer expirer(env);
		const uint64_t waits = lock_waits(env);
		int bret = -1;
		unsigned nput = 0;
		DB *sub = nullptr;
		std::thread b([&] {
			DB_TXN *t = nullptr;
			bret = c.txn ? env->txn_begin(env, nullptr, &t, 0) : 0;
			db_pgno_t now = last;
			for (; c.op != SUBDB_ROOT && bret == 0 && now == last &&
			    nput < 400; ++nput) {
				const std::string k = c.op == DUP_MOVE ?
				    std::string("dup") : numbered_key(nput, "k");
				const std::string v = numbered_key(nput, "e");
				DBT kd = dbt_of(k), dd = dbt_of(v);
				bret = dbp->put(dbp, t, &kd, &dd, 0);
				if (bret == 0)
					bret = mpf->get_last_pgno(mpf, &now);
			}
			if (c.op == SUBDB_ROOT && bret == 0 &&
			    (bret = db_create(&sub, env, 0)) == 0)
				bret = sub->open(sub, t, "g.db", "second",
				    DB_BTREE, DB_CREATE | DB_THREAD, 0644);
			bret = txn_end(t, bret);
			bdone = true;
		});
		EXPECT_TRUE(waits_beside_a_flush(env, waits, dbp, bdone, bret));
		stale.release();
		b.join();
		expirer.finish();
		EXPECT_EQ(bret, 0) << e.cap.all_errors();

		switch (c.op) {
		case ROOT_SPLIT:
			EXPECT_LT(nput, 400u) << "the root never split";
			EXPECT_EQ(count_records(dbp), (int)nput);
			break;
		case DUP_MOVE: {
			EXPECT_LT(nput, 400u) << "the set never moved";
			BT_STATISTICS *sp = nullptr;
			ASSERT_EQ(dbp->stat(dbp, nullptr, &sp, 0), 0);
			EXPECT_EQ(sp->st_dup_pages, 1u);
			free(sp);
			EXPECT_EQ(count_records(dbp), (int)(4 + nput));
			break;
		}
		case SUBDB_ROOT: {
			ASSERT_NE(sub, nullptr);
			const std::string k("in second");
			DBT kd = dbt_of(k), dd = dbt_of(k);
			EXPECT_EQ(sub->put(sub, nullptr, &kd, &dd, 0), 0);
			EXPECT_EQ(count_records(sub), 1);
			break;
		}
		}
		if (sub != nullptr) {
			EXPECT_EQ(sub->close(sub, 0), 0);
		}
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

}  // namespace
