/*
 * mutex/mutex.h --
 *	Shared-memory mutexes: ids, kinds, flags, the layout of one mutex slot
 *	and the entry points every other subsystem uses.
 *
 *	A mutex is named everywhere by a small unsigned integer, its mutex id,
 *	an index into the mutex array of the mutex region.  Id 0
 *	(MUTEX_INVALID) means "no mutex": the MUTEX_* macros below turn every
 *	operation on it into a successful no-op, so callers in environments
 *	without locking need no special case.
 *
 *	Use:
 *		if ((ret = __mutex_alloc(env, MUTEX_KIND_LOG_REGION, 0, &id)) != 0)
 *			goto err;
 *		if ((ret = MUTEX_LOCK(env, id)) != 0)
 *			goto err;
 *		... touch what id guards ...
 *		if ((ret = MUTEX_UNLOCK(env, id)) != 0)
 *			goto err;
 *		(void)__mutex_free(env, &id);
 *
 *	MUTEX_LOCK, MUTEX_READLOCK and MUTEX_UNLOCK return 0 or DB_RUNRECOVERY
 *	(a failing mutex panics the environment).  MUTEX_TRYLOCK and
 *	MUTEX_TRY_READLOCK may also return DB_LOCK_NOTGRANTED when the mutex is
 *	busy.
 *
 *	Files: mut_alloc.cpp (ids, allocation, early-request queue), mut_region.cpp
 *	(region sizing, creation, self-test, teardown, failure-check release),
 *	mut_method.cpp (the DB_ENV->mutex_* methods), mut_tas.cpp (acquire and
 *	release on atomics and a cross-process futex), mut_stat.cpp (statistics),
 *	mut_fast.h (the uncontended take and release, inline),
 *	mut_prefetch.cpp (warming a mutex's word ahead of its acquire).
 *	mut_int.h holds what only these files share.
 */
#ifndef KDB_MUTEX_MUTEX_H
#define KDB_MUTEX_MUTEX_H

#include <stdint.h>

struct __db_mutex_stat;

#define	MUTEX_INVALID	0

/*
 * Mutex kinds (the slot's alloc_id) and the labels the statistics printers
 * show.  X(name, value, label); the enum and __mutex_kind_label both come
 * from this one list.
 */
#define	MUTEX_KIND_LIST(X)						\
	X(APPLICATION,		1,  "application allocated")		\
	X(ATOMIC_EMULATION,	2,  "atomic emulation")			\
	X(DB_HANDLE,		3,  "db handle")			\
	X(ENV_DBLIST,		4,  "env dblist")			\
	X(ENV_HANDLE,		5,  "env handle")			\
	X(ENV_REGION,		6,  "env region")			\
	X(LOCK_REGION,		7,  "lock region")			\
	X(LOGICAL_LOCK,		8,  "logical lock")			\
	X(LOG_FILENAME,		9,  "log filename")			\
	X(LOG_FLUSH,		10, "log flush")			\
	X(LOG_HANDLE,		11, "log handle")			\
	X(LOG_REGION,		12, "log region")			\
	X(MPOOLFILE_HANDLE,	13, "mpoolfile handle")			\
	X(MPOOL_BH,		14, "mpool buffer")			\
	X(MPOOL_FH,		15, "mpool filehandle")			\
	X(MPOOL_FILE_BUCKET,	16, "mpool file bucket")		\
	X(MPOOL_HANDLE,		17, "mpool handle")			\
	X(MPOOL_HASH_BUCKET,	18, "mpool hash bucket")		\
	X(MPOOL_REGION,		19, "mpool region")			\
	X(MUTEX_REGION,		20, "mutex region")			\
	X(MUTEX_TEST,		21, "mutex test")			\
	X(REP_CHKPT,		22, "replication checkpoint")		\
	X(REP_DATABASE,		23, "replication database")		\
	X(REP_EVENT,		24, "replication event")		\
	X(REP_REGION,		25, "replication region")		\
	X(REPMGR,		26, "replication manager")		\
	X(SEQUENCE,		27, "sequence")				\
	X(TWISTER,		28, "twister")				\
	X(TXN_ACTIVE,		29, "txn active list")			\
	X(TXN_CHKPT,		30, "transaction checkpoint")		\
	X(TXN_COMMIT,		31, "txn commit")			\
	X(TXN_MVCC,		32, "txn mvcc")				\
	X(TXN_REGION,		33, "txn region")

