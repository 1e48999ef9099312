/*
 * mutex/mut_tas.cpp --
 *	Taking and giving back the shared-memory mutexes of the mutex region:
 *	exclusive locks with and without waiting, shared latches with and
 *	without waiting, release, and the per-mutex set-up done at allocation.
 *
 *	Threads of several processes meet in the same DB_MUTEX slots.  The
 *	fast path is one atomic compare-exchange of the slot's word: tas for
 *	an exclusive mutex, sharecount for a latch.  A thread that finds the
 *	mutex busy spins up to the region's spin count, one pause a spin, and
 *	stops early when others already wait for it (nwaiters, or the word's
 *	sleepers' mark), when it saw the mutex free and lost it to another
 *	thread, or when the mutex changed hands between two of its looks.
 *	Under steady contention a newcomer thus sleeps at once, and the holder
 *	keeps the slot's line to itself.  The waiter then
 *	announces itself in nwaiters and sleeps on the slot's atomic word
 *	with a cross-process futex (no private flag: the word lives in memory
 *	that other processes map too).  A waiter woken from a sleep does not
 *	spin again: the holder of a busy mutex releases and retakes it from
 *	its own cache, and woken waiters looking at the slot beside it would
 *	pull the line away from it on every look.  __db_tas_mutex_lock_sleep
 *	skips the first spinning too: one attempt before each sleep, for
 *	waits known to be long.
 *
 *	A sleep on a hot mutex held briefly seldom happens: between the mark
 *	and the kernel's look at the word the holder releases and retakes it,
 *	and the futex call returns at once.  A waiter that marked again at
 *	once would make nearly every release of the holder a wake-up call that
 *	finds nobody asleep, and each mark pulls the slot's line away from the
 *	holder; one hot mutex then moved at a third of the rate of an
 *	uncontended one.  So an exclusive waiter whose sleep found the word
 *	changed spins again, the region's spin count with one pause a spin,
 *	without looking at the slot, and only then marks the word (the mark
 *	takes a free mutex): the holder runs unmarked meanwhile, without
 *	system calls.  It costs such a waiter at most one spinning's delay
 *	after the mutex is freed; a waiter that really slept is woken by the
 *	release and goes straight to the mark.  Every waiter does so, however
 *	many wait: waiters that marked again at once kept nearly every release
 *	of the holder marked, each release a wake-up call and each mark a
 *	transfer of the slot's line, and 16 and 32 threads ran at four fifths
 *	of a process-shared pthread mutex's rate.  Where threads outnumber
 *	processors the spinning waiters take processors that others could use;
 *	with 32 threads on 15 processors the holder still ran mostly unmarked,
 *	and faster than with the waiters marking at once.
 *
 *	An exclusive mutex's word is a three-state lock while no hand-over is
 *	asked for: 0 free, MUTEX_TAS_HELD taken, MUTEX_TAS_SLEEPERS taken with
 *	the sleepers' mark (a thread may sleep on the word).  Before each
 *	sleep a waiter puts the mark in, taking the mutex marked if that step
 *	finds it free, and it sleeps only on a marked value; a woken waiter
 *	goes straight back to that step.  A thread that waited thus holds the
 *	mutex marked, since others may sleep beside it.  The release of an
 *	unmarked word makes no system call; the release of a marked one always
 *	asks the kernel to wake one sleeper.
 *
 *	nwaiters counts the announced waiters: raised before a thread's first
 *	sleep and lowered when it has the mutex or gives up, it counts waiters
 *	that are awake as well as those asleep, and one about to sleep may not
 *	be counted yet when a release looks.  It stops newcomers from spinning
 *	and decides the wake-ups of latches; it does not decide those of an
 *	exclusive mutex.  A release that skipped the call when nwaiters showed
 *	no other waiter lets the thread that had the mutex take it straight
 *	back while the thread it woke tries too, and the two then move the
 *	slot's line between them on every acquisition: one hot mutex between
 *	two threads ran at between a third and two thirds of the rate.  The
 *	call that finds nobody asleep costs the releasing thread a system
 *	call, during which the other takes the mutex many times from its own
 *	cache.
 *
 *	A holder that releases and retakes at once wins every race against a
 *	sleeper that is only waking up.  So a waiter that was woken twice and
 *	lost the mutex both times, and has waited a millisecond or more since
 *	its first sleep, marks the word MUTEX_TAS_HANDOFF when it goes to
 *	sleep again, listening also on the futex's hand-over channel; the
 *	release of a word so marked leaves it MUTEX_TAS_GRANTED, which only
 *	such a starving waiter may take, and wakes one starving sleeper (the
 *	kernel wakes them in the order they slept).  When none was asleep, the
 *	release takes the grant back and frees the mutex as usual.  A grant
 *	keeps the mutex from everybody until the woken waiter runs, which is a
 *	scheduling delay, longer still when threads outnumber processors; on a
 *	hot mutex the waiters woken by its marked releases lose a race or two
 *	within microseconds and get it soon after, and handing it over to each
 *	of them cost 16 and 32 threads a sixth of their throughput.  The
 *	millisecond keeps the hand-over for the waiters that really starve,
 *	which lose every race for as long as the holder keeps retaking.
 *	Because the futex sleeps only while the word still holds the value the
 *	sleeper saw, a release between the look and the sleep cannot be
 *	missed.  The sleeps are bounded all the same (50 ms doubling to 1000
 *	ms), so that a holder that dies without releasing costs at most one
 *	second and a panic raised elsewhere is noticed after the current
 *	sleep.
 *
 *	A writer on a shared latch that finds readers inside adds
 *	MUTEX_SHARE_WRITER_WAITING to sharecount.  A reader that holds no
 *	latch itself then waits instead of entering, and the last reader to
 *	leave wakes the writer (on the futex's writer channel), so that a
 *	steady stream of readers cannot keep a writer out.  A thread that
 *	holds a latch already (each thread counts the latches it took) enters
 *	all the same: it may hold the very latch the writer waits for, or one
 *	a reader inside waits for, and holding it back would deadlock.  A
 *	reader also stops waiting for a writer after one sleep, woken or not:
 *	it cannot know whether it holds an exclusive mutex that a reader inside
 *	waits for, and a stream of writers must not keep readers out either.
 *	A reader that slept wakes the next sleeping reader when it enters,
 *	unless a writer waits: readers let in beside a waiting writer, each
 *	waking the next, would form a stream that keeps the writer out.
 *
 *	States of one mutex (M = DB_MUTEX_LOCKED in flags):
 *
 *	  exclusive mutex:  free (tas 0, !M)
 *	                      --__db_tas_mutex_acquire-->  held (tas 1-3, M)
 *	                      --__db_tas_mutex_unlock-->   free, or handed
 *	                      over (tas 4, !M) when tas was 3
 *	                    handed over --acquire by a starving waiter--> held
 *	                      --unlock finding no starving sleeper--> free
 *	  shared latch:     free (sharecount 0)
 *	                      --acquire_shared-->  read-held (sharecount n > 0)
 *	                      --unlock (n times)-> free
 *	                    read-held --a writer waits-->  n + WRITER_WAITING
 *	                      --unlock (n times)-> WRITER_WAITING, the writer
 *	                      woken --acquire--> write-held
 *	                    free --acquire-->  write-held (sharecount -1024, M)
 *	                      --unlock-->      free
 *
 *	Invariants:
 *	  1. tas and sharecount change only by atomic exchange, compare-
 *	     exchange and add; nwaiters only by atomic add.
 *	  2. M is set by the thread that just won the atomic take and cleared
 *	     by the releasing thread before the atomic release, so a thread
 *	     that wins the take never sees M set unless the slot is corrupt.
 *	  3. A thread raises nwaiters once, before its first sleep, and lowers
 *	     it once, when it acquires the mutex or gives up.
 *	  4. A thread sleeps on an exclusive mutex only on a marked value
 *	     (SLEEPERS, HANDOFF or GRANTED) that it read or wrote in the word.
 *	  5. Every release wakes at most one sleeper (a grant that woke no
 *	     starving sleeper is freed, and then wakes any one).
 *
 *	Why no wake-up is lost on an exclusive mutex:
 *	  a. The kernel queues a sleeper only if the word still holds the
 *	     value it sleeps on, and does so atomically with respect to every
 *	     wake call on the word: a sleeper is either queued before the word
 *	     changes from that value, or finds it changed and looks again.
 *	  b. The word leaves a marked value only by a release (SLEEPERS to 0,
 *	     HANDOFF to GRANTED), which makes a wake call after its atomic
 *	     step; by the release taking back a grant nobody took (GRANTED to
 *	     0), again followed by a wake call; by a starving waiter taking a
 *	     grant (GRANTED to HANDOFF) or raising the mark (SLEEPERS to
 *	     HANDOFF), both still marked.  So every sleeper queued on a marked
 *	     value is behind a wake call still to come.
 *	  c. A wake call wakes one sleeper, which then either takes the mutex
 *	     marked or marks the word again before it sleeps: the responsibility
 *	     for the sleepers still queued passes to it, and the release after
 *	     its take (or after its mark) wakes the next.  Meanwhile the word
 *	     may read 0 or HELD with sleepers queued, and newcomers take it
 *	     unmarked; their releases owe nothing, the woken thread's mark
 *	     comes after them.
 *	  d. A woken thread that gives up (a panic, a failure check refusing
 *	     to wait for a dead holder) does not pass the wake on; the sleepers
 *	     behind it wake at the end of their bounded sleeps.
 *	  e. A latch keeps the rule of nwaiters instead: a sleeper raises it
 *	     (invariant 3) before the kernel compares the word, the release
 *	     changes the word before it reads nwaiters, all in one total order
 *	     (sequentially consistent operations), so either the sleep finds
 *	     the word changed or the release sees the waiter and wakes one.
 *
 *	The mutex region and its slots are mut_region.cpp's and mut_alloc.cpp's;
 *	the statistics these counters feed are mut_stat.cpp's.
 */
