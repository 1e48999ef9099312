// Page locks for cursors: lock coupling releases, keeps or downgrades the
// lock left behind by the isolation of the cursor's transaction, a
// refused no-wait request is a deadlock unless the environment asks for
// "not granted", a try refuses a busy page, and a recovering cursor takes
// no locks.
#include "db_test_util.h"

using namespace dbtest;

namespace {

struct Probe {
	PageEnv &e;
	Db &d;
	DB_LOCKER *other = nullptr;

	Probe(PageEnv &pe, Db &db) : e(pe), d(db)
	{
		uint32_t id;
		EXPECT_EQ(__lock_allocate_id(e.env(), &id, &other), 0);
	}
	~Probe()
	{
		(void)__lock_locker_discard(e.env(), other);
	}
	// Another locker's no-wait request for pgno in mode: granted?
	bool grantable(uint32_t pgno, db_lockmode_t mode)
	{
		DB_LOCK_ILOCK obj;
		memset(&obj, 0, sizeof(obj));
		obj.pgno = pgno;
		memcpy(obj.fileid, d.dbp->fileid, DB_FILE_ID_SIZE);
		obj.type = DB_PAGE_LOCK;
		DBT o;
		memset(&o, 0, sizeof(o));
		o.data = &obj;
		o.size = sizeof(obj);
		DB_LOCK l;
		int ret = __lock_acquire(e.env(), other, DB_LOCK_NOWAIT, &o,
		    mode, &l);
		if (ret == 0) {
			EXPECT_EQ(__lock_release(e.env(), &l), 0);
		}
		return ret == 0;
	}
};

} // namespace

TEST(DbPagelock, CouplingFollowsTheIsolation)
{
	struct {
		const char *what;
		bool txn;
		int action;
		uint32_t dbc_flags, db_flags;
		db_lockmode_t mode;
		bool a_free;		// A write request on A is granted.
		bool a_dirty_read;	// ... a read-uncommitted one.
	} cases[] = {
		{ "no transaction", false, DB_PGLOCK_COUPLE, 0, 0,
		    DB_LOCK_READ, true, true },
		{ "full isolation keeps", true, DB_PGLOCK_COUPLE, 0, 0,
		    DB_LOCK_READ, false, true },
		{ "couple always", true, DB_PGLOCK_COUPLE_ALWAYS, 0, 0,
		    DB_LOCK_WRITE, true, true },
		{ "read committed read", true, DB_PGLOCK_COUPLE,
		    DBC_READ_COMMITTED, 0, DB_LOCK_READ, true, true },
		{ "read committed write", true, DB_PGLOCK_COUPLE,
		    DBC_READ_COMMITTED, 0, DB_LOCK_WRITE, false, false },
		{ "uncommitted readers", true, DB_PGLOCK_COUPLE, 0,
		    DB_AM_READ_UNCOMMITTED, DB_LOCK_WRITE, false, true },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		Db d(e, "a.db");
		d.dbp->flags |= c.db_flags;
		Probe p(e, d);
		DB_TXN *t = c.txn ? e.begin() : nullptr;
		DBC *dbc = d.cursor(t, c.dbc_flags);
		DB_LOCK lock;
		LOCK_INIT(lock);
		ASSERT_EQ(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, 1, c.mode, 0,
		    &lock), 0);
		EXPECT_FALSE(p.grantable(1, DB_LOCK_WRITE));
		ASSERT_EQ(__db_pagelock_get(dbc, c.action, 2, c.mode, 0,
		    &lock), 0);
		EXPECT_EQ(p.grantable(1, DB_LOCK_WRITE), c.a_free);
		EXPECT_EQ(p.grantable(1, DB_LOCK_READ_UNCOMMITTED),
		    c.a_dirty_read);
		EXPECT_FALSE(p.grantable(2, DB_LOCK_WRITE));
		ASSERT_EQ(__db_pagelock_put(dbc, &lock), 0);
		// Ended: released outside a transaction and for a read
		// committed read, else the transaction's until it ends.
		EXPECT_EQ(p.grantable(2, DB_LOCK_WRITE), !c.txn ||
		    ((c.dbc_flags & DBC_READ_COMMITTED) &&
		    c.mode == DB_LOCK_READ));
		__dbc_close_int(dbc);
		if (t != nullptr) {
			EXPECT_EQ(t->commit(t, 0), 0);
		}
		EXPECT_TRUE(p.grantable(1, DB_LOCK_WRITE));
	}
}

