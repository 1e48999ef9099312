// Lock acquisition and release: the conflict matrix, queueing, waking
// across threads and processes, upgrades and downgrades, handles and
// vectors.
#include "lock_test_util.h"

#include <sys/wait.h>

#include <atomic>

using namespace locktest;

namespace {

// Rows held, columns requested: 1 where the two conflict.
const uint8_t kMatrix[9][9] = {
	{0, 0, 0, 0, 0, 0, 0, 0, 0},
	{0, 0, 1, 0, 1, 0, 1, 0, 1},
	{0, 1, 1, 1, 1, 1, 1, 1, 1},
	{0, 0, 0, 0, 0, 0, 0, 0, 0},
	{0, 1, 1, 0, 0, 0, 0, 1, 1},
	{0, 0, 1, 0, 0, 0, 0, 0, 1},
	{0, 1, 1, 0, 0, 0, 0, 1, 1},
	{0, 0, 1, 0, 1, 0, 1, 0, 0},
	{0, 1, 1, 0, 1, 1, 1, 0, 1},
};

// Every held/requested pair: a conflicting no-wait request is refused with
// the handle cleared, a compatible one is granted.
TEST(LockMatrix, EveryModePairAgainstTheDefaultMatrix)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	const uint8_t *matrix;
	int modes;
	ASSERT_EQ(e->get_lk_conflicts(e.dbenv(), &matrix, &modes), 0);
	ASSERT_EQ(modes, 9);

	uint32_t a = e.id(), b = e.id();
	for (int held = 0; held < 9; ++held)
		for (int req = 0; req < 9; ++req) {
			SCOPED_TRACE("held " + std::to_string(held) +
			    " requested " + std::to_string(req));
			EXPECT_EQ(matrix[held * 9 + req], kMatrix[held][req]);
			Obj o("object");
			DB_LOCK hl, rl;
			ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(),
			    (db_lockmode_t)held, &hl), 0);
			rl.off = 12345;
			int ret = e->lock_get(e.dbenv(), b, DB_LOCK_NOWAIT,
			    o.get(), (db_lockmode_t)req, &rl);
			if (kMatrix[held][req]) {
				EXPECT_EQ(ret, DB_LOCK_NOTGRANTED);
				EXPECT_EQ(rl.off, 0);
			} else {
				EXPECT_EQ(ret, 0);
				EXPECT_EQ(e->lock_put(e.dbenv(), &rl), 0);
			}
			EXPECT_EQ(e->lock_put(e.dbenv(), &hl), 0);
		}
	DB_LOCK_STAT *sp;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	int conflicts = 0;
	for (auto &row : kMatrix)
		for (uint8_t c : row)
			conflicts += c;
	EXPECT_EQ(sp->conflict_nowaits, (uint64_t)conflicts);
	EXPECT_EQ(sp->locks, 0u);
	EXPECT_EQ(sp->objects, 0u);
	free(sp);
}

TEST(LockMatrix, ConcurrentDataStoreHasFiveModes)
{
	LockEnv e;
	ASSERT_EQ(e.open(nullptr, DB_CREATE | DB_INIT_CDB | DB_INIT_MPOOL), 0);
	const uint8_t *matrix;
	int modes;
	ASSERT_EQ(e->get_lk_conflicts(e.dbenv(), &matrix, &modes), 0);
	EXPECT_EQ(modes, 5);
	const uint8_t want[] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1,
	    0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
	EXPECT_EQ(memcmp(matrix, want, sizeof(want)), 0);
}

