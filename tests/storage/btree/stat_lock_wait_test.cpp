// The statistics walk waits for a page another transaction holds with no
// page latched: it gives back the pages on its path (and the metadata
// page), keeping their locks, and fetches them again after the wait.
// A debug build checks at every lock wait that the waiting thread holds
// no latch; the test also checks that the walk, woken when the holder
// commits, counts what the holder wrote.
#include "../db/db_test_util.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace dbtest;

namespace {

int
put_key(DB *dbp, DB_TXN *t, unsigned i)
{
	char buf[16];
	snprintf(buf, sizeof(buf), "k%06u", i);
	const std::string s(buf);
	DBT k = dbt_of(s), v = dbt_of(s);
	return dbp->put(dbp, t, &k, &v, 0);
}

// Transaction T holds a leaf of a three-level tree written; a full
// DB->stat (lock waits bounded by a 10-second timeout) walks the tree and
// waits for that leaf; T commits; the walk goes on and counts T's key.
// Plain, record-number and duplicate trees take the same walk.
TEST(BtreeStatLockWait, WalkWaitsWithNoPageLatched)
{
	const struct {
		uint32_t flags;
		const char *name;
	} cases[] = {
		{0, "plain"}, {DB_RECNUM, "record numbers"}, {DB_DUP, "dups"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		LockWaitEnv e;
		ASSERT_EQ(e.ret, 0) << e.cap.all_errors();
		DB_ENV *env = e.env;
		DB *dbp = e.dbp;
		if (c.flags != 0) {
			ASSERT_EQ(dbp->set_flags(dbp, c.flags), 0);
		}
		ASSERT_EQ(dbp->open(dbp, nullptr, "s.db", nullptr, DB_BTREE,
		    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
		    << e.cap.all_errors();
		const unsigned n = 600;
		for (unsigned i = 0; i < n; ++i)
			ASSERT_EQ(put_key(dbp, nullptr, 2 * i), 0);

		DB_TXN *t = nullptr;
		ASSERT_EQ(env->txn_begin(env, nullptr, &t, 0), 0);
		ASSERT_EQ(put_key(dbp, t, n + 1), 0);

		std::atomic<bool> done{false};
		Expirer expirer(env);
		const uint64_t waits = lock_waits(env);
		BT_STATISTICS *sp = nullptr;
		int sret = -1;
		std::thread st([&] {
			sret = dbp->stat(dbp, nullptr, &sp, 0);
			done = true;
		});
		EXPECT_TRUE(someone_waits(env, waits)) << "the walk never waited";
		EXPECT_FALSE(done.load()) << "the walk gave up: " << sret;
		ASSERT_EQ(t->commit(t, 0), 0);
		st.join();
		expirer.finish();
		ASSERT_EQ(sret, 0) << e.cap.all_errors();
		ASSERT_NE(sp, nullptr);
		EXPECT_EQ(sp->st_key_count, n + 1);
		EXPECT_EQ(sp->st_data_count, n + 1);
		EXPECT_GE(sp->st_levels, 3u);
		free(sp);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
	}
}

}  // namespace
