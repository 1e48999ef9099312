/*
 * Acquire and release: no-wait attempts, shared latches, misuse that
 * panics, lost wake-ups, wait accounting, and no-op environments.
 */
#include "mutex_fixture.h"
#include "mutex/mut_fast.h"

#include <gtest/gtest.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

db_mutex_t
alloc(TestMutexEnv &t, uint32_t flags = 0)
{
	db_mutex_t id = MUTEX_INVALID;
	EXPECT_EQ(0, __mutex_allocate(&t.env, MUTEX_KIND_APPLICATION, flags, &id));
	return id;
}

/* Wait until pred holds, at most two seconds. */
template <class P>
bool
eventually(P pred)
{
	auto end = Clock::now() + std::chrono::seconds(2);
	while (!pred()) {
		if (Clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

TEST(MutexLock, NoWaitOnABusyMutexFailsAfterOneTry)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t ex = alloc(t), latch = alloc(t, DB_MUTEX_SHARED);

	ASSERT_EQ(0, MUTEX_LOCK(&t.env, ex));
	EXPECT_EQ(DB_MUTEX_LOCKED, t.slot(ex)->flags & DB_MUTEX_LOCKED);
	EXPECT_EQ(1, t.slot(ex)->tas);
	EXPECT_EQ(-30993, MUTEX_TRYLOCK(&t.env, ex));
	EXPECT_EQ(DB_LOCK_NOTGRANTED, MUTEX_TRYLOCK(&t.env, ex));
	EXPECT_EQ(0, t.slot(ex)->nwaiters);
	EXPECT_EQ(1u, t.slot(ex)->nowait_count);
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, ex));
	EXPECT_EQ(0, t.slot(ex)->tas);
	EXPECT_EQ(0, MUTEX_TRYLOCK(&t.env, ex));
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, ex));

	/* Three readers; writers are refused; readers are not. */
	for (int i = 0; i < 3; ++i)
		ASSERT_EQ(0, MUTEX_READLOCK(&t.env, latch));
	EXPECT_EQ(3, t.slot(latch)->sharecount);
	EXPECT_EQ(DB_LOCK_NOTGRANTED, MUTEX_TRYLOCK(&t.env, latch));
	EXPECT_EQ(0, MUTEX_TRY_READLOCK(&t.env, latch));
	EXPECT_EQ(4u, t.slot(latch)->rd_nowait_count);
	for (int i = 0; i < 4; ++i)
		ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, latch));
	EXPECT_EQ(0, t.slot(latch)->sharecount);

	/* Held exclusively: both forms are refused. */
	ASSERT_EQ(0, MUTEX_LOCK(&t.env, latch));
	EXPECT_EQ(MUTEX_SHARE_ISEXCLUSIVE, t.slot(latch)->sharecount);
	EXPECT_TRUE(t.slot(latch)->flags & DB_MUTEX_LOCKED);
	EXPECT_EQ(DB_LOCK_NOTGRANTED, MUTEX_TRY_READLOCK(&t.env, latch));
	EXPECT_EQ(DB_LOCK_NOTGRANTED, MUTEX_TRYLOCK(&t.env, latch));
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, latch));
	EXPECT_EQ(0, t.slot(latch)->sharecount);
	EXPECT_FALSE(t.slot(latch)->flags & DB_MUTEX_LOCKED);
	EXPECT_FALSE(t.panicked());
}

/* An application's thread-identification hook: a made-up process id. */
void
fake_thread_id(DB_ENV *, db_pid_t *pidp, db_threadid_t *tidp)
{
	if (pidp != NULL)
		*pidp = 4242;
	if (tidp != NULL)
		*tidp = (db_threadid_t)gettid() + 7;
}

/*
 * Each thread that takes a mutex is recorded as its holder with what the
 * environment's hook answers: the default hook's answer comes from the
 * cached ids, so a second thread, a first take in a new thread and an
 * application's hook must each still give their own.
 */
TEST(MutexLock, HolderIsWhatTheThreadHookAnswers)
{
	struct Case {
		const char *name;
		void (*hook)(DB_ENV *, db_pid_t *, db_threadid_t *);
		int pid_cache;
		int pid;		/* expected; tid is gettid() + tid_plus */
		uint32_t tid_plus;
	} cases[] = {
		{ "no hook", nullptr, 0, (int)getpid(), 0 },
		{ "default hook", __os_id, (int)getpid(), (int)getpid(), 0 },
		{ "default hook, no pid cached", __os_id, 0, (int)getpid(), 0 },
		{ "application hook", fake_thread_id, (int)getpid(), 4242, 7 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		TestMutexEnv t;
		ASSERT_EQ(0, t.open());
		t.dbenv.thread_id = c.hook;
		t.env.pid_cache = c.pid_cache;
		db_mutex_t id = alloc(t);
		for (int round = 0; round < 2; ++round) {
			int pid = 0;
			uint32_t tid = 0, want = 0;
			std::thread([&] {
				want = (uint32_t)gettid() + c.tid_plus;
				if (MUTEX_LOCK(&t.env, id) != 0)
					return;
				pid = t.slot(id)->pid;
				tid = t.slot(id)->tid;
				(void)MUTEX_UNLOCK(&t.env, id);
			}).join();
			EXPECT_EQ(c.pid, pid);
			EXPECT_EQ(want, tid);
			ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
			EXPECT_EQ(c.pid, t.slot(id)->pid);
			EXPECT_EQ((uint32_t)gettid() + c.tid_plus, t.slot(id)->tid);
			ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
		}
		EXPECT_FALSE(t.panicked());
	}
}

TEST(MutexLock, HolderIsRecordedAndOwned)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t);

	EXPECT_FALSE(MUTEX_IS_OWNED(&t.env, id));
	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	EXPECT_TRUE(MUTEX_IS_OWNED(&t.env, id));
	EXPECT_EQ((int)getpid(), t.slot(id)->pid);
	EXPECT_EQ((uint32_t)gettid(), t.slot(id)->tid);
	bool other = true;
	std::thread([&] { other = MUTEX_IS_OWNED(&t.env, id); }).join();
	EXPECT_FALSE(other);
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	EXPECT_TRUE(MUTEX_IS_OWNED(&t.env, MUTEX_INVALID));
}

/*
 * MUTEX_IS_HELD: a latch counts as held while anybody holds it, shared or
 * exclusive (its readers are not recorded); an exclusive mutex only while
 * the calling thread owns it.
 */