enum {
#define	MUTEX_KIND_ENUM(name, value, label)	MUTEX_KIND_##name = value,
	MUTEX_KIND_LIST(MUTEX_KIND_ENUM)
#undef	MUTEX_KIND_ENUM
	MUTEX_KIND_MAX = 33
};

/*
 * Mutex flags, kept in the slot's flags word.  The two that
 * DB_ENV->mutex_alloc accepts come from the public header:
 * DB_MUTEX_PROCESS_PRIVATE 0x08 (used by one process only; freed by the
 * failure check when that process is dead) and DB_MUTEX_SELF_BLOCK 0x10
 * (stored only).
 */
#define	DB_MUTEX_ALLOCATED	0x01	/* slot in use */
#define	DB_MUTEX_LOCKED		0x02	/* held exclusively */
#define	DB_MUTEX_LOGICAL	0x04	/* logical (lock-manager) mutex */
#define	DB_MUTEX_SHARED		0x20	/* shared/exclusive latch */

/* sharecount of a shared latch while it is held exclusively. */
#define	MUTEX_SHARE_ISEXCLUSIVE	(-1024)

/*
 * Bit of a shared latch's sharecount, beside the number of readers: a
 * writer waits for the readers inside to leave.  New readers that hold no
 * latch themselves wait instead of entering, so that a steady stream of
 * readers cannot keep the writer out; the last reader to leave wakes it.
 */
#define	MUTEX_SHARE_WRITER_WAITING	0x40000000

/*
 * tas of an exclusive mutex while held: taken by a thread that never slept
 * on it, or marked by a thread that sleeps (or slept) on it, whose release
 * must wake a sleeper; MUTEX_TAS_HANDOFF, marked by a waiter that was woken
 * several times over a millisecond or more and lost the mutex each time,
 * asks the release to hand the mutex over instead of freeing it.
 * MUTEX_TAS_GRANTED is such a handed-over mutex: not free to newcomers,
 * taken only by a waiter that asked for it.
 */
#define	MUTEX_TAS_HELD		1
#define	MUTEX_TAS_SLEEPERS	2
#define	MUTEX_TAS_HANDOFF	3
#define	MUTEX_TAS_GRANTED	4

/*
 * DB_MUTEX --
 *	One slot of the mutex array in the mutex region; 52 bytes of fields,
 *	each slot padded to the region's slot size (mutex_size).  Every process
 *	attached to the environment reads and writes the same slot.
 *
 *	What guards each field:
 *	  nwaiters	atomic add only; raised by a thread before it first
 *			sleeps on the mutex, lowered when that thread finally
 *			acquires it.  Releases of a latch wake a sleeper only
 *			when it is above 0; those of an exclusive mutex go by
 *			the sleepers' mark in tas (mut_tas.cpp).
 *	  event_id	written once by __db_tas_mutex_setup while the slot is
 *			being allocated; read-only afterwards.
 *	  sharecount	shared latches: atomic compare-exchange/exchange/add
 *			only.  0 free, n > 0 held by n readers (plus
 *			MUTEX_SHARE_WRITER_WAITING while a writer waits for
 *			them), MUTEX_SHARE_ISEXCLUSIVE held exclusively.  It
 *			is also
 *			the futex word a latch's waiters sleep on.
 *	  tas		exclusive mutexes: atomic exchange and compare-
 *			exchange only; 0 free, MUTEX_TAS_HELD,
 *			MUTEX_TAS_SLEEPERS or MUTEX_TAS_HANDOFF held,
 *			MUTEX_TAS_GRANTED handed over to a waiter.  The futex
 *			word its waiters sleep on.
 *	  pid, tid	written by the exclusive holder after it took the mutex;
 *			keep the last holder after release.  For a
 *			process-private mutex, pid is set at allocation to the
 *			allocating process (read by the failure check).
 *	  next_free	the mutex region mutex (mtx_region), while the slot is
 *			on the free list.
 *	  alloc_id	set at allocation (region mutex held or slot just
 *			taken off the list); read-only while allocated.
 *	  wait_count, nowait_count
 *			written without atomics by the thread that has just
 *			acquired the mutex exclusively; readings by the
 *			statistics code may be slightly stale.
 *	  rd_wait_count, rd_nowait_count
 *			the same for shared acquisitions, written by the reader
 *			that just entered (several readers may race; the counts
 *			are statistics only).
 *	  flags		DB_MUTEX_ALLOCATED changes under the region mutex at
 *			allocation and free; DB_MUTEX_LOCKED is written by the
 *			exclusive holder (set after the atomic take, cleared
 *			before the atomic release).  The "busy" test reads it
 *			without a lock and is confirmed by the atomic take.
 */