TEST(LockGet, SameModeTwiceSharesTheRecordAndCountsReferences)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id();
	Obj o("x");
	DB_LOCK l1, l2, other;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_WRITE, &l1), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_WRITE, &l2), 0);
	EXPECT_EQ(l1.off, l2.off);
	EXPECT_EQ(LOCK_RECORD_ADDR(e.lt(), l1.off)->ref_count, 2u);
	ASSERT_EQ(e->lock_put(e.dbenv(), &l1), 0);
	EXPECT_EQ(e->lock_get(e.dbenv(), b, DB_LOCK_NOWAIT, o.get(),
	    DB_LOCK_READ, &other), DB_LOCK_NOTGRANTED);
	ASSERT_EQ(e->lock_put(e.dbenv(), &l2), 0);
	EXPECT_EQ(e->lock_get(e.dbenv(), b, DB_LOCK_NOWAIT, o.get(),
	    DB_LOCK_READ, &other), 0);
}

TEST(LockGet, HandlesReleasedTwiceOrStaleAreRefused)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id();
	Obj o("x");
	DB_LOCK l, copy, empty;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &l), 0);
	copy = l;
	ASSERT_EQ(e->lock_put(e.dbenv(), &l), 0);
	EXPECT_EQ(l.off, 0);
	EXPECT_EQ(e->lock_put(e.dbenv(), &l), EINVAL);
	EXPECT_TRUE(e.cap.has_error("DB_LOCK->lock_put: Lock is no longer valid"));
	// The record was reused by a new lock: the old copy stays stale.
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &l), 0);
	EXPECT_EQ(e->lock_put(e.dbenv(), &copy), EINVAL);
	EXPECT_EQ(copy.off, 0);
	memset(&empty, 0, sizeof(empty));
	empty.off = 1;			// Inside the region, not a record.
	empty.bucket = 0xffffffff;
	EXPECT_EQ(e->lock_put(e.dbenv(), &empty), EINVAL);
	EXPECT_EQ(e->lock_put(e.dbenv(), &l), 0);
}

TEST(LockGet, RefusedArguments)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id();
	Obj o("x");
	DB_LOCK l;
	EXPECT_EQ(e->lock_get(e.dbenv(), a, 0x2, o.get(), DB_LOCK_READ, &l),
	    EINVAL);
	EXPECT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), (db_lockmode_t)9, &l),
	    EINVAL);
	EXPECT_TRUE(e.cap.has_error("DB_ENV->lock_get: invalid lock mode 9"));
	EXPECT_EQ(e->lock_get(e.dbenv(), 777, 0, o.get(), DB_LOCK_READ, &l),
	    EINVAL);
	EXPECT_TRUE(e.cap.has_error("Locker does not exist"));
	// An upgrade of a handle that holds nothing touches nothing.
	memset(&l, 0, sizeof(l));
	EXPECT_EQ(e->lock_get(e.dbenv(), a, DB_LOCK_UPGRADE, o.get(),
	    DB_LOCK_WRITE, &l), EINVAL);
	EXPECT_EQ(e.region()->stat.conflict_nowaits, 0u);
}

// A waiting writer blocks a new reader; a dirty reader passes it; a
// request that already holds the object goes to the head.
TEST(LockGet, QueueOrder)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t r1 = e.id(), w = e.id(), r2 = e.id(), d = e.id();
	Obj o("page");
	DB_LOCK rl, wl, l2, dl;
	ASSERT_EQ(e->lock_get(e.dbenv(), r1, 0, o.get(), DB_LOCK_READ, &rl), 0);
	std::thread writer([&] {
		EXPECT_EQ(e->lock_get(e.dbenv(), w, 0, o.get(),
		    DB_LOCK_WRITE, &wl), 0);
		EXPECT_EQ(e->lock_put(e.dbenv(), &wl), 0);
	});
	ASSERT_TRUE(e.wait_for_waiters(1));
	EXPECT_EQ(e->lock_get(e.dbenv(), r2, DB_LOCK_NOWAIT, o.get(),
	    DB_LOCK_READ, &l2), DB_LOCK_NOTGRANTED);
	EXPECT_EQ(e->lock_get(e.dbenv(), d, DB_LOCK_NOWAIT, o.get(),
	    DB_LOCK_READ_UNCOMMITTED, &dl), 0);
	EXPECT_EQ(e->lock_put(e.dbenv(), &dl), 0);
	EXPECT_EQ(e->lock_put(e.dbenv(), &rl), 0);
	writer.join();
}

