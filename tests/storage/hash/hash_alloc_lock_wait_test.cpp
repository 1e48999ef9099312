// A hash write takes the file's allocation lock before it latches a page:
// a write that needs a page (a bucket's chain grown, the table grown)
// while another transaction holds that lock waits for it with no page
// latched.  A write that waited with the bucket's page or the meta page
// latched held up every thread needing the latch, the lock holder's own
// cache flush among them, in a cycle the deadlock detector cannot see.
// Debug builds also check at every lock wait that the waiting thread
// holds no latch.
#include "../db/db_test_util.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace dbtest;

namespace {

// Transaction A puts a big item into a B-tree database of a file of
// several databases, and so holds the file's allocation lock until it
// commits.  Transaction B puts pairs into a hash database of the same
// file until one needs a page, and waits.  A's thread then flushes the
// file, which needs every dirty page's latch: it must finish while B
// waits.  Lock waits are bounded by a 10-second timeout, so a write that
// waits with a page latched fails (and the flush is late) instead of
// hanging.
TEST(HashAllocLockWait, WriteWaitsForTheAllocationLockWithNoPageLatched)
{
	ThreadEnv e;
	ASSERT_EQ(e.open_ret, 0);
	DB_ENV *env = e.dbenv.get();
	ASSERT_EQ(bound_lock_waits(env), 0);
	DB *bt = nullptr, *h = nullptr;
	ASSERT_EQ(db_create(&bt, env, 0), 0);
	ASSERT_EQ(bt->set_pagesize(bt, 1024), 0);
	ASSERT_EQ(bt->open(bt, nullptr, "f.db", "tree", DB_BTREE,
	    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
	    << e.cap.all_errors();
	ASSERT_EQ(db_create(&h, env, 0), 0);
	ASSERT_EQ(h->open(h, nullptr, "f.db", "table", DB_HASH,
	    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
	    << e.cap.all_errors();
	const std::string small(200, 's'), big(3000, 'b');
	for (unsigned i = 0; i < 20; ++i) {
		const std::string k = numbered_key(i);
		DBT kd = dbt_of(k), dd = dbt_of(small);
		ASSERT_EQ(h->put(h, nullptr, &kd, &dd, 0), 0);
	}

	DB_TXN *a = nullptr;
	ASSERT_EQ(env->txn_begin(env, nullptr, &a, 0), 0);
	ASSERT_EQ(put_in(bt, a, numbered_key(0), big), 0);

	std::atomic<bool> bdone{false};
	Expirer expirer(env);
	const uint64_t waits = lock_waits(env);
	const unsigned nb = 200;
	int bret = -1;
	std::thread b([&] {
		DB_TXN *t = nullptr;
		bret = env->txn_begin(env, nullptr, &t, 0);
		for (unsigned i = 0; bret == 0 && i < nb; ++i) {
			const std::string k = numbered_key(1000 + i);
			DBT kd = dbt_of(k), dd = dbt_of(small);
			bret = h->put(h, t, &kd, &dd, 0);
		}
		bret = txn_end(t, bret);
		bdone = true;
	});
	EXPECT_TRUE(waits_beside_a_flush(env, waits, h, bdone, bret));
	ASSERT_EQ(a->commit(a, 0), 0);
	b.join();
	expirer.finish();
	EXPECT_EQ(bret, 0) << e.cap.all_errors();
	EXPECT_EQ(count_records(h), 20 + (int)nb);
	EXPECT_EQ(h->close(h, 0), 0);
	EXPECT_EQ(bt->close(bt, 0), 0);
}

}  // namespace