typedef struct __db_mutex_t {
	int32_t		nwaiters;
	uint32_t	event_id;
	int32_t		sharecount;
	int32_t		tas;
	int32_t		pid;
	uint32_t	tid;
	db_mutex_t	next_free;
	uint32_t	alloc_id;
	uint32_t	wait_count;
	uint32_t	nowait_count;
	uint32_t	rd_wait_count;
	uint32_t	rd_nowait_count;
	uint32_t	flags;
} DB_MUTEX;

/* Bytes of fields in a slot; the slot size rounds this up to the alignment. */
#define	MUTEX_FIELDS_SIZE	52

/* DB_MUTEX_STAT, the statistics, is declared in the public header. */

/*
 * DB_MUTEX_IQ --
 *	One mutex request made before the mutex region exists (ENV->mutex_iq,
 *	an array of mutex_iq_max entries of which mutex_iq_next are used).
 *	Only the thread opening the environment touches the queue.
 */
typedef struct __db_mutex_iq {
	uint32_t	kind;
	uint32_t	flags;
} DB_MUTEX_IQ;

/* The process-local handle on the mutex region (ENV->mutex_handle). */
typedef struct __db_mutexmgr DB_MUTEX_MANAGER;
/* The region's main structure (DB_MUTEX_MANAGER's reginfo.primary). */
typedef struct __db_mutexregion DB_MUTEXREGION;

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Allocation and freeing (mut_alloc.cpp).  __mutex_allocate sets *idp to 0
 * when the environment needs no mutex, and queues the request when the
 * mutex region does not exist yet (the id handed out is honoured when the
 * region is created).  __mutex_deallocate ignores id 0 and a closed region
 * and sets *idp to 0.
 */
int	__mutex_allocate(ENV *env, int kind, uint32_t flags, db_mutex_t *idp);
int	__mutex_deallocate(ENV *env, db_mutex_t *idp);
int	__mutex_alloc_internal(ENV *env, int locksys, int kind, uint32_t flags,
	    db_mutex_t *idp);
int	__mutex_free_internal(ENV *env, int locksys, db_mutex_t *idp);

/* The short names most callers use. */
static inline int
__mutex_alloc(ENV *env, int kind, uint32_t flags, db_mutex_t *idp)
{
	return (__mutex_allocate(env, kind, flags, idp));
}

static inline int
__mutex_free(ENV *env, db_mutex_t *idp)
{
	return (__mutex_deallocate(env, idp));
}

/*
 * The mutex region (mut_region.cpp).  __mutex_region_open is called by
 * environment open after the primary region exists, with the number of
 * mutexes the other subsystems will need (the default size when the
 * application set none); __mutex_env_teardown by environment close;
 * __mutex_failchk_dead_owners by the failure check first and
 * __mutex_failchk_release last.
 */
int	__mutex_region_open(ENV *env, int create_ok, uint32_t needed);
int	__mutex_env_teardown(ENV *env);
int	__mutex_failchk_dead_owners(ENV *env, int32_t **pidsp, uint32_t *np);
int	__mutex_failchk_release(ENV *env, const int32_t *pids, uint32_t n);
int	__mutex_ids_check(ENV *env, const REGINFO *infop,
	    const db_mutex_t *ids, size_t n);
int	__mutex_ids_kind_check(ENV *env, const REGINFO *infop,
	    const db_mutex_t *ids, size_t n, uint32_t kind);
int	__mutex_ids_distinct_check(ENV *env, const REGINFO *infop,
	    const db_mutex_t *ids, size_t n);
size_t	__mutex_region_bytes(ENV *env);

/*
 * Acquire and release (mut_tas.cpp).  All return 0 at once when the mutex
 * region is not open or the environment has DB_ENV_NOLOCKING; none may be
 * called with MUTEX_INVALID (use the macros).
 */
int	__db_tas_mutex_lock(ENV *env, db_mutex_t id);
int	__db_tas_mutex_lock_nowait(ENV *env, db_mutex_t id);
int	__db_tas_mutex_lock_sleep(ENV *env, db_mutex_t id);
int	__db_tas_mutex_lock_shared(ENV *env, db_mutex_t id);
int	__db_tas_mutex_lock_shared_nowait(ENV *env, db_mutex_t id);
int	__db_tas_mutex_unlock(ENV *env, db_mutex_t id);