// A dirty reader queues second when the first waiter is the write request
// of the read lock's own holder.
TEST(LockGet, DirtyReadQueuesBehindTheHoldersOwnWrite)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id(), d = e.id();
	Obj o("page");
	DB_LOCK ra, rb, wa, dl;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &ra), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), b, 0, o.get(), DB_LOCK_READ, &rb), 0);
	std::thread upgrader([&] {
		EXPECT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(),
		    DB_LOCK_WRITE, &wa), 0);
	});
	ASSERT_TRUE(e.wait_for_waiters(1));
	// The only compatible READ holder other than a is b: the first waiter
	// is a's write, not b's, so the dirty read is granted.
	EXPECT_EQ(e->lock_get(e.dbenv(), d, DB_LOCK_NOWAIT, o.get(),
	    DB_LOCK_READ_UNCOMMITTED, &dl), 0);
	EXPECT_EQ(e->lock_put(e.dbenv(), &dl), 0);
	EXPECT_EQ(e->lock_put(e.dbenv(), &rb), 0);
	upgrader.join();
	EXPECT_EQ(e->lock_put(e.dbenv(), &wa), 0);
	EXPECT_EQ(e->lock_put(e.dbenv(), &ra), 0);
}

TEST(LockGet, ChildIsGrantedWhatItsParentHolds)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	const uint32_t parent = 0x80000001, child = 0x80000002;
	ASSERT_EQ(__lock_link_child_locker(e.env(), parent, child), 0);
	Obj o("page");
	DB_LOCK pl, cl;
	ASSERT_EQ(e->lock_get(e.dbenv(), parent, 0, o.get(),
	    DB_LOCK_WRITE, &pl), 0);
	EXPECT_EQ(e->lock_get(e.dbenv(), child, DB_LOCK_NOWAIT, o.get(),
	    DB_LOCK_WRITE, &cl), 0);
	// Inheritance moves the child's lock onto the parent's record.
	DB_LOCKREQ req;
	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_INHERIT;
	ASSERT_EQ(e->lock_vec(e.dbenv(), child, 0, &req, 1, nullptr), 0);
	EXPECT_EQ(LOCK_RECORD_ADDR(e.lt(), pl.off)->ref_count, 2u);
	EXPECT_EQ(e.locker(child)->nlocks, 0u);
	EXPECT_EQ(e.locker(parent)->nlocks, 2u);
	EXPECT_TRUE(__lk_empty(&e.locker(child)->held_locks));
}

// An upgrade with another reader present waits at the head; the release
// of the other reader promotes it and the handle's record changes mode.
TEST(LockGet, UpgradeWaitsAtTheHeadAndChangesTheRecordInPlace)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id(), c = e.id();
	Obj o("page");
	DB_LOCK ra, rb, wc, before;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &ra), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), b, 0, o.get(), DB_LOCK_READ, &rb), 0);
	std::atomic<int> order{0};
	int writer_at = 0, upgrade_at = 0;
	std::thread writer([&] {
		EXPECT_EQ(e->lock_get(e.dbenv(), c, 0, o.get(),
		    DB_LOCK_WRITE, &wc), 0);
		writer_at = ++order;
		EXPECT_EQ(e->lock_put(e.dbenv(), &wc), 0);
	});
	ASSERT_TRUE(e.wait_for_waiters(1));
	before = ra;
	std::thread upgrader([&] {
		EXPECT_EQ(e->lock_get(e.dbenv(), a, DB_LOCK_UPGRADE, o.get(),
		    DB_LOCK_WRITE, &ra), 0);
		upgrade_at = ++order;
	});
	ASSERT_TRUE(e.wait_for_waiters(2));
	EXPECT_EQ(e->lock_put(e.dbenv(), &rb), 0);
	upgrader.join();
	EXPECT_EQ(memcmp(&ra, &before, sizeof(ra)), 0);
	EXPECT_EQ(LOCK_RECORD_ADDR(e.lt(), ra.off)->mode, (uint32_t)DB_LOCK_WRITE);
	EXPECT_EQ(e.locker(a)->nwritelocks, 1u);
	EXPECT_EQ(e->lock_put(e.dbenv(), &ra), 0);
	writer.join();
	EXPECT_EQ(upgrade_at, 1);
	EXPECT_EQ(writer_at, 2);
}

