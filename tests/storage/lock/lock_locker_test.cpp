// Lockers: ids and their reclamation, freeing, families, timeouts, expiry
// arithmetic, lock and transaction timeouts of waiting requests, and the
// failure check.
#include "lock_test_util.h"

using namespace locktest;

namespace {

// Each case starts from a fresh environment, creates the lockers that must survive, sets the id
// range and then checks which ids are handed out next.
TEST(LockerId, FirstIdsAndReclamation)
{
	struct Case {
		const char *name;
		std::vector<uint32_t> in_use;	// Lockers kept alive.
		// Ids continue after last_id up to cur_max. Where the two are equal the range is used up,
		// and a new one must come from a gap between the in_use ids: with 5, 6 and 100 alive,
		// allocation resumes at 101. A last_id of LOCK_MAX_ID wraps to 1.
		uint32_t last_id, cur_max;	// Range set before allocating.
		std::vector<uint32_t> expect;	// The ids handed out next.
	} cases[] = {
		{"new environment", {}, 0, LOCK_MAX_ID, {1, 2, 3}},
		{"restart at the top", {}, LOCK_MAX_ID, 10, {1, 2}},
		{"between two ids", {1, 0x7ffffffe}, 5, 5, {2, 3}},
		{"around the ends", {5, 6, 100}, 7, 7, {101, 102}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		LockEnv e;
		ASSERT_EQ(e.open(), 0);
		for (uint32_t id : c.in_use)
			(void)e.locker(id);
		ASSERT_EQ(__lock_id_set(e.env(), c.last_id, c.cur_max), 0);
		for (uint32_t want : c.expect)
			EXPECT_EQ(e.id(), want);
	}
}

TEST(LockerId, RangeAroundTheEndsContinuesFromOne)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	for (uint32_t id : {5u, 6u, 100u})
		(void)e.locker(id);
	ASSERT_EQ(__lock_id_set(e.env(), 7, 7), 0);
	EXPECT_EQ(e.id(), 101u);
	// The free gap above 100 runs through LOCK_MAX_ID and wraps round to end just below 5, so the
	// new maximum is smaller than the id just returned.
	EXPECT_EQ(e.region()->cur_max_id, 4u);
	// Jumping to the top of the same range avoids allocating every id from 102 upwards to reach
	// the wrap.
	ASSERT_EQ(__lock_id_set(e.env(), LOCK_MAX_ID - 1, 4), 0);
	EXPECT_EQ(e.id(), LOCK_MAX_ID);
	for (uint32_t want = 1; want <= 4; ++want)
		EXPECT_EQ(e.id(), want);
}

TEST(LockerId, FreeUnknownOrBusyLocker)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	EXPECT_EQ(e->lock_id_free(e.dbenv(), 0x1234), EINVAL);
	EXPECT_TRUE(e.cap.has_error("Unknown locker id: 1234"));
	uint32_t a = e.id();
	Obj o("x");
	DB_LOCK l;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &l), 0);
	// The refused call must leave the locker and its lock intact: the count stays 1, the handle
	// can still be put, and only then does the free succeed.
	EXPECT_EQ(e->lock_id_free(e.dbenv(), a), EINVAL);
	EXPECT_TRUE(e.cap.has_error("Locker still has locks"));
	EXPECT_EQ(e.locker(a)->nlocks, 1u);
	EXPECT_EQ(e->lock_put(e.dbenv(), &l), 0);
	EXPECT_EQ(e->lock_id_free(e.dbenv(), a), 0);
	EXPECT_EQ(e.region()->nlockers, 0u);
}

TEST(LockerId, TableOutOfLockers)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_max_lockers(d, 2); }), 0);
	uint32_t id;
	ASSERT_EQ(e->lock_id(e.dbenv(), &id), 0);
	ASSERT_EQ(e->lock_id(e.dbenv(), &id), 0);
	// Two live ids use up the limit of 2 exactly, so the third request fails.
	EXPECT_EQ(e->lock_id(e.dbenv(), &id), ENOMEM);
	EXPECT_TRUE(e.cap.has_error(
	    "Lock table is out of available locker entries"));
}