TEST(MutexLock, HeldCheckOfLatchesAndMutexes)
{
	enum Take { NONE, EXCL, SHARED, OTHER_EXCL, OTHER_SHARED };
	struct Case {
		const char *what;
		uint32_t flags;
		Take take;
		bool held;
	} cases[] = {
		{ "mutex, free", 0, NONE, false },
		{ "mutex, own", 0, EXCL, true },
		{ "mutex, another thread's", 0, OTHER_EXCL, false },
		{ "latch, free", DB_MUTEX_SHARED, NONE, false },
		{ "latch, own exclusive", DB_MUTEX_SHARED, EXCL, true },
		{ "latch, own shared", DB_MUTEX_SHARED, SHARED, true },
		{ "latch, another thread's exclusive", DB_MUTEX_SHARED,
		    OTHER_EXCL, true },
		{ "latch, another thread's shared", DB_MUTEX_SHARED,
		    OTHER_SHARED, true },
	};
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	EXPECT_TRUE(MUTEX_IS_HELD(&t.env, MUTEX_INVALID));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		db_mutex_t id = alloc(t, c.flags);
		std::atomic<int> stage{ 0 };
		std::thread other;
		if (c.take == EXCL) {
			ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
		} else if (c.take == SHARED) {
			ASSERT_EQ(0, MUTEX_READLOCK(&t.env, id));
		} else if (c.take == OTHER_EXCL || c.take == OTHER_SHARED) {
			other = std::thread([&] {
				int r = c.take == OTHER_EXCL ?
				    MUTEX_LOCK(&t.env, id) :
				    MUTEX_READLOCK(&t.env, id);
				stage = r == 0 ? 1 : -1;
				while (stage.load() != 2)
					std::this_thread::yield();
				(void)MUTEX_UNLOCK(&t.env, id);
			});
			while (stage.load() == 0)
				std::this_thread::yield();
			ASSERT_EQ(1, stage.load());
		}
		EXPECT_EQ(c.held, (bool)MUTEX_IS_HELD(&t.env, id));
		if (other.joinable()) {
			stage = 2;
			other.join();
		} else if (c.take != NONE) {
			ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
		}
		EXPECT_FALSE(MUTEX_IS_HELD(&t.env, id));
	}
	EXPECT_FALSE(t.panicked());
}

/* Misuse that must panic the environment, with the message it prints. */
TEST(MutexLock, ReleasingAFreeMutexPanics)
{
	struct Case {
		const char *what;
		uint32_t flags;
		bool lock_first;	/* take and give back once first */
		const char *busy;	/* what the message shows as busy */
	} cases[] = {
		{ "exclusive, never locked", 0, false, "1" },
		{ "exclusive, released twice", 0, true, "1" },
		{ "latch, never locked", DB_MUTEX_SHARED, false, "0" },
		{ "latch, released twice", DB_MUTEX_SHARED, true, "0" },
	};
	/* The general release, and the inline one of a latch held shared. */
	for (bool shared_inline : { false, true })
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		SCOPED_TRACE(shared_inline ? "inline shared release" : "release");
		TestMutexEnv t;
		ASSERT_EQ(0, t.open());
		db_mutex_t id = alloc(t, c.flags);
		if (c.lock_first) {
			ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
			ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
		}
		t.errors.clear();
		EXPECT_EQ(DB_RUNRECOVERY, shared_inline ?
		    __mutex_unlock_shared_inline(&t.env, id) :
		    MUTEX_UNLOCK(&t.env, id));
		EXPECT_TRUE(t.panicked());
		ASSERT_GE(t.errors.size(), 1u);
		EXPECT_EQ("unlock failed: lock already unlocked: mutex " +
		    std::to_string(id) + " busy " + c.busy, t.errors[0]);
	}
}

TEST(MutexLock, TakingAMutexMarkedLockedPanics)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t);
	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	/* A holder that vanished without clearing its mark. */
	__atomic_store_n(&t.slot(id)->tas, 0, __ATOMIC_SEQ_CST);
	t.errors.clear();
	EXPECT_EQ(DB_RUNRECOVERY, MUTEX_LOCK(&t.env, id));
	EXPECT_TRUE(t.panicked());
	ASSERT_GE(t.errors.size(), 1u);
	EXPECT_EQ("lock failed: mutex already locked by " +
	    std::to_string(getpid()) + "/" + std::to_string(gettid()),
	    t.errors[0]);
}

/*
 * A holder that gives the mutex back without waking anybody (the
 * wake-up lost): the sleeper still gets it within its bounded sleep.
 */
TEST(MutexLock, WaiterGetsTheMutexAfterALostWakeup)
{
	TestMutexEnv t;
	MutexRegionConfig cfg;
	cfg.spins = 1;
	ASSERT_EQ(0, t.open(cfg));
	db_mutex_t id = alloc(t);
	DB_MUTEX *m = t.slot(id);

	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	std::atomic<int> got{ -1 };
	Clock::time_point released;
	std::thread waiter([&] { got = MUTEX_LOCK(&t.env, id); });
	ASSERT_TRUE(eventually([&] {
		return __atomic_load_n(&m->nwaiters, __ATOMIC_SEQ_CST) == 1;
	}));
	/* Let it sleep into its longer timeouts, then release silently. */
	std::this_thread::sleep_for(std::chrono::milliseconds(400));
	__atomic_store_n(&m->flags, m->flags & ~DB_MUTEX_LOCKED,
	    __ATOMIC_SEQ_CST);
	released = Clock::now();
	__atomic_store_n(&m->tas, 0, __ATOMIC_SEQ_CST);
	waiter.join();
	auto waited = Clock::now() - released;

	EXPECT_EQ(0, got.load());
	EXPECT_LT(waited, std::chrono::milliseconds(1100));
	EXPECT_EQ(1u, m->wait_count);
	EXPECT_EQ(1u, m->nowait_count);
	EXPECT_EQ(0, m->nwaiters);
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
}

/* The scheduler state of a thread of this process ('S': asleep). */
char
thread_state(pid_t tid)
{
	std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
	std::string s((std::istreambuf_iterator<char>(f)),
	    std::istreambuf_iterator<char>());
	size_t p = s.rfind(')');
	return (p == std::string::npos || p + 2 >= s.size() ? '?' : s[p + 2]);
}

/*
 * A thread asleep in the kernel on a mutex's word, announced and marked
 * as a sleeping waiter is (with mark false, sleeping on the value the word
 * holds, val, without writing it), with a bound of ten seconds: woken() is
 * 0 when a wake-up ended the sleep, ETIMEDOUT when nobody woke it, EAGAIN
 * when the word no longer held val.
 */
struct BareSleeper {
	std::atomic<pid_t> tid{ 0 };
	std::atomic<int> result{ -1 };
	std::thread th;