TEST(LockGet, DowngradeWakesCompatibleWaiters)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id();
	Obj o("page");
	DB_LOCK wa, rb;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_WRITE, &wa), 0);
	std::thread reader([&] {
		EXPECT_EQ(e->lock_get(e.dbenv(), b, 0, o.get(),
		    DB_LOCK_READ_UNCOMMITTED, &rb), 0);
	});
	ASSERT_TRUE(e.wait_for_waiters(1));
	ASSERT_EQ(__lock_downgrade(e.env(), &wa, DB_LOCK_WAS_WRITE, 0), 0);
	reader.join();
	EXPECT_EQ(wa.mode, DB_LOCK_WAS_WRITE);
	EXPECT_EQ(e.locker(a)->nwritelocks, 1u);
	ASSERT_EQ(__lock_downgrade(e.env(), &wa, DB_LOCK_READ, 0), 0);
	EXPECT_EQ(e.locker(a)->nwritelocks, 0u);
	DB_LOCK stale = wa;
	EXPECT_EQ(e->lock_put(e.dbenv(), &wa), 0);
	EXPECT_EQ(__lock_downgrade(e.env(), &stale, DB_LOCK_NG, 0), EINVAL);
	EXPECT_TRUE(e.cap.has_error("lock_downgrade: Lock is no longer valid"));
	DB_LOCK_STAT *sp;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->downgrades, 2u);
	free(sp);
	EXPECT_EQ(e->lock_put(e.dbenv(), &rb), 0);
}

// Two lockers hold read locks and both wait to upgrade: a cycle that the
// detector breaks, after which the survivor's upgrade goes through.
TEST(LockGet, TwoUpgradersDeadlock)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id();
	Obj o("page");
	DB_LOCK ra, rb;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &ra), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), b, 0, o.get(), DB_LOCK_READ, &rb), 0);
	int reta = -1, retb = -1;
	std::thread ta([&] {
		DB_LOCK w;
		reta = e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_WRITE, &w);
		if (reta != 0)
			EXPECT_EQ(e->lock_put(e.dbenv(), &ra), 0);
		else
			EXPECT_EQ(e->lock_put(e.dbenv(), &w), 0);
	});
	ASSERT_TRUE(e.wait_for_waiters(1));
	std::thread tb([&] {
		DB_LOCK w;
		retb = e->lock_get(e.dbenv(), b, 0, o.get(), DB_LOCK_WRITE, &w);
		if (retb != 0)
			EXPECT_EQ(e->lock_put(e.dbenv(), &rb), 0);
		else
			EXPECT_EQ(e->lock_put(e.dbenv(), &w), 0);
	});
	ASSERT_TRUE(e.wait_for_waiters(2));
	int rejected = -1;
	ASSERT_EQ(e->lock_detect(e.dbenv(), 0, DB_LOCK_DEFAULT, &rejected), 0);
	EXPECT_EQ(rejected, 1);
	ta.join();
	tb.join();
	EXPECT_TRUE((reta == DB_LOCK_DEADLOCK) != (retb == DB_LOCK_DEADLOCK))
	    << reta << " " << retb;
	EXPECT_TRUE(reta == 0 || retb == 0);
}

