/*
 * Mutex ids, the free list, the early-request queue, region sizing and the
 * settings methods.
 */
#include "mutex_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/wait.h>

namespace {

// The id starts at 12345, so a call that returned 0 without storing an id would fail the caller's
// comparison. A failed allocation is recorded but does not stop the test, and the id is returned
// either way.
db_mutex_t
alloc_one(TestMutexEnv &t, uint32_t flags = 0)
{
	db_mutex_t id = 12345;
	EXPECT_EQ(0, __mutex_allocate(&t.env, MUTEX_KIND_APPLICATION, flags, &id));
	return id;
}

TEST(MutexAlloc, IdsRunInOrderAndTheLastFreedComesBackFirst)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());

	/* The region mutex was queued while the region was laid out: id 1. */
	EXPECT_EQ(1u, t.region()->mtx_region);
	EXPECT_EQ(1u, t.mgr->reginfo.mtx_alloc);
	EXPECT_EQ(2u, alloc_one(t));
	EXPECT_EQ(3u, alloc_one(t));
	EXPECT_EQ(4u, alloc_one(t));

	// A freed slot goes to the head of the free list, in front of the slots not used yet. With 2,
	// 3 and 4 taken the list starts at 5; freeing 2 makes it 2, 5, and the next request gets 2
	// again.
	db_mutex_t two = 2, three = 3;
	ASSERT_EQ(0, __mutex_deallocate(&t.env, &two));
	EXPECT_EQ(MUTEX_INVALID, two);
	EXPECT_EQ(2u, alloc_one(t));

	// Freeing 3 and then 2 leaves the list as 2, 3, 5, which is the order the next three requests
	// see.
	ASSERT_EQ(0, __mutex_deallocate(&t.env, &three));
	// The first free reset this variable to MUTEX_INVALID. Without setting it again, the call
	// below would be given id 0 and free nothing.
	two = 2;
	ASSERT_EQ(0, __mutex_deallocate(&t.env, &two));
	EXPECT_EQ(2u, alloc_one(t));
	EXPECT_EQ(3u, alloc_one(t));
	EXPECT_EQ(5u, alloc_one(t));

	/* Id 0 is ignored. */
	db_mutex_t none = MUTEX_INVALID;
	EXPECT_EQ(0, __mutex_deallocate(&t.env, &none));

	const DB_MUTEX_STAT &st = t.region()->stat;
	// In use are the region mutex (1) and ids 2 to 5. The maximum is also 5, because each free
	// above was followed by a reuse before the count could pass that.
	EXPECT_EQ(5u, st.stat_inuse);
	EXPECT_EQ(5u, st.stat_inuse_max);
	EXPECT_EQ(st.stat_count, st.stat_free + st.stat_inuse);
}

TEST(MutexAlloc, FullRegionGivesEnomemAndChangesNothing)
{
	TestMutexEnv t;
	MutexRegionConfig cfg;
	// Six slots, of which the region mutex takes one, so exactly the ids 2 to 6 are left for the
	// loop.
	cfg.count = 6;
	ASSERT_EQ(0, t.open(cfg));

	for (db_mutex_t want = 2; want <= 6; ++want)
		ASSERT_EQ(want, alloc_one(t));
	// A copy, not a reference: it has to keep the counters as they were before the failing request
	// for the comparison below.
	const DB_MUTEX_STAT before = t.region()->stat;

	// A value other than MUTEX_INVALID, so the check shows that the failing call itself resets the
	// caller's id.
	db_mutex_t id = 99;
	EXPECT_EQ(ENOMEM,
	    __mutex_allocate(&t.env, MUTEX_KIND_APPLICATION, 0, &id));
	EXPECT_EQ(MUTEX_INVALID, id);
	ASSERT_EQ(1u, t.errors.size());
	EXPECT_EQ("unable to allocate memory for mutex; resize mutex region",
	    t.errors[0]);
	EXPECT_EQ(0, memcmp(&before, &t.region()->stat, sizeof(before)));
	EXPECT_EQ(MUTEX_INVALID, t.region()->free_head);

	/* One freed makes room for exactly one. */
	id = 4;
	ASSERT_EQ(0, __mutex_deallocate(&t.env, &id));
	EXPECT_EQ(4u, alloc_one(t));
}