TEST(LockerFamily, GrandchildHasTheTopLevelMaster)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	const uint32_t top = 0x80000001, child = 0x80000002, grand = 0x80000003;
	ASSERT_EQ(__lock_link_child_locker(e.env(), top, child), 0);
	// Families are linked from the top down. The grandchild's parent is the child, but its master
	// is the top-level locker, not the child.
	ASSERT_EQ(__lock_link_child_locker(e.env(), child, grand), 0);
	DB_LOCKER *t = e.locker(top), *c = e.locker(child), *g = e.locker(grand);
	EXPECT_EQ(LOCKER_ADDR(e.lt(), g->master), t);
	EXPECT_EQ(LOCKER_ADDR(e.lt(), g->parent), c);
	int n = 0;
	for (LK_LINK *l = __lk_first(&t->children); l != nullptr; l = __lk_next(l))
		++n;
	// The children list of the master is flat: it holds the child and the grandchild alike.
	EXPECT_EQ(n, 2);
	// Starting at -1 exposes a call that returns 0 without storing its answer.
	int r = -1;
	ASSERT_EQ(__lock_is_ancestor_locker(e.env(), t, g, &r), 0);
	EXPECT_EQ(r, 1);
	ASSERT_EQ(__lock_is_ancestor_locker(e.env(), g, t, &r), 0);
	EXPECT_EQ(r, 0);
	// The grandchild goes before its parent, and each discard takes one entry off the master's
	// list.
	ASSERT_EQ(__lock_discard_family_locker(e.lt(), g), 0);
	ASSERT_EQ(__lock_discard_family_locker(e.lt(), c), 0);
	EXPECT_TRUE(__lk_empty(&t->children));
}

TEST(LockerTimeout, ExpiryArithmetic)
{
	struct {
		long sec, nsec;
		// Timeouts are in microseconds while the times hold nanoseconds. 10.6 s plus 1500000 gives
		// 12.1 s, so the nanoseconds must carry into the seconds; 1 added to 10 s 999999999 ns
		// gives 11 s 999 ns.
		db_timeout_t timeout;
		long want_sec, want_nsec;
	} cases[] = {
		{10, 600000000, 1500000, 12, 100000000},
		{10, 0, 1000000, 11, 0},
		{10, 999999999, 1, 11, 999},
		{3, 5, 0, 3, 5},
	};
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	for (const auto &c : cases) {
		db_timespec t;
		t.tv_sec = c.sec;
		t.tv_nsec = c.nsec;
		__lock_expiry_set(e.env(), &t, c.timeout);
		EXPECT_EQ(t.tv_sec, c.want_sec);
		EXPECT_EQ(t.tv_nsec, c.want_nsec);
	}
	db_timespec now = {10, 5}, deadline = {10, 5}, zero = {0, 0};
	// A deadline equal to the current time already counts as reached, whereas one a nanosecond
	// later does not. A zero deadline means none is set, so it is not reached although it lies
	// before now.
	EXPECT_TRUE(__lock_expiry_reached(e.env(), &now, &deadline));
	deadline.tv_nsec = 6;
	EXPECT_FALSE(__lock_expiry_reached(e.env(), &now, &deadline));
	EXPECT_FALSE(__lock_expiry_reached(e.env(), &now, &zero));

	DB_LOCKER *lk = e.locker(e.id());
	// With an expiry already present, the timeout is added to it and not to the current time: 50 s
	// plus 1000000 microseconds gives exactly 51.
	lk->txn_expiry.tv_sec = 50;
	lk->txn_expiry.tv_nsec = 0;
	ASSERT_EQ(__lock_locker_set_timeout(e.env(), lk, 1000000,
	    DB_SET_TXN_TIMEOUT), 0);
	EXPECT_EQ(lk->txn_expiry.tv_sec, 51);
	EXPECT_EQ(__lock_locker_set_timeout(e.env(), lk, 1, 3), EINVAL);
	ASSERT_EQ(__lock_locker_set_timeout(e.env(), lk, 0,
	    DB_SET_LOCK_TIMEOUT), 0);
	// A lock timeout of 0 is still a setting of the locker's own, so the flag must be set even for
	// that value.
	EXPECT_TRUE(F_ISSET(lk, LOCKER_OWN_TIMEOUT));
}

