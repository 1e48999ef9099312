/*
 * mutex/mut_fast.h --
 *	The uncontended take and release of an exclusive mutex, inline, for
 *	callers that take one mutex around a short piece of work on every
 *	operation (the lock manager's partition mutexes).  Each is the same
 *	atomic step, the same lock bit, acquisition count and holder record as
 *	__db_tas_mutex_lock and __db_tas_mutex_unlock make on their first try;
 *	whatever the first try cannot settle (a busy or marked word, a latch,
 *	thread tracking, a yield asked for, locking switched off, no mutex
 *	region) goes to those functions' full paths, so waits, wake-ups,
 *	hand-overs, failure checks and statistics behave as there.
 *
 *	The same is done for a shared take of a latch and its release: one
 *	compare-exchange of sharecount when no writer holds or waits for the
 *	latch, and one atomic subtraction when the release leaves it to other
 *	readers or frees it with nobody waiting; the rest goes to
 *	__db_tas_mutex_lock_shared's and __db_tas_mutex_unlock's paths.
 *
 *	Included after kdb_int.h.
 */
#ifndef KDB_MUTEX_MUT_FAST_H
#define KDB_MUTEX_MUT_FAST_H

#include "mutex/mut_int.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The full paths (mut_tas.cpp), reached when the first try does not do. */
int	__db_tas_mutex_lock_full(ENV *env, db_mutex_t id);
int	__mutex_tas_release_marked(ENV *env, DB_MUTEX *mutexp, int32_t old);
void	__mutex_holder_id_slow(ENV *env, DB_MUTEX *mutexp);
int	__db_tas_mutex_lock_shared_full(ENV *env, db_mutex_t id);
int	__mutex_latch_release_shared_rest(ENV *env, DB_MUTEX *mutexp,
	    int32_t count);

#ifdef __cplusplus
}
#endif

/*
 * The latches the calling thread took and has not given back (mut_tas.cpp):
 * a reader that holds one enters beside a waiting writer.
 */
extern __thread uint32_t __mutex_latches_held
    __attribute__((tls_model("initial-exec")));

/*
 * __mutex_slot_claim --
 *	Ask for the slot's cache line in the exclusive state before the first
 *	look at it.  Every take and release reads the slot's flags and then
 *	writes the line; a plain load of a line another processor wrote last
 *	fetches it shared, and the write that follows has to fetch it once
 *	more, which doubles the cost of each hand-over of a contended mutex.
 */
static inline __attribute__((always_inline)) void
__mutex_slot_claim(DB_MUTEX *mutexp)
{
#if defined(__x86_64__) || defined(__i386__)
	/*
	 * The compiler's write prefetch is a plain read prefetch unless the
	 * build targets processors with PREFETCHW; every x86 processor this
	 * runs on executes it (older ones as a no-op).
	 */
	__asm__ __volatile__("prefetchw %0" : : "m"(*(const char *)mutexp));
#else
	__builtin_prefetch(mutexp, 1, 3);
#endif
}

/*
 * __mutex_holder_set --
 *	Mark a mutex the caller has just taken exclusively as locked (mflags,
 *	the flags it read before the take: only the holder changes the lock
 *	bit, and the slot stays allocated while it is taken), count the
 *	acquisition and record the caller as its holder.  With the default
 *	thread-identification hook the holder is the process id the
 *	environment cached and the thread id cached per thread, which is what
 *	the hook would answer; anything else goes through the hook, out of
 *	line, so that the take keeps no registers of its own for the call.
 */
static inline __attribute__((always_inline)) void
__mutex_holder_set(ENV *env, DB_ENV *dbenv, DB_MUTEX *mutexp,
    uint32_t mflags, int waited)
{
	uint32_t tid;

	__atomic_store_n(&mutexp->flags,
	    mflags | DB_MUTEX_LOCKED, __ATOMIC_RELAXED);
	/* Spinners read the counts (__mutex_acquisitions) unlocked. */
	if (waited)
		__atomic_store_n(&mutexp->wait_count,
		    mutexp->wait_count + 1, __ATOMIC_RELAXED);
	else
		__atomic_store_n(&mutexp->nowait_count,
		    mutexp->nowait_count + 1, __ATOMIC_RELAXED);
	tid = __os_tid_cached;
	if (dbenv->thread_id == __os_id && env->pid_cache != 0 && tid != 0) {
		mutexp->pid = env->pid_cache;
		mutexp->tid = tid;
	} else
		__mutex_holder_id_slow(env, mutexp);
}

