/*
 * mutex/mut_int.h --
 *	What the mutex files share and nobody else needs: the mutex region's
 *	main structure, the per-process manager, slot addressing and the
 *	texts of the mutex messages.  Included after kdb_int.h.
 */
#ifndef KDB_MUTEX_MUT_INT_H
#define KDB_MUTEX_MUT_INT_H

#include <unistd.h>

/*
 * DB_MUTEXREGION --
 *	The mutex region's main structure, allocated from the region when it
 *	is created and never moved.
 *
 *	array_alloc_off	set at creation, read-only after: the raw allocation
 *			holding the array (freed on private close).
 *	array_off	set at creation, read-only after: the array, aligned
 *			to stat.stat_align.
 *	mutex_size	set at creation, read-only after: bytes per slot.
 *	mtx_region	set at creation, read-only after: the region mutex,
 *			also the region allocator's mtx_alloc.
 *	free_head	mtx_region: first free mutex id, 0 when none.
 *	stat		stat_count and stat_align are set at creation and
 *			read-only after; stat_free, stat_inuse and
 *			stat_inuse_max change under mtx_region; stat_tas_spins
 *			is written without the region mutex by
 *			DB_ENV->mutex_set_tas_spins, as one atomic 32-bit
 *			store; spinners load it once per acquisition.
 *
 *	Offsets are region offsets (plain addresses in a private
 *	environment), converted with R_ADDR and R_OFFSET.
 */
struct __db_mutexregion {
	roff_t		array_alloc_off;
	roff_t		array_off;
	size_t		mutex_size;
	db_mutex_t	mtx_region;
	db_mutex_t	free_head;
	DB_MUTEX_STAT	stat;
};

/*
 * DB_MUTEX_MANAGER --
 *	One process's handle on the mutex region (ENV->mutex_handle).  Set up
 *	by __mutex_region_open and torn down by __mutex_env_teardown; read-only
 *	in between, so any thread may use it without a lock.  mutex_size is
 *	the region's, copied when the process attaches: every mutex operation
 *	needs it, and the region's copy shares a cache line with the free list
 *	head and the counts that every allocation and free writes.
 */
struct __db_mutexmgr {
	REGINFO		reginfo;	/* The mutex region. */
	uint8_t		*mutex_array;	/* Slot 0 of the array in this process. */
	size_t		mutex_size;	/* Bytes per slot. */
};

/* The region's main structure. */
#define	MUTEX_REGION(env)						\
	((DB_MUTEXREGION *)(env)->mutex_handle->reginfo.primary)

/* The slot of mutex id (the region must be open). */
#define	MUTEXP_SET(env, id)						\
	((DB_MUTEX *)((env)->mutex_handle->mutex_array +		\
	    (size_t)(id) * (env)->mutex_handle->mutex_size))

/*
 * True when mutex operations are no-ops: the region is not open, or the
 * application switched locking off.
 */
#define	MUTEX_OFF(env)							\
	((env) == NULL || (env)->mutex_handle == NULL ||		\
	    F_ISSET((env)->dbenv, DB_ENV_NOLOCKING))

/* Largest spin count DB_ENV->mutex_set_tas_spins stores. */
#define	MUTEX_TAS_SPINS_MAX	1000000

/* Slot flags read by other threads without a lock. */
#define	MUTEX_FLAGS(mutexp)						\
	__atomic_load_n(&(mutexp)->flags, __ATOMIC_RELAXED)

/*
 * Message texts.  They name no platform: the mutexes are the same on every
 * system this engine runs on.
 */
#define	MTX_MSG_ALREADY_LOCKED	"lock failed: mutex already locked by %s"
#define	MTX_MSG_LOCK_FAILED	"lock failed"
#define	MTX_MSG_RDLOCK_FAILED	"read lock failed"
#define	MTX_MSG_UNLOCK_FAILED	"unlock failed"
#define	MTX_MSG_ALREADY_UNLOCKED					\
	"unlock failed: lock already unlocked: mutex %d busy %d"
#define	MTX_MSG_NOMEM							\
	"unable to allocate memory for mutex; resize mutex region"

/*
 * Region set-up in steps (mut_region.cpp): the defaults of unset settings,
 * and everything after the region is mapped.  __mutex_region_open runs both
 * around the region join.
 */
void	__mutex_region_defaults(ENV *env, uint32_t needed);
int	__mutex_region_attach(ENV *env, DB_MUTEX_MANAGER *mtxmgr);

/*
 * Futex wake-up channels of one mutex word (mut_tas.cpp): every sleeper
 * listens on the plain one, a waiter that asked for a hand-over also on the
 * hand-over one, which the release of a MUTEX_TAS_HANDOFF mutex wakes alone;
 * writers and readers waiting on a latch listen on their own as well.
 */
#define	MUTEX_FUTEX_PLAIN	0x1u
#define	MUTEX_FUTEX_HANDOFF	0x2u
#define	MUTEX_FUTEX_WRITER	0x4u	/* writers waiting on a latch */
#define	MUTEX_FUTEX_READER	0x8u	/* readers waiting on a latch */
#define	MUTEX_FUTEX_ANY		0xffffffffu

/* Size of the buffer a thread-id text is written into. */
#define	MUTEX_THREADID_STRLEN	128

/* The thread-id text of (pid, tid), as the environment's hook gives it. */
char	*__mutex_thread_text(ENV *env, int pid, uint32_t tid, char *buf);

/*
 * __mutex_thread_id --
 *	The caller's (pid, tid) through the environment's hook.  For the
 *	default hook the same answer is given without a system call: the
 *	process id the environment cached and the cached thread id.  Inline:
 *	every exclusive acquisition records its holder.
 */
static inline void
__mutex_thread_id(ENV *env, int *pidp, uint32_t *tidp)
{
	DB_ENV *dbenv;

	dbenv = env->dbenv;
	if (dbenv->thread_id != NULL && dbenv->thread_id != __os_id) {
		dbenv->thread_id(dbenv, pidp, tidp);
		return;
	}
	*pidp = env->pid_cache != 0 ? env->pid_cache : (int)getpid();
	*tidp = __os_tid();
}

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes per slot for an alignment (mut_region.cpp). */
uint32_t __mutex_slot_size(uint32_t align);

/* Kind labels (mut_stat.cpp): "unknown mutex type" for any other value. */
const char *__mutex_kind_label(uint32_t kind);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_MUTEX_MUT_INT_H */