/* Warming a mutex's word ahead of its acquire (mut_prefetch.cpp). */
void	__mutex_prefetch(ENV *env, db_mutex_t id);
int	__db_tas_mutex_setup(ENV *env, db_mutex_t id, uint32_t flags);
int	__db_tas_mutex_teardown(ENV *env, db_mutex_t id);
int	__mutex_is_owned(ENV *env, db_mutex_t id);
int	__mutex_is_held(ENV *env, db_mutex_t id);

/*
 * The macros evaluate id once (an argument such as stripes[--i].mutex
 * must not step twice).
 */
static inline int
__mutex_id_op(int (*op)(ENV *, db_mutex_t), ENV *env, db_mutex_t id)
{
	return (id == MUTEX_INVALID ? 0 : op(env, id));
}
#define	MUTEX_LOCK(env, id)						\
	__mutex_id_op(__db_tas_mutex_lock, env, id)
#define	MUTEX_LOCK_SLEEP(env, id)					\
	__mutex_id_op(__db_tas_mutex_lock_sleep, env, id)
#define	MUTEX_TRYLOCK(env, id)						\
	__mutex_id_op(__db_tas_mutex_lock_nowait, env, id)
#define	MUTEX_READLOCK(env, id)						\
	__mutex_id_op(__db_tas_mutex_lock_shared, env, id)
#define	MUTEX_TRY_READLOCK(env, id)					\
	__mutex_id_op(__db_tas_mutex_lock_shared_nowait, env, id)
#define	MUTEX_UNLOCK(env, id)						\
	__mutex_id_op(__db_tas_mutex_unlock, env, id)

/*
 * MUTEX_IS_OWNED --
 *	For assertions: true when the mutex is held exclusively by the calling
 *	thread, and also when there is nothing to hold (id 0, no mutex region,
 *	locking switched off).
 */
#define	MUTEX_IS_OWNED(env, id)						\
	((id) == MUTEX_INVALID || __mutex_is_owned(env, id))

/*
 * MUTEX_IS_HELD --
 *	For assertions where the caller holds a latch shared or exclusive:
 *	a shared latch is held by some thread (its readers are not recorded),
 *	any other mutex is owned by the calling thread.  True as well when
 *	there is nothing to hold.
 */
#define	MUTEX_IS_HELD(env, id)						\
	((id) == MUTEX_INVALID || __mutex_is_held(env, id))


/*
 * Statistics (mut_stat.cpp).  __mutex_print_one prints "id\tlabel " and the
 * mutex's state as one line; the subsystems' statistics printers use it.
 */
int	__mutex_set_wait_info(ENV *env, db_mutex_t id, uint64_t *waitp,
	    uint64_t *nowaitp);
void	__mutex_stats_reset(ENV *env, db_mutex_t id);
void	__mutex_print_one(ENV *env, const char *label, db_mutex_t id,
	    uint32_t flags);
void	__mutex_format_stats(ENV *env, DB_MSG_BUFFER *mbp, db_mutex_t id,
	    uint32_t flags);
int	__mutex_stat_print_dispatch(ENV *env, uint32_t flags);

/*
 * The DB_ENV->mutex_* methods (mut_method.cpp, mut_stat.cpp), installed in
 * the handle's method table by db_env_create.
 */
int	__mutex_alloc_pp(DB_ENV *dbenv, uint32_t flags,
	    db_mutex_t *idp);
int	__mutex_free_pp(DB_ENV *dbenv, db_mutex_t id);
int	__mutex_lock_pp(DB_ENV *dbenv, db_mutex_t id);
int	__mutex_unlock_pp(DB_ENV *dbenv, db_mutex_t id);
int	__mutex_get_align(DB_ENV *dbenv, uint32_t *valuep);
int	__mutex_set_align(DB_ENV *dbenv, uint32_t value);
int	__mutex_get_increment(DB_ENV *dbenv, uint32_t *valuep);
int	__mutex_set_increment(DB_ENV *dbenv, uint32_t value);
int	__mutex_get_max(DB_ENV *dbenv, uint32_t *valuep);
int	__mutex_set_max(DB_ENV *dbenv, uint32_t value);
int	__mutex_get_tas_spins(DB_ENV *dbenv, uint32_t *valuep);
int	__mutex_set_tas_spins(DB_ENV *dbenv, uint32_t value);
int	__mutex_stat_pp(DB_ENV *dbenv,
	    struct __db_mutex_stat **statp, uint32_t flags);
int	__mutex_stat_print_pp(DB_ENV *dbenv, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* !KDB_MUTEX_MUTEX_H */