#include "kdb_int.h"
#include "mutex/mut_fast.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

/* Sleep bounds, in milliseconds. */
#define	MUTEX_SLEEP_FIRST	50
#define	MUTEX_SLEEP_MAX		1000

/*
 * A waiter woken this many times that found the mutex taken each time, and
 * waiting for at least MUTEX_STARVE_NS since its first sleep, asks for it
 * to be handed over (MUTEX_TAS_HANDOFF).
 */
#define	MUTEX_STARVE_WAKEUPS	2
#define	MUTEX_STARVE_NS		1000000ULL

/* What one futex wait came back from. */
#define	MUTEX_WAIT_CHANGED	0	/* the word no longer held the value */
#define	MUTEX_WAIT_WOKEN	1	/* a wake-up or a signal */
#define	MUTEX_WAIT_TIMEDOUT	2

/*
 * The latches (DB_MUTEX_SHARED mutexes, in either form) the calling thread
 * took and has not given back.  A latch given back by another thread than
 * the one that took it leaves the taker's count high, which only costs
 * that thread its deference to waiting writers.
 */
__thread uint32_t __mutex_latches_held
    __attribute__((tls_model("initial-exec")));

/* The wait argument of __db_tas_mutex_acquire besides 0 and 1. */
#define	MUTEX_WAIT_SLEEP	2

static int __db_tas_mutex_acquire(ENV *, db_mutex_t, int);
static int __db_tas_mutex_acquire_shared(ENV *, db_mutex_t, int);

/* One pause instruction between spins: eases the bus and the sibling core. */
static inline void
__mutex_cpu_pause(void)
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#elif defined(__aarch64__)
	__asm__ __volatile__("yield");
#endif
}

/* A time read from the monotonic clock, in nanoseconds. */
static inline uint64_t
__mutex_ns(const struct timespec *ts)
{
	return ((uint64_t)ts->tv_sec * 1000000000ULL + (uint64_t)ts->tv_nsec);
}

/* Nanoseconds since start, a time __mutex_ns gave; 0 if the clock fails. */
static inline uint64_t
__mutex_waited_ns(uint64_t start)
{
	struct timespec ts;

	if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
		return (0);
	return (__mutex_ns(&ts) - start);
}

