// A put or delete that allocates or frees pages (an overflow chain made
// or given back) while another transaction holds the file's allocation
// lock waits for that lock with no page latched: it gives its leaf back
// first.  One that waited with the leaf latched held up every thread
// needing the leaf's latch, the lock holder's own cache flush among them,
// in a cycle the deadlock detector cannot see.  Debug builds also check
// at every lock wait that the waiting thread holds no latch.
#include "../db/db_test_util.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace dbtest;

namespace {

// Transaction A allocates (a big item in another database of the file)
// and so holds the file's allocation lock until it commits.  Transaction
// B's write on a leaf of the tested tree needs pages too, and waits.  A's
// thread then flushes the file, which needs every dirty leaf's latch: it
// must finish while B waits.  Lock waits are bounded by a 10-second
// timeout, so a write that waits with its leaf latched fails (and the
// flush is late) instead of hanging.  B's operation: a big item inserted,
// a big item replaced by a small one (its chain freed), a cursor's item
// replaced by a big one, a big item deleted, a big record put in a recno
// tree, a big record deleted from a recno tree with and without
// renumbering.
TEST(AllocLockWait, WriteWaitsForTheAllocationLockWithNoLeafLatched)
{
	enum { INSERT_BIG, REPLACE_BIG, CURRENT_BIG, DELETE_BIG, RECNO_BIG,
	    RECNO_DELETE };
	const struct {
		int op;
		uint32_t flags;
		bool txn;
		const char *name;
	} cases[] = {
		{INSERT_BIG, 0, true, "big item inserted"},
		{REPLACE_BIG, 0, true, "big item replaced"},
		{REPLACE_BIG, 0, false, "big item replaced, no transaction"},
		{CURRENT_BIG, 0, true, "cursor's item replaced by a big one"},
		{DELETE_BIG, 0, true, "big item deleted"},
		{DELETE_BIG, 0, false, "big item deleted, no transaction"},
		{RECNO_BIG, 0, true, "recno big record"},
		{RECNO_DELETE, 0, true, "recno big record deleted"},
		{RECNO_DELETE, 0, false, "recno big record deleted, no "
		    "transaction"},
		{RECNO_DELETE, DB_RENUMBER, true, "renumbering recno big "
		    "record deleted"},
	};
	const std::string big(1500, 'b');
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		LockWaitEnv e;
		ASSERT_EQ(e.ret, 0) << e.cap.all_errors();
		DB_ENV *env = e.env;
		DB *dbp = e.dbp;
		const bool recno = c.op == RECNO_BIG || c.op == RECNO_DELETE;
		const bool del = c.op == DELETE_BIG || c.op == RECNO_DELETE;
		if (c.flags != 0) {
			ASSERT_EQ(dbp->set_flags(dbp, c.flags), 0);
		}
		ASSERT_EQ(dbp->open(dbp, nullptr, "a.db", "tested",
		    recno ? DB_RECNO : DB_BTREE,
		    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
		    << e.cap.all_errors();
		DB *other = nullptr;
		ASSERT_EQ(db_create(&other, env, 0), 0);
		ASSERT_EQ(other->open(other, nullptr, "a.db", "other",
		    DB_BTREE, DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644),
		    0) << e.cap.all_errors();

		const unsigned n = 400;
		db_recno_t rn;
		auto key = [&](unsigned i, std::string &s) {
			if (recno) {
				rn = i + 1;
				return dbt_of(&rn, sizeof(rn));
			}
			s = numbered_key(i);
			return dbt_of(s);
		};
		for (unsigned i = 0; i < n; ++i) {
			std::string ks;
			DBT k = key(i, ks);
			const std::string v = (c.op == REPLACE_BIG || del) &&
			    i == n / 2 ? big : numbered_key(i);
			DBT d = dbt_of(v);
			ASSERT_EQ(dbp->put(dbp, nullptr, &k, &d, 0), 0);
		}

		DB_TXN *a = nullptr;
		ASSERT_EQ(env->txn_begin(env, nullptr, &a, 0), 0);
		ASSERT_EQ(put_in(other, a, numbered_key(0), big), 0);

		std::atomic<bool> bdone{false};
		Expirer expirer(env);
		const uint64_t waits = lock_waits(env);
		int bret = -1;
		std::thread b([&] {
			std::string ks;
			DBT k = key(n / 2, ks);
			const std::string v = c.op == REPLACE_BIG ?
			    std::string("small") : big;
			DBT d = dbt_of(v);
			DB_TXN *t = nullptr;
			bret = c.txn ? env->txn_begin(env, nullptr, &t, 0) : 0;
			DBC *bc = nullptr;
			if (bret == 0 && c.op == CURRENT_BIG) {
				DBT cur;
				memset(&cur, 0, sizeof(cur));
				bret = dbp->cursor(dbp, t, &bc, 0);
				if (bret == 0)
					bret = bc->get(bc, &k, &cur, DB_SET);
				if (bret == 0)
					bret = bc->put(bc, &k, &d, DB_CURRENT);
				if (bc != nullptr && bc->close(bc) != 0 &&
				    bret == 0)
					bret = -1;
			} else if (bret == 0)
				bret = del ? dbp->del(dbp, t, &k, 0) :
				    dbp->put(dbp, t, &k, &d, 0);
			bret = txn_end(t, bret);
			bdone = true;
		});
		EXPECT_TRUE(waits_beside_a_flush(env, waits, dbp, bdone, bret));
		ASSERT_EQ(a->commit(a, 0), 0);
		b.join();
		EXPECT_EQ(bret, 0) << e.cap.all_errors();
		// B left the allocation lock: another writer allocates.
		EXPECT_EQ(put_committed(env, other, numbered_key(1), big), 0);
		expirer.finish();

		std::string ks;
		if (del) {
			DBT k = key(n / 2, ks);
			DBT d;
			memset(&d, 0, sizeof(d));
			d.flags = DB_DBT_MALLOC;
			const int gret = dbp->get(dbp, nullptr, &k, &d, 0);
			if (gret == 0) {
				// Renumbering: the next record took the number.
				EXPECT_EQ(c.flags, (uint32_t)DB_RENUMBER);
				EXPECT_EQ(std::string((char *)d.data, d.size),
				    numbered_key(n / 2 + 1));
				free(d.data);
			} else
				EXPECT_EQ(gret, recno ? DB_KEYEMPTY :
				    DB_NOTFOUND);
			EXPECT_EQ(dbp->close(dbp, 0), 0);
			EXPECT_EQ(other->close(other, 0), 0);
			continue;
		}
		DBT k = key(n / 2, ks);
		DBT d;
		memset(&d, 0, sizeof(d));
		d.flags = DB_DBT_MALLOC;
		ASSERT_EQ(dbp->get(dbp, nullptr, &k, &d, 0), 0);
		const std::string want = c.op == REPLACE_BIG ?
		    std::string("small") : big;
		EXPECT_TRUE(std::string((char *)d.data, d.size) == want)
		    << d.size << " bytes, " << want.size() << " written";
		free(d.data);
		EXPECT_EQ(dbp->close(dbp, 0), 0);
		EXPECT_EQ(other->close(other, 0), 0);
	}
}

}  // namespace

namespace {

// A split that grows the file asks for the lock of the page past the
// file's end; a reader that followed a link to that page before it was
// freed and cut off may still hold it (here a lock taken by hand on the
// page's number).  Transaction B puts keys until a leaf splits; the split
// waits for the lock of the new page with no page latched, so that a
// flush of the file, which needs the latch of B's dirty leaf, finishes
// while B waits.  Lock waits are bounded by a 10-second timeout.
TEST(AllocLockWait, SplitWaitsForTheNewPageWithNoPageLatched)
{
	LockWaitEnv e;
	ASSERT_EQ(e.ret, 0) << e.cap.all_errors();
	DB_ENV *env = e.env;
	DB *dbp = e.dbp;
	ASSERT_EQ(dbp->open(dbp, nullptr, "g.db", nullptr, DB_BTREE,
	    DB_CREATE | DB_THREAD | DB_AUTO_COMMIT, 0644), 0)
	    << e.cap.all_errors();
	const unsigned n = 300;
	for (unsigned i = 0; i < n; ++i) {
		const std::string k = numbered_key(10 * i);
		DBT kd = dbt_of(k), dd = dbt_of(k);
		ASSERT_EQ(dbp->put(dbp, nullptr, &kd, &dd, 0), 0);
	}

	// The lock of the page the next extension makes.
	DB_MPOOLFILE *mpf = dbp->get_mpf(dbp);
	db_pgno_t last = 0;
	ASSERT_EQ(mpf->get_last_pgno(mpf, &last), 0);
	DBC *c = nullptr;
	ASSERT_EQ(dbp->cursor(dbp, nullptr, &c, 0), 0);
	DB_LOCK_ILOCK obj = c->lock_object;
	ASSERT_EQ(c->close(c), 0);
	obj.pgno = last + 1;
	obj.type = DB_PAGE_LOCK;
	DBT objd = dbt_of(&obj, sizeof(obj));
	uint32_t reader = 0;
	ASSERT_EQ(env->lock_id(env, &reader), 0);
	DB_LOCK stale;
	ASSERT_EQ(env->lock_get(env, reader, 0, &objd, DB_LOCK_READ, &stale),
	    0);

	std::atomic<bool> bdone{false};
	Expirer expirer(env);
	const uint64_t waits = lock_waits(env);
	const unsigned nb = 40;
	int bret = -1;
	std::thread b([&] {
		DB_TXN *t = nullptr;
		bret = env->txn_begin(env, nullptr, &t, 0);
		for (unsigned i = 0; bret == 0 && i < nb; ++i) {
			// Keys between two of the loaded ones: one leaf.
			const std::string k = numbered_key(1500) + "." +
			    std::to_string(100 + i);
			DBT kd = dbt_of(k), dd = dbt_of(k);
			bret = dbp->put(dbp, t, &kd, &dd, 0);
		}
		bret = txn_end(t, bret);
		bdone = true;
	});
	EXPECT_TRUE(waits_beside_a_flush(env, waits, dbp, bdone, bret));
	ASSERT_EQ(env->lock_put(env, &stale), 0);
	b.join();
	expirer.finish();
	EXPECT_EQ(bret, 0) << e.cap.all_errors();
	EXPECT_EQ(env->lock_id_free(env, reader), 0);
	EXPECT_EQ(count_records(dbp), (int)(n + nb));
	EXPECT_EQ(dbp->close(dbp, 0), 0);
}

}  // namespace