// A waiting request gives up at the first detector run after its lock
// timeout, or its transaction's expiry when that comes first; each is
// counted as its kind.
TEST(LockerTimeout, WaitsExpireAtTheNextDetectorRun)
{
	struct {
		const char *name;
		db_timeout_t lock_timeout, txn_timeout;
		uint64_t lock_timeouts, txn_timeouts;
	} cases[] = {
		{"lock timeout", 300000, 0, 1, 0},
		{"transaction first", 2000000, 300000, 0, 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		LockEnv e;
		ASSERT_EQ(e.open([&](DB_ENV *d) {
			d->set_timeout(d, c.lock_timeout, DB_SET_LOCK_TIMEOUT);
		}), 0);
		uint32_t a = e.id(), b = e.id();
		if (c.txn_timeout != 0) {
			// The waiter's transaction deadline starts here, before its request. At 300 ms it
			// falls well ahead of the 2 s lock timeout, so the expiry must be counted as a
			// transaction timeout.
			ASSERT_EQ(__lock_locker_set_timeout(e.env(), e.locker(b),
			    c.txn_timeout, DB_SET_TXN_TIMEOUT), 0);
		}
		Obj o("x");
		DB_LOCK held, l;
		ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(),
		    DB_LOCK_WRITE, &held), 0);
		int ret = -1;
		// The request blocks until the detector rejects it, so it needs its own thread; ret and l
		// are read only after the join.
		std::thread t([&] {
			ret = e->lock_get(e.dbenv(), b, 0, o.get(),
			    DB_LOCK_WRITE, &l);
		});
		// The detector can only reject a request that is already queued.
		ASSERT_TRUE(e.wait_for_waiters(1));
		EXPECT_TRUE(LOCK_TIME_ISSET(&e.region()->next_timeout));
		int rejected = -1;
		ASSERT_EQ(e->lock_detect(e.dbenv(),
		    0, DB_LOCK_EXPIRE, &rejected), 0);
		EXPECT_EQ(rejected, 0);		// Not yet due.
		// 350 ms is past the 300 ms limit used in both cases, but far short of the 2 s one.
		std::this_thread::sleep_for(std::chrono::milliseconds(350));
		ASSERT_EQ(e->lock_detect(e.dbenv(),
		    0, DB_LOCK_EXPIRE, &rejected), 0);
		EXPECT_EQ(rejected, 1);
		t.join();
		EXPECT_EQ(ret, DB_LOCK_NOTGRANTED);
		EXPECT_EQ(l.off, 0);
		// The region keeps a next expiry while a timed request waits; the run that rejects the
		// last one must clear it.
		EXPECT_FALSE(LOCK_TIME_ISSET(&e.region()->next_timeout));
		DB_LOCK_STAT *sp;
		ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
		EXPECT_EQ(sp->lock_timeouts, c.lock_timeouts);
		EXPECT_EQ(sp->txn_timeouts, c.txn_timeouts);
		// Only the holder's write lock remains, so the rejected request left no record behind.
		EXPECT_EQ(sp->locks, 1u);
		free(sp);
		EXPECT_EQ(e->lock_put(e.dbenv(), &held), 0);
	}
}