// Requests wake across processes: a forked child blocks on the parent's
// write lock until the parent releases it.
TEST(LockGet, WaitAndWakeAcrossProcesses)
{
	LockEnv e;
	ASSERT_EQ(e.open(nullptr, DB_CREATE | DB_INIT_LOCK), 0);
	uint32_t a = e.id(), b = e.id();
	Obj o("shared object");
	DB_LOCK wl;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_WRITE, &wl), 0);
	uint64_t before = e.conflict_waits();

	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		DB_ENV *child;
		DB_LOCK l;
		int code = 1;
		if (db_env_create(&child, 0) == 0 &&
		    child->open(child, e.home().c_str(), DB_INIT_LOCK, 0) == 0) {
			if (child->lock_get(child, b, 0, o.get(),
			    DB_LOCK_WRITE, &l) == 0 &&
			    child->lock_put(child, &l) == 0)
				code = 0;
			(void)child->close(child, 0);
		}
		e.release();
		_exit(code);
	}
	ASSERT_TRUE(e.wait_for_waiters(before + 1));
	int status = 0;
	EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);	// Still blocked.
	ASSERT_EQ(e->lock_put(e.dbenv(), &wl), 0);
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	EXPECT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LockVec, RunsInOrderAndNamesTheFailingRequest)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id();
	Obj o1("one"), o2("two");
	DB_LOCKREQ req[3];
	memset(req, 0, sizeof(req));
	req[0].op = DB_LOCK_OP_GET;
	req[0].obj = o1.get();
	req[0].mode = DB_LOCK_READ;
	req[1].op = DB_LOCK_OP_GET;
	req[1].obj = o2.get();
	req[1].mode = DB_LOCK_WRITE;
	req[2].op = (db_lockop_t)11;
	DB_LOCKREQ *failed = nullptr;
	EXPECT_EQ(e->lock_vec(e.dbenv(), a, 0, req, 3, &failed), EINVAL);
	EXPECT_EQ(failed, &req[2]);
	EXPECT_TRUE(e.cap.has_error("Invalid lock operation: 11"));
	EXPECT_EQ(e.locker(a)->nlocks, 2u);

	// Put-read with an object list keeps and describes the write lock.
	DBT list;
	memset(&list, 0, sizeof(list));
	Obj o3("three");
	DB_LOCK l3;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o3.get(), DB_LOCK_READ, &l3), 0);
	memset(req, 0, sizeof(req));
	req[0].op = DB_LOCK_OP_PUT_READ;
	req[0].obj = &list;
	ASSERT_EQ(e->lock_vec(e.dbenv(), a, 0, req, 1, nullptr), 0);
	EXPECT_EQ(e.locker(a)->nlocks, 1u);
	ASSERT_EQ(list.size, 8u + 3u);
	EXPECT_EQ(memcmp((uint8_t *)list.data + 8, "two", 3), 0);
	__os_free(e.env(), list.data);

	req[0].op = DB_LOCK_OP_PUT_ALL;
	req[0].obj = nullptr;
	ASSERT_EQ(e->lock_vec(e.dbenv(), a, 0, req, 1, nullptr), 0);
	EXPECT_EQ(e.locker(a)->nlocks, 0u);
	ASSERT_EQ(e->lock_id_free(e.dbenv(), a), 0);
}