/*
 * __mutex_futex_wait --
 *	Sleep on *word while it holds val, for at most ms milliseconds,
 *	listening on the wake-up channels of channels.  A wake-up, a timeout,
 *	a signal and a word that already changed all return 0, *howp saying
 *	which (MUTEX_WAIT_*): the caller looks at the mutex again in every
 *	case.  *startp, when given and still 0, is set to the time the call
 *	began (__mutex_ns): the start of a waiter's first sleep.
 */
static int
__mutex_futex_wait(int32_t *word, int32_t val, uint32_t ms,
    uint32_t channels, int *howp, uint64_t *startp)
{
	struct timespec ts;
	int ret;

	/* The bitset form takes a deadline on the monotonic clock. */
	if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
		return (errno);
	if (startp != NULL && *startp == 0)
		*startp = __mutex_ns(&ts);
	ts.tv_sec += ms / 1000;
	ts.tv_nsec += (long)(ms % 1000) * 1000000L;
	if (ts.tv_nsec >= 1000000000L) {
		++ts.tv_sec;
		ts.tv_nsec -= 1000000000L;
	}
	ret = 0;
	*howp = MUTEX_WAIT_WOKEN;
	if (syscall(SYS_futex, word, FUTEX_WAIT_BITSET, val, &ts, NULL,
	    channels) == -1)
		switch (errno) {
		case EAGAIN:
			*howp = MUTEX_WAIT_CHANGED;
			break;
		case ETIMEDOUT:
			*howp = MUTEX_WAIT_TIMEDOUT;
			break;
		case EINTR:
			break;
		default:
			ret = errno;
			break;
		}
	return (ret);
}

/*
 * __mutex_futex_wake --
 *	Wake one thread sleeping on *word and listening on one of channels;
 *	*wokenp is set to the number woken (0 or 1).
 */
static int
__mutex_futex_wake(int32_t *word, uint32_t channels, long *wokenp)
{
	long n;

	*wokenp = 0;
	if ((n = syscall(SYS_futex,
	    word, FUTEX_WAKE_BITSET, 1, NULL, NULL, channels)) == -1)
		return (errno);
	*wokenp = n;
	return (0);
}

/*
 * __mutex_has_waiters --
 *	Whether a thread announced a wait on a latch (nwaiters), and so may
 *	sleep on its word.  A waiter raises nwaiters before its first sleep,
 *	and a sleep lasts only while the word holds the busy value the waiter
 *	saw; a release changes the word before it reads nwaiters, so either
 *	the sleep finds the word changed or the release sees the waiter.  (A
 *	word that was freed and taken back to that value meanwhile is freed
 *	again by a release that sees the waiter.)  The load reads the slot's
 *	line, which the release has just written.
 */
static inline int
__mutex_has_waiters(DB_MUTEX *mutexp)
{
	return (__atomic_load_n(&mutexp->nwaiters, __ATOMIC_SEQ_CST) > 0);
}

char *
__mutex_thread_text(ENV *env, int pid, uint32_t tid, char *buf)
{
	DB_ENV *dbenv;

	dbenv = env->dbenv;
	if (dbenv->thread_id_string != NULL)
		return (dbenv->thread_id_string(dbenv, pid, tid, buf));
	(void)snprintf(buf, MUTEX_THREADID_STRLEN, "%lld/%llu",
	    (long long)pid, (unsigned long long)tid);
	return (buf);
}

/*
 * __db_tas_mutex_lock --
 *	Take a mutex exclusively, waiting.  A free exclusive mutex, with no
 *	thread tracking and no yield asked for, is taken here without the
 *	frame of the full acquisition; everything else goes there.  A lock
 *	bit already set goes there too, to be reported as corruption.
 */
int
__db_tas_mutex_lock(ENV *env, db_mutex_t id)
{
	if (env != NULL && __mutex_lock_first_try(env, id))
		return (0);
	return (__db_tas_mutex_acquire(env, id, 1));
}

/*
 * __db_tas_mutex_lock_full --
 *	Take a mutex exclusively, waiting, after a first try inline
 *	(__mutex_lock_inline) did not take it.
 */
int
__db_tas_mutex_lock_full(ENV *env, db_mutex_t id)
{
	return (__db_tas_mutex_acquire(env, id, 1));
}

/*
 * __mutex_holder_id_slow --
 *	Record the caller as a mutex's holder through the environment's
 *	thread-identification hook: an application's hook, or the default one
 *	in a thread whose id is not cached yet (__mutex_holder_set).
 */
void __attribute__((noinline))
__mutex_holder_id_slow(ENV *env, DB_MUTEX *mutexp)
{
	__mutex_thread_id(env, &mutexp->pid, &mutexp->tid);
}

/*
 * __db_tas_mutex_lock_sleep --
 *	Take a mutex exclusively, sleeping at once when it is busy instead of
 *	spinning first: for a thread that waits on a mutex another thread
 *	releases only after a long operation (a committer parked until a log
 *	sync covers it), where spinning would only take processor time from
 *	the threads doing the work.
 */
int
__db_tas_mutex_lock_sleep(ENV *env, db_mutex_t id)
{
	return (__db_tas_mutex_acquire(env, id, MUTEX_WAIT_SLEEP));
}

int
__db_tas_mutex_lock_nowait(ENV *env, db_mutex_t id)
{
	return (__db_tas_mutex_acquire(env, id, 0));
}

/*
 * __db_tas_mutex_lock_shared --
 *	Take a latch shared, waiting.  A latch that no writer holds or waits
 *	for, with no thread tracking and no yield asked for, is taken here
 *	without the frame of the full acquisition; everything else goes there.
 */
int
__db_tas_mutex_lock_shared(ENV *env, db_mutex_t id)
{
	if (env != NULL && __mutex_readlock_first_try(env, id))
		return (0);
	return (__db_tas_mutex_acquire_shared(env, id, 0));
}

/*
 * __db_tas_mutex_lock_shared_full --
 *	Take a latch shared, waiting, after a first try inline
 *	(__mutex_readlock_inline) did not take it.
 */
int
__db_tas_mutex_lock_shared_full(ENV *env, db_mutex_t id)
{
	return (__db_tas_mutex_acquire_shared(env, id, 0));
}

int
__db_tas_mutex_lock_shared_nowait(ENV *env, db_mutex_t id)
{
	return (__db_tas_mutex_acquire_shared(env, id, 1));
}