TEST(DbPagelock, NoWaitAndRecovery)
{
	for (bool notgranted : { false, true }) {
		SCOPED_TRACE(notgranted);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		if (notgranted) {
			ASSERT_EQ(e.dbenv->set_flags(e.dbenv.get(),
			    DB_TIME_NOTGRANTED, 1), 0);
		}
		Db d(e, "a.db");
		DB_TXN *t1 = e.begin(), *t2 = e.begin();
		DBC *a = d.cursor(t1), *b = d.cursor(t2);
		DB_LOCK la, lb;
		LOCK_INIT(la);
		LOCK_INIT(lb);
		ASSERT_EQ(__db_pagelock_get(a, 0, 3, DB_LOCK_WRITE, 0, &la), 0);
		EXPECT_EQ(__db_pagelock_get(b, 0, 3, DB_LOCK_WRITE,
		    DB_PGLOCK_NOWAIT, &lb), notgranted ? DB_LOCK_NOTGRANTED :
		    DB_LOCK_DEADLOCK);
		// A recovering cursor takes nothing and clears its lock.
		DBC *r = d.cursor(nullptr, DBC_RECOVER);
		DB_LOCK lr = la;
		EXPECT_EQ(__db_pagelock_get(r, 0, 3, DB_LOCK_WRITE, 0, &lr), 0);
		EXPECT_FALSE(LOCK_ISSET(lr));
		__dbc_close_int(a);
		__dbc_close_int(b);
		__dbc_close_int(r);
		EXPECT_EQ(t1->commit(t1, 0), 0);
		EXPECT_EQ(t2->abort(t2), 0);
	}
}

// A try is granted only when the page is free now; a refusal, whatever the
// environment's "not granted" setting, is DB_LOCK_NOTGRANTED with the lock
// cleared and leaves the transaction's deadlock mark as it found it.  A
// read-uncommitted cursor reads past a downgraded writer; a cursor that takes no locks
// gets a cleared lock.
TEST(DbPagelock, TryTakesOnlyAFreePage)
{
	struct {
		const char *what;
		bool notgranted, pending;
	} cases[] = {
		{ "deadlock setting", false, false },
		{ "not-granted setting", true, false },
		{ "mark already set", false, true },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		PageEnv e;
		ASSERT_EQ(e.open_ret, 0);
		if (c.notgranted) {
			ASSERT_EQ(e.dbenv->set_flags(e.dbenv.get(),
			    DB_TIME_NOTGRANTED, 1), 0);
		}
		Db d(e, "a.db");
		Probe p(e, d);
		DB_TXN *t1 = e.begin(), *t2 = e.begin();
		DBC *a = d.cursor(t1), *b = d.cursor(t2);
		DB_LOCK la, lb;
		LOCK_INIT(la);
		ASSERT_EQ(__db_pagelock_get(a, 0, 3, DB_LOCK_WRITE, 0, &la), 0);
		if (c.pending)
			t2->flags |= TXN_DEADLOCK_PENDING;

		lb = la;
		EXPECT_EQ(__db_pagelock_try(b, 3, DB_LOCK_READ, &lb),
		    DB_LOCK_NOTGRANTED);
		EXPECT_FALSE(LOCK_ISSET(lb));
		EXPECT_EQ((t2->flags & TXN_DEADLOCK_PENDING) != 0, c.pending);

		ASSERT_EQ(__db_pagelock_try(b, 4, DB_LOCK_READ, &lb), 0);
		EXPECT_TRUE(LOCK_ISSET(lb));
		EXPECT_EQ(lb.mode, DB_LOCK_READ);
		EXPECT_FALSE(p.grantable(4, DB_LOCK_WRITE));
		EXPECT_TRUE(p.grantable(4, DB_LOCK_READ));

		// Past a writer that lets uncommitted readers in.
		ASSERT_EQ(__lock_downgrade(e.env(), &la, DB_LOCK_WAS_WRITE, 0),
		    0);
		DBC *dirty = d.cursor(t2);
		dirty->flags |= DBC_READ_UNCOMMITTED;
		DB_LOCK ld;
		ASSERT_EQ(__db_pagelock_try(dirty, 3, DB_LOCK_READ, &ld), 0);
		EXPECT_EQ(ld.mode, DB_LOCK_READ_UNCOMMITTED);

		for (uint32_t off : { (uint32_t)DBC_RECOVER,
		    (uint32_t)DBC_DONTLOCK, (uint32_t)DBC_OPD }) {
			DBC *r = d.cursor(nullptr);
			r->flags |= off;
			DB_LOCK lr = la;
			EXPECT_EQ(__db_pagelock_try(r, 3, DB_LOCK_WRITE, &lr),
			    0);
			EXPECT_FALSE(LOCK_ISSET(lr));
			r->flags &= ~off;
			__dbc_close_int(r);
		}
		__dbc_close_int(dirty);
		__dbc_close_int(a);
		__dbc_close_int(b);
		EXPECT_EQ(t1->commit(t1, 0), 0);
		EXPECT_EQ(t2->abort(t2), 0);
		EXPECT_TRUE(p.grantable(3, DB_LOCK_WRITE));
		EXPECT_TRUE(p.grantable(4, DB_LOCK_WRITE));
	}
}