	BareSleeper(DB_MUTEX *m, int32_t *word, int32_t val, bool mark = true,
	    bool announce = true)
	{
		th = std::thread([this, m, word, val, mark, announce] {
			struct timespec bound = { 10, 0 };
			if (announce)
				(void)__atomic_add_fetch(
				    &m->nwaiters, 1, __ATOMIC_SEQ_CST);
			if (mark)
				__atomic_store_n(word, val, __ATOMIC_SEQ_CST);
			tid = gettid();
			result = syscall(SYS_futex, word, FUTEX_WAIT, val, &bound,
			    NULL, 0) == 0 ? 0 : errno;
			if (announce)
				(void)__atomic_sub_fetch(
				    &m->nwaiters, 1, __ATOMIC_SEQ_CST);
		});
	}
	bool asleep() const { return (tid != 0 && thread_state(tid) == 'S'); }
	int woken()
	{
		th.join();
		return (result);
	}
};

/*
 * A waiter marks the word before it sleeps and counts as having waited; a
 * release wakes a sleeper, and a woken waiter that takes the mutex wakes
 * the next sleeper when it gives it back.
 */
TEST(MutexLock, ReleaseWakesASleeper)
{
	TestMutexEnv t;
	MutexRegionConfig cfg;
	cfg.spins = 1;
	ASSERT_EQ(0, t.open(cfg));
	const struct {
		const char *what;
		uint32_t flags;
		int32_t sleepval;	/* the word a sleeper sleeps on */
	} forms[] = {
		{ "exclusive", 0, MUTEX_TAS_SLEEPERS },
		{ "latch", DB_MUTEX_SHARED, MUTEX_SHARE_ISEXCLUSIVE },
	};

	for (const auto &f : forms) {
		SCOPED_TRACE(f.what);
		db_mutex_t id = alloc(t, f.flags);
		DB_MUTEX *m = t.slot(id);
		int32_t *word = f.flags != 0 ? &m->sharecount : &m->tas;

		/* A waiter asleep first, then a bare sleeper behind it. */
		ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
		std::atomic<pid_t> tid{ 0 };
		std::atomic<int> got{ -1 };
		std::thread waiter([&] {
			tid = gettid();
			got = MUTEX_LOCK(&t.env, id);
			if (got == 0)
				got = MUTEX_UNLOCK(&t.env, id);
		});
		ASSERT_TRUE(eventually([&] {
			return (tid != 0 && thread_state(tid) == 'S' &&
			    __atomic_load_n(&m->nwaiters, __ATOMIC_SEQ_CST) == 1 &&
			    __atomic_load_n(word, __ATOMIC_SEQ_CST) == f.sleepval);
		}));
		BareSleeper behind(m, word, f.sleepval);
		ASSERT_TRUE(eventually([&] { return (behind.asleep()); }));
		ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
		waiter.join();
		EXPECT_EQ(0, got.load());
		EXPECT_EQ(1u, m->wait_count);
		EXPECT_EQ(0, behind.woken());

		/* One bare sleeper, woken by the holder's release. */
		ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
		BareSleeper alone(m, word, f.sleepval);
		ASSERT_TRUE(eventually([&] { return (alone.asleep()); }));
		ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
		EXPECT_EQ(0, alone.woken());
		EXPECT_EQ(0, m->nwaiters);
		EXPECT_EQ(0, *word);
	}
	EXPECT_FALSE(t.panicked());
}

/*
 * The release of a marked word wakes a sleeper whatever nwaiters reads: a
 * waiter is counted there before its first sleep, but the count says
 * nothing of who sleeps now, and a release that trusted a 0 there would
 * leave a sleeper behind the mark to its timeout.  Here the sleeper is
 * not counted at all.  An unmarked word's release wakes nobody.
 */
TEST(MutexLock, TheReleaseOfAMarkedWordWakesWhateverNwaitersReads)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t);
	DB_MUTEX *m = t.slot(id);

	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	BareSleeper marked(m, &m->tas, MUTEX_TAS_SLEEPERS, true, false);
	ASSERT_TRUE(eventually([&] { return (marked.asleep()); }));
	EXPECT_EQ(0, m->nwaiters);
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	EXPECT_EQ(0, marked.woken());
	EXPECT_EQ(0, m->tas);

	/* A sleeper on an unmarked word is nobody's to wake. */
	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	BareSleeper unmarked(m, &m->tas, MUTEX_TAS_HELD, false, true);
	ASSERT_TRUE(eventually([&] { return (unmarked.asleep()); }));
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_TRUE(unmarked.asleep());
	(void)syscall(SYS_futex, &m->tas, FUTEX_WAKE, 1, NULL, NULL, 0);
	EXPECT_EQ(0, unmarked.woken());
	EXPECT_FALSE(t.panicked());
}

/*
 * A woken waiter holds the mutex marked, since others may sleep behind it
 * (ReleaseWakesASleeper checks that such a sleeper is woken); its release
 * leaves the word free and no waiter announced.
 */
TEST(MutexLock, AWokenWaiterHoldsTheMutexMarked)
{
	TestMutexEnv t;
	MutexRegionConfig cfg;
	cfg.spins = 1;
	ASSERT_EQ(0, t.open(cfg));
	db_mutex_t id = alloc(t);
	DB_MUTEX *m = t.slot(id);

	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	std::atomic<pid_t> tid{ 0 };
	std::atomic<int> got{ -1 }, held{ -1 };
	std::thread waiter([&] {
		tid = gettid();
		got = MUTEX_LOCK(&t.env, id);
		held = __atomic_load_n(&m->tas, __ATOMIC_SEQ_CST);
		if (got == 0)
			got = MUTEX_UNLOCK(&t.env, id);
	});
	ASSERT_TRUE(eventually([&] {
		return (tid != 0 && thread_state(tid) == 'S' &&
		    __atomic_load_n(&m->tas, __ATOMIC_SEQ_CST) ==
		    MUTEX_TAS_SLEEPERS);
	}));
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	waiter.join();
	EXPECT_EQ(0, got.load());
	EXPECT_EQ(1u, m->wait_count);
	/* Marked: for sleepers, or for a hand-over if its sleeps ran out. */
	EXPECT_GE(held.load(), MUTEX_TAS_SLEEPERS);
	EXPECT_LE(held.load(), MUTEX_TAS_HANDOFF);
	EXPECT_EQ(0, m->tas);
	EXPECT_EQ(0, m->nwaiters);
	EXPECT_FALSE(t.panicked());
}

/*
 * A holder that gives the mutex back and takes it again at once wins every
 * race against a sleeper that is still waking up.  Here the holder waits,
 * holding, until the waiter sleeps again on the marked word, then releases
 * and retakes: the waiter must get the mutex after a few such releases (a
 * waiter that keeps losing asks for the mutex to be handed over; three
 * releases with the present setting).  Unfair, it would still sleep when the
 * holder gives up after kGiveUp of them.  The bound leaves a few rounds of slack
 * over the three the hand-over needs (five were seen on a loaded machine
 * under the sanitizers); a waiter left to starve reaches kGiveUp.
 */
