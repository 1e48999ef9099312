/*
 * lock/lock.h --
 *	The lock manager as the rest of the engine sees it: handle defaults,
 *	region open and close, lockers, lock get and put, lock vectors, the
 *	deadlock detector, lock lists and statistics.
 *
 *	Files:
 *	  lock_region.cpp   the lock region and table: sizing, creation,
 *			    joining, detaching, stealing between the
 *			    partitions' record pools
 *	  lock_locker.cpp   lockers: ids and their reclamation, lookup,
 *			    families, timeouts and expiry arithmetic, the
 *			    failure check
 *	  lock.cpp	    acquisition and release: get, put, downgrade,
 *			    upgrade, promotion, vectors, inherit and trade
 *	  lock_deadlock.cpp the deadlock detector and the expiry pass
 *	  lock_list.cpp	    lock lists of commit and prepare records
 *	  lock_stat.cpp	    statistics and the printers
 *	  lock_fault.cpp    failed lock requests injected by tests
 *	  lock_method.cpp   the DB_ENV methods: configuration and the public
 *			    entry points
 *	  lock_locker_fast.cpp the locker checks of transaction begin and end
 *			    that need no region mutex
 *	  lock_prefetch.cpp warming the lock table ahead of a request
 *	  lock_fault.cpp    fault injection for lock requests (tests)
 *	lock_int.h holds the region's structures, which only these files see,
 *	and, inline, the object hash, the object lookup and the record pools.
 */
#ifndef KDB_LOCK_LOCK_H
#define KDB_LOCK_LOCK_H

struct __db_locktab;	typedef struct __db_locktab DB_LOCKTAB;
struct __db_locker;	typedef struct __db_locker DB_LOCKER;

/* DB_LOCK_ILOCK, the lock object of a page, record or handle: kestrel48d.h. */

/* Locker ids the lock manager hands out: 1 .. LOCK_MAX_ID. */
#define	LOCK_MAX_ID		0x7fffffffU
/* Transaction ids, from TXN_MINIMUM (txn/txn.h), are their lockers' ids. */

/* Request flags (the public DB_LOCK_* values, and internal ones). */
#define	LOCK_GET_NOWAIT		0x00000001
#define	LOCK_GET_TIMEOUT_GIVEN	0x00000004
#define	LOCK_GET_SWITCH		0x00000008
#define	LOCK_GET_UPGRADE	0x00000010

/* Release flags passed between the release functions. */
#define	LOCK_PUT_ALL_REFS	0x00010000
#define	LOCK_FREE_RECORD	0x00040000
#define	LOCK_PUT_NO_PROMOTE	0x00080000
#define	LOCK_FREE_UNLINK	0x00100000
#define	LOCK_PUT_SKIP_WAIT_MODE	0x00400000
#define	LOCK_PUT_OWN_REQUEST	0x00800000	/* The waiter frees its own. */

/* Timeout kinds of __lock_locker_set_timeout (1 and 2 are public). */
#define	LOCK_TIMEOUT_EXPIRE_NOW	8

/* The detector's status of a victim that stopped waiting. */
#define	DB_LOCK_VICTIM_GONE	(-30899)

/*
 * Whether this process is running recovery, when locks are not taken: the
 * log handle carries that state (DB_LOG, log/log.h).
 */
#define	LOCK_IN_RECOVERY(env)						\
	((env)->lg_handle != NULL &&					\
	    F_ISSET((env)->lg_handle, DBLOG_RECOVER))