/*
 * __mutex_acquisitions --
 *	The exclusive acquisitions of a mutex so far.  The holder bumps one of
 *	the two counts at each take, so a spinner that sees the sum move while
 *	the word always read busy knows that the mutex changed hands between
 *	its looks: spinning on has little chance against a holder that keeps
 *	re-taking the mutex from a warm cache, and only slows that holder.
 */
static inline uint32_t
__mutex_acquisitions(const DB_MUTEX *mutexp)
{
	return (__atomic_load_n(&mutexp->wait_count, __ATOMIC_RELAXED) +
	    __atomic_load_n(&mutexp->nowait_count, __ATOMIC_RELAXED));
}

/* The spin count in force: the region's, never below 1. */
static inline uint32_t
__mutex_spins(ENV *env)
{
	uint32_t spins;

	spins = __atomic_load_n(
	    &MUTEX_REGION(env)->stat.stat_tas_spins, __ATOMIC_RELAXED);
	return (spins == 0 ? 1 : spins);
}

/*
 * __mutex_spin_away --
 *	Spend the spin count in pauses without touching the slot: for an
 *	announced waiter on an exclusive mutex whose sleep found the word
 *	changed.  Its next mark would only make the holder's next release a
 *	wake-up call, and its look would pull the slot's line away from it.
 */
static inline void
__mutex_spin_away(ENV *env)
{
	uint32_t nspins;

	for (nspins = __mutex_spins(env); nspins > 0; --nspins)
		__mutex_cpu_pause();
}

/*
 * __mutex_tas_takeable --
 *	Whether a waiter may try to take an exclusive mutex whose word reads
 *	val: a free one, and a handed-over one when the waiter asked for it.
 */
static inline int
__mutex_tas_takeable(int32_t val, int starving)
{
	return (val == 0 || (starving && val == MUTEX_TAS_GRANTED));
}

/*
 * __mutex_tas_mark --
 *	Mark an exclusive mutex's word before its waiter sleeps on it, so that
 *	the release wakes a sleeper (and, for a starving waiter, hands the
 *	mutex over); a mutex found free, or handed over to a starving waiter,
 *	is taken with the mark instead.  Returns 0 when the mutex was taken,
 *	else the value to sleep on.  A waiter that is not starving leaves a
 *	handed-over word alone: it belongs to the waiter that asked.
 */