TEST(MutexLock, ARetakingHolderDoesNotStarveASleeper)
{
	const int kGiveUp = 300, kBound = 8;
	const uint32_t spin_counts[] = { 1, 0 };	/* 0: the default */

	for (uint32_t spins : spin_counts) {
		SCOPED_TRACE(spins);
		TestMutexEnv t;
		MutexRegionConfig cfg;
		cfg.spins = spins;
		ASSERT_EQ(0, t.open(cfg));
		db_mutex_t id = alloc(t);
		DB_MUTEX *m = t.slot(id);

		ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
		std::atomic<pid_t> tid{ 0 };
		std::atomic<int> got{ -1 };
		std::atomic<bool> served{ false };
		std::thread waiter([&] {
			tid = gettid();
			got = MUTEX_LOCK(&t.env, id);
			served = true;
			if (got == 0)
				got = MUTEX_UNLOCK(&t.env, id);
		});

		int waking = 0, errors = 0;
		bool asleep = true;
		while (!served && waking < kGiveUp) {
			asleep = eventually([&] {
				return (tid != 0 && thread_state(tid) == 'S' &&
				    __atomic_load_n(&m->tas, __ATOMIC_SEQ_CST) >=
				    MUTEX_TAS_SLEEPERS);
			});
			if (!asleep)
				break;
			++waking;
			errors += MUTEX_UNLOCK(&t.env, id) != 0;
			errors += MUTEX_LOCK(&t.env, id) != 0;
		}
		bool waiter_first = served;
		errors += MUTEX_UNLOCK(&t.env, id) != 0;
		waiter.join();

		EXPECT_TRUE(asleep);
		EXPECT_EQ(0, errors);
		EXPECT_TRUE(waiter_first);
		EXPECT_LE(waking, kBound);
		EXPECT_EQ(0, got.load());
		EXPECT_EQ(0, m->nwaiters);
		EXPECT_EQ(0, m->tas);
		EXPECT_FALSE(t.panicked());
	}
}

/*
 * A release asked to hand the mutex over when no starving waiter sleeps any
 * more (it got the mutex meanwhile, or gave up) must free the mutex, or it
 * would stay handed over to nobody.
 */
TEST(MutexLock, AHandOverNobodyTakesIsFreed)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t);
	DB_MUTEX *m = t.slot(id);

	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	__atomic_store_n(&m->tas, MUTEX_TAS_HANDOFF, __ATOMIC_SEQ_CST);
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	EXPECT_EQ(0, m->tas);
	EXPECT_EQ(0, MUTEX_TRYLOCK(&t.env, id));
	EXPECT_EQ(MUTEX_TAS_HELD, m->tas);
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	EXPECT_FALSE(t.panicked());
}

TEST(MutexLock, PanicStopsAWaiter)
{
	TestMutexEnv t;
	MutexRegionConfig cfg;
	cfg.spins = 1;
	ASSERT_EQ(0, t.open(cfg));
	db_mutex_t id = alloc(t);
	DB_MUTEX *m = t.slot(id);

	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	std::atomic<int> got{ 1 };
	std::thread waiter([&] { got = MUTEX_LOCK(&t.env, id); });
	ASSERT_TRUE(eventually([&] {
		return __atomic_load_n(&m->nwaiters, __ATOMIC_SEQ_CST) == 1;
	}));
	(void)__env_panic(&t.env, EIO);
	waiter.join();
	EXPECT_EQ(DB_RUNRECOVERY, got.load());
	EXPECT_EQ(0, m->nwaiters);
	/* It gave up: the mutex is still the first holder's. */
	EXPECT_TRUE(MUTEX_IS_OWNED(&t.env, id));
}

/* Several readers hold a latch at once; a writer waits for all of them. */
TEST(MutexLatch, ReadersShareAndTheWriterWaits)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
	DB_MUTEX *m = t.slot(id);
	const int readers = 4;

	std::atomic<int> inside{ 0 }, maxinside{ 0 };
	std::atomic<bool> release{ false };
	std::vector<std::thread> rs;
	for (int i = 0; i < readers; ++i)
		rs.emplace_back([&] {
			ASSERT_EQ(0, MUTEX_READLOCK(&t.env, id));
			int n = ++inside;
			int old = maxinside.load();
			while (old < n && !maxinside.compare_exchange_weak(old, n))
				;
			while (!release)
				std::this_thread::yield();
			--inside;
			ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
		});
	ASSERT_TRUE(eventually([&] { return inside == readers; }));
	EXPECT_EQ(readers, m->sharecount);

	std::atomic<bool> wrote{ false };
	std::thread writer([&] {
		ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
		EXPECT_EQ(0, inside.load());
		wrote = true;
		ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_FALSE(wrote);
	release = true;
	for (auto &r : rs)
		r.join();
	writer.join();
	EXPECT_TRUE(wrote);
	EXPECT_EQ(readers, maxinside.load());
	EXPECT_EQ(0, m->sharecount);
	EXPECT_FALSE(t.panicked());
}

/* Readers and writers mixed: a writer never sees a reader or a writer. */
TEST(MutexLatch, MixedLoadKeepsExclusion)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
	std::atomic<int> readers{ 0 }, writers{ 0 }, bad{ 0 };
	long value = 0, reads = 0;

	std::vector<std::thread> ts;
	for (int i = 0; i < 6; ++i)
		ts.emplace_back([&, i] {
			for (int n = 0; n < 3000; ++n) {
				if ((n + i) % 4 == 0) {
					if (MUTEX_LOCK(&t.env, id) != 0)
						++bad;
					if (++writers != 1 || readers != 0)
						++bad;
					++value;
					--writers;
				} else {
					if (MUTEX_READLOCK(&t.env, id) != 0)
						++bad;
					++readers;
					if (writers != 0)
						++bad;
					__atomic_add_fetch(&reads, 1,
					    __ATOMIC_RELAXED);
					--readers;
				}
				if (MUTEX_UNLOCK(&t.env, id) != 0)
					++bad;
			}
		});
	for (auto &th : ts)
		th.join();
	EXPECT_EQ(0, bad.load());
	EXPECT_EQ(6 * 3000 / 4, value);
	EXPECT_EQ(6 * 3000 - value, reads);
	EXPECT_EQ(0, t.slot(id)->sharecount);
}

/*
 * Readers that hand a latch on among themselves, each leaving only after
 * another came in, keep it busy for ever; a writer that waits must stop
 * new readers and get in.  Counted, not timed: the writer must be in
 * within a bounded number of reader entries after it asked, and no reader
 * that saw the writer waiting before it asked may have come in first.
 */
