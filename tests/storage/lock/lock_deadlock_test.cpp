// The deadlock detector: the victim each policy chooses in a two-locker
// cycle, expiry-only runs, age of locker ids, and allocation failures
// during a run.
#include "lock_test_util.h"

#include <atomic>

using namespace locktest;

namespace {

// Release every lock of a locker.
int
put_all(LockEnv &e, uint32_t id)
{
	DB_LOCKREQ req;
	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_PUT_ALL;
	return (e->lock_vec(e.dbenv(), id, 0, &req, 1, nullptr));
}

// Two lockers that each hold one object and then wait for the other's, in
// two threads; the victim releases its locks so that the other proceeds.
struct Cycle {
	Cycle(LockEnv &env, uint32_t first, uint32_t second, int tag)
	    : e(env), id{first, second},
	      obj{Obj("A" + std::to_string(tag)), Obj("B" + std::to_string(tag))}
	{
		DB_LOCK l;
		EXPECT_EQ(e->lock_get(e.dbenv(), id[0], 0, obj[0].get(),
		    DB_LOCK_WRITE, &l), 0);
		EXPECT_EQ(e->lock_get(e.dbenv(), id[1], 0, obj[1].get(),
		    DB_LOCK_WRITE, &l), 0);
	}
	void start()
	{
		for (int i = 0; i < 2; ++i)
			t[i] = std::thread([this, i] {
				DB_LOCK l;
				ret[i] = e->lock_get(e.dbenv(), id[i], 0,
				    obj[1 - i].get(), DB_LOCK_WRITE, &l);
				EXPECT_EQ(put_all(e, id[i]), 0);
				done++;
			});
	}
	// Wait for both threads, a bounded time: a cycle still blocked then
	// is a failure, and releasing its objects lets its threads end.
	void join()
	{
		if (!t[0].joinable() && !t[1].joinable())
			return;
		for (int i = 0; i < 2000 && done < 2; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		if (done < 2) {
			ADD_FAILURE() << "the cycle of lockers " << id[0] << " and "
			    << id[1] << " was not broken";
			for (Obj &o : obj) {
				DB_LOCKREQ req;
				memset(&req, 0, sizeof(req));
				req.op = DB_LOCK_OP_PUT_OBJECT;
				req.obj = o.get();
				(void)e->lock_vec(e.dbenv(), id[0], 0, &req, 1,
				    nullptr);
			}
		}
		for (auto &th : t)
			if (th.joinable())
				th.join();
	}
	~Cycle() { join(); }
	// The index of the locker that was aborted, -1 if none or both.
	int victim() const
	{
		if (ret[0] == DB_LOCK_DEADLOCK && ret[1] == 0)
			return (0);
		if (ret[1] == DB_LOCK_DEADLOCK && ret[0] == 0)
			return (1);
		return (-1);
	}

	LockEnv &e;
	uint32_t id[2];
	Obj obj[2];
	std::thread t[2];
	int ret[2] = {-1, -1};
	std::atomic<int> done{0};
};

struct PolicyCase {
	const char *name;
	uint32_t policy;
	bool txn_first;		// The first locker is a transaction.
	int extra_reads[2];	// Extra read locks held by each locker.
	int extra_writes[2];	// Extra write locks held by each locker.
	int victim;		// 0: the first locker, 1: the second.
};

const PolicyCase kPolicies[] = {
	// The row that closes the cycle is the newest locker's.
	{"default", DB_LOCK_DEFAULT, false, {0, 0}, {0, 0}, 1},
	{"random", DB_LOCK_RANDOM, false, {0, 0}, {0, 0}, 1},
	{"maxlocks first", DB_LOCK_MAXLOCKS, false, {2, 0}, {0, 0}, 0},
	{"maxlocks second", DB_LOCK_MAXLOCKS, false, {0, 2}, {0, 0}, 1},
	{"minlocks", DB_LOCK_MINLOCKS, false, {2, 0}, {0, 0}, 1},
	{"maxwrite", DB_LOCK_MAXWRITE, false, {1, 0}, {0, 1}, 1},
	{"minwrite", DB_LOCK_MINWRITE, false, {1, 0}, {0, 1}, 0},
	{"oldest", DB_LOCK_OLDEST, false, {0, 0}, {0, 0}, 0},
	{"youngest", DB_LOCK_YOUNGEST, false, {0, 0}, {0, 0}, 1},
	// A locker that is not a transaction is older than any transaction.
	{"oldest non-txn", DB_LOCK_OLDEST, true, {0, 0}, {0, 0}, 1},
	{"youngest txn", DB_LOCK_YOUNGEST, true, {0, 0}, {0, 0}, 0},
};

TEST(LockDetect, EachPolicyChoosesItsVictim)
{
	for (const PolicyCase &c : kPolicies) {
		SCOPED_TRACE(c.name);
		LockEnv e;
		ASSERT_EQ(e.open(), 0);
		uint32_t first, second;
		if (c.txn_first) {
			first = 0x80000005;
			(void)e.locker(first);
		} else
			first = e.id();
		second = e.id();
		{
			Cycle cy(e, first, second, 0);
			for (int i = 0; i < 2; ++i) {
				uint32_t id = i == 0 ? first : second;
				for (int k = 0; k < c.extra_reads[i]; ++k) {
					Obj o("r" + std::to_string(i * 10 + k));
					DB_LOCK l;
					ASSERT_EQ(e->lock_get(e.dbenv(), id, 0,
					    o.get(), DB_LOCK_READ, &l), 0);
				}
				for (int k = 0; k < c.extra_writes[i]; ++k) {
					Obj o("w" + std::to_string(i * 10 + k));
					DB_LOCK l;
					ASSERT_EQ(e->lock_get(e.dbenv(), id, 0,
					    o.get(), DB_LOCK_WRITE, &l), 0);
				}
			}
			cy.start();
			ASSERT_TRUE(e.wait_for_waiters(2));
			int rejected = -1;
			ASSERT_EQ(e->lock_detect(e.dbenv(), 0, c.policy,
			    &rejected), 0);
			EXPECT_EQ(rejected, 1);
			cy.join();
			EXPECT_EQ(cy.victim(), c.victim)
			    << cy.ret[0] << " " << cy.ret[1];
		}
		DB_LOCK_STAT *sp;
		ASSERT_EQ(e->lock_stat(e.dbenv(), &sp, 0), 0);
		EXPECT_EQ(sp->deadlocks, 1u);
		EXPECT_EQ(sp->locks, 0u);
		free(sp);
	}
}

TEST(LockDetect, ExpireOnlySearchesNoCycles)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	uint32_t a = e.id(), b = e.id();
	Cycle cy(e, a, b, 0);
	cy.start();
	ASSERT_TRUE(e.wait_for_waiters(2));
	int rejected = -1;
	ASSERT_EQ(e->lock_detect(e.dbenv(), 0, DB_LOCK_EXPIRE, &rejected), 0);
	EXPECT_EQ(rejected, 0);
	EXPECT_EQ(e.region()->need_dd, 0u);
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(cy.done.load(), 0);
	// Nothing pending any more: a run returns at once.
	ASSERT_EQ(e->lock_detect(e.dbenv(), 0, DB_LOCK_DEFAULT, &rejected), 0);
	EXPECT_EQ(rejected, 0);
	// A new wait makes a run due again.
	e.region()->need_dd = 1;
	ASSERT_EQ(e->lock_detect(e.dbenv(), 0, DB_LOCK_DEFAULT, &rejected), 0);
	EXPECT_EQ(rejected, 1);
	cy.join();
	EXPECT_NE(cy.victim(), -1);
}

TEST(LockDetect, RefusedArguments)
{
	LockEnv e;
	ASSERT_EQ(e.open(), 0);
	for (uint32_t atype : {0u, 10u}) {
		EXPECT_EQ(e->lock_detect(e.dbenv(), 0, atype, nullptr), EINVAL);
		EXPECT_TRUE(e.cap.has_error(
		    "DB_ENV->lock_detect: unknown deadlock detection mode specified"));
	}
	EXPECT_EQ(e->lock_detect(e.dbenv(), 1, DB_LOCK_DEFAULT, nullptr), EINVAL);
}

TEST(LockDetect, LockerAge)
{
	struct {
		uint32_t a, b, max;
		int older;
	} cases[] = {
		{5, 0x80000001, TXN_MAXIMUM, 1},
		{0x80000001, 5, TXN_MAXIMUM, 0},
		{3, 7, TXN_MAXIMUM, 1},
		{7, 3, TXN_MAXIMUM, 0},
		{0x80000002, 0x80000009, TXN_MAXIMUM, 1},
		// Ids above the maximum came before the id space was reclaimed.
		{0x90000000, 0x80000002, 0x88000000, 1},
		{0x80000002, 0x90000000, 0x88000000, 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(__lock_locker_is_older(c.a, c.b, c.max), c.older)
		    << std::hex << c.a << " " << c.b;
}

// A run whose working set cannot be allocated reports the failure and
// leaves a run due; seven cycles make the list of cycles grow once.
TEST(LockDetect, AllocationFailureIsReportedNotTakenAsNoCycles)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) { d->set_lk_max_lockers(d, 64); }), 0);
	const int kCycles = 7;
	std::vector<std::unique_ptr<Cycle>> cycles;
	for (int i = 0; i < kCycles; ++i) {
		uint32_t a = e.id(), b = e.id();
		cycles.emplace_back(new Cycle(e, a, b, i));
	}
	for (auto &c : cycles)
		c->start();
	ASSERT_TRUE(e.wait_for_waiters(2 * kCycles));

	for (uint32_t nth = 1; nth <= 7; ++nth) {
		SCOPED_TRACE("allocation " + std::to_string(nth));
		int rejected = -1;
		__os_fault_set(DB_OS_FAULT_ALLOC, nth, 1, ENOMEM);
		int ret = e->lock_detect(e.dbenv(), 0, DB_LOCK_DEFAULT, &rejected);
		uint32_t hits = __os_fault_hits(DB_OS_FAULT_ALLOC);
		__os_fault_clear();
		EXPECT_EQ(hits, 1u);
		EXPECT_EQ(ret, ENOMEM);
		EXPECT_EQ(e.region()->need_dd, 1u);
		EXPECT_EQ(e.region()->stat.deadlocks, 0u);
	}
	int rejected = -1;
	ASSERT_EQ(e->lock_detect(e.dbenv(), 0, DB_LOCK_DEFAULT, &rejected), 0);
	EXPECT_EQ(rejected, kCycles);
	for (auto &c : cycles) {
		c->join();
		EXPECT_NE(c->victim(), -1);
	}
}

// With a policy configured the lock manager runs the detector itself when
// a request starts to wait.
TEST(LockDetect, ConfiguredPolicyRunsFromRequests)
{
	LockEnv e;
	ASSERT_EQ(e.open([](DB_ENV *d) {
		d->set_lk_detect(d, DB_LOCK_YOUNGEST);
	}), 0);
	uint32_t a = e.id(), b = e.id();
	Cycle cy(e, a, b, 0);
	cy.start();
	cy.join();
	EXPECT_EQ(cy.victim(), 1);
}

}  // namespace