TEST(MutexAlloc, SlotContentsAfterAllocation)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());

	db_mutex_t id = MUTEX_INVALID;
	ASSERT_EQ(0, __mutex_allocate(&t.env, MUTEX_KIND_LOG_REGION,
	    DB_MUTEX_SHARED | DB_MUTEX_SELF_BLOCK | DB_MUTEX_PROCESS_PRIVATE,
	    &id));
	// The three request flags must arrive in the slot unchanged, with DB_MUTEX_ALLOCATED added by
	// the allocation. The process id is stored at allocation because the mutex is process-private
	// and a failure check must be able to tell whose it was.
	DB_MUTEX *m = t.slot(id);
	EXPECT_EQ((uint32_t)MUTEX_KIND_LOG_REGION, m->alloc_id);
	EXPECT_EQ(DB_MUTEX_ALLOCATED | DB_MUTEX_SHARED | DB_MUTEX_SELF_BLOCK |
	    DB_MUTEX_PROCESS_PRIVATE, m->flags);
	EXPECT_EQ((int)getpid(), m->pid);
	EXPECT_EQ(0, m->sharecount);
	EXPECT_EQ(0, m->tas);
	EXPECT_EQ(0u, m->wait_count + m->nowait_count);
	// The event id mixes the process id, shifted up 16 bits, with the low 32 bits of the slot's
	// address. For example, pid 0x1234 and low address bits 0x7f001040 give 0x12340000 ^
	// 0x7f001040 = 0x6d341040.
	EXPECT_EQ(((uint32_t)getpid() << 16) ^ (uint32_t)(uintptr_t)m,
	    m->event_id);

	/* A freed slot carries no flags while it is on the list. */
	ASSERT_EQ(0, __mutex_deallocate(&t.env, &id));
	// The slot is named by the literal 2, since the free has reset id. It is 2 because this was
	// the first request after the region mutex.
	EXPECT_EQ(0u, t.slot(2)->flags);
}