#ifdef __cplusplus
extern "C" {
#endif

/* Region (lock_region.cpp). */
int	__lock_env_defaults(DB_ENV *dbenv);
void	__lock_env_free_config(DB_ENV *dbenv);
int	__lock_region_open(ENV *env, int create_ok);
int	__lock_region_detach(ENV *env);
size_t	__lock_region_size(ENV *env);
uint32_t __lock_mutexes_needed(ENV *env);
int	__lock_table_full_error(ENV *env, const char *what);

/* Lockers (lock_locker.cpp). */
int	__lock_id_set(ENV *env, uint32_t last_id, uint32_t max_id);
int	__lock_allocate_id(ENV *env, uint32_t *idp, DB_LOCKER **lockerp);
int	__lock_find_locker(DB_LOCKTAB *lt, uint32_t id, int create,
	    DB_LOCKER **lockerp);
/* The locker of an id known to have none yet (a transaction's begin). */
int	__lock_create_locker(DB_LOCKTAB *lt, uint32_t id, DB_LOCKER **lockerp);
int	__lock_lookup_locker(DB_LOCKTAB *lt, uint32_t id, int create,
	    DB_LOCKER **lockerp);
int	__lock_locker_discard(ENV *env, DB_LOCKER *locker);
int	__lock_link_child_locker(ENV *env, uint32_t parent_id,
	    uint32_t child_id);
int	__lock_discard_family_locker(DB_LOCKTAB *lt, DB_LOCKER *locker);
void	__lock_locker_set_owner(DB_LOCKER *locker, db_pid_t pid,
	    db_threadid_t tid);
int	__lock_is_ancestor_locker(ENV *env, DB_LOCKER *ancestor,
	    DB_LOCKER *locker, int *resultp);
int	__lock_locker_set_timeout(ENV *env, DB_LOCKER *locker,
	    db_timeout_t timeout, uint32_t kind);
int	__lock_copy_parent_timeout(ENV *env, DB_LOCKER *parent,
	    DB_LOCKER *child);
void	__lock_expiry_set(ENV *env, db_timespec *tp, db_timeout_t timeout);
int	__lock_expiry_reached(ENV *env, db_timespec *nowp,
	    const db_timespec *deadline);
int	__lock_failchk_release(ENV *env);
uint32_t __lock_locker_id(const DB_LOCKER *locker);

/* Looks without the region mutex for begin and end (lock_locker_fast.cpp). */
db_timeout_t __lock_region_txn_timeout(ENV *env);
int	__lock_locker_release_needed(ENV *env, const DB_LOCKER *locker);

/* Acquisition and release (lock.cpp). */
int	__lock_get_by_id(ENV *env, uint32_t locker_id, uint32_t flags,
	    const DBT *obj, db_lockmode_t mode, DB_LOCK *lock);
int	__lock_acquire(ENV *env, DB_LOCKER *locker, uint32_t flags,
	    const DBT *obj, db_lockmode_t mode, DB_LOCK *lock);
int	__lock_get_core(DB_LOCKTAB *lt, DB_LOCKER *locker, uint32_t flags,
	    const DBT *obj, db_lockmode_t mode, db_timeout_t timeout,
	    DB_LOCK *lock);
int	__lock_vec_by_id(ENV *env, uint32_t locker_id, uint32_t flags,
	    DB_LOCKREQ *list, int nlist, DB_LOCKREQ **elistp);
int	__lock_vec_apply(ENV *env, DB_LOCKER *locker, uint32_t flags,
	    DB_LOCKREQ *list, int nlist, DB_LOCKREQ **elistp);
int	__lock_release(ENV *env, DB_LOCK *lock);
int	__lock_release_locked(ENV *env, DB_LOCK *lock, int *run_ddp,
	    uint32_t flags);
int	__lock_downgrade(ENV *env, DB_LOCK *lock, db_lockmode_t new_mode,
	    uint32_t flags);

/* Warming the lines a later request on obj reads (lock_prefetch.cpp). */
void	__lock_prefetch(ENV *env, const DBT *obj);

/*
 * A read that a read lock taken and given back at once would guard, made
 * with no lock: __lock_prefetch_unheld warms obj's bucket and notes where
 * its words are (lock_prefetch.cpp);
 * __lock_unheld_begin is then 1 when nobody holds or waits for a lock on
 * any object of the bucket now (else 0, and the caller locks as usual);
 * the read follows; __lock_unheld_end is then 1 when no object joined the
 * bucket meanwhile, so that no lock of it was granted while the read ran.
 */
typedef struct __db_lock_unheld {
	const uint64_t	*seqp;	/* The bucket's seq, NULL once refused. */
	const int64_t	*firstp;	/* The bucket's chain head. */
	uint64_t	seq;	/* seq at the begin. */
} DB_LOCK_UNHELD;
void	__lock_prefetch_unheld(ENV *env, const DBT *obj, DB_LOCK_UNHELD *up);

/* Deadlock detector (lock_deadlock.cpp). */
int	__lock_run_detector(ENV *env, uint32_t atype, int *rejectp);
int	__lock_locker_is_older(uint32_t a, uint32_t b, uint32_t txn_max);

/*
 * Fault injection for tests (lock_fault.cpp): from the nth request that
 * would be granted at once, times requests (0: every one) fail as if they
 * had met a conflict: one that may wait as a deadlock detector's victim
 * (DB_LOCK_DEADLOCK), one that may not as refused (DB_LOCK_NOTGRANTED).
 * A request its locker's own locks already cover is never failed.
 * Process-wide; set between operations.
 */
void	__lock_fault_set(uint32_t nth, uint32_t times);
/* The same for the requests of one locker (id) alone. */
void	__lock_fault_set_for(uint32_t locker, uint32_t nth, uint32_t times);
void	__lock_fault_clear(void);
uint32_t __lock_fault_hits(void);
uint32_t __lock_fault_refusals(void);	/* hits of no-wait requests */
uint32_t __lock_fault_calls(void);
/*
 * Record, without failing it, the object (at most LOCK_FAULT_OBJ_MAX
 * bytes) and mode of the nth such request of locker (0: of any locker);
 * __lock_fault_recorded gives them once that request was made.
 */
#define	LOCK_FAULT_OBJ_MAX	64
void	__lock_fault_record(uint32_t locker, uint32_t nth);
int	__lock_fault_recorded(void *buf, uint32_t *sizep,
	    db_lockmode_t *modep, int *nowaitp);
int	__lock_fault_check(uint32_t locker, int nowait, const DBT *obj,
	    db_lockmode_t mode);
extern int __lock_fault_on;
/* Whether a fault is armed: one relaxed load on every request's way. */
static inline int
__lock_fault_armed(void)
{
	return (__atomic_load_n(&__lock_fault_on, __ATOMIC_RELAXED));
}

/* Lock lists (lock_list.cpp). */
int	__lock_list_encode(ENV *env, DBT *list, uint32_t count);
int	__lock_list_sort_compare(const void *a, const void *b);
int	__lock_acquire_list(ENV *env, DB_LOCKER *locker, uint32_t flags,
	    db_lockmode_t mode, const DBT *list);
int	__lock_list_print(ENV *env, const DBT *list);

/* Statistics (lock_stat.cpp). */
int	__lock_stat_collect(ENV *env, DB_LOCK_STAT **statp, uint32_t flags);
int	__lock_print_stats(ENV *env, uint32_t flags);

/* Configuration and the public methods (lock_method.cpp). */
int	__lock_set_env_timeout(DB_ENV *dbenv, db_timeout_t timeout,
	    uint32_t which);
int	__lock_get_env_timeout(DB_ENV *dbenv, db_timeout_t *timeoutp,
	    uint32_t which);
void	__lock_dbenv_methods(DB_ENV *dbenv);

#ifdef __cplusplus
}
#endif

/*
 * Inline, as the end: they run once per read.  The bucket's words are read
 * without its mutex; the chain is never walked.
 */
static inline int
__lock_unheld_begin(DB_LOCK_UNHELD *up)
{
	uint64_t seq;

	seq = __atomic_load_n(up->seqp, __ATOMIC_ACQUIRE);
	/* An empty chain's head is -1 (LK_NONE). */
	if ((seq & 1) != 0 || __atomic_load_n(up->firstp, __ATOMIC_ACQUIRE) !=
	    (int64_t)-1)
		return (0);
	up->seq = seq;
	return (1);
}

static inline int
__lock_unheld_end(const DB_LOCK_UNHELD *up)
{
	/* The read's loads come before the load of seq. */
	__atomic_thread_fence(__ATOMIC_ACQUIRE);
	return (__atomic_load_n(up->seqp, __ATOMIC_RELAXED) == up->seq);
}
#endif /* !KDB_LOCK_LOCK_H */