TEST(LockVec, TradeAndPutObject)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id(), c = e.id();
	Obj o("handle");
	DB_LOCK la, lc;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &la), 0);
	DB_LOCKREQ req;
	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_TRADE;
	req.lock = la;
	ASSERT_EQ(e->lock_vec(e.dbenv(), b, 0, &req, 1, nullptr), 0);
	EXPECT_EQ(e.locker(a)->nlocks, 0u);
	EXPECT_EQ(e.locker(b)->nlocks, 1u);
	DB_LOCK stale = la;
	stale.generation += 1;
	req.lock = stale;
	EXPECT_EQ(e->lock_vec(e.dbenv(), b, 0, &req, 1, nullptr), DB_NOTFOUND);

	// Put-object releases the holder and aborts the waiter.
	ASSERT_EQ(e->lock_get(e.dbenv(), b, 0, o.get(), DB_LOCK_WRITE, &la), 0);
	int waiter = -1;
	std::thread t([&] {
		waiter = e->lock_get(e.dbenv(), c, 0, o.get(), DB_LOCK_WRITE,
		    &lc);
	});
	ASSERT_TRUE(e.wait_for_waiters(1));
	req.op = DB_LOCK_OP_PUT_OBJECT;
	req.obj = o.get();
	ASSERT_EQ(e->lock_vec(e.dbenv(), b, 0, &req, 1, nullptr), 0);
	t.join();
	EXPECT_EQ(waiter, DB_LOCK_DEADLOCK);
	EXPECT_EQ(e.locker(b)->nlocks, 0u);
	EXPECT_EQ(e.locker(c)->nlocks, 0u);
	DB_LOCK_STAT *sp;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->locks, 0u);
	EXPECT_EQ(sp->objects, 0u);
	free(sp);
	EXPECT_EQ(e->lock_vec(e.dbenv(), b, 0, &req, 1, nullptr), EINVAL);
}

TEST(LockGet, NoLockingChangesNothing)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id();
	Obj o("x");
	DB_LOCK w;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_WRITE, &w), 0);
	ASSERT_EQ(e->set_flags(e.dbenv(), DB_NOLOCKING, 1), 0);
	DB_LOCK l;
	memset(&l, 0, sizeof(l));
	EXPECT_EQ(e->lock_get(e.dbenv(), b, 0, o.get(), DB_LOCK_WRITE, &l), 0);
	EXPECT_EQ(l.off, 0);
	EXPECT_EQ(e->lock_put(e.dbenv(), &l), 0);
	DB_LOCKREQ req;
	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_PUT_ALL;
	EXPECT_EQ(e->lock_vec(e.dbenv(), a, 0, &req, 1, nullptr), 0);
	EXPECT_EQ(__lock_downgrade(e.env(), &w, DB_LOCK_READ, 0), 0);
	ASSERT_EQ(e->set_flags(e.dbenv(), DB_NOLOCKING, 0), 0);
	EXPECT_EQ(e.locker(a)->nlocks, 1u);
	EXPECT_EQ(w.mode, DB_LOCK_WRITE);
	EXPECT_EQ(e->lock_put(e.dbenv(), &w), 0);
}

// Many threads on a few objects: every lock granted, every record back.
TEST(LockGet, ContendedThreadsLeaveNothingBehind)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_partitions(d, 3); }), 0);
	const int kThreads = 8, kRounds = 300;
	std::vector<uint32_t> ids;
	for (int i = 0; i < kThreads; ++i)
		ids.push_back(e.id());
	std::atomic<int> failures{0};
	std::vector<std::thread> ts;
	for (int i = 0; i < kThreads; ++i)
		ts.emplace_back([&, i] {
			for (int r = 0; r < kRounds; ++r) {
				Obj o("obj" + std::to_string((r + i) % 3));
				DB_LOCK l;
				db_lockmode_t m = r % 4 == 0 ?
				    DB_LOCK_WRITE : DB_LOCK_READ;
				if (e->lock_get(e.dbenv(), ids[i], 0, o.get(),
				    m, &l) != 0 || e->lock_put(e.dbenv(), &l) != 0)
					++failures;
			}
		});
	// Lockers come and go in the table while the lookups of the lock
	// requests share it.
	std::atomic<bool> done{false};
	std::thread churn([&] {
		while (!done.load()) {
			uint32_t id;
			if (e->lock_id(e.dbenv(), &id) != 0 ||
			    e->lock_id_free(e.dbenv(), id) != 0)
				++failures;
		}
	});
	for (auto &t : ts)
		t.join();
	done = true;
	churn.join();
	EXPECT_EQ(failures.load(), 0);
	DB_LOCK_STAT *sp;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->locks, 0u);
	EXPECT_EQ(sp->objects, 0u);
	EXPECT_EQ(sp->requests, (uint64_t)kThreads * kRounds);
	EXPECT_EQ(sp->releases, (uint64_t)kThreads * kRounds);
	free(sp);
}

}  // namespace