/* Which requests need no mutex at all. */
TEST(MutexAlloc, RequestsThatNeedNoMutex)
{
	// Each case gives the DB_ENV flags, the ENV flags and the request's own flags, then the kind.
	// The last field tells whether a real mutex is expected; leaving out ENV_THREAD stands for a
	// single-threaded environment.
	struct Case {
		const char *what;
		uint32_t env_flags, priv_flags, req_flags;
		int kind;
		bool real;
	} cases[] = {
		{ "free-threaded shared env", 0, ENV_THREAD, 0,
		    MUTEX_KIND_LOG_REGION, true },
		{ "no locking", DB_ENV_NOLOCKING, ENV_THREAD, 0,
		    MUTEX_KIND_LOG_REGION, false },
		{ "no locking, application", DB_ENV_NOLOCKING, ENV_THREAD, 0,
		    MUTEX_KIND_APPLICATION, true },
		{ "one thread, process-private", 0, 0,
		    DB_MUTEX_PROCESS_PRIVATE, MUTEX_KIND_TWISTER, false },
		{ "one thread, shared", 0, 0, 0, MUTEX_KIND_TWISTER, true },
		{ "one thread, private env", 0, ENV_PRIVATE, 0,
		    MUTEX_KIND_TWISTER, false },
		{ "one thread, private env, application", 0, ENV_PRIVATE, 0,
		    MUTEX_KIND_APPLICATION, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		TestMutexEnv t;
		ASSERT_EQ(0, t.open());
		// The flags are replaced after the open, so every case starts from the same ordinary
		// region and they influence the request alone.
		t.dbenv.flags = c.env_flags;
		t.env.flags = c.priv_flags;
		db_mutex_t id = 77;
		// A request that needs no mutex still succeeds: it returns 0 and overwrites the 77 with
		// MUTEX_INVALID, which later lock and unlock calls accept as a no-op.
		ASSERT_EQ(0, __mutex_allocate(&t.env, c.kind, c.req_flags, &id));
		EXPECT_EQ(c.real, id != MUTEX_INVALID);
		// In a private environment a real mutex is marked process-private even though the request
		// did not ask for it.
		if (id != MUTEX_INVALID && (c.priv_flags & ENV_PRIVATE)) {
			EXPECT_TRUE(t.slot(id)->flags & DB_MUTEX_PROCESS_PRIVATE);
		}
		t.env.flags &= ~ENV_PRIVATE;	/* the region is a shared one */
	}
}

TEST(MutexAlloc, EarlyRequestsKeepTheirIdsAcrossQueueGrowth)
{
	TestMutexEnv t;
	// More than the 50 entries the queue starts with, so that it has to grow once while it already
	// holds promised ids.
	const int n = 60;

	/* No region yet: every request is queued and promised its position. */
	for (int i = 0; i < n; ++i) {
		db_mutex_t id = 0;
		// Kinds cycle from 1 to MUTEX_KIND_MAX and the shared flag alternates, so an entry lost or
		// moved when the queue grows shows up in its slot after the open.
		int kind = 1 + i % MUTEX_KIND_MAX;
		ASSERT_EQ(0, __mutex_allocate(&t.env, kind,
		    i % 2 ? DB_MUTEX_SHARED : 0, &id));
		ASSERT_EQ((db_mutex_t)(i + 1), id);
		/* The 50th request grows the queue before it is stored. */
		EXPECT_EQ(i + 1 < 50 ? 50u : 100u, t.env.mutex_iq_max) << i;
	}
	EXPECT_EQ((uint32_t)n, t.env.mutex_iq_next);

	MutexRegionConfig cfg;
	// Room for the 60 queued requests, the region mutex as number 61 and one ordinary allocation
	// as number 62.
	cfg.count = 100;
	ASSERT_EQ(0, t.open(cfg));
	// The open turns each queued request into the slot it was promised and then gives the queue
	// up.
	EXPECT_EQ(nullptr, t.env.mutex_iq);
	for (int i = 0; i < n; ++i) {
		DB_MUTEX *m = t.slot(i + 1);
		EXPECT_TRUE(m->flags & DB_MUTEX_ALLOCATED) << i;
		EXPECT_EQ((uint32_t)(1 + i % MUTEX_KIND_MAX), m->alloc_id) << i;
		EXPECT_EQ(i % 2 ? DB_MUTEX_SHARED : 0u,
		    m->flags & DB_MUTEX_SHARED) << i;
	}
	/* The region mutex took the next queued id. */
	EXPECT_EQ((db_mutex_t)(n + 1), t.region()->mtx_region);
	EXPECT_EQ((uint32_t)MUTEX_KIND_MUTEX_REGION,
	    t.slot(n + 1)->alloc_id);
	EXPECT_EQ((db_mutex_t)(n + 2), alloc_one(t));
}

TEST(MutexAlloc, MoreEarlyRequestsThanMutexesFailTheOpen)
{
	TestMutexEnv t;
	// All eight requests succeed, because without a region there is no size to check them against.
	// The shortage comes to light when the open lays the region out with five slots.
	for (int i = 0; i < 8; ++i) {
		db_mutex_t id;
		ASSERT_EQ(0, __mutex_allocate(&t.env, MUTEX_KIND_TWISTER, 0, &id));
	}
	MutexRegionConfig cfg;
	cfg.count = 5;
	EXPECT_EQ(ENOMEM, t.open(cfg));
	// The fixture frees its manager when the open fails, so the environment must not be left
	// pointing at it.
	EXPECT_EQ(nullptr, t.env.mutex_handle);
	ASSERT_EQ(1u, t.errors.size());
	EXPECT_EQ("unable to allocate memory for mutex; resize mutex region",
	    t.errors[0]);
}

TEST(MutexAlloc, SlotSizeFollowsAlignment)
{
	struct Case {
		// Each expected size is 52 rounded up to a multiple of the alignment: 52 is already a
		// multiple of 4, 8 gives 56, 16 gives 64 and 128 gives 128.
		uint32_t align, slot;
	} cases[] = { { 1, 52 }, { 4, 52 }, { 8, 56 }, { 16, 64 },
	    { 32, 64 }, { 64, 64 }, { 128, 128 }, { 4096, 4096 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.align);
		EXPECT_EQ(c.slot, __mutex_slot_size(c.align));

		TestMutexEnv t;
		MutexRegionConfig cfg;
		cfg.count = 8;
		cfg.align = c.align;
		ASSERT_EQ(0, t.open(cfg));
		EXPECT_EQ(c.slot, t.region()->mutex_size);
		EXPECT_EQ(c.align, t.region()->stat.stat_align);
		// A rounded slot size is not enough if the first slot starts at an odd place, so the
		// address of each slot is checked as well.
		for (db_mutex_t id = 1; id <= 8; ++id)
			EXPECT_EQ(0u, (uintptr_t)t.slot(id) % c.align) << id;
	}
}

TEST(MutexAlloc, DefaultSettings)
{
	TestMutexEnv t;
	t.dbenv.mutex_inc = 7;
	// Works on the zeroed handle without a region: fields still at 0 get their defaults. The count
	// becomes 40 + 7 + 100 = 147.
	__mutex_region_defaults(&t.env, 40);
	/* A cache line: unrelated mutexes never share one. */
	EXPECT_EQ(64u, t.dbenv.mutex_align);
	uint32_t cpus = __os_cpu_count(&t.env);
	// One processor gets a single try, as spinning there cannot help. With more, it is 50 for
	// each: 4 processors give 200.
	EXPECT_EQ(cpus <= 1 ? 1u : cpus * 50, t.dbenv.mutex_tas_spins);
	/* What the other subsystems need, plus the increment, plus 100. */
	EXPECT_EQ(147u, t.dbenv.mutex_cnt);
}

TEST(MutexMethods, SettersAndGetters)
{
	TestMutexEnv t;
	DB_ENV *dbenv = &t.dbenv;
	uint32_t v;

	// Spin counts out of range are not refused but moved to the nearest limit, 1 or 1000000, and
	// the setter still returns 0.
	struct Spins {
		uint32_t set, stored;
	} spins[] = { { 0, 1 }, { 1, 1 }, { 5, 5 }, { 1000000, 1000000 },
	    { 2000000, 1000000 } };
	for (const Spins &s : spins) {
		EXPECT_EQ(0, __mutex_set_tas_spins(dbenv, s.set));
		EXPECT_EQ(0, __mutex_get_tas_spins(dbenv, &v));
		EXPECT_EQ(s.stored, v) << s.set;
	}

	struct Align {
		uint32_t value;
		int ret;
	} aligns[] = { { 12, EINVAL }, { 0, EINVAL }, { 3, EINVAL },
	    { 1, 0 }, { 16, 0 }, { 64, 0 } };
	for (const Align &a : aligns) {
		t.errors.clear();
		EXPECT_EQ(a.ret, __mutex_set_align(dbenv, a.value)) << a.value;
		if (a.ret != 0) {
			ASSERT_EQ(1u, t.errors.size());
			EXPECT_EQ("DB_ENV->mutex_set_align: alignment value must "
			    "be a non-zero power-of-two", t.errors[0]);
		}
	}
	// The refused values have left no trace: the getter gives 64, the last value that was
	// accepted.
	EXPECT_EQ(0, __mutex_get_align(dbenv, &v));
	EXPECT_EQ(64u, v);

	/* Max and increment clear each other. */
	EXPECT_EQ(0, __mutex_set_increment(dbenv, 30));
	EXPECT_EQ(0, __mutex_set_max(dbenv, 200));
	EXPECT_EQ(0, __mutex_get_increment(dbenv, &v));
	EXPECT_EQ(0u, v);
	EXPECT_EQ(0, __mutex_get_max(dbenv, &v));
	EXPECT_EQ(200u, v);
	EXPECT_EQ(0, __mutex_set_increment(dbenv, 30));
	EXPECT_EQ(0, __mutex_get_max(dbenv, &v));
	EXPECT_EQ(0u, v);

	/* Once the region exists its values are the ones in force. */
	MutexRegionConfig cfg;
	cfg.count = 20;
	cfg.align = 16;
	cfg.spins = 9;
	ASSERT_EQ(0, t.open(cfg));
	// The handle's fields are now made to differ from the region's, so a getter that still read
	// the handle would return 4 and 5 instead of 16 and 20.
	dbenv->mutex_align = 4;
	dbenv->mutex_cnt = 5;
	EXPECT_EQ(0, __mutex_get_align(dbenv, &v));
	EXPECT_EQ(16u, v);
	EXPECT_EQ(0, __mutex_get_max(dbenv, &v));
	EXPECT_EQ(20u, v);
	// Unlike the sizes, the spin count can change while the region exists, and the setter writes
	// it to the region itself.
	EXPECT_EQ(0, __mutex_set_tas_spins(dbenv, 33));
	EXPECT_EQ(33u, t.region()->stat.stat_tas_spins);
	EXPECT_EQ(0, __mutex_get_tas_spins(dbenv, &v));
	EXPECT_EQ(33u, v);

	/* After open the sizing settings are refused. */
	t.env.flags |= ENV_OPEN_CALLED;
	EXPECT_EQ(EINVAL, __mutex_set_align(dbenv, 8));
	EXPECT_EQ(EINVAL, __mutex_set_max(dbenv, 8));
	EXPECT_EQ(EINVAL, __mutex_set_increment(dbenv, 8));
	t.env.flags &= ~ENV_OPEN_CALLED;
}

TEST(MutexFailchk, DeadProcessMutexesAreFreedAndUnlocked)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());

	/* Mutexes of the living: one process-private, one not. */
	db_mutex_t mine = alloc_one(t, DB_MUTEX_PROCESS_PRIVATE);
	db_mutex_t shared = alloc_one(t);

	/* A child allocates two private mutexes, holds one, and dies. */
	int fds[2];
	ASSERT_EQ(0, pipe(fds));
	// The region is shared anonymous memory, so what the child does to slots, lists and counters
	// after the fork is seen by the parent.
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		// Without this the cached process id would still be the parent's, and the child's mutexes
		// would look as if a living process owned them.
		t.become_child();
		db_mutex_t a = 0, b = 0;
		// The chain stops at the first failure, so the exit status is 0 only if both allocations
		// and the lock succeeded.
		int rc = __mutex_allocate(&t.env,
		    MUTEX_KIND_APPLICATION, DB_MUTEX_PROCESS_PRIVATE, &a) ||
		    __mutex_allocate(&t.env,
		    MUTEX_KIND_APPLICATION, DB_MUTEX_PROCESS_PRIVATE, &b) ||
		    MUTEX_LOCK(&t.env, b);
		db_mutex_t ids[2] = { a, b };
		(void)!write(fds[1], ids, sizeof(ids));
		// Leaves at once, without destructors or the test framework's shutdown, so b stays locked
		// and both mutexes stay allocated.
		_exit(rc);
	}
	::close(fds[1]);
	db_mutex_t ids[2] = { 0, 0 };
	// The parent has closed its own write end by now, so a child that died before writing gives
	// end of file here instead of a read that hangs.
	ASSERT_EQ((ssize_t)sizeof(ids), read(fds[0], ids, sizeof(ids)));
	::close(fds[0]);
	int status;
	ASSERT_EQ(pid, waitpid(pid, &status, 0));
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	ASSERT_TRUE(t.slot(ids[1])->flags & DB_MUTEX_LOCKED);

	// Static, because is_alive is a plain function pointer and the lambda assigned to it cannot
	// capture.
	static pid_t dead;
	dead = pid;
	t.dbenv.is_alive = [](DB_ENV *, db_pid_t p, db_threadid_t tid,
	    uint32_t flags) -> int {
		// For a process-private mutex the question is about the whole process, so the thread id is
		// 0 and the flag says so.
		EXPECT_EQ(0u, tid);
		EXPECT_EQ((uint32_t)DB_MUTEX_PROCESS_PRIVATE, flags);
		return p != dead;
	};
	uint32_t inuse = t.region()->stat.stat_inuse;
	int32_t *dead_owners = nullptr;
	uint32_t ndead = 0;
	ASSERT_EQ(0, __mutex_failchk_dead_owners(&t.env, &dead_owners,
	    &ndead));
	// The child left two mutexes, but its process id is listed once. The release below then frees
	// both of them for that one entry.
	ASSERT_EQ(1u, ndead);
	EXPECT_EQ((int32_t)pid, dead_owners[0]);
	ASSERT_EQ(0, __mutex_failchk_release(&t.env, dead_owners, ndead));
	// The list was allocated by the first call and belongs to the caller.
	__os_free(&t.env, dead_owners);

	std::string who = std::to_string(pid) + "/0";
	ASSERT_EQ(2u, t.messages.size());
	EXPECT_EQ("Freeing mutex for process: " + who, t.messages[0]);
	EXPECT_EQ(t.messages[0], t.messages[1]);
	for (db_mutex_t id : ids) {
		EXPECT_EQ(0u, t.slot(id)->flags) << id;
		EXPECT_EQ(0, t.slot(id)->tas) << id;
	}
	EXPECT_EQ(inuse - 2, t.region()->stat.stat_inuse);
	EXPECT_TRUE(t.slot(mine)->flags & DB_MUTEX_ALLOCATED);
	EXPECT_TRUE(t.slot(shared)->flags & DB_MUTEX_ALLOCATED);
	/* Last freed first: the higher id comes back first. */
	EXPECT_EQ(ids[1], alloc_one(t));
	EXPECT_FALSE(t.panicked());
}

} // namespace