TEST(MutexLatch, AWaitingWriterStopsAStreamOfReaders)
{
	const int kReaders = 3, kHoldYields = 200;
	const long kCap = 200000;
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
	DB_MUTEX *m = t.slot(id);

	std::atomic<long> entries{ 0 }, asked_at{ -1 }, in_at{ -1 };
	std::atomic<int> late{ 0 }, errors{ 0 };
	std::atomic<bool> stop{ false };
	std::vector<std::thread> rs;
	for (int i = 0; i < kReaders; ++i)
		rs.emplace_back([&] {
			while (!stop) {
				int32_t v = __atomic_load_n(
				    &m->sharecount, __ATOMIC_SEQ_CST);
				bool marked = v > 0 &&
				    (v & MUTEX_SHARE_WRITER_WAITING);
				if (MUTEX_READLOCK(&t.env, id) != 0) {
					++errors;
					return;
				}
				if (marked && in_at < 0)
					++late;
				long mine = ++entries;
				if (asked_at >= 0 && in_at < 0 &&
				    mine - asked_at > kCap)
					stop = true;
				/* Leave once another reader came in. */
				for (int y = 0; y < kHoldYields &&
				    entries == mine && !stop; ++y)
					std::this_thread::yield();
				errors += MUTEX_UNLOCK(&t.env, id) != 0;
			}
		});
	ASSERT_TRUE(eventually([&] { return entries > 1000; }));

	std::thread writer([&] {
		asked_at = entries.load();
		errors += MUTEX_LOCK(&t.env, id) != 0;
		in_at = entries.load();
		errors += MUTEX_UNLOCK(&t.env, id) != 0;
	});
	writer.join();
	stop = true;
	for (auto &r : rs)
		r.join();

	EXPECT_EQ(0, errors.load());
	EXPECT_LT(in_at - asked_at, kCap);
	/*
	 * Only a reader whose one sleep ran out (a machine so loaded that the
	 * writer stayed out for a whole sleep) comes in beside the writer.
	 */
	EXPECT_LE(late.load(), 2 * kReaders);
	EXPECT_EQ(0, m->sharecount);
	EXPECT_EQ(0, m->nwaiters);
	EXPECT_FALSE(t.panicked());
}

/*
 * A reader let in beside a waiting writer once its one sleep is over must
 * not wake the next sleeping reader: that one would stop deferring, come in
 * and wake another, and readers that each leave only after the next came
 * in would keep the writer out for as long as they run.  Here a reader
 * sleeps behind the writer and a sleeper lies behind it on the same word;
 * the reader is woken and comes in; the sleeper must stay asleep.  The
 * main thread holds the latch twice, so that the reader's own sleep, if it
 * runs out first, finds the word changed and leaves the writer's mark; a
 * set-up overtaken by that sleep is tried again.
 */
TEST(MutexLatch, AReaderComingInBesideAWaitingWriterWakesNoOtherReader)
{
	const int32_t kMarked2 = 2 | MUTEX_SHARE_WRITER_WAITING;
	bool tried = false, woke_next = true;

	for (int attempt = 0; attempt < 10 && !tried; ++attempt) {
		TestMutexEnv t;
		ASSERT_EQ(0, t.open());
		db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
		DB_MUTEX *m = t.slot(id);
		int32_t *word = &m->sharecount;
		std::atomic<pid_t> wtid{ 0 }, rtid{ 0 };
		std::atomic<bool> entered{ false }, leave{ false };
		std::atomic<int> errors{ 0 };

		/* Threads run to the end whatever fails, so no ASSERT here. */
		int mine = 1;
		EXPECT_EQ(0, MUTEX_READLOCK(&t.env, id));
		std::thread writer([&] {
			wtid = gettid();
			errors += MUTEX_LOCK(&t.env, id) != 0;
			errors += MUTEX_UNLOCK(&t.env, id) != 0;
		});
		bool ready = eventually([&] {
			return (wtid != 0 && thread_state(wtid) == 'S' &&
			    __atomic_load_n(word, __ATOMIC_SEQ_CST) ==
			    (1 | MUTEX_SHARE_WRITER_WAITING));
		});
		EXPECT_TRUE(ready);
		std::thread reader([&] {
			rtid = gettid();
			errors += MUTEX_READLOCK(&t.env, id) != 0;
			entered = true;
			while (!leave)
				std::this_thread::yield();
			errors += MUTEX_UNLOCK(&t.env, id) != 0;
		});
		/* Its sleep may run out before it is seen asleep: tried again. */
		ready = ready && eventually([&] {
			return (entered || (rtid != 0 &&
			    thread_state(rtid) == 'S' &&
			    __atomic_load_n(&m->nwaiters, __ATOMIC_SEQ_CST) == 2));
		}) && !entered;
		if (ready) {
			EXPECT_EQ(0, MUTEX_READLOCK(&t.env, id));
			++mine;
			ready = !entered &&
			    __atomic_load_n(word, __ATOMIC_SEQ_CST) == kMarked2;
		}
		BareSleeper *behind = nullptr;
		if (ready) {
			behind = new BareSleeper(m, word, kMarked2, false);
			ready = eventually([&] {
				return (behind->asleep() || behind->result != -1);
			}) && behind->result == -1 && !entered;
		}
		if (ready) {
			/* Wake the reader (it slept first) on its own channel. */
			(void)syscall(SYS_futex, word, FUTEX_WAKE_BITSET, 1, NULL,
			    NULL, MUTEX_FUTEX_READER);
			ready = eventually([&] { return entered.load(); });
			EXPECT_TRUE(ready);
		}
		if (ready) {
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(100));
			tried = true;
			woke_next = behind->result != -1;
		}

		/* Everybody out: the reader, then the main thread's holds. */
		leave = true;
		reader.join();
		for (; mine > 0; --mine)
			EXPECT_EQ(0, MUTEX_UNLOCK(&t.env, id));
		writer.join();
		if (behind != nullptr) {
			if (behind->result == -1)
				(void)syscall(SYS_futex, word, FUTEX_WAKE, 1,
				    NULL, NULL, 0);
			(void)behind->woken();
			delete behind;
		}
		EXPECT_EQ(0, errors.load());
		EXPECT_EQ(0, m->sharecount);
		EXPECT_EQ(0, m->nwaiters);
		EXPECT_FALSE(t.panicked());
	}
	ASSERT_TRUE(tried);
	EXPECT_FALSE(woke_next);
}

/*
 * A thread that holds a latch takes one shared at once although a writer
 * waits: the same latch (the writer waits for this very thread) or another
 * (a reader inside may wait for it).  Holding it back would deadlock; it
 * neither sleeps nor spins out.
 */