// The vector's expiry request, with one partition (the vector holds the
// region mutex as its system lock) and with several (it takes the mutex
// for the expiry alone).
TEST(LockerTimeout, PassedTransactionDeadlineFailsWithoutWaiting)
{
	const uint32_t partition_cases[] = {1, 4};

	for (uint32_t parts : partition_cases) {
		SCOPED_TRACE(parts);
		LockEnv e;
		ASSERT_EQ(e.open([parts](DB_ENV *d) {
			d->set_lk_partitions(d, parts);
		}), 0);
		uint32_t a = e.id(), b = e.id();
		Obj o("x");
		DB_LOCK held, l;
		ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_WRITE,
		    &held), 0);
		DB_LOCKREQ req;
		memset(&req, 0, sizeof(req));
		req.op = DB_LOCK_OP_EXPIRE;
		// This request names no object; it only makes the locker's transaction deadline pass,
		// which the next conflicting request then meets.
		ASSERT_EQ(e->lock_vec(e.dbenv(), b, 0, &req, 1, nullptr), 0);
		// All of this runs in one thread, so a request that did wait would hang the test, as
		// nobody could release the held lock.
		EXPECT_EQ(e->lock_get(e.dbenv(), b, 0, o.get(), DB_LOCK_WRITE,
		    &l), DB_LOCK_NOTGRANTED);
		EXPECT_EQ(e.conflict_waits(), 0u);
		EXPECT_EQ(e->lock_put(e.dbenv(), &held), 0);
	}
}

// The failure check frees what dead non-transaction lockers hold, keeps a
// dead transaction's write locks and refuses lockers with write locks.
TEST(LockerFailchk, DeadLockers)
{
	// Static storage lets the is_alive lambda read the value without a capture, which it needs to
	// convert to a plain function pointer.
	static pid_t dead_pid;
	dead_pid = 999999;
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	e->is_alive = [](DB_ENV *, db_pid_t pid, db_threadid_t, uint32_t) {
		return (int)(pid != dead_pid);
	};
	uint32_t reader = e.id(), writer = e.id();
	const uint32_t txn = 0x80000010;
	Obj r("r"), w("w"), tw("tw"), tr("tr");
	DB_LOCK l;
	ASSERT_EQ(e->lock_get(e.dbenv(), reader, 0, r.get(), DB_LOCK_READ, &l), 0);
	(void)e.locker(txn);
	ASSERT_EQ(e->lock_get(e.dbenv(), txn, 0, tw.get(), DB_LOCK_WRITE, &l), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), txn, 0, tr.get(), DB_LOCK_READ, &l), 0);
	// The owners are marked dead only after their locks are granted, so the requests themselves
	// run under a live process.
	e.locker(reader)->pid = dead_pid;
	e.locker(txn)->pid = dead_pid;
	ASSERT_EQ(__lock_failchk_release(e.env()), 0)
	    << (e.cap.errors.empty() ? "" : e.cap.errors.back());
	EXPECT_TRUE(e.cap.message_contains("Freeing read locks for locker 0x1"));
	DB_LOCKER *lk = nullptr;
	// Passing 0 looks the locker up without creating it, so a null result proves that the check
	// freed the reader itself and not just its lock.
	ASSERT_EQ(__lock_find_locker(e.lt(), reader, 0, &lk), 0);
	EXPECT_EQ(lk, nullptr);
	// Of the transaction's two locks the read lock on "tr" is gone and the write lock on "tw"
	// stays.
	EXPECT_EQ(e.locker(txn)->nlocks, 1u);
	EXPECT_EQ(e.locker(txn)->nwritelocks, 1u);

	// The writer takes its lock only now, because a dead non-transaction locker with a write lock
	// makes the whole check fail, and the first run had to succeed.
	ASSERT_EQ(e->lock_get(e.dbenv(), writer, 0, w.get(), DB_LOCK_WRITE, &l), 0);
	e.locker(writer)->pid = dead_pid;
	EXPECT_EQ(__lock_failchk_release(e.env()), DB_RUNRECOVERY);
	EXPECT_TRUE(e.cap.has_error("locker has write locks"));
}

}  // namespace
