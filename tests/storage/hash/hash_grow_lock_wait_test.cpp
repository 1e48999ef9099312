// A hash write that grows the file (a bucket chain's new page, a
// duplicate set moved to a tree of its own) asks for the lock of the page
// past the file's end before it changes anything; a reader that followed
// a link to that page before it was freed and cut off may still hold it.
// Refused, the write gives its pages back and waits for that lock alone.
// One that waited with a page latched held up every thread needing its
// latch, a flush of the file among them, in a cycle the deadlock detector
// cannot see.  Debug builds also check at every lock wait that the
// waiting thread holds no latch.
#include "../db/db_test_util.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

using namespace dbtest;

namespace {

// Every key in bucket 0.
uint32_t
one_bucket(DB *, const void *, uint32_t)
{
	return 0;
}

// B puts pairs into one bucket (or duplicates of one key) until the file
// grows, to a page whose lock another locker holds.  A flush of the file
// must finish while B waits; B finishes once the lock goes.  Lock waits
// are bounded by a 10-second timeout, so a write that waits with its page
// latched fails (and the flush is late) instead of hanging.
TEST(HashGrowLockWait, WriteWaitsForTheNewPageWithNoPageLatched)
{
	const struct {
		bool dups;
		bool txn;
		const char *name;
	} cases[] = {
		{false, true, "a bucket chain's new page"},
		{false, false, "a bucket chain's new page, no transaction"},
		{true, true, "a duplicate set moved to its tree"},
		{true, false, "a duplicate set moved to its tree, no "
		    "transaction"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		LockWaitEnv e;
		ASSERT_EQ(e.ret, 0) << e.cap.all_errors();
		DB_ENV *env = e.env;
		DB *h = e.dbp;
		ASSERT_EQ(h->set_h_hash(h, one_bucket), 0);
		ASSERT_EQ(h->set_h_ffactor(h, 1000), 0);
		if (c.dups) {
			ASSERT_EQ(h->set_flags(h, DB_DUP), 0);
		}
		ASSERT_EQ(h->open(h, nullptr, "c.db", nullptr, DB_HASH,
		    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
		    << e.cap.all_errors();
		DB_MPOOLFILE *mpf = h->get_mpf(h);
		db_pgno_t last = 0;
		ASSERT_EQ(mpf->get_last_pgno(mpf, &last), 0);
		StalePageLock stale(h, last + 1);

		std::atomic<bool> bdone{false};
		Expirer expirer(env);
		const uint64_t waits = lock_waits(env);
		int bret = -1;
		unsigned nput = 0;
		const std::string v(c.dups ? 20 : 100, 'v');
		std::thread b([&] {
			DB_TXN *t = nullptr;
			bret = c.txn ? env->txn_begin(env, nullptr, &t, 0) :
			    0;
			db_pgno_t now = last;
			for (; bret == 0 && now == last && nput < 100; ++nput) {
				char k[16];
				snprintf(k, sizeof(k), "k%04u",
				    c.dups ? 0 : nput);
				const std::string ks(k);
				DBT kd = dbt_of(ks), dd = dbt_of(v);
				bret = h->put(h, t, &kd, &dd, 0);
				if (bret == 0)
					bret = mpf->get_last_pgno(mpf, &now);
			}
			bret = txn_end(t, bret);
			bdone = true;
		});
		EXPECT_TRUE(waits_beside_a_flush(env, waits, h, bdone, bret));
		stale.release();
		b.join();
		expirer.finish();
		EXPECT_EQ(bret, 0) << e.cap.all_errors();
		EXPECT_LT(nput, 100u) << "the file never grew";
		EXPECT_EQ(count_records(h), (int)nput);
		EXPECT_EQ(h->close(h, 0), 0);
	}
}

}  // namespace