TEST(MutexLatch, AThreadHoldingALatchEntersBesideAWaitingWriter)
{
	for (bool same : { true, false }) {
		SCOPED_TRACE(same ? "same latch" : "another latch");
		TestMutexEnv t;
		ASSERT_EQ(0, t.open());
		db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
		db_mutex_t held = same ? id : alloc(t, DB_MUTEX_SHARED);
		DB_MUTEX *m = t.slot(id);

		if (!same) {
			ASSERT_EQ(0, MUTEX_READLOCK(&t.env, held));
		}
		std::atomic<bool> first{ false }, again{ false }, wrote{ false };
		std::atomic<int> errors{ 0 };
		/* A reader inside, for a thread of its own when not the same. */
		std::thread inside([&] {
			if (!same) {
				errors += MUTEX_READLOCK(&t.env, id) != 0;
				first = true;
				while (!again)
					std::this_thread::yield();
				errors += MUTEX_UNLOCK(&t.env, id) != 0;
			}
		});
		if (same)
			ASSERT_EQ(0, MUTEX_READLOCK(&t.env, id));
		else
			ASSERT_TRUE(eventually([&] { return first.load(); }));
		std::thread writer([&] {
			errors += MUTEX_LOCK(&t.env, id) != 0;
			wrote = true;
			errors += MUTEX_UNLOCK(&t.env, id) != 0;
		});
		ASSERT_TRUE(eventually([&] {
			int32_t v = __atomic_load_n(&m->sharecount,
			    __ATOMIC_SEQ_CST);
			return (v > 0 && (v & MUTEX_SHARE_WRITER_WAITING));
		}));
		uint32_t slept = m->rd_wait_count;
		ASSERT_EQ(0, MUTEX_READLOCK(&t.env, id));
		EXPECT_EQ(slept, m->rd_wait_count);
		EXPECT_EQ(2 | MUTEX_SHARE_WRITER_WAITING, m->sharecount);
		EXPECT_FALSE(wrote);
		ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
		if (same) {
			ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
		}
		again = true;
		inside.join();
		writer.join();
		if (!same) {
			ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, held));
		}
		EXPECT_TRUE(wrote);
		EXPECT_EQ(0, errors.load());
		EXPECT_EQ(0, m->sharecount);
		EXPECT_EQ(0, t.slot(held)->sharecount);
		EXPECT_FALSE(t.panicked());
	}
}

/*
 * A reader that holds nothing defers to a waiting writer for one sleep
 * only: a writer held out by a long reader (or one that died waiting) does
 * not keep it out, and the writer still gets in once the readers left.
 */
TEST(MutexLatch, AReaderDefersToAWaitingWriterForOneSleep)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
	DB_MUTEX *m = t.slot(id);

	ASSERT_EQ(0, MUTEX_READLOCK(&t.env, id));
	std::atomic<bool> wrote{ false };
	std::atomic<int> errors{ 0 };
	std::thread writer([&] {
		errors += MUTEX_LOCK(&t.env, id) != 0;
		wrote = true;
		errors += MUTEX_UNLOCK(&t.env, id) != 0;
	});
	ASSERT_TRUE(eventually([&] {
		return (m->sharecount == (1 | MUTEX_SHARE_WRITER_WAITING));
	}));
	std::thread reader([&] {
		errors += MUTEX_READLOCK(&t.env, id) != 0;
		EXPECT_FALSE(wrote);
		errors += MUTEX_UNLOCK(&t.env, id) != 0;
	});
	reader.join();
	EXPECT_EQ(1u, m->rd_wait_count);
	EXPECT_FALSE(wrote);
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	writer.join();
	EXPECT_TRUE(wrote);
	EXPECT_EQ(0, errors.load());
	EXPECT_EQ(0, m->sharecount);
	EXPECT_EQ(0, m->nwaiters);
	EXPECT_FALSE(t.panicked());
}

/*
 * The inline shared take makes one attempt and leaves whatever that cannot
 * settle to the full path: a latch held exclusively (the reader waits and
 * counts as having waited), a waiting writer's mark (a reader holding no
 * latch defers for one sleep; one holding a latch it took inline enters at
 * once, so the inline take must count it where the full path looks), and
 * a yield asked for.  Every release here is the inline one.
 */
TEST(MutexLatchInline, WhatTheFirstTryCannotSettleGoesTheFullWay)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	ENV *env = &t.env;

	{
		SCOPED_TRACE("held exclusively");
		db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
		DB_MUTEX *m = t.slot(id);
		ASSERT_EQ(0, MUTEX_LOCK(env, id));
		std::atomic<bool> inside{ false };
		std::atomic<int> got{ -1 }, released{ -1 };
		std::thread reader([&] {
			got = __mutex_readlock_inline(env, id);
			inside = true;
			EXPECT_EQ(1, m->sharecount);
			EXPECT_EQ(1u, __mutex_latches_held);
			released = __mutex_unlock_shared_inline(env, id);
			EXPECT_EQ(0u, __mutex_latches_held);
		});
		ASSERT_TRUE(eventually([&] {
			return (__atomic_load_n(&m->nwaiters,
			    __ATOMIC_SEQ_CST) == 1);
		}));
		EXPECT_FALSE(inside);
		ASSERT_EQ(0, MUTEX_UNLOCK(env, id));
		reader.join();
		EXPECT_EQ(0, got.load());
		EXPECT_EQ(0, released.load());
		EXPECT_EQ(1u, m->rd_wait_count);
		EXPECT_EQ(0u, m->rd_nowait_count);
		EXPECT_EQ(0, m->sharecount);
		EXPECT_EQ(0, m->nwaiters);
	}

	const struct {
		const char *what;
		bool holds_another;	/* the reader took another latch first */
		uint32_t waited;	/* its rd_wait_count on the latch */
	} marked[] = {
		{ "marked, reader holds nothing", false, 1 },
		{ "marked, reader holds a latch", true, 0 },
	};
	for (const auto &c : marked) {
		SCOPED_TRACE(c.what);
		db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
		db_mutex_t other = alloc(t, DB_MUTEX_SHARED);
		DB_MUTEX *m = t.slot(id);
		ASSERT_EQ(0, __mutex_readlock_inline(env, id));
		std::atomic<bool> wrote{ false };
		std::atomic<int> errors{ 0 };
		std::thread writer([&] {
			errors += MUTEX_LOCK(env, id) != 0;
			wrote = true;
			errors += MUTEX_UNLOCK(env, id) != 0;
		});
		ASSERT_TRUE(eventually([&] {
			return (__atomic_load_n(&m->sharecount,
			    __ATOMIC_SEQ_CST) == (1 | MUTEX_SHARE_WRITER_WAITING));
		}));
		std::thread reader([&] {
			if (c.holds_another)
				errors += __mutex_readlock_inline(env, other) != 0;
			errors += __mutex_readlock_inline(env, id) != 0;
			EXPECT_FALSE(wrote);
			/* A deferring reader's timed-out sleep drops the mark. */
			if (c.holds_another) {
				EXPECT_EQ(2 | MUTEX_SHARE_WRITER_WAITING,
				    __atomic_load_n(&m->sharecount,
				    __ATOMIC_SEQ_CST));
			}
			errors += __mutex_unlock_shared_inline(env, id) != 0;
			if (c.holds_another)
				errors += __mutex_unlock_shared_inline(env,
				    other) != 0;
			EXPECT_EQ(0u, __mutex_latches_held);
		});
		reader.join();
		EXPECT_EQ(c.waited, m->rd_wait_count);
		EXPECT_FALSE(wrote);
		/* The last reader out wakes the writer. */
		ASSERT_EQ(0, __mutex_unlock_shared_inline(env, id));
		writer.join();
		EXPECT_TRUE(wrote);
		EXPECT_EQ(0, errors.load());
		EXPECT_EQ(0, m->sharecount);
		EXPECT_EQ(0, t.slot(other)->sharecount);
		EXPECT_EQ(0, m->nwaiters);
	}

	{
		SCOPED_TRACE("a yield asked for");
		db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
		DB_MUTEX *m = t.slot(id);
		t.dbenv.flags |= DB_ENV_YIELDCPU;
		ASSERT_EQ(0, __mutex_readlock_inline(env, id));
		ASSERT_EQ(0, __mutex_readlock_inline(env, id));
		t.dbenv.flags &= ~DB_ENV_YIELDCPU;
		EXPECT_EQ(2, m->sharecount);
		EXPECT_EQ(2u, m->rd_nowait_count);
		EXPECT_EQ(2u, __mutex_latches_held);
		ASSERT_EQ(0, __mutex_unlock_shared_inline(env, id));
		ASSERT_EQ(0, __mutex_unlock_shared_inline(env, id));
		EXPECT_EQ(0, m->sharecount);
		EXPECT_EQ(0u, __mutex_latches_held);
	}
	EXPECT_FALSE(t.panicked());
}

