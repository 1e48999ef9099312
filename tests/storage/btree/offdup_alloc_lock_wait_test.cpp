// A write inside an off-page duplicate tree that allocates or frees pages
// (a big duplicate made or given back, the tree's leaf split) while
// another transaction holds the file's allocation lock waits for that
// lock with no page latched: the tree's cursor does not wait under the
// parent's leaf, the whole put gives its pages back, waits and is made
// again.  One that waited with the parent's leaf latched held up every
// thread needing that latch, the lock holder's own cache flush among
// them, in a cycle the deadlock detector cannot see.  Debug builds also
// check at every lock wait that the waiting thread holds no latch.
#include "../db/db_test_util.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace dbtest;

namespace {

std::string
dup_of(const char *prefix, unsigned i)
{
	char buf[16];
	snprintf(buf, sizeof(buf), "%s%04u", prefix, i);
	return buf;
}

// The number of data items of key.
int
dup_count(DB *dbp, const std::string &key)
{
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	DBT k = dbt_of(key), d;
	memset(&d, 0, sizeof(d));
	d.flags = DB_DBT_PARTIAL;
	db_recno_t n = 0;
	if (c->get(c, &k, &d, DB_SET) == 0) {
		EXPECT_EQ(c->count(c, &n, 0), 0);
	}
	EXPECT_EQ(c->close(c), 0);
	return (int)n;
}

// Whether the pair (key, data) is stored.
bool
has_pair(DB *dbp, const std::string &key, const std::string &data)
{
	DBC *c = nullptr;
	EXPECT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	DBT k = dbt_of(key), d = dbt_of(data);
	const int ret = c->get(c, &k, &d, DB_GET_BOTH);
	EXPECT_EQ(c->close(c), 0);
	return ret == 0;
}

// Transaction A allocates (a big item in another database of the file)
// and so holds the file's allocation lock until it commits.  B writes in
// the duplicate tree of one key and needs pages too, so it waits.  A's
// thread then flushes the file, which needs every dirty leaf's latch: it
// must finish while B waits.  Lock waits are bounded by a 10-second
// timeout, so a write that waits with a leaf latched fails (and the flush
// is late) instead of hanging.
TEST(OffDupAllocLockWait, TreeWriteWaitsWithNoLeafLatched)
{
	enum { PUT_BIG, AFTER_BIG, CURRENT_BIG, SPLIT, DELETE_BIG };
	const struct {
		int op;
		uint32_t dupflag;
		bool txn;
		const char *name;
	} cases[] = {
		{PUT_BIG, DB_DUPSORT, true, "sorted: big duplicate put"},
		{PUT_BIG, DB_DUPSORT, false, "sorted: big duplicate put, no "
		    "transaction"},
		{PUT_BIG, DB_DUP, true, "unsorted: big duplicate put"},
		{AFTER_BIG, DB_DUP, true, "unsorted: big duplicate after the "
		    "cursor"},
		{CURRENT_BIG, DB_DUP, true, "unsorted: cursor's duplicate "
		    "replaced by a big one"},
		{SPLIT, DB_DUPSORT, true, "sorted: the tree's leaf splits"},
		{SPLIT, DB_DUP, true, "unsorted: the tree's leaf splits"},
		{SPLIT, DB_DUP, false, "unsorted: the tree's leaf splits, no "
		    "transaction"},
		{DELETE_BIG, DB_DUPSORT, true, "sorted: big duplicate "
		    "deleted"},
		{DELETE_BIG, DB_DUP, true, "unsorted: big duplicate deleted"},
	};
	const std::string big(1500, 'b');
	const std::string key("dup");
	const unsigned ndups = 120;
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		LockWaitEnv e;
		ASSERT_EQ(e.ret, 0) << e.cap.all_errors();
		DB_ENV *env = e.env;
		DB *dbp = e.dbp;
		ASSERT_EQ(dbp->set_flags(dbp, c.dupflag), 0);
		ASSERT_EQ(dbp->open(dbp, nullptr, "d.db", "tested", DB_BTREE,
		    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
		    << e.cap.all_errors();
		DB *other = nullptr;
		ASSERT_EQ(db_create(&other, env, 0), 0);
		ASSERT_EQ(other->open(other, nullptr, "d.db", "other",
		    DB_BTREE, DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644),
		    0) << e.cap.all_errors();

		// Enough duplicates of one key to move them to their tree.
		for (unsigned i = 0; i < ndups; ++i) {
			const std::string v = dup_of("d", i);
			DBT k = dbt_of(key), d = dbt_of(v);
			ASSERT_EQ(dbp->put(dbp, nullptr, &k, &d, 0), 0);
		}
		if (c.op == DELETE_BIG) {
			DBT k = dbt_of(key), d = dbt_of(big);
			ASSERT_EQ(dbp->put(dbp, nullptr, &k, &d, 0), 0);
		}
		ASSERT_EQ(dup_count(dbp, key),
		    (int)ndups + (c.op == DELETE_BIG));

		DB_TXN *a = nullptr;
		ASSERT_EQ(env->txn_begin(env, nullptr, &a, 0), 0);
		ASSERT_EQ(put_in(other, a, key, big), 0);
		DB_MPOOLFILE *mpf = dbp->get_mpf(dbp);
		db_pgno_t last = 0;
		ASSERT_EQ(mpf->get_last_pgno(mpf, &last), 0);

		std::atomic<bool> bdone{false};
		Expirer expirer(env);
		const uint64_t waits = lock_waits(env);
		int bret = -1;
		unsigned nput = 0;
		std::thread b([&] {
			DB_TXN *t = nullptr;
			bret = c.txn ? env->txn_begin(env, nullptr, &t, 0) : 0;
			DBC *bc = nullptr;
			DBT k = dbt_of(key), d = dbt_of(big), cur;
			memset(&cur, 0, sizeof(cur));
			if (bret == 0 && c.op == PUT_BIG)
				bret = dbp->put(dbp, t, &k, &d, 0);
			else if (bret == 0 && c.op == SPLIT) {
				// Small duplicates until the file grows.
				db_pgno_t now = last;
				for (; bret == 0 && now == last && nput < 400;
				    ++nput) {
					const std::string v =
					    dup_of("e", nput);
					DBT sd = dbt_of(v);
					bret = dbp->put(dbp, t, &k, &sd, 0);
					if (bret == 0)
						bret = mpf->get_last_pgno(mpf,
						    &now);
				}
			} else if (bret == 0) {
				bret = dbp->cursor(dbp, t, &bc, 0);
				if (bret == 0 && c.op == DELETE_BIG)
					bret = bc->get(bc, &k, &d,
					    DB_GET_BOTH);
				else if (bret == 0)
					bret = bc->get(bc, &k, &cur, DB_SET);
				if (bret == 0)
					bret = c.op == DELETE_BIG ?
					    bc->del(bc, 0) :
					    bc->put(bc, &k, &d,
					    c.op == AFTER_BIG ? DB_AFTER :
					    DB_CURRENT);
				if (bc != nullptr && bc->close(bc) != 0 &&
				    bret == 0)
					bret = -1;
			}
			bret = txn_end(t, bret);
			bdone = true;
		});
		EXPECT_TRUE(waits_beside_a_flush(env, waits, dbp, bdone, bret));
		ASSERT_EQ(a->commit(a, 0), 0);
		b.join();
		EXPECT_EQ(bret, 0) << e.cap.all_errors();
		// B left the allocation lock: another writer allocates.
		EXPECT_EQ(put_committed(env, other, "other2", big), 0);
		expirer.finish();

		switch (c.op) {
		case PUT_BIG:
		case AFTER_BIG:
			EXPECT_EQ(dup_count(dbp, key), (int)ndups + 1);
			EXPECT_TRUE(has_pair(dbp, key, big));
			break;
		case CURRENT_BIG:
			EXPECT_EQ(dup_count(dbp, key), (int)ndups);
			EXPECT_TRUE(has_pair(dbp, key, big));
			EXPECT_FALSE(has_pair(dbp, key, dup_of("d", 0)));
			break;
		case SPLIT:
			EXPECT_LT(nput, 400u) << "the tree never split";
			EXPECT_EQ(dup_count(dbp, key), (int)(ndups + nput));
			EXPECT_TRUE(has_pair(dbp, key,
			    dup_of("e", nput - 1)));
			break;
		case DELETE_BIG:
			EXPECT_EQ(dup_count(dbp, key), (int)ndups);
			EXPECT_FALSE(has_pair(dbp, key, big));
			break;
		}
		EXPECT_EQ(dbp->close(dbp, 0), 0);
		EXPECT_EQ(other->close(other, 0), 0);
	}
}

}  // namespace