namespace {

// A switch request queues behind everyone, releases the old lock and is
// then granted by the promotion that release runs: no other thread needed.
TEST(LockGet, SwitchReleasesTheOldLockThenWaits)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id();
	Obj o("record");
	DB_LOCK l;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_READ, &l), 0);
	roff_t old = l.off;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, DB_LOCK_SWITCH, o.get(),
	    DB_LOCK_WRITE, &l), 0);
	EXPECT_NE(l.off, 0);
	EXPECT_NE(l.off, old);
	EXPECT_EQ(l.mode, DB_LOCK_WRITE);
	EXPECT_EQ(e.locker(a)->nlocks, 1u);
	EXPECT_EQ(e.conflict_waits(), 1u);
	EXPECT_EQ(e->lock_put(e.dbenv(), &l), 0);
}

// Transaction abort: read locks go, was-written locks become write locks
// again.
TEST(LockVec, UpgradeWriteTurnsWasWrittenLocksBack)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id();
	Obj x("x"), y("y");
	DB_LOCK lx, ly, other;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, x.get(), DB_LOCK_WAS_WRITE, &lx), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, y.get(), DB_LOCK_READ, &ly), 0);
	EXPECT_TRUE(F_ISSET(e.locker(a), LOCKER_WAS_WRITTEN));
	DB_LOCKREQ req;
	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_UPGRADE_WRITE;
	ASSERT_EQ(e->lock_vec(e.dbenv(), a, 0, &req, 1, nullptr), 0);
	EXPECT_EQ(LOCK_RECORD_ADDR(e.lt(), lx.off)->mode, (uint32_t)DB_LOCK_WRITE);
	EXPECT_TRUE(F_ISSET(e.locker(a), LOCKER_IN_ABORT));
	EXPECT_EQ(e.locker(a)->nlocks, 1u);
	EXPECT_EQ(e->lock_get(e.dbenv(), b, DB_LOCK_NOWAIT, y.get(),
	    DB_LOCK_WRITE, &other), 0);
	EXPECT_EQ(e->lock_get(e.dbenv(), b, DB_LOCK_NOWAIT, x.get(),
	    DB_LOCK_READ_UNCOMMITTED, &other), DB_LOCK_NOTGRANTED);
}

// A mode outside the matrix is refused by a downgrade as by a request:
// promotion would index the matrix with it.
TEST(LockGet, DowngradeToAModeOutsideTheMatrix)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id();
	Obj o("x");
	DB_LOCK l;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_WRITE, &l), 0);
	EXPECT_EQ(__lock_downgrade(e.env(), &l, (db_lockmode_t)200, 0), EINVAL);
	EXPECT_EQ(LOCK_RECORD_ADDR(e.lt(), l.off)->mode, (uint32_t)DB_LOCK_WRITE);
	EXPECT_EQ(e->lock_put(e.dbenv(), &l), 0);
}