/*
 * The inline release of a latch held shared wakes whom the general one
 * wakes: a sleeper when it frees the latch with a waiter announced, a
 * writer when the last reader leaves one waiting; a latch it finds held
 * exclusively is released as the general release does.
 */
TEST(MutexLatchInline, TheReleaseWakesAndFreesAsTheGeneralOne)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	ENV *env = &t.env;
	const struct {
		const char *what;
		int32_t mark;	/* added to the reader's count */
		int32_t after;	/* sharecount after the release */
	} cases[] = {
		{ "freed, a waiter announced", 0, 0 },
		{ "last reader, a writer waiting", MUTEX_SHARE_WRITER_WAITING,
		    MUTEX_SHARE_WRITER_WAITING },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
		DB_MUTEX *m = t.slot(id);
		ASSERT_EQ(0, __mutex_readlock_inline(env, id));
		(void)__atomic_add_fetch(&m->sharecount, c.mark,
		    __ATOMIC_SEQ_CST);
		BareSleeper sleeper(m, &m->sharecount, 1 + c.mark, false);
		ASSERT_TRUE(eventually([&] { return (sleeper.asleep()); }));
		ASSERT_EQ(0, __mutex_unlock_shared_inline(env, id));
		EXPECT_EQ(0, sleeper.woken());
		EXPECT_EQ(c.after, m->sharecount);
		EXPECT_EQ(0u, __mutex_latches_held);
		__atomic_store_n(&m->sharecount, 0, __ATOMIC_SEQ_CST);
	}

	{
		SCOPED_TRACE("held exclusively");
		db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
		DB_MUTEX *m = t.slot(id);
		ASSERT_EQ(0, MUTEX_LOCK(env, id));
		ASSERT_EQ(0, __mutex_unlock_shared_inline(env, id));
		EXPECT_EQ(0, m->sharecount);
		EXPECT_FALSE(m->flags & DB_MUTEX_LOCKED);
		ASSERT_EQ(0, __mutex_readlock_inline(env, id));
		ASSERT_EQ(0, __mutex_unlock_shared_inline(env, id));
	}

	/* Id 0 and locking off: no-ops. */
	EXPECT_EQ(0, __mutex_readlock_inline(env, MUTEX_INVALID));
	EXPECT_EQ(0, __mutex_unlock_shared_inline(env, MUTEX_INVALID));
	db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
	DB_MUTEX before = *t.slot(id);
	t.dbenv.flags |= DB_ENV_NOLOCKING;
	EXPECT_EQ(0, __mutex_readlock_inline(env, id));
	EXPECT_EQ(0, __mutex_unlock_shared_inline(env, id));
	EXPECT_EQ(0, __mutex_unlock_shared_inline(env, id));
	t.dbenv.flags &= ~DB_ENV_NOLOCKING;
	EXPECT_EQ(0, memcmp(&before, t.slot(id), sizeof(DB_MUTEX)));
	EXPECT_FALSE(t.panicked());
}

/* With locking off, or without a region, every operation is a no-op. */
TEST(MutexLock, NoOpEnvironments)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t ex = alloc(t), latch = alloc(t, DB_MUTEX_SHARED);
	DB_MUTEX before[2] = { *t.slot(ex), *t.slot(latch) };

	t.dbenv.flags |= DB_ENV_NOLOCKING;
	for (db_mutex_t id : { ex, latch }) {
		EXPECT_EQ(0, __db_tas_mutex_lock(&t.env, id));
		EXPECT_EQ(0, __db_tas_mutex_lock(&t.env, id));
		EXPECT_EQ(0, __db_tas_mutex_lock_nowait(&t.env, id));
		EXPECT_EQ(0, __db_tas_mutex_lock_shared(&t.env, id));
		EXPECT_EQ(0, __db_tas_mutex_lock_shared_nowait(&t.env, id));
		EXPECT_EQ(0, __db_tas_mutex_unlock(&t.env, id));
		EXPECT_EQ(0, __db_tas_mutex_unlock(&t.env, id));
	}
	EXPECT_EQ(0, memcmp(&before[0], t.slot(ex), sizeof(DB_MUTEX)));
	EXPECT_EQ(0, memcmp(&before[1], t.slot(latch), sizeof(DB_MUTEX)));
	t.dbenv.flags &= ~DB_ENV_NOLOCKING;

	/* Id 0 through the macros. */
	EXPECT_EQ(0, MUTEX_LOCK(&t.env, MUTEX_INVALID));
	EXPECT_EQ(0, MUTEX_UNLOCK(&t.env, MUTEX_INVALID));
	EXPECT_EQ(0, MUTEX_UNLOCK(&t.env, MUTEX_INVALID));

	/* No region at all. */
	TestMutexEnv none;
	EXPECT_EQ(0, __db_tas_mutex_lock(&none.env, 3));
	EXPECT_EQ(0, __db_tas_mutex_unlock(&none.env, 3));
	EXPECT_FALSE(t.panicked());
}