static int32_t
__mutex_tas_mark(int32_t *word, int starving)
{
	int32_t cur, want;

	want = starving ? MUTEX_TAS_HANDOFF : MUTEX_TAS_SLEEPERS;
	cur = __atomic_load_n(word, __ATOMIC_SEQ_CST);
	for (;;) {
		if (__mutex_tas_takeable(cur, starving)) {
			if (__atomic_compare_exchange_n(word, &cur, want, 0,
			    __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
				return (0);
			continue;
		}
		if (cur == MUTEX_TAS_GRANTED || cur >= want)
			return (cur);
		if (__atomic_compare_exchange_n(word, &cur, want, 0,
		    __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
			return (want);
	}
}

/*
 * __mutex_share_writable --
 *	Whether a writer may take a shared latch whose word reads val: a free
 *	one, and one whose readers all left while a writer waited.
 */
static inline int
__mutex_share_writable(int32_t val)
{
	return (val == 0 || val == MUTEX_SHARE_WRITER_WAITING);
}

/*
 * __mutex_share_mark --
 *	Mark a shared latch's word before a writer sleeps on it, so that new
 *	readers wait and the last reader to leave wakes a writer; a latch
 *	found free, or left by its readers, is taken instead.  Returns 0 when
 *	the latch was taken, else the value to sleep on.
 */
static int32_t
__mutex_share_mark(int32_t *word)
{
	int32_t cur;

	cur = __atomic_load_n(word, __ATOMIC_SEQ_CST);
	for (;;) {
		if (__mutex_share_writable(cur)) {
			if (__atomic_compare_exchange_n(word, &cur,
			    MUTEX_SHARE_ISEXCLUSIVE, 0,
			    __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
				return (0);
			continue;
		}
		if (cur == MUTEX_SHARE_ISEXCLUSIVE ||
		    (cur & MUTEX_SHARE_WRITER_WAITING))
			return (cur);
		if (__atomic_compare_exchange_n(word, &cur,
		    cur | MUTEX_SHARE_WRITER_WAITING, 0,
		    __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
			return (cur | MUTEX_SHARE_WRITER_WAITING);
	}
}

/*
 * __mutex_holder_dead --
 *	During a failure check the holder of a busy mutex may be dead, and
 *	the check's own thread (or one the thread table does not know) must
 *	not wait for it: DB_RUNRECOVERY then, else 0.  *ipp keeps the
 *	caller's lookup, done once per acquisition.
 */
static int
__mutex_holder_dead(ENV *env, DB_MUTEX *mutexp, DB_THREAD_INFO **ipp)
{
	DB_ENV *dbenv;

	dbenv = env->dbenv;
	if (!F_ISSET(dbenv, DB_ENV_IN_FAILCHK) || *ipp != NULL ||
	    dbenv->is_alive == NULL ||
	    dbenv->is_alive(dbenv, mutexp->pid, mutexp->tid, 0))
		return (0);
	/* A block left THREAD_OUT is still the thread's: it may wait. */
	(void)__env_thread_info_set(env, ipp, THREAD_LOOKUP);
	if (*ipp == NULL || (*ipp)->dbth_state == THREAD_FAILCHK)
		return (DB_RUNRECOVERY);
	return (0);
}

/*
 * __mutex_holder_gone --
 *	A waiter whose sleep timed out, with failure checking configured
 *	(is_alive): a mutex that a dead thread holds is held for ever, and a
 *	failure check may itself be queued behind this waiter.  The holder
 *	is looked at twice, a millisecond apart, so that a new holder that
 *	has set the lock bit but not yet its id is not taken for the dead
 *	one before it; then the environment needs recovery: DB_RUNRECOVERY.
 */
static int
__mutex_holder_gone(ENV *env, DB_MUTEX *mutexp)
{
	DB_ENV *dbenv;
	uint32_t tid;
	int32_t pid;
	char buf[MUTEX_THREADID_STRLEN];

	dbenv = env->dbenv;
	if (dbenv->is_alive == NULL ||
	    !(MUTEX_FLAGS(mutexp) & DB_MUTEX_LOCKED))
		return (0);
	pid = mutexp->pid;
	tid = mutexp->tid;
	if (pid == 0 || dbenv->is_alive(dbenv, pid, tid, 0))
		return (0);
	__os_yield(env, 0, 1000);
	if (!(MUTEX_FLAGS(mutexp) & DB_MUTEX_LOCKED) || mutexp->pid != pid ||
	    mutexp->tid != tid || dbenv->is_alive(dbenv, pid, tid, 0))
		return (0);
	__db_errx(env, "a mutex is held by thread %s, which is dead",
	    __mutex_thread_text(env, pid, tid, buf));
	(void)__env_panic(env, DB_RUNRECOVERY);
	return (DB_RUNRECOVERY);
}

/*
 * __db_tas_mutex_acquire --
 *	Take a mutex exclusively; with wait clear, make exactly one attempt
 *	and return DB_LOCK_NOTGRANTED when the mutex is busy; with
 *	MUTEX_WAIT_SLEEP, make one attempt before each sleep instead of
 *	spinning.
 *
 *	A waiter on an exclusive mutex that was woken MUTEX_STARVE_WAKEUPS
 *	times and lost the mutex each time (a holder that releases and takes
 *	it again at once wins every race against a thread still waking up),
 *	MUTEX_STARVE_NS or more after its first sleep, becomes starving: it marks the word MUTEX_TAS_HANDOFF, and the next
 *	release hands the mutex to a starving sleeper instead of freeing it.
 *	Starving sleepers are woken in the order they went to sleep, so each
 *	gets the mutex within as many releases as there are starving waiters.
 */
static int
__db_tas_mutex_acquire(ENV *env, db_mutex_t id, int wait)
{
	DB_ENV *dbenv;
	DB_MUTEX *mutexp;
	DB_THREAD_INFO *ip;
	uint32_t mflags, nspins, ms, seen, wakeups;
	uint64_t slept;
	int32_t *word, busyval, takeval;
	int announced, how, lost, ret, shared, starving, takeable;
	char buf[MUTEX_THREADID_STRLEN];

	if (MUTEX_OFF(env))
		return (0);

	dbenv = env->dbenv;
	mutexp = MUTEXP_SET(env, id);
	shared = (MUTEX_FLAGS(mutexp) & DB_MUTEX_SHARED) != 0;
	word = shared ? &mutexp->sharecount : &mutexp->tas;

	ip = NULL;
	announced = starving = 0;
	how = MUTEX_WAIT_WOKEN;
	wakeups = 0;
	slept = 0;
	ms = MUTEX_SLEEP_FIRST;
	ret = 0;
	for (;;) {
		/*
		 * Look-and-spin before the first sleep only.  A waiter woken
		 * from the futex does not look while spinning again: a holder
		 * that keeps the mutex busy keeps it warm in its own cache, and
		 * woken waiters looking at the slot beside it would only pull
		 * the line away from it on every look.  On an exclusive mutex
		 * it goes straight to the mark, which takes a free word with
		 * the mark in the same atomic step; a writer on a latch makes
		 * one attempt first.
		 */
		if (announced && !shared) {
			if ((ret = __mutex_holder_dead(env, mutexp, &ip)) != 0)
				goto out;
			nspins = 0;
			/*
			 * The last sleep found the word changed before the
			 * kernel queued us: the mutex is hot and held briefly.
			 * The waiter spins away from the slot before marking
			 * again (the spin count, one pause a spin, no look at
			 * the line); see the file comment.
			 */
			if (how == MUTEX_WAIT_CHANGED &&
			    wait != MUTEX_WAIT_SLEEP)
				__mutex_spin_away(env);
		} else if (wait == MUTEX_WAIT_SLEEP || announced) {
			__mutex_slot_claim(mutexp);
			nspins = 1;
		} else
			nspins = __mutex_spins(env);
		/*
		 * A waiter going straight to the mark does not look at the slot
		 * first: a plain load would fetch the line shared, and the mark
		 * would then have to fetch it again for writing, a second
		 * transfer away from the holder on each pass.
		 */
		seen = nspins > 0 ? __mutex_acquisitions(mutexp) : 0;
		for (; nspins > 0; --nspins) {
			/*
			 * The atomic word says whether the mutex is free; the
			 * lock bit is checked after a successful take, where a
			 * bit still set means a corrupt slot.
			 */
			busyval = __atomic_load_n(word, __ATOMIC_RELAXED);
			/*
			 * Seen free: a take that fails lost it to another.  A
			 * holder that changed since the spinning began (the
			 * acquisition counts moved) means the mutex was freed
			 * and taken again unseen: lost as well.
			 */
			takeable = shared ? __mutex_share_writable(busyval) :
			    __mutex_tas_takeable(busyval, starving);
			lost = (shared ? takeable : busyval == 0) || (!shared &&
			    __mutex_acquisitions(mutexp) != seen);
			/*
			 * What a take writes into the word: a thread that
			 * announced a wait takes with the sleepers' mark, since
			 * others may sleep beside it, whom its release must
			 * wake.
			 */
			takeval = shared ? MUTEX_SHARE_ISEXCLUSIVE :
			    starving ? MUTEX_TAS_HANDOFF :
			    announced ? MUTEX_TAS_SLEEPERS : MUTEX_TAS_HELD;
			if (takeable && __atomic_compare_exchange_n(word,
			    &busyval, takeval, 0,
			    __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
				goto taken;

			/* Busy. */
			if ((ret = __mutex_holder_dead(env, mutexp, &ip)) != 0)
				goto out;
			if (!wait) {
				ret = DB_LOCK_NOTGRANTED;
				goto out;
			}
			/*
			 * Readers inside a latch: ask new ones to wait, so that
			 * those inside leave it free.
			 */
			if (shared && busyval > 0 &&
			    !(busyval & MUTEX_SHARE_WRITER_WAITING))
				(void)__atomic_compare_exchange_n(word,
				    &busyval,
				    busyval | MUTEX_SHARE_WRITER_WAITING, 0,
				    __ATOMIC_SEQ_CST, __ATOMIC_RELAXED);
			/*
			 * Stop spinning early when others already wait for the
			 * mutex (or it is handed over), or when it was free and
			 * another thread took it first: more spinners would
			 * only add traffic on the slot's cache line and delay
			 * the holder.  (nwaiters is on the line just read.)
			 */
			if (lost || (!shared && (busyval >= MUTEX_TAS_SLEEPERS ||
			    __atomic_load_n(&mutexp->nwaiters,
			    __ATOMIC_RELAXED) > 0)))
				break;
			__mutex_cpu_pause();
		}

		/* Spins used up: announce ourselves once, then sleep. */
		__mutex_slot_claim(mutexp);
		if (!announced) {
			(void)__atomic_add_fetch(
			    &mutexp->nwaiters, 1, __ATOMIC_SEQ_CST);
			announced = 1;
		}
		if (shared) {
			if ((busyval = __mutex_share_mark(word)) == 0)
				goto taken;
		} else {
			if (wakeups >= MUTEX_STARVE_WAKEUPS && !starving &&
			    __mutex_waited_ns(slept) >= MUTEX_STARVE_NS)
				starving = 1;
			if ((busyval = __mutex_tas_mark(word, starving)) == 0)
				goto taken;
		}
		if ((ret = __mutex_futex_wait(word, busyval, ms,
		    shared ? MUTEX_FUTEX_PLAIN | MUTEX_FUTEX_WRITER :
		    starving ? MUTEX_FUTEX_PLAIN | MUTEX_FUTEX_HANDOFF :
		    MUTEX_FUTEX_PLAIN, &how, &slept)) != 0) {
			__db_err_system(env, ret, MTX_MSG_LOCK_FAILED);
			ret = __env_panic(env, ret);
			goto out;
		}
		/* A word that changed before the sleep is no wake-up. */
		if (how != MUTEX_WAIT_CHANGED) {
			if ((ms <<= 1) > MUTEX_SLEEP_MAX)
				ms = MUTEX_SLEEP_MAX;
			++wakeups;
		}
		if (how == MUTEX_WAIT_TIMEDOUT && !shared &&
		    (ret = __mutex_holder_gone(env, mutexp)) != 0)
			goto out;

		/*
		 * A panicked environment stops every waiter.  The refusal is
		 * DB_RUNRECOVERY whatever the panic report says: a waiter that
		 * returned anything else would run without the mutex.
		 */
		if (PANIC_ISSET(env)) {
			(void)__env_panic_report(env);
			ret = DB_RUNRECOVERY;
			goto out;
		}
	}

taken:
	if ((mflags = MUTEX_FLAGS(mutexp)) & DB_MUTEX_LOCKED) {
		__db_errx(env, MTX_MSG_ALREADY_LOCKED, __mutex_thread_text(
		    env, mutexp->pid, mutexp->tid, buf));
		ret = __env_panic(env, EACCES);
		goto out;
	}
	__mutex_holder_set(env, dbenv, mutexp, mflags, announced);
	if (shared)
		++__mutex_latches_held;
	if (F_ISSET(dbenv, DB_ENV_YIELDCPU))
		__os_yield(env, 0, 0);

out:	if (announced)
		(void)__atomic_sub_fetch(&mutexp->nwaiters, 1, __ATOMIC_SEQ_CST);
	return (ret);
}

/*
 * __db_tas_mutex_acquire_shared --
 *	Take a latch shared; with nowait set, return DB_LOCK_NOTGRANTED when
 *	it is held exclusively.
 *
 *	A waiting call by a thread that holds no latch defers to a waiting
 *	writer (MUTEX_SHARE_WRITER_WAITING) until its first sleep ends; a
 *	no-wait call never waits, so it enters beside a waiting writer.  A
 *	deferring reader whose sleep timed out on an unchanged word takes the
 *	writer's mark away: a writer that still waits is woken by the next
 *	release all the same, and one that died waiting must not slow every
 *	later reader by a sleep.
 */
static int
__db_tas_mutex_acquire_shared(ENV *env, db_mutex_t id, int nowait)
{
	DB_MUTEX *mutexp;
	DB_THREAD_INFO *ip;
	uint32_t nspins, ms;
	int32_t count;
	long woken;
	int announced, deferring, how, ret;

	if (MUTEX_OFF(env))
		return (0);

	mutexp = MUTEXP_SET(env, id);

	announced = 0;
	deferring = !nowait && __mutex_latches_held == 0;
	ms = MUTEX_SLEEP_FIRST;
	ip = NULL;
	ret = 0;
	for (;;) {
		/* Like a writer, a reader spins before its first sleep only. */
		for (nspins = announced ? 1 : __mutex_spins(env); nspins > 0;) {
			count = __atomic_load_n(
			    &mutexp->sharecount, __ATOMIC_RELAXED);
			if (count == MUTEX_SHARE_ISEXCLUSIVE || (deferring &&
			    (count & MUTEX_SHARE_WRITER_WAITING))) {
				if (nowait) {
					ret = DB_LOCK_NOTGRANTED;
					goto out;
				}
				--nspins;
				__mutex_cpu_pause();
				continue;
			}
			/* Another reader got in between: try again, free. */
			if (__atomic_compare_exchange_n(&mutexp->sharecount,
			    &count, count + 1, 0,
			    __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
				goto taken;
		}

		if (!announced) {
			(void)__atomic_add_fetch(
			    &mutexp->nwaiters, 1, __ATOMIC_SEQ_CST);
			announced = 1;
		}
		if ((ret = __mutex_futex_wait(&mutexp->sharecount, count, ms,
		    MUTEX_FUTEX_PLAIN | MUTEX_FUTEX_READER, &how, NULL)) != 0) {
			__db_err_system(env, ret, MTX_MSG_RDLOCK_FAILED);
			ret = __env_panic(env, ret);
			goto out;
		}
		if (how != MUTEX_WAIT_CHANGED) {
			if (how == MUTEX_WAIT_TIMEDOUT && deferring &&
			    count != MUTEX_SHARE_ISEXCLUSIVE)
				(void)__atomic_compare_exchange_n(
				    &mutexp->sharecount, &count,
				    count & ~MUTEX_SHARE_WRITER_WAITING, 0,
				    __ATOMIC_SEQ_CST, __ATOMIC_RELAXED);
			deferring = 0;
			if ((ms <<= 1) > MUTEX_SLEEP_MAX)
				ms = MUTEX_SLEEP_MAX;
		}
		if (PANIC_ISSET(env)) {
			(void)__env_panic_report(env);
			ret = DB_RUNRECOVERY;
			goto out;
		}
		/*
		 * A failure check reading a page whose latch a dead thread
		 * holds (one that died waiting for a lock with the page
		 * latched) would wait for ever: it needs recovery.
		 */
		if (count == MUTEX_SHARE_ISEXCLUSIVE &&
		    (ret = __mutex_holder_dead(env, mutexp, &ip)) != 0)
			goto out;
	}

taken:
	++__mutex_latches_held;
	/* Readers race on these; they are statistics only. */
	if (announced)
		__atomic_add_fetch(&mutexp->rd_wait_count, 1, __ATOMIC_RELAXED);
	else
		__atomic_add_fetch(
		    &mutexp->rd_nowait_count, 1, __ATOMIC_RELAXED);
	if (F_ISSET(env->dbenv, DB_ENV_YIELDCPU))
		__os_yield(env, 0, 0);

out:	if (announced) {
		/*
		 * Readers that slept behind a writer wake one at a time: a
		 * release wakes one sleeper, and each reader that got in
		 * after a sleep wakes the next, unless a writer waits now.
		 * A reader let in beside a waiting writer (its one sleep
		 * over) must not wake the next: woken, that one would stop
		 * deferring too, come in and wake another, and a chain of
		 * such readers, each leaving only after the next came in,
		 * would keep the latch from ever draining for the writer.
		 * The readers left asleep are woken by the writer's release,
		 * or come in when their own sleep ends.
		 */
		(void)__atomic_sub_fetch(&mutexp->nwaiters, 1, __ATOMIC_SEQ_CST);
		if (ret == 0 && !(__atomic_load_n(&mutexp->sharecount,
		    __ATOMIC_SEQ_CST) & MUTEX_SHARE_WRITER_WAITING) &&
		    __mutex_has_waiters(mutexp) &&
		    (ret = __mutex_futex_wake(&mutexp->sharecount,
		    MUTEX_FUTEX_READER, &woken)) != 0) {
			__db_err_system(env, ret, MTX_MSG_RDLOCK_FAILED);
			ret = __env_panic(env, ret);
		}
	}
	return (ret);
}

/*
 * __mutex_wake_checked --
 *	Wake one thread sleeping on *word and listening on one of channels
 *	for a release; a failing call panics the environment.  *wokenp, when
 *	given, is set to the number woken.
 */
static int
__mutex_wake_checked(ENV *env, int32_t *word, uint32_t channels,
    long *wokenp)
{
	long woken;
	int ret;

	if ((ret = __mutex_futex_wake(word, channels, &woken)) != 0) {
		__db_err_system(env, ret, MTX_MSG_UNLOCK_FAILED);
		return (__env_panic(env, ret));
	}
	if (wokenp != NULL)
		*wokenp = woken;
	return (0);
}

/*
 * __mutex_release_unheld --
 *	A release of a mutex that is not held: report the id and the busy
 *	value (sharecount of a latch, flags otherwise) and panic.
 */
static int __attribute__((noinline))
__mutex_release_unheld(ENV *env, db_mutex_t id, int32_t busy)
{
	__db_errx(env, MTX_MSG_ALREADY_UNLOCKED, (int)id, (int)busy);
	return (__env_panic(env, EACCES));
}

/*
 * __mutex_tas_release_marked --
 *	Finish the release of an exclusive mutex whose word the holder found
 *	marked (old, what the word read): free the word, or hand the mutex
 *	over when a starving waiter asked, and wake a sleeper.  The lock bit
 *	is already clear.  Waiters may mark the word meanwhile; the holder's
 *	look at it is what the exchange expects.
 */
int __attribute__((noinline))
__mutex_tas_release_marked(ENV *env, DB_MUTEX *mutexp, int32_t old)
{
	int32_t *word;
	long woken;
	int ret;

	word = &mutexp->tas;
	while (!__atomic_compare_exchange_n(word, &old,
	    old == MUTEX_TAS_HANDOFF ? MUTEX_TAS_GRANTED : 0, 1,
	    __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
		;
	/* Unmarked after all, nobody sleeps on the word: no wake-up is due. */
	if (old != MUTEX_TAS_SLEEPERS && old != MUTEX_TAS_HANDOFF)
		return (0);
	/*
	 * Marked: a thread may sleep on the word, and only the kernel knows
	 * whether one does.  The call is made whatever nwaiters says (see the
	 * file comment): nwaiters counts waiters that are awake too, and one
	 * that is asleep need not be counted yet when the release looks.
	 */
	if (old == MUTEX_TAS_HANDOFF) {
		if ((ret = __mutex_wake_checked(env,
		    word, MUTEX_FUTEX_HANDOFF, &woken)) != 0 || woken != 0)
			return (ret);
		/*
		 * No starving waiter was asleep.  One that is awake takes the
		 * handed-over mutex when it looks; if none took it yet, free it
		 * for everybody instead, since the waiter that asked may have
		 * had it already.
		 */
		old = MUTEX_TAS_GRANTED;
		if (!__atomic_compare_exchange_n(word, &old, 0, 0,
		    __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
			return (0);
	}
	return (__mutex_wake_checked(env, word, MUTEX_FUTEX_ANY, NULL));
}

/*
 * __mutex_latch_shared_left --
 *	The end of a shared release, once the reader's subtraction left count
 *	in sharecount: below zero the latch was not held shared (a release
 *	raced with an exclusive take, or the slot is corrupt); otherwise wake
 *	a writer when the last reader left one waiting, or any sleeper when
 *	the latch became free.
 */
static inline int
__mutex_latch_shared_left(ENV *env, DB_MUTEX *mutexp, int32_t count)
{
	int32_t *word;

	word = &mutexp->sharecount;
	if (count < 0) {
		__db_errx(env, MTX_MSG_UNLOCK_FAILED);
		return (__env_panic(env, EINVAL));
	}
	if (count & ~MUTEX_SHARE_WRITER_WAITING)
		return (0);
	/*
	 * The last reader left while a writer waits: wake a writer, not a
	 * reader that would only defer again.  A writer not asleep yet sees
	 * the latch free when it looks.
	 */
	if (count == MUTEX_SHARE_WRITER_WAITING)
		return (__mutex_has_waiters(mutexp) ?
		    __mutex_wake_checked(env, word, MUTEX_FUTEX_WRITER, NULL) :
		    0);
	/* The latch is free and visible; wake one sleeper, if one waits. */
	return (__mutex_has_waiters(mutexp) ?
	    __mutex_wake_checked(env, word, MUTEX_FUTEX_ANY, NULL) : 0);
}

/*
 * __mutex_latch_release_shared_rest --
 *	__mutex_latch_shared_left for __mutex_unlock_shared_inline, out of
 *	line: the release it could not finish inline.
 */
int __attribute__((noinline))
__mutex_latch_release_shared_rest(ENV *env, DB_MUTEX *mutexp, int32_t count)
{
	return (__mutex_latch_shared_left(env, mutexp, count));
}

/*
 * __mutex_latch_release --
 *	Release a shared latch, held exclusively (the lock bit set in mflags)
 *	or shared, and wake a sleeper when the latch became free or its last
 *	reader left a waiting writer.
 */
static int __attribute__((noinline))
__mutex_latch_release(ENV *env, db_mutex_t id, DB_MUTEX *mutexp,
    uint32_t mflags)
{
	int32_t *word, old, count;

	word = &mutexp->sharecount;
	count = __atomic_load_n(word, __ATOMIC_RELAXED);
	if (count == 0 || count == MUTEX_SHARE_WRITER_WAITING)
		return (__mutex_release_unheld(env, id, count));
	if (__mutex_latches_held > 0)
		--__mutex_latches_held;
	if (!(mflags & DB_MUTEX_LOCKED))
		return (__mutex_latch_shared_left(env, mutexp,
		    __atomic_sub_fetch(word, 1, __ATOMIC_SEQ_CST)));
	__atomic_store_n(&mutexp->flags,
	    mflags & ~DB_MUTEX_LOCKED, __ATOMIC_RELAXED);
	old = __atomic_exchange_n(word, 0, __ATOMIC_SEQ_CST);
	if (old != MUTEX_SHARE_ISEXCLUSIVE) {
		__db_errx(env, MTX_MSG_UNLOCK_FAILED);
		return (__env_panic(env, EINVAL));
	}

	/* The latch is free and visible; wake one sleeper, if one waits. */
	return (__mutex_has_waiters(mutexp) ?
	    __mutex_wake_checked(env, word, MUTEX_FUTEX_ANY, NULL) : 0);
}

/*
 * __db_tas_mutex_unlock --
 *	Release a mutex in whichever form it is held, and wake one sleeper
 *	when the mutex became free and somebody may sleep on it.  There is no
 *	ownership test: any thread may release a mutex.  The release of an
 *	exclusive mutex whose word nobody marked is done here, without a
 *	frame; a marked word and a latch are finished out of line.
 */
int
__db_tas_mutex_unlock(ENV *env, db_mutex_t id)
{
	DB_MUTEX *mutexp;
	uint32_t mflags;

	if (MUTEX_OFF(env))
		return (0);

	mutexp = MUTEXP_SET(env, id);
	__mutex_slot_claim(mutexp);
	mflags = MUTEX_FLAGS(mutexp);
	if (mflags & DB_MUTEX_SHARED)
		return (__mutex_latch_release(env, id, mutexp, mflags));
	if (!(mflags & DB_MUTEX_LOCKED))
		return (__mutex_release_unheld(env, id, (int32_t)mflags));
	return (__mutex_release_held(env, mutexp, mflags));
}

/*
 * __db_tas_mutex_setup --
 *	Per-mutex set-up at allocation.  event_id names the mutex's wake-up
 *	channel for diagnostics: (allocating process id << 16) XOR the low 32
 *	bits of the slot's address in that process.
 */
int
__db_tas_mutex_setup(ENV *env, db_mutex_t id, uint32_t flags)
{
	DB_MUTEX *mutexp;
	uint32_t tid;
	int pid;

	mutexp = MUTEXP_SET(env, id);
	__mutex_thread_id(env, &pid, &tid);
	mutexp->event_id =
	    ((uint32_t)pid << 16) ^ (uint32_t)(uintptr_t)mutexp;
	__atomic_store_n(&mutexp->flags,
	    MUTEX_FLAGS(mutexp) | flags, __ATOMIC_RELAXED);
	return (0);
}

int
__db_tas_mutex_teardown(ENV *env, db_mutex_t id)
{
	(void)env;
	(void)id;
	return (0);
}

/*
 * __mutex_is_owned --
 *	For assertions: the mutex is held exclusively and the recorded holder
 *	is the calling thread (or there is no mutex to hold).
 */
int
__mutex_is_owned(ENV *env, db_mutex_t id)
{
	DB_MUTEX *mutexp;
	uint32_t tid;
	int pid;

	if (MUTEX_OFF(env))
		return (1);
	mutexp = MUTEXP_SET(env, id);
	if (!(MUTEX_FLAGS(mutexp) & DB_MUTEX_LOCKED))
		return (0);
	__mutex_thread_id(env, &pid, &tid);
	return (mutexp->pid == pid && mutexp->tid == tid);
}

/*
 * __mutex_is_held --
 *	For assertions on a latch its holder may have taken shared or
 *	exclusive: a shared latch is held by somebody (readers are not
 *	recorded, so whether the caller is one of them cannot be told); any
 *	other mutex as __mutex_is_owned.
 */
int
__mutex_is_held(ENV *env, db_mutex_t id)
{
	DB_MUTEX *mutexp;

	if (MUTEX_OFF(env))
		return (1);
	mutexp = MUTEXP_SET(env, id);
	if (MUTEX_FLAGS(mutexp) & DB_MUTEX_SHARED)
		return (__atomic_load_n(&mutexp->sharecount,
		    __ATOMIC_RELAXED) != 0);
	return (__mutex_is_owned(env, id));
}