/*
 * __mutex_first_try_slot --
 *	The mutex a first try may take inline, or NULL when the full path
 *	must decide: no mutex region, threads tracked, locking switched off
 *	or a yield asked for.  env is not NULL.
 */
static inline __attribute__((always_inline)) DB_MUTEX *
__mutex_first_try_slot(ENV *env, db_mutex_t id)
{
	DB_MUTEX_MANAGER *mtxmgr;

	if ((mtxmgr = env->mutex_handle) == NULL || env->thr_hashtab != NULL)
		return (NULL);
	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING | DB_ENV_YIELDCPU))
		return (NULL);
	return (MUTEXP_SET(env, id));
}

/*
 * __mutex_lock_first_try --
 *	One attempt at a free exclusive mutex without thread tracking or a
 *	yield asked for: 1 when taken, 0 when the full path must decide (it
 *	makes its own attempt).  A lock bit already set is left to the full
 *	path, which reports it as corruption.  env is not NULL.
 */
static inline __attribute__((always_inline)) int
__mutex_lock_first_try(ENV *env, db_mutex_t id)
{
	DB_ENV *dbenv;
	DB_MUTEX *mutexp;
	uint32_t mflags;
	int32_t expect;

	if ((mutexp = __mutex_first_try_slot(env, id)) == NULL)
		return (0);
	dbenv = env->dbenv;
	__mutex_slot_claim(mutexp);
	mflags = MUTEX_FLAGS(mutexp);
	expect = 0;
	if ((mflags & (DB_MUTEX_SHARED | DB_MUTEX_LOCKED)) ||
	    !__atomic_compare_exchange_n(&mutexp->tas, &expect,
	    MUTEX_TAS_HELD, 0, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
		return (0);
	__mutex_holder_set(env, dbenv, mutexp, mflags, 0);
	return (1);
}

/*
 * __mutex_lock_inline --
 *	MUTEX_LOCK with the first try inline.  env is not NULL.
 */
static inline __attribute__((always_inline)) int
__mutex_lock_inline(ENV *env, db_mutex_t id)
{
	if (id == MUTEX_INVALID || __mutex_lock_first_try(env, id))
		return (0);
	return (__db_tas_mutex_lock_full(env, id));
}

/*
 * __mutex_release_held --
 *	Give back an exclusive mutex held with flags mflags: clear the lock
 *	bit, then free the word with one compare-exchange; a word found marked
 *	(sleepers, a hand-over) is finished out of line.
 */
static inline __attribute__((always_inline)) int
__mutex_release_held(ENV *env, DB_MUTEX *mutexp, uint32_t mflags)
{
	int32_t old;

	__atomic_store_n(&mutexp->flags,
	    mflags & ~DB_MUTEX_LOCKED, __ATOMIC_RELAXED);
	old = MUTEX_TAS_HELD;
	if (__atomic_compare_exchange_n(&mutexp->tas, &old, 0, 0,
	    __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
		return (0);
	return (__mutex_tas_release_marked(env, mutexp, old));
}

/*
 * __mutex_unlock_inline --
 *	MUTEX_UNLOCK with the release of an exclusive mutex that nobody marked
 *	inline: clear the lock bit, then free the word with one compare-
 *	exchange.  A word found marked is finished out of line; a latch, a
 *	mutex not held, locking switched off and no mutex region go to
 *	__db_tas_mutex_unlock whole.  env is not NULL.
 */
static inline __attribute__((always_inline)) int
__mutex_unlock_inline(ENV *env, db_mutex_t id)
{
	DB_MUTEX_MANAGER *mtxmgr;
	DB_MUTEX *mutexp;
	uint32_t mflags;

	if (id == MUTEX_INVALID)
		return (0);
	if ((mtxmgr = env->mutex_handle) == NULL ||
	    F_ISSET(env->dbenv, DB_ENV_NOLOCKING))
		return (__db_tas_mutex_unlock(env, id));
	mutexp = MUTEXP_SET(env, id);
	__mutex_slot_claim(mutexp);
	mflags = MUTEX_FLAGS(mutexp);
	if ((mflags & (DB_MUTEX_SHARED | DB_MUTEX_LOCKED)) != DB_MUTEX_LOCKED)
		return (__db_tas_mutex_unlock(env, id));
	return (__mutex_release_held(env, mutexp, mflags));
}

/*
 * __mutex_prefetch_inline --
 *	__mutex_prefetch (mut_prefetch.cpp) inline, for a caller that warms
 *	two mutexes on every page it moves to.
 */
static inline __attribute__((always_inline)) void
__mutex_prefetch_inline(ENV *env, db_mutex_t id)
{
	if (id == MUTEX_INVALID || MUTEX_OFF(env))
		return;
	__builtin_prefetch(MUTEXP_SET(env, id), 1);
}

/*
 * __mutex_readlock_first_try --
 *	One attempt at taking a latch shared, without thread tracking or a
 *	yield asked for: 1 when taken, 0 when the full path must decide (it
 *	makes its own attempt).  The attempt is the full path's first: one
 *	compare-exchange of a sharecount that no writer holds (negative) or
 *	marked as waiting, then the same count of latches held and the same
 *	statistic.  A marked count is left to the full path, which knows
 *	whether this reader defers to the writer.  env is not NULL.
 */
static inline __attribute__((always_inline)) int
__mutex_readlock_first_try(ENV *env, db_mutex_t id)
{
	DB_MUTEX *mutexp;
	int32_t count;

	if ((mutexp = __mutex_first_try_slot(env, id)) == NULL)
		return (0);
	count = __atomic_load_n(&mutexp->sharecount, __ATOMIC_RELAXED);
	if (count < 0 || (count & MUTEX_SHARE_WRITER_WAITING) ||
	    !__atomic_compare_exchange_n(&mutexp->sharecount, &count,
	    count + 1, 0, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
		return (0);
	++__mutex_latches_held;
	/* Readers race on it; it is a statistic only. */
	(void)__atomic_add_fetch(&mutexp->rd_nowait_count, 1, __ATOMIC_RELAXED);
	return (1);
}

/*
 * __mutex_readlock_inline --
 *	MUTEX_READLOCK with the first try inline.  env is not NULL.
 */
static inline __attribute__((always_inline)) int
__mutex_readlock_inline(ENV *env, db_mutex_t id)
{
	if (id == MUTEX_INVALID || __mutex_readlock_first_try(env, id))
		return (0);
	return (__db_tas_mutex_lock_shared_full(env, id));
}

/*
 * __mutex_unlock_shared_inline --
 *	MUTEX_UNLOCK for a caller that holds a latch shared, with the release
 *	inline when other readers stay inside or the latch becomes free with
 *	nobody announced as waiting: one atomic subtraction.  A last reader
 *	leaving a waiting writer or waiters behind, and a count that went
 *	wrong, are finished out of line; a latch found held exclusively (or a
 *	mutex that is no latch), a count that says it is not held, locking
 *	switched off and no mutex region go to __db_tas_mutex_unlock whole,
 *	which answers for them as for any release.  env is not NULL.
 */
static inline __attribute__((always_inline)) int
__mutex_unlock_shared_inline(ENV *env, db_mutex_t id)
{
	DB_MUTEX_MANAGER *mtxmgr;
	DB_MUTEX *mutexp;
	int32_t count;

	if (id == MUTEX_INVALID)
		return (0);
	if ((mtxmgr = env->mutex_handle) == NULL ||
	    F_ISSET(env->dbenv, DB_ENV_NOLOCKING))
		return (__db_tas_mutex_unlock(env, id));
	mutexp = MUTEXP_SET(env, id);
	__mutex_slot_claim(mutexp);
	if ((MUTEX_FLAGS(mutexp) & (DB_MUTEX_SHARED | DB_MUTEX_LOCKED)) !=
	    DB_MUTEX_SHARED)
		return (__db_tas_mutex_unlock(env, id));
	count = __atomic_load_n(&mutexp->sharecount, __ATOMIC_RELAXED);
	if (count <= 0 || count == MUTEX_SHARE_WRITER_WAITING)
		return (__db_tas_mutex_unlock(env, id));
	if (__mutex_latches_held > 0)
		--__mutex_latches_held;
	count = __atomic_sub_fetch(&mutexp->sharecount, 1, __ATOMIC_SEQ_CST);
	if (count > 0 && count != MUTEX_SHARE_WRITER_WAITING)
		return (0);
	/* Freed: a waiter announced itself before its sleep compared. */
	if (count == 0 &&
	    __atomic_load_n(&mutexp->nwaiters, __ATOMIC_SEQ_CST) <= 0)
		return (0);
	return (__mutex_latch_release_shared_rest(env, mutexp, count));
}

#endif /* !KDB_MUTEX_MUT_FAST_H */