/*
 * A holder that died with waiters asleep behind it: the failure check's own
 * thread is refused at once, the sleepers keep waiting (a bounded sleep
 * each), and when the check gives the mutex back for the dead holder every
 * sleeper gets it in turn.
 */
TEST(MutexLock, FailureCheckOfADeadHolderWhileOthersSleep)
{
	const int kSleepers = 4;
	TestMutexEnv t;
	MutexRegionConfig cfg;
	cfg.spins = 1;
	ASSERT_EQ(0, t.open(cfg));
	db_mutex_t id = alloc(t);
	DB_MUTEX *m = t.slot(id);

	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	m->pid = 999999;	/* the holder is a process that died */
	std::atomic<int> errors{ 0 }, served{ 0 };
	std::vector<std::atomic<pid_t>> tids(kSleepers);
	std::vector<std::thread> sleepers;
	for (int i = 0; i < kSleepers; ++i)
		sleepers.emplace_back([&, i] {
			tids[i] = gettid();
			errors += MUTEX_LOCK(&t.env, id) != 0;
			++served;
			errors += MUTEX_UNLOCK(&t.env, id) != 0;
		});
	auto all_asleep = [&] {
		for (auto &tid : tids)
			if (tid == 0 || thread_state(tid) != 'S')
				return false;
		return (__atomic_load_n(&m->nwaiters, __ATOMIC_SEQ_CST) ==
		    kSleepers && m->tas >= MUTEX_TAS_SLEEPERS);
	};
	ASSERT_TRUE(eventually(all_asleep));

	/*
	 * Without a thread table the sleepers are threads the table does not
	 * know, which are refused like the check's own thread once they see
	 * the dead holder (after a sleep ends); the holder is reported dead to
	 * the check's thread only, as if it died after the sleepers looked.
	 */
	static thread_local bool checker = false;
	t.dbenv.is_alive = [](DB_ENV *, db_pid_t pid, db_threadid_t,
	    uint32_t) -> int { return pid != 999999 || !checker; };
	t.dbenv.flags |= DB_ENV_IN_FAILCHK;
	std::atomic<int> checked{ 1 };
	std::thread check([&] {
		checker = true;
		checked = MUTEX_LOCK(&t.env, id);
	});
	check.join();
	EXPECT_EQ(DB_RUNRECOVERY, checked.load());
	EXPECT_EQ(kSleepers, m->nwaiters);
	EXPECT_EQ(0, served.load());
	t.dbenv.flags &= ~DB_ENV_IN_FAILCHK;

	/* The check releases the mutex the dead process held. */
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	for (auto &th : sleepers)
		th.join();
	EXPECT_EQ(0, errors.load());
	EXPECT_EQ(kSleepers, served.load());
	EXPECT_EQ((uint32_t)kSleepers, m->wait_count);
	EXPECT_EQ(0, m->nwaiters);
	EXPECT_EQ(0, m->tas);
	EXPECT_FALSE(t.panicked());
}

/* During a failure check, the checking thread does not wait for the dead. */
TEST(MutexLock, FailureCheckDoesNotWaitForADeadHolder)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t);
	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	t.slot(id)->pid = 999999;	/* pretend a dead process holds it */

	t.dbenv.is_alive = [](DB_ENV *, db_pid_t pid, db_threadid_t,
	    uint32_t) -> int { return pid != 999999; };
	t.dbenv.flags |= DB_ENV_IN_FAILCHK;
	/* No thread table: the caller cannot be looked up. */
	auto start = Clock::now();
	EXPECT_EQ(DB_RUNRECOVERY, MUTEX_LOCK(&t.env, id));
	EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(40));
	EXPECT_EQ(0, t.slot(id)->nwaiters);
	t.dbenv.flags &= ~DB_ENV_IN_FAILCHK;
}

/*
 * A latch a dead thread holds exclusively (it died waiting for a lock with
 * the page latched): the failure check's reader does not wait for it
 * either.  The reader runs in a thread of its own, so that a reader that
 * waited is let in by the release at the end instead of hanging the test.
 */
TEST(MutexLock, FailureCheckReaderDoesNotWaitForADeadWriter)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t, DB_MUTEX_SHARED);
	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	t.slot(id)->pid = 999999;	/* pretend a dead process holds it */

	t.dbenv.is_alive = [](DB_ENV *, db_pid_t pid, db_threadid_t,
	    uint32_t) -> int { return pid != 999999; };
	t.dbenv.flags |= DB_ENV_IN_FAILCHK;
	std::atomic<int> got{ -1 };
	std::thread reader([&] { got = MUTEX_READLOCK(&t.env, id); });
	EXPECT_TRUE(eventually([&] { return got.load() != -1; }));
	t.dbenv.flags &= ~DB_ENV_IN_FAILCHK;
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	reader.join();
	EXPECT_EQ(DB_RUNRECOVERY, got.load());
	if (got.load() == 0) {
		EXPECT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	}
}

/*
 * Outside a failure check too, a waiter whose holder is dead (failure
 * checking configured) gets DB_RUNRECOVERY and panics the environment,
 * instead of waiting for ever: a failure check may wait behind it.
 */
TEST(MutexLock, WaiterOfADeadHolderNeedsRecovery)
{
	TestMutexEnv t;
	ASSERT_EQ(0, t.open());
	db_mutex_t id = alloc(t);
	ASSERT_EQ(0, MUTEX_LOCK(&t.env, id));
	t.slot(id)->pid = 999999;	/* pretend a dead process holds it */
	t.dbenv.is_alive = [](DB_ENV *, db_pid_t pid, db_threadid_t,
	    uint32_t) -> int { return pid != 999999; };
	std::atomic<int> got{ -1 };
	std::thread waiter([&] { got = MUTEX_LOCK(&t.env, id); });
	EXPECT_TRUE(eventually([&] { return got.load() != -1; }));
	t.slot(id)->pid = (int32_t)getpid();
	t.dbenv.is_alive = nullptr;
	ASSERT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	waiter.join();
	EXPECT_EQ(DB_RUNRECOVERY, got.load());
	EXPECT_TRUE(t.panicked());
	if (got.load() == 0) {
		EXPECT_EQ(0, MUTEX_UNLOCK(&t.env, id));
	}
}

} // namespace