// Without mutexes (private, not free-threaded) a request that must wait
// cannot sleep: it finds its record still waiting and panics the
// environment; a no-wait request is refused as usual.
TEST(LockGet, PrivateEnvironmentWithoutMutexesCannotWait)
{
	LockEnv e;
	ASSERT_EQ(e.open(nullptr, DB_CREATE | DB_INIT_LOCK | DB_PRIVATE), 0);
	uint32_t a = e.id(), b = e.id();
	Obj o("x");
	DB_LOCK l, w;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, o.get(), DB_LOCK_WRITE, &l), 0);
	EXPECT_EQ(e->lock_get(e.dbenv(), b, DB_LOCK_NOWAIT, o.get(),
	    DB_LOCK_WRITE, &w), DB_LOCK_NOTGRANTED);
	EXPECT_EQ(e->lock_get(e.dbenv(), b, 0, o.get(), DB_LOCK_WRITE, &w),
	    DB_RUNRECOVERY);
	EXPECT_TRUE(e.cap.has_error("Unexpected lock status: 6"));
	EXPECT_TRUE(PANIC_ISSET(e.env()));
	// A panicked handle keeps its private regions at close: clear the
	// panic so that the test gives its memory back.
	__env_panic_flag_set(e.env(), 0);
	EXPECT_EQ(e->lock_put(e.dbenv(), &l), 0);
	e.close();
}

}  // namespace

namespace {

size_t
free_records(LockEnv &e)
{
	size_t n = 0;
	for (uint32_t j = 0; j < e.region()->partitions; ++j)
		for (LK_LINK *l = __lk_first(&e.lt()->partition_array[j].free_locks);
		    l != nullptr; l = __lk_next(l))
			++n;
	return (n);
}

// Releasing all locks of a locker whose request another thread is waiting
// on aborts that request; the waiting thread frees its own record, so every
// record goes back to its pool exactly once.
TEST(LockVec, PutAllOfALockerWithAWaitingRequest)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id();
	Obj x("x"), y("y");
	DB_LOCK lx, ly, w;
	ASSERT_EQ(e->lock_get(e.dbenv(), a, 0, x.get(), DB_LOCK_WRITE, &lx), 0);
	ASSERT_EQ(e->lock_get(e.dbenv(), b, 0, y.get(), DB_LOCK_WRITE, &ly), 0);
	int ret = -1;
	std::thread t([&] {
		ret = e->lock_get(e.dbenv(), b, 0, x.get(), DB_LOCK_WRITE, &w);
	});
	ASSERT_TRUE(e.wait_for_waiters(1));
	DB_LOCKREQ req;
	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_PUT_ALL;
	ASSERT_EQ(e->lock_vec(e.dbenv(), b, 0, &req, 1, nullptr), 0);
	t.join();
	EXPECT_EQ(ret, DB_LOCK_DEADLOCK);
	EXPECT_EQ(e.locker(b)->nlocks, 0u);
	size_t all = e.region()->stat.max_locks;
	EXPECT_EQ(free_records(e), all - 1);
	ASSERT_EQ(e->lock_put(e.dbenv(), &lx), 0);
	EXPECT_EQ(free_records(e), all);
	DB_LOCK_STAT *sp;
	ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
	EXPECT_EQ(sp->locks, 0u);
	EXPECT_EQ(sp->objects, 0u);
	free(sp);
}

}  // namespace

namespace {

// While this process runs recovery, internal requests take no locks.
TEST(LockGet, NothingIsLockedDuringRecovery)
{
	LockEnv e;
	ASSERT_EQ(e.open(nullptr, DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG |
	    DB_THREAD), 0);
	DB_LOCKER *lk = e.locker(e.id());
	Obj o("x");
	DB_LOCK l;
	F_SET(e.env()->lg_handle, DBLOG_RECOVER);
	l.off = 99;
	EXPECT_EQ(__lock_acquire(e.env(), lk, 0, o.get(), DB_LOCK_WRITE, &l), 0);
	EXPECT_EQ(l.off, 0);
	EXPECT_EQ(lk->nlocks, 0u);
	EXPECT_EQ(__lock_release(e.env(), &l), 0);
	F_CLR(e.env()->lg_handle, DBLOG_RECOVER);
	EXPECT_EQ(__lock_acquire(e.env(), lk, 0, o.get(), DB_LOCK_WRITE, &l), 0);
	EXPECT_EQ(lk->nlocks, 1u);
	EXPECT_EQ(__lock_release(e.env(), &l), 0);
}

}  // namespace
