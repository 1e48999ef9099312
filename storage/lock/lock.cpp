/*
 * lock/lock.cpp --
 *	Lock acquisition and release: a request is granted when no holder of
 *	another locker conflicts (and no earlier waiter would be passed), or
 *	it queues behind the object's waiters and its thread sleeps on the
 *	lock record's own mutex until a promotion grants it, the deadlock
 *	detector or a release aborts it, or its timeout expires.  On top: the
 *	release of a handle, downgrade, upgrade in place, and the lock vector
 *	(batches of requests: release all or the read locks of a locker,
 *	inherit to a parent, trade to another locker, expire, upgrade
 *	was-written locks back to write locks).
 *
 *	The record states and the invariants are in lock_int.h.  Every
 *	function here runs with the system lock (region_mutex when the table
 *	has one partition) and takes one partition mutex at a time.
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

/* Where a queued request goes among the waiters. */
typedef enum {
	LOCK_GRANT = 0,
	LOCK_QUEUE_HEAD,
	LOCK_QUEUE_SECOND,
	LOCK_QUEUE_TAIL,
	LOCK_UPGRADE_IN_PLACE
} lock_decision_t;

static int __lock_put_all(DB_LOCKTAB *, DB_LOCKER *, DB_LOCKREQ *, int);
static int __lock_put_object(DB_LOCKTAB *, const DBT *);
static int __lock_upgrade_was_written(DB_LOCKTAB *, DB_LOCKER *, uint32_t);
static inline __attribute__((always_inline)) int __lock_get_core_in(
    DB_LOCKTAB *, DB_LOCKER *, uint32_t, const DBT *, db_lockmode_t,
    db_timeout_t, DB_LOCK *, int);
static inline __attribute__((always_inline)) int __lock_release_record_in(
    DB_LOCKTAB *, LOCK_RECORD *, uint32_t, uint32_t);
static inline __attribute__((always_inline)) int __lock_release_locked_in(
    ENV *, DB_LOCK *, int *, uint32_t, int);
static inline __attribute__((always_inline)) int __lock_release_sole(
    DB_LOCKTAB *, LOCK_RECORD *, uint32_t);

int
__lock_get_by_id(ENV *env, uint32_t locker_id, uint32_t flags,
    const DBT *obj, db_lockmode_t mode, DB_LOCK *lock)
{
	DB_LOCKTAB *lt;
	DB_LOCKER *locker;
	LOCK_REGION *region;
	int ret;

	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	if ((ret = LOCK_SYSTEM_LOCK(lt, region)) != 0)
		return (ret);
	if ((ret = __lock_find_locker(lt, locker_id, 0, &locker)) == 0)
		ret = __lock_get_core(lt, locker, flags, obj, mode, 0, lock);
	DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));
	return (ret);
}

/*
 * __lock_grant_handle --
 *	Fill the handle of a granted record lp and count the lock in its
 *	locker.
 */
static inline __attribute__((always_inline)) void
__lock_grant_handle(DB_LOCKTAB *lt, DB_LOCKER *locker, LOCK_RECORD *lp,
    db_lockmode_t mode, uint32_t bucket, DB_LOCK *lock)
{
	/* Invariant 1: a granted record holds its object, on its locker. */
	DB_DEBUG_ASSERT(lt->env, lp->status == DB_LSTAT_HELD &&
	    lp->bucket == bucket && __lk_on_list(&lp->links) &&
	    __lk_on_list(&lp->locker_links));
	lock->off = R_OFFSET(&lt->reginfo, lp);
	lock->generation = lp->generation;
	lock->mode = mode;
	lock->bucket = bucket;
	++locker->nlocks;
	if (IS_WRITELOCK(mode))
		++locker->nwritelocks;
	if (mode == DB_LOCK_WAS_WRITE)
		F_SET(locker, LOCKER_WAS_WRITTEN);
	/* Invariant 5: the locker counts its write locks among its locks. */
	DB_DEBUG_ASSERT(lt->env, locker->nwritelocks <= locker->nlocks);
}

/*
 * __lock_get_held_first --
 *	The object of a request is in use: when its first holder is the
 *	locker's own held lock of the mode asked for (a transaction asking
 *	again for a page it locked, the common case of a large transaction),
 *	the lock is granted again as the holder scan of the general request
 *	grants it, its counters as that request's find phase counts them,
 *	without looking the object up a second time.  1 when the request is
 *	settled (the partition mutex given back), 0 when it is left to the
 *	general request with nothing changed and the partition mutex held.
 */
static inline __attribute__((always_inline)) int
__lock_get_held_first(DB_LOCKTAB *lt, DB_LOCKER *locker, LOCK_OBJECT *op,
    db_lockmode_t mode, uint32_t bucket, uint32_t count, DB_LOCK *lock,
    int *retp, db_mutex_t part_mutex)
{
	LOCK_OBJ_BUCKET *bs;
	LOCK_RECORD *lp;
	LK_LINK *l;

	if ((l = __lk_first(&op->holders)) == NULL)
		return (0);
	lp = LK_ELEM(l, LOCK_RECORD, links);
	if (lp->holder != LOCKER_OFF(lt, locker) ||
	    lp->mode != (uint32_t)mode || lp->status != DB_LSTAT_HELD)
		return (0);
	bs = &lt->object_table[bucket];
	if (count > bs->hash_len)
		bs->hash_len = count;
	++bs->requests;
	++lp->ref_count;
	lock->off = R_OFFSET(&lt->reginfo, lp);
	lock->generation = lp->generation;
	lock->mode = mode;
	lock->bucket = bucket;
	*retp = __mutex_unlock_inline(lt->env, part_mutex);
	return (1);
}

/*
 * __lock_get_unused --
 *	A request for an object that nobody holds or waits for, the common
 *	case of a page lock: the object and the record come straight from the
 *	partition's pools and the lock is granted, with the same links,
 *	counters and handle as the general request (__lock_get_core_in) makes
 *	for it, without its holder and waiter scans.  The caller holds the
 *	system lock and checked that locking is on, the locker, the mode and
 *	that the request neither upgrades nor switches.  An object in use
 *	whose first holder is the locker's own lock of the mode is granted
 *	again here too (__lock_get_held_first).
 *
 *	1 when the request is settled (*retp its result, the partition mutex
 *	given back).  0 when the object is in use otherwise, its key is not
 *	kept inline or a pool is empty: nothing has changed and the
 *	partition mutex is held, for the general request to go on.
 */
static inline __attribute__((always_inline)) int
__lock_get_unused(DB_LOCKTAB *lt, DB_LOCKER *locker, const DBT *obj,
    db_lockmode_t mode, DB_LOCK *lock, int *retp)
{
	ENV *env;
	LOCK_OBJ_BUCKET *bs;
	LOCK_OBJECT *op;
	LOCK_PARTITION *part;
	LOCK_RECORD *lp;
	LK_LINK *l, *ol, *ll, *n;
	db_mutex_t part_mutex;
	uint32_t bucket, count, npart;

	env = lt->env;
	DB_DEBUG_ASSERT(env, LOCK_SYSTEM_HELD(lt, LOCK_REGION_OF(lt)));
	bucket = LOCK_BUCKET_OF(lt, __lock_object_hash(obj));
	npart = LOCK_PART_OF(lt, bucket);
	part = &lt->partition_array[npart];
	part_mutex = lt->npartitions > 1 ? part->mutex : MUTEX_INVALID;
	if ((*retp = __mutex_lock_inline(env, part_mutex)) != 0)
		return (1);

	bs = &lt->object_table[bucket];
	count = 0;
	for (l = __lk_first(&bs->head); l != NULL; l = __lk_next(l)) {
		++count;
		op = LK_ELEM(l, LOCK_OBJECT, links);
		if (op->key_size == obj->size &&
		    memcmp(obj->data, LOCK_OBJ_KEY(op), obj->size) == 0)
			return (__lock_get_held_first(lt, locker, op, mode,
			    bucket, count, lock, retp, part_mutex));
	}
	if (obj->size > LOCK_INLINE_KEY ||
	    (ol = __lk_first(&part->free_objects)) == NULL ||
	    (ll = __lk_first(&part->free_locks)) == NULL)
		return (0);

	/* The object, from its pool to the head of the bucket's chain. */
	op = LK_ELEM(ol, LOCK_OBJECT, links);
	__lock_object_take(part, bs, op, op->inline_key, obj, bucket, npart);
	if (++count > bs->hash_len)
		bs->hash_len = count;
	++bs->requests;

	/* The record, from its pool to the object's only holder. */
	lp = LK_ELEM(ll, LOCK_RECORD, links);
	if ((n = __lk_next(ll)) == NULL)
		part->free_locks.first = part->free_locks.last = LK_NONE;
	else
		part->free_locks.first = LK_DIFF(n, &part->free_locks);
	if (++bs->locks > bs->locks_peak)
		bs->locks_peak = bs->locks;
	if (++part->locks > part->locks_peak)
		part->locks_peak = part->locks;
	lp->part = npart;
	lp->holder = LOCKER_OFF(lt, locker);
	lp->ref_count = 1;
	lp->mode = mode;
	lp->object = LK_DIFF(op, lp);
	lp->bucket = bucket;
	lp->status = DB_LSTAT_HELD;
	__lk_insert_head(&locker->held_locks, &lp->locker_links);
	lp->links.next = LK_NONE;
	lp->links.prev = LK_DIFF(&op->holders, &lp->links);
	op->holders.first = op->holders.last =
	    LK_DIFF(&lp->links, &op->holders);

	__lock_grant_handle(lt, locker, lp, mode, bucket, lock);
	*retp = __mutex_unlock_inline(env, part_mutex);
	return (1);
}

/*
 * __lock_acquire_rest --
 *	The general request of __lock_acquire, with the partition mutex
 *	already taken when part_held, and the release of the system lock.  Out
 *	of line, so that the common case keeps few registers and no frame of
 *	the general request.
 */
static __attribute__((noinline)) int
__lock_acquire_rest(DB_LOCKTAB *lt, DB_LOCKER *locker, uint32_t flags,
    const DBT *obj, db_lockmode_t mode, DB_LOCK *lock, int part_held)
{
	LOCK_REGION *region;
	int ret;

	region = LOCK_REGION_OF(lt);
	ret = __lock_get_core_in(lt, locker, flags, obj, mode, 0, lock,
	    part_held);
	DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));
	return (ret);
}

int
__lock_acquire(ENV *env, DB_LOCKER *locker, uint32_t flags, const DBT *obj,
    db_lockmode_t mode, DB_LOCK *lock)
{
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	int ret;

	if (LOCK_IN_RECOVERY(env)) {
		LOCK_INIT(*lock);
		return (0);
	}
	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	if ((ret = LOCK_SYSTEM_LOCK(lt, region)) != 0)
		return (ret);
	if (obj == NULL || locker == NULL ||
	    F_ISSET(env->dbenv, DB_ENV_NOLOCKING) ||
	    (uint32_t)mode >= region->nmodes ||
	    LF_ISSET(LOCK_GET_SWITCH | LOCK_GET_UPGRADE) ||
	    __lock_fault_armed())
		return (__lock_acquire_rest(lt,
		    locker, flags, obj, mode, lock, 0));
	if (!__lock_get_unused(lt, locker, obj, mode, lock, &ret))
		return (__lock_acquire_rest(lt,
		    locker, flags, obj, mode, lock, 1));
	DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));
	return (ret);
}

/* Detach a record from whichever object list it is on. */
static int
__lock_detach_record(DB_LOCKTAB *lt, LOCK_OBJECT *obj, LOCK_RECORD *lp,
    uint32_t status)
{
	if (!__lk_on_list(&lp->links))
		return (0);
	if (lp->status == DB_LSTAT_HELD || lp->status == DB_LSTAT_PENDING) {
		__lk_remove(&obj->holders, &lp->links);
		return (0);
	}
	return (__lock_unlink_waiter(lt, obj, lp, status));
}

/*
 * __lock_get_core --
 *	The request.  The caller holds the system lock; the function takes
 *	and releases the partition mutex of the object's bucket, and gives
 *	both up while it sleeps.
 *
 *	Inline in __lock_acquire_rest, where a cursor's page lock goes when
 *	__lock_get_unused cannot settle it: one frame less per lock.  There
 *	the partition mutex may be taken already (part_held).
 */
int
__lock_get_core(DB_LOCKTAB *lt, DB_LOCKER *locker, uint32_t flags,
    const DBT *obj, db_lockmode_t mode, db_timeout_t timeout, DB_LOCK *lock)
{
	return (__lock_get_core_in(lt, locker, flags, obj, mode, timeout, lock,
	    0));
}

/*
 * LOCK_GET --
 *	One request of __lock_get_core_in, handed from phase to phase.  The
 *	first block is the caller's request (timeout may be replaced by the
 *	locker's or the region's when the request queues); the second is
 *	set by the find phase: the object, its bucket and partition, and
 *	whether the partition mutex is held (part_locked).  newl is a record
 *	taken for the request and not yet handed to the caller: the done
 *	phase frees it.
 *
 *	Phases, each of which names the next:
 *	  find     find the object (or the handle's record) and take its
 *	           partition; count the request once
 *	  scan     scan the holders: the locker's own lock of the mode asked
 *	           for is granted again at once
 *	  decide   grant, queue (where), upgrade in place, or refuse a
 *	           request that may not wait
 *	  record   take a record (a steal starts over at find); a grant ends
 *	  queue    queue the record and set the locker's expiry
 *	  sleep    give up both mutexes, sleep on the record, take them again
 *	  woken    what the sleep ended in: promoted, aborted or expired
 *	  expired, upgrade, granted, error, done: the ways out
 */
typedef struct __lock_get {
	DB_LOCKTAB *lt;
	DB_LOCKER *locker;
	uint32_t flags;
	const DBT *obj;
	db_lockmode_t mode;
	db_timeout_t timeout;
	DB_LOCK *lock;
	int part_held;
	ENV *env;
	LOCK_REGION *region;
	roff_t locker_off;

	LOCK_OBJECT *sh_obj;
	LOCK_RECORD *newl;
	LOCK_BUCKET_STAT *bs;
	db_mutex_t part_mutex;
	uint32_t bucket, npart;
	int counted, part_locked;

	lock_decision_t action;
	roff_t dirty_holder;
	int already_holds, conflict, dirty_grant, no_dd;
} LOCK_GET;

/*
 * The phases of a request.  LGS_RETURN ends it with nothing to give
 * back (a mutex could not be taken or given up).
 */
typedef enum {
	LGS_FIND, LGS_SCAN, LGS_DECIDE, LGS_RECORD, LGS_QUEUE, LGS_SLEEP,
	LGS_WOKEN, LGS_EXPIRED, LGS_UPGRADE, LGS_GRANTED, LGS_ERROR, LGS_DONE,
	LGS_RETURN
} lock_get_step;

/* A phase's way on: the next phase, and its result. */
static inline __attribute__((always_inline)) int
__lock_get_next(lock_get_step *stepp, lock_get_step next, int ret)
{
	*stepp = next;
	return (ret);
}

/*
 * Find: the object's bucket and partition (or, for an upgrade by handle
 * alone, the handle's record), with the partition mutex taken; an
 * upgrade must name a lock the locker holds on that object.  The
 * request is counted once, also when a steal makes it start over.
 */
static inline __attribute__((always_inline)) int
__lock_get_find(LOCK_GET *g, lock_get_step *stepp)
{
	DB_LOCKTAB *lt;
	DB_LOCK *lock;
	ENV *env;
	LOCK_RECORD *lp;
	LOCK_REGION *region;
	uint32_t flags;
	int ret;

	lt = g->lt;
	lock = g->lock;
	env = g->env;
	region = g->region;
	flags = g->flags;
	if (g->obj != NULL) {
		g->bucket = LOCK_BUCKET_OF(lt, __lock_object_hash(g->obj));
		g->npart = LOCK_PART_OF(lt, g->bucket);
		g->part_mutex = region->partitions > 1 ?
		    lt->partition_array[g->npart].mutex : MUTEX_INVALID;
		/* __lock_get_unused may have taken it already. */
		if (!g->part_held &&
		    (ret = __mutex_lock_inline(env, g->part_mutex)) != 0)
			return (__lock_get_next(stepp, LGS_RETURN, ret));
		g->part_held = 0;
		g->part_locked = 1;
		if ((ret = __lock_find_object_in(lt,
		    g->obj, g->bucket, g->npart, 1, &g->sh_obj)) != 0)
			return (__lock_get_next(stepp, LGS_ERROR, ret));
		/* An upgrade names the lock to change in the handle. */
		if (LF_ISSET(LOCK_GET_UPGRADE) &&
		    (lock->bucket != g->bucket ||
		    __lock_handle_record(lt, lock, &lp) != 0 ||
		    lp->holder != g->locker_off ||
		    LOCK_RECORD_OBJ(lp) != g->sh_obj)) {
			__db_errx(env,
			    "DB_ENV->lock_get: no lock to upgrade");
			return (__lock_get_next(stepp, LGS_ERROR, EINVAL));
		}
	} else {
		if (!LOCK_ISSET(*lock) ||
		    lock->bucket >= region->object_table_size ||
		    !__env_roff_valid(&lt->reginfo, lock->off,
		    sizeof(LOCK_RECORD))) {
			__db_errx(env,
			    "DB_ENV->lock_get: no lock to upgrade");
			return (__lock_get_next(stepp, LGS_RETURN, EINVAL));
		}
		g->bucket = lock->bucket;
		g->npart = LOCK_PART_OF(lt, g->bucket);
		g->part_mutex = region->partitions > 1 ?
		    lt->partition_array[g->npart].mutex : MUTEX_INVALID;
		if ((ret = __mutex_lock_inline(env, g->part_mutex)) != 0)
			return (__lock_get_next(stepp, LGS_RETURN, ret));
		g->part_locked = 1;
		if (__lock_handle_record(lt, lock, &lp) != 0 ||
		    lp->holder != g->locker_off) {
			__db_errx(env,
			    "DB_ENV->lock_get: no lock to upgrade");
			return (__lock_get_next(stepp, LGS_ERROR, EINVAL));
		}
		g->sh_obj = LOCK_RECORD_OBJ(lp);
	}
	g->bs = &lt->bucket_stats[g->bucket];

	if (!g->counted) {
		g->counted = 1;
		if (LF_ISSET(LOCK_GET_UPGRADE))
			++g->bs->upgrades;
		else if (!LF_ISSET(LOCK_GET_SWITCH))
			++lt->object_table[g->bucket].requests;
	}
	return (__lock_get_next(stepp, LGS_SCAN, 0));
}

/*
 * Scan: the holders of the object, unless the request switches a lock.
 * The locker's own held lock of the same mode is granted again (or, for
 * an upgrade, is the lock upgraded); otherwise note whether the locker
 * or an ancestor holds a lock, whether a holder conflicts, and a reader
 * that a dirty read could pass.
 */
static inline __attribute__((always_inline)) int
__lock_get_scan(LOCK_GET *g, lock_get_step *stepp)
{
	DB_LOCKTAB *lt;
	DB_LOCK *lock;
	LK_LINK *l;
	LOCK_RECORD *lp;
	uint32_t flags;

	lt = g->lt;
	lock = g->lock;
	flags = g->flags;
	g->already_holds = g->dirty_grant = g->conflict = 0;
	g->dirty_holder = 0;
	if (LF_ISSET(LOCK_GET_SWITCH))
		return (__lock_get_next(stepp, LGS_DECIDE, 0));
	for (l = __lk_first(&g->sh_obj->holders);
	    l != NULL; l = __lk_next(l)) {
		lp = LK_ELEM(l, LOCK_RECORD, links);
		DB_ASSERT(g->env, lp->status != DB_LSTAT_FREE);
		if (lp->holder == g->locker_off) {
			if (lp->mode == (uint32_t)g->mode &&
			    lp->status == DB_LSTAT_HELD) {
				if (LF_ISSET(LOCK_GET_UPGRADE))
					return (__lock_get_next(stepp,
					    LGS_UPGRADE, 0));
				++lp->ref_count;
				lock->off = R_OFFSET(&lt->reginfo, lp);
				lock->generation = lp->generation;
				lock->mode = g->mode;
				lock->bucket = g->bucket;
				return (__lock_get_next(stepp,
				    LGS_DONE, 0));
			}
			g->already_holds = 1;
		} else if (__lock_holder_is_ancestor(lt,
		    lp->holder, g->locker))
			g->already_holds = 1;
		else if (LOCK_CONFLICTS(lt, g->region, lp->mode, g->mode)) {
			g->conflict = 1;
			break;
		} else if (lp->mode == DB_LOCK_READ ||
		    lp->mode == DB_LOCK_WAS_WRITE) {
			g->dirty_grant = 1;
			g->dirty_holder = lp->holder;
		}
	}
	return (__lock_get_next(stepp, LGS_DECIDE, 0));
}

/*
 * Decide: grant, upgrade in place, or queue (at the head, second, or at
 * the tail).  A request that does not conflict with a holder still
 * queues behind a waiter it conflicts with, except a dirty read that a
 * reader's grant lets pass.  A request that may not wait takes no
 * record at all.
 */
static inline __attribute__((always_inline)) int
__lock_get_decide(LOCK_GET *g, lock_get_step *stepp)
{
	LK_LINK *l;
	LOCK_RECORD *wp, *first_waiter;
	db_lockmode_t mode;
	uint32_t flags;

	flags = g->flags;
	mode = g->mode;
	if (g->conflict)
		g->action = g->already_holds || LF_ISSET(LOCK_GET_UPGRADE) ||
		    mode == DB_LOCK_READ_UNCOMMITTED ?
		    LOCK_QUEUE_HEAD : LOCK_QUEUE_TAIL;
	else if (LF_ISSET(LOCK_GET_SWITCH))
		g->action = LOCK_QUEUE_TAIL;
	else if (LF_ISSET(LOCK_GET_UPGRADE))
		g->action = LOCK_UPGRADE_IN_PLACE;
	else if (g->already_holds)
		g->action = LOCK_GRANT;
	else {
		g->action = LOCK_GRANT;
		first_waiter = NULL;
		for (l = __lk_first(&g->sh_obj->waiters);
		    l != NULL; l = __lk_next(l)) {
			wp = LK_ELEM(l, LOCK_RECORD, links);
			if (first_waiter == NULL)
				first_waiter = wp;
			if (wp->holder != g->locker_off &&
			    LOCK_CONFLICTS(g->lt, g->region, wp->mode, mode))
				break;
		}
		if (l != NULL) {
			if (mode != DB_LOCK_READ_UNCOMMITTED)
				g->action = LOCK_QUEUE_TAIL;
			else if (!g->dirty_grant)
				g->action = LOCK_QUEUE_SECOND;
			else if (first_waiter->mode == DB_LOCK_WRITE &&
			    first_waiter->holder == g->dirty_holder)
				g->action = LOCK_QUEUE_SECOND;
			else
				g->action = LOCK_GRANT;
		}
	}
	if (g->action == LOCK_UPGRADE_IN_PLACE)
		return (__lock_get_next(stepp, LGS_UPGRADE, 0));
	/* A test's armed fault: the grant becomes a conflict's outcome. */
	if (g->action == LOCK_GRANT &&
	    (!g->already_holds || IS_WRITELOCK(mode)) &&
	    !LF_ISSET(LOCK_GET_SWITCH) && __lock_fault_armed() &&
	    __lock_fault_check(g->locker->id,
	    LF_ISSET(LOCK_GET_NOWAIT) != 0, g->obj, mode))
		return (__lock_get_next(stepp, LGS_ERROR,
		    LF_ISSET(LOCK_GET_NOWAIT) ? DB_LOCK_NOTGRANTED :
		    DB_LOCK_DEADLOCK));
	if (g->action != LOCK_GRANT && LF_ISSET(LOCK_GET_NOWAIT)) {
		++g->region->stat.conflict_nowaits;
		return (__lock_get_next(stepp, LGS_ERROR,
		    DB_LOCK_NOTGRANTED));
	}
	return (__lock_get_next(stepp, LGS_RECORD, 0));
}

/*
 * Record: take a record for the request, on the locker's list.  A record
 * stolen from another partition gave up ours (EAGAIN): start over.  A
 * grant joins the holders and ends the request.
 */
static inline __attribute__((always_inline)) int
__lock_get_record(LOCK_GET *g, lock_get_step *stepp)
{
	LOCK_RECORD *newl;
	int ret;

	if ((ret = __lock_take_record(g->lt, g->bucket, g->npart,
	    &g->newl)) != 0) {
		if (ret == EAGAIN) {
			g->part_locked = 0;
			return (__lock_get_next(stepp, LGS_FIND, 0));
		}
		return (__lock_get_next(stepp, LGS_ERROR, ret));
	}
	newl = g->newl;
	newl->holder = g->locker_off;
	newl->ref_count = 1;
	newl->mode = g->mode;
	newl->object = LK_DIFF(g->sh_obj, newl);
	newl->bucket = g->bucket;
	__lk_link_init(&newl->links);
	__lk_insert_head(&g->locker->held_locks, &newl->locker_links);

	if (g->action == LOCK_GRANT) {
		newl->status = DB_LSTAT_HELD;
		__lk_insert_tail(&g->sh_obj->holders, &newl->links);
		return (__lock_get_next(stepp, LGS_GRANTED, 0));
	}
	return (__lock_get_next(stepp, LGS_QUEUE, 0));
}

/*
 * Queue: the request waits.  Its thread must hold no buffer latch: the
 * latch holds up every thread that needs the page, the lock's holder
 * among them, in a cycle the deadlock detector cannot see (debug builds
 * count the latches, mp.h).  The record gets its sleep mutex, the
 * object joins the waiting objects, the record its place among the
 * waiters, and the locker the expiry of this wait (an expiry already
 * reached ends the request at once).
 */
static __attribute__((noinline)) int
__lock_get_queue(LOCK_GET *g, lock_get_step *stepp)
{
	DB_LOCKER *locker;
	ENV *env;
	LOCK_OBJECT *sh_obj;
	LOCK_RECORD *newl;
	LOCK_REGION *region;
	uint32_t flags;
	int ret;

	env = g->env;
	locker = g->locker;
	region = g->region;
	sh_obj = g->sh_obj;
	newl = g->newl;
	flags = g->flags;
	DB_DEBUG_ASSERT(env, __memp_latched_count() == 0);
	/* A locker holding nothing, in no family, can close no cycle. */
	g->no_dd = locker->master == 0 && __lk_empty(&locker->children) &&
	    locker->nlocks == 0;

	if (newl->mutex == MUTEX_INVALID) {
		if ((ret = __mutex_alloc(env, MUTEX_KIND_LOGICAL_LOCK,
		    DB_MUTEX_LOGICAL | DB_MUTEX_SELF_BLOCK,
		    &newl->mutex)) != 0)
			return (__lock_get_next(stepp, LGS_ERROR, ret));
		if ((ret = MUTEX_LOCK(env, newl->mutex)) != 0)
			return (__lock_get_next(stepp, LGS_ERROR, ret));
	}
	if (__lk_empty(&sh_obj->waiters)) {
		if ((ret = MUTEX_LOCK(env, region->waiting_objects_mutex)) != 0)
			return (__lock_get_next(stepp, LGS_ERROR, ret));
		__lk_insert_head(&region->waiting_objects,
		    &sh_obj->waiting_links);
		if ((ret = MUTEX_UNLOCK(env,
		    region->waiting_objects_mutex)) != 0)
			return (__lock_get_next(stepp, LGS_ERROR, ret));
	}
	newl->status = DB_LSTAT_WAIT;
	if (g->action == LOCK_QUEUE_HEAD)
		__lk_insert_head(&sh_obj->waiters, &newl->links);
	else if (g->action == LOCK_QUEUE_SECOND &&
	    !__lk_empty(&sh_obj->waiters))
		__lk_insert_after(&sh_obj->waiters,
		    __lk_first(&sh_obj->waiters), &newl->links);
	else
		__lk_insert_tail(&sh_obj->waiters, &newl->links);

	if (__lock_expiry_reached(env,
	    &locker->lock_expiry, &locker->txn_expiry)) {
		newl->status = DB_LSTAT_EXPIRED;
		locker->lock_expiry = locker->txn_expiry;
		return (__lock_get_next(stepp, LGS_EXPIRED, 0));
	}
	if (!LF_ISSET(LOCK_GET_TIMEOUT_GIVEN))
		g->timeout = F_ISSET(locker, LOCKER_OWN_TIMEOUT) ?
		    locker->lock_timeout : region->lock_timeout;
	LOCK_TIME_CLEAR(&locker->lock_expiry);
	if (g->timeout != 0)
		__lock_expiry_set(env, &locker->lock_expiry, g->timeout);
	if (LOCK_TIME_ISSET(&locker->txn_expiry) && (g->timeout == 0 ||
	    !LOCK_TIME_GREATER(&locker->txn_expiry, &locker->lock_expiry)))
		locker->lock_expiry = locker->txn_expiry;
	if ((ret = __lock_note_expiry(g->lt, &locker->lock_expiry)) != 0) {
		/* The record is queued: take it off before the error frees it. */
		(void)__lock_unlink_waiter(g->lt, sh_obj, newl, DB_LSTAT_FREE);
		return (__lock_get_next(stepp, LGS_ERROR, ret));
	}
	return (__lock_get_next(stepp, LGS_SLEEP, 0));
}

/*
 * Sleep: give up the partition mutex (a switch releases the lock it
 * trades first) and the system lock, run the detector when a cycle is
 * possible, and sleep on the record's mutex until a promotion, an abort
 * or an expiry; then take both mutexes again.  The thread's slot is
 * active again on every way out, also when the sleep ends in a panic:
 * the slot's owner leaves the environment through it.
 */
static __attribute__((noinline)) int
__lock_get_sleep(LOCK_GET *g, lock_get_step *stepp)
{
	DB_LOCKTAB *lt;
	DB_THREAD_INFO *ip;
	ENV *env;
	LOCK_REGION *region;
	uint32_t bucket, flags;
	int run_dd, ret, t_ret;

	lt = g->lt;
	env = g->env;
	region = g->region;
	bucket = g->bucket;
	flags = g->flags;
	g->newl->status = DB_LSTAT_WAIT;
	++g->bs->conflict_waits;
	region->need_dd = 1;

	g->part_locked = 0;
	if ((ret = LOCK_PART_UNLOCK(lt, region, bucket)) != 0)
		return (__lock_get_next(stepp, LGS_RETURN, ret));
	if (LF_ISSET(LOCK_GET_SWITCH)) {
		run_dd = 0;
		if ((ret = __lock_release_locked(env, g->lock,
		    &run_dd, LOCK_PUT_SKIP_WAIT_MODE)) != 0) {
			if ((t_ret = LOCK_PART_LOCK(lt, region, bucket)) != 0)
				return (__lock_get_next(stepp,
				    LGS_RETURN, t_ret));
			g->part_locked = 1;
			(void)__lock_unlink_waiter(lt,
			    g->sh_obj, g->newl, DB_LSTAT_FREE);
			return (__lock_get_next(stepp, LGS_ERROR, ret));
		}
	}
	if ((ret = LOCK_SYSTEM_UNLOCK(lt, region)) != 0)
		return (__lock_get_next(stepp, LGS_RETURN, ret));
	if (region->detect_policy != 0 && !g->no_dd)
		(void)__lock_run_detector(env, region->detect_policy, NULL);

	ip = NULL;
	if (env->thr_hashtab != NULL &&
	    (ret = __env_thread_info_set(env, &ip, THREAD_WAITING)) != 0) {
		if ((t_ret = LOCK_SYSTEM_LOCK(lt, region)) != 0 ||
		    (t_ret = LOCK_PART_LOCK(lt, region, bucket)) != 0)
			return (__lock_get_next(stepp, LGS_RETURN, t_ret));
		g->part_locked = 1;
		(void)__lock_detach_record(lt, g->sh_obj, g->newl,
		    DB_LSTAT_FREE);
		return (__lock_get_next(stepp, LGS_ERROR, ret));
	}

	ret = MUTEX_LOCK(env, g->newl->mutex);
	if (ip != NULL)
		ip->dbth_state = THREAD_ACTIVE;
	if (ret != 0)
		return (__lock_get_next(stepp, LGS_RETURN, ret));
	if ((ret = LOCK_SYSTEM_LOCK(lt, region)) != 0 ||
	    (ret = LOCK_PART_LOCK(lt, region, bucket)) != 0)
		return (__lock_get_next(stepp, LGS_RETURN, ret));
	g->part_locked = 1;
	if (g->newl->status != DB_LSTAT_EXPIRED)
		LOCK_TIME_CLEAR(&g->locker->lock_expiry);
	return (__lock_get_next(stepp, LGS_WOKEN, 0));
}

/*
 * Woken: a promotion grants the request (or completes an upgrade); an
 * abort is a deadlock, except for a locker turning its was-written locks
 * back into write locks, which must get them and sleeps again as long as
 * its request is still queued; an expiry ends it.  Any other status is
 * a damaged table: the environment panics.
 */
static __attribute__((noinline)) int
__lock_get_woken(LOCK_GET *g, lock_get_step *stepp)
{
	LOCK_RECORD *newl;
	uint32_t flags;

	newl = g->newl;
	flags = g->flags;
	switch (newl->status) {
	case DB_LSTAT_ABORT:
		if (F_ISSET(g->locker, LOCKER_IN_ABORT) &&
		    __lk_on_list(&newl->links))
			return (__lock_get_next(stepp, LGS_SLEEP, 0));
		return (__lock_get_next(stepp, LGS_ERROR,
		    DB_LOCK_DEADLOCK));
	case DB_LSTAT_EXPIRED:
		return (__lock_get_next(stepp, LGS_EXPIRED, 0));
	case DB_LSTAT_PENDING:
		if (LF_ISSET(LOCK_GET_UPGRADE)) {
			__lk_remove(&g->sh_obj->holders, &newl->links);
			return (__lock_get_next(stepp, LGS_UPGRADE, 0));
		}
		newl->status = DB_LSTAT_HELD;
		return (__lock_get_next(stepp, LGS_GRANTED, 0));
	default:
		__db_errx(g->env, "Unexpected lock status: %d",
		    (int)newl->status);
		(void)__lock_detach_record(g->lt,
		    g->sh_obj, newl, DB_LSTAT_FREE);
		return (__lock_get_next(stepp, LGS_ERROR,
		    __env_panic(g->env, EINVAL)));
	}
}

/*
 * Expired: the record goes (the release sees it is the request's own);
 * the timeout is counted as the transaction's or the lock's.
 */
static __attribute__((noinline)) int
__lock_get_expired(LOCK_GET *g)
{
	DB_LOCKER *locker;
	int ret;

	locker = g->locker;
	ret = __lock_release_record(g->lt, g->newl, g->bucket,
	    LOCK_FREE_UNLINK | LOCK_FREE_RECORD | LOCK_PUT_OWN_REQUEST);
	g->newl = NULL;
	if (ret == 0) {
		if (LOCK_TIME_EQUAL(&locker->lock_expiry, &locker->txn_expiry))
			++g->bs->txn_timeouts;
		else
			++g->bs->lock_timeouts;
		ret = DB_LOCK_NOTGRANTED;
	}
	LOCK_TIME_CLEAR(&locker->lock_expiry);
	return (ret);
}

/* Upgrade: the handle's record takes the new mode; the handle stays. */
static inline __attribute__((always_inline)) void
__lock_get_upgrade(LOCK_GET *g)
{
	LOCK_RECORD *lp;

	lp = LOCK_RECORD_ADDR(g->lt, g->lock->off);
	if (IS_WRITELOCK(g->mode) && !IS_WRITELOCK(lp->mode))
		++g->locker->nwritelocks;
	lp->mode = g->mode;
}

/*
 * Error: a handle that was not the caller's own lock is cleared, and a
 * new object that never got a record leaves no trace.
 */
static inline __attribute__((always_inline)) void
__lock_get_error(LOCK_GET *g)
{
	uint32_t flags;

	flags = g->flags;
	if (!LF_ISSET(LOCK_GET_SWITCH | LOCK_GET_UPGRADE))
		LOCK_INIT(*g->lock);
	if (g->newl == NULL && g->obj != NULL && g->part_locked &&
	    __lock_find_object_in(g->lt, g->obj, g->bucket, g->npart, 0,
	    &g->sh_obj) == 0 &&
	    g->sh_obj != NULL && __lk_empty(&g->sh_obj->holders) &&
	    __lk_empty(&g->sh_obj->waiters))
		__lock_free_object(g->lt, g->sh_obj);
}

/*
 * Done: free a record the request took and did not keep, and give up the
 * partition mutex; ret is the request's result, kept before an error of
 * this phase.
 */
static inline __attribute__((always_inline)) int
__lock_get_done(LOCK_GET *g, int ret)
{
	if (g->newl != NULL) {
		DB_TRET(__lock_free_record(g->lt, g->newl, g->locker,
		    LOCK_FREE_UNLINK | LOCK_FREE_RECORD));
	}
	if (g->part_locked)
		DB_TRET(__mutex_unlock_inline(g->env, g->part_mutex));
	return (ret);
}

/*
 * The ways out: an expiry (then the error's way), an upgrade, a grant,
 * an error; each ends in done, except LGS_RETURN, which holds nothing.
 */
static inline __attribute__((always_inline)) int
__lock_get_out(LOCK_GET *g, lock_get_step step, int ret)
{
	switch (step) {
	case LGS_EXPIRED:
		ret = __lock_get_expired(g);
		__lock_get_error(g);
		break;
	case LGS_UPGRADE:
		__lock_get_upgrade(g);
		break;
	case LGS_GRANTED:
		__lock_grant_handle(g->lt, g->locker, g->newl, g->mode,
		    g->bucket, g->lock);
		g->newl = NULL;
		break;
	case LGS_ERROR:
		__lock_get_error(g);
		break;
	case LGS_RETURN:
		return (ret);
	default:
		break;
	}
	return (__lock_get_done(g, ret));
}

/*
 * The request waits: queue it, sleep until it is settled (a woken
 * waiter may sleep again), and take its way out.  Out of line, on a copy
 * of the request, so that the path of a grant keeps its state in
 * registers.
 */
static __attribute__((noinline)) int
__lock_get_wait(LOCK_GET g)
{
	lock_get_step step;
	int ret;

	ret = __lock_get_queue(&g, &step);
	while (step == LGS_SLEEP) {
		ret = __lock_get_sleep(&g, &step);
		if (step == LGS_WOKEN)
			ret = __lock_get_woken(&g, &step);
	}
	return (__lock_get_out(&g, step, ret));
}

/*
 * __lock_get_core_in --
 *	Check the request, then run the phases listed at LOCK_GET until a
 *	way out.
 */
static inline __attribute__((always_inline)) int
__lock_get_core_in(DB_LOCKTAB *lt, DB_LOCKER *locker, uint32_t flags,
    const DBT *obj, db_lockmode_t mode, db_timeout_t timeout, DB_LOCK *lock,
    int part_held)
{
	LOCK_GET g;
	lock_get_step step;
	ENV *env;
	int ret;

	env = lt->env;
	DB_DEBUG_ASSERT(env, LOCK_SYSTEM_HELD(lt, LOCK_REGION_OF(lt)));
	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING))
		return (0);
	if (locker == NULL) {
		__db_errx(env, "Locker does not exist");
		return (EINVAL);
	}
	if ((uint32_t)mode >= LOCK_REGION_OF(lt)->nmodes) {
		__db_errx(env, "DB_ENV->lock_get: invalid lock mode %lu",
		    (unsigned long)mode);
		return (EINVAL);
	}

	g.lt = lt;
	g.locker = locker;
	g.flags = flags;
	g.obj = obj;
	g.mode = mode;
	g.timeout = timeout;
	g.lock = lock;
	g.part_held = part_held;
	g.env = env;
	g.region = LOCK_REGION_OF(lt);
	g.locker_off = LOCKER_OFF(lt, locker);
	/* The rest is set by the phase that first needs it. */
	g.sh_obj = NULL;
	g.newl = NULL;
	g.bucket = 0;
	g.counted = g.part_locked = 0;

	/* The phases in their order; a steal starts over at find. */
	do {
		ret = __lock_get_find(&g, &step);
		if (step == LGS_SCAN)
			ret = __lock_get_scan(&g, &step);
		if (step == LGS_DECIDE)
			ret = __lock_get_decide(&g, &step);
		if (step == LGS_RECORD)
			ret = __lock_get_record(&g, &step);
	} while (step == LGS_FIND);
	if (step == LGS_QUEUE)
		return (__lock_get_wait(g));
	return (__lock_get_out(&g, step, ret));
}

/*
 * __lock_release --
 *	Release one lock and run the deadlock detector when waiters stayed
 *	blocked.
 */
/*
 * __lock_release_rest --
 *	The general release of __lock_release, with the partition mutex of
 *	the handle's bucket already taken when part_held; then the system
 *	lock's release and the detector.  Out of line, as __lock_acquire_rest.
 */
static __attribute__((noinline)) int
__lock_release_rest(ENV *env, DB_LOCK *lock, int part_held)
{
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	int run_dd, ret;

	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	run_dd = 0;
	ret = __lock_release_locked_in(env, lock, &run_dd, 0, part_held);
	DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));
	if (ret == 0 && run_dd)
		(void)__lock_run_detector(env, region->detect_policy, NULL);
	return (ret);
}

int
__lock_release(ENV *env, DB_LOCK *lock)
{
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	LOCK_RECORD *lp;
	db_mutex_t part_mutex;
	int run_dd, ret;

	if (LOCK_IN_RECOVERY(env))
		return (0);
	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	if ((ret = LOCK_SYSTEM_LOCK(lt, region)) != 0)
		return (ret);
	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING) || !LOCK_ISSET(*lock) ||
	    lock->bucket >= region->object_table_size)
		return (__lock_release_rest(env, lock, 0));

	/* An object's only holder goes back to the pools here. */
	part_mutex = LOCK_PART_MUTEX(lt, region, lock->bucket);
	run_dd = 0;
	if ((ret = __mutex_lock_inline(env, part_mutex)) != 0)
		goto out;
	if (__lock_handle_record(lt, lock, &lp) != 0 ||
	    !__lock_release_sole(lt, lp, 0))
		return (__lock_release_rest(env, lock, 1));
	if ((ret = __mutex_unlock_inline(env, part_mutex)) != 0)
		goto out;
	LOCK_INIT(*lock);
	run_dd = region->detect_policy != 0 &&
	    (region->need_dd || LOCK_TIME_ISSET(&region->next_timeout));
out:	DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));
	if (ret == 0 && run_dd)
		(void)__lock_run_detector(env, region->detect_policy, NULL);
	return (ret);
}

/*
 * __lock_release_locked --
 *	Check a handle and release its lock.  The caller holds the system
 *	lock.  The handle is emptied whatever the outcome.
 *
 *	Inline in __lock_release_rest, which every cursor's page-lock put
 *	takes when its lock is not the object's only holder (__lock_release
 *	settles that case itself); there the partition mutex may be held
 *	already (part_held), the handle checked.  A vector's put releases
 *	through __lock_release_record_in alone.
 */
int
__lock_release_locked(ENV *env, DB_LOCK *lock, int *run_ddp, uint32_t flags)
{
	return (__lock_release_locked_in(env, lock, run_ddp, flags, 0));
}

/*
 * __lock_release_sole --
 *	The release of a held record with one reference that is its object's
 *	only holder, with nobody waiting, an object of an inline key: the
 *	common case of a page lock.  The record and the object go back to
 *	their pools with the same links and counters as __lock_release_record_in
 *	leaves for it, without its promotion and list walks; with nobody
 *	waiting the release leaves nothing for the detector.  1 when done,
 *	0 when the general release must do it (nothing changed).  The caller
 *	holds the partition mutex and checked the handle.
 */
static inline __attribute__((always_inline)) int
__lock_release_sole(DB_LOCKTAB *lt, LOCK_RECORD *lp, uint32_t flags)
{
	DB_LOCKER *owner;
	LOCK_OBJ_BUCKET *ob;
	LOCK_OBJECT *obj;
	LOCK_PARTITION *part;

	obj = LOCK_RECORD_OBJ(lp);
	if (LF_ISSET(LOCK_PUT_ALL_REFS | LOCK_PUT_NO_PROMOTE |
	    LOCK_PUT_OWN_REQUEST) || lp->ref_count != 1 ||
	    lp->links.next != LK_NONE || obj->holders.first == LK_NONE ||
	    LK_AT(&obj->holders, obj->holders.first) != &lp->links ||
	    !__lk_empty(&obj->waiters) || obj->key_size > LOCK_INLINE_KEY ||
	    !__lk_on_list(&lp->locker_links))
		return (0);

	ob = &lt->object_table[lp->bucket];
	++ob->releases;
	++lp->generation;
	__lk_head_init(&obj->holders);
	__lk_link_init(&lp->links);

	/* The object leaves its bucket's chain for its pool. */
	part = &lt->partition_array[obj->part];
	__atomic_thread_fence(__ATOMIC_RELEASE);
	__lk_remove(&lt->object_table[obj->bucket].head, &obj->links);
	obj->key_size = 0;
	obj->key_off = 0;
	__lk_push(&part->free_objects, &obj->links);
	++obj->generation;
	--part->objects;
	--lt->object_table[obj->bucket].objects;

	/* The record leaves its owner's list for its pool. */
	owner = LOCKER_ADDR(lt, lp->holder);
	__lk_remove(&owner->held_locks, &lp->locker_links);
	DB_DEBUG_ASSERT(lt->env, owner->nlocks != 0 &&
	    (!IS_WRITELOCK(lp->mode) || owner->nwritelocks != 0));
	--owner->nlocks;
	if (IS_WRITELOCK(lp->mode))
		--owner->nwritelocks;
	DB_DEBUG_ASSERT(lt->env, owner->nwritelocks <= owner->nlocks);
	lp->status = DB_LSTAT_FREE;
	lp->holder = 0;
	part = &lt->partition_array[lp->part];
	__lk_push(&part->free_locks, &lp->links);
	--part->locks;
	--ob->locks;
	return (1);
}

static inline __attribute__((always_inline)) int
__lock_release_locked_in(ENV *env, DB_LOCK *lock, int *run_ddp,
    uint32_t flags, int part_held)
{
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	LOCK_RECORD *lp;
	db_mutex_t part_mutex;
	uint32_t bucket;
	int ret, t_ret;

	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	DB_DEBUG_ASSERT(env, LOCK_SYSTEM_HELD(lt, region));
	if (!part_held) {
		if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING))
			return (0);
		if (!LOCK_ISSET(*lock) ||
		    lock->bucket >= region->object_table_size) {
			ret = EINVAL;
			goto bad;
		}
	}
	bucket = lock->bucket;
	/* The partition's mutex, found once for the take and the give. */
	part_mutex = LOCK_PART_MUTEX(lt, region, bucket);
	if (!part_held && (ret = __mutex_lock_inline(env, part_mutex)) != 0)
		return (ret);
	if ((ret = __lock_handle_record(lt, lock, &lp)) == 0)
		ret = __lock_release_record_in(lt, lp, bucket,
		    flags | LOCK_FREE_UNLINK | LOCK_FREE_RECORD);
	if ((t_ret = __mutex_unlock_inline(env, part_mutex)) != 0)
		return (t_ret);
	if (ret == EINVAL)
		goto bad;
	LOCK_INIT(*lock);
	if (ret == 0 && region->detect_policy != 0 &&
	    (region->need_dd || LOCK_TIME_ISSET(&region->next_timeout)))
		*run_ddp = 1;
	return (ret);

bad:	__db_errx(env, "%s: Lock is no longer valid", "DB_LOCK->lock_put");
	LOCK_INIT(*lock);
	return (ret);
}

/*
 * __lock_release_record --
 *	Release one lock record: one reference, or all of them with
 *	LOCK_PUT_ALL_REFS.  The last reference takes it off its object,
 *	promotes the waiters, frees the object when nobody uses it and, as the
 *	flags ask, frees the record.  The caller holds the partition mutex.
 *
 *	A record whose thread waits on it, or was woken and has not run yet
 *	(waiting, aborted, expired or pending), belongs to that thread: it is
 *	aborted and taken off its object here, and the thread frees it when
 *	it runs.  Only that thread itself (LOCK_PUT_OWN_REQUEST) frees such a
 *	record here.
 *
 *	Inline in the release of a handle, the one caller every put takes.
 */
static inline __attribute__((always_inline)) int
__lock_release_record_in(DB_LOCKTAB *lt, LOCK_RECORD *lp, uint32_t bucket,
    uint32_t flags)
{
	LOCK_REGION *region;
	LOCK_OBJECT *obj;
	int changed, ret, waiter_owns;

	region = LOCK_REGION_OF(lt);
	ret = 0;
	changed = 0;
	DB_DEBUG_ASSERT(lt->env, LOCK_PART_HELD(lt, region, bucket));
	if (!__lk_on_list(&lp->links))
		return (lp->status != DB_LSTAT_HELD &&
		    !LF_ISSET(LOCK_PUT_OWN_REQUEST) ? 0 : __lock_free_record(lt,
		    lp, LOCKER_ADDR(lt, lp->holder), LOCK_FREE_RECORD));

	lt->object_table[bucket].releases +=
	    LF_ISSET(LOCK_PUT_ALL_REFS) ? lp->ref_count : 1;
	if (!LF_ISSET(LOCK_PUT_ALL_REFS) && lp->ref_count > 1) {
		--lp->ref_count;
		return (0);
	}
	++lp->generation;

	obj = LOCK_RECORD_OBJ(lp);
	waiter_owns = lp->status != DB_LSTAT_HELD &&
	    !LF_ISSET(LOCK_PUT_OWN_REQUEST);
	if (lp->status == DB_LSTAT_HELD || lp->status == DB_LSTAT_PENDING) {
		__lk_remove(&obj->holders, &lp->links);
		if (lp->status == DB_LSTAT_PENDING)
			lp->status = DB_LSTAT_ABORT;
	} else if ((ret = __lock_unlink_waiter(lt, obj, lp, DB_LSTAT_ABORT)) != 0)
		return (ret);

	/*
	 * With nobody waiting there is nothing to promote and no waiter stays
	 * blocked: no detector run is due for this release.
	 */
	if (!LF_ISSET(LOCK_PUT_NO_PROMOTE)) {
		if (__lk_empty(&obj->waiters))
			changed = 1;
		else if ((ret = __lock_promote_waiters(lt, obj, &changed,
		    flags & LOCK_PUT_SKIP_WAIT_MODE)) != 0)
			return (ret);
	}
	if (__lk_empty(&obj->holders) && __lk_empty(&obj->waiters)) {
		__lock_free_object(lt, obj);
		changed = 1;
	}
	if (LF_ISSET(LOCK_FREE_UNLINK | LOCK_FREE_RECORD))
		ret = __lock_free_record(lt, lp, LOCKER_ADDR(lt, lp->holder),
		    flags & (waiter_owns ?
		    LOCK_FREE_UNLINK : LOCK_FREE_UNLINK | LOCK_FREE_RECORD));
	if (!changed)
		region->need_dd = 1;
	return (ret);
}

int
__lock_release_record(DB_LOCKTAB *lt, LOCK_RECORD *lp, uint32_t bucket,
    uint32_t flags)
{
	return (__lock_release_record_in(lt, lp, bucket, flags));
}

/*
 * __lock_promote_waiters --
 *	Grant, in queue order, the waiters that no longer conflict with a
 *	holder of another locker; the first that still does stops the walk.
 */
int
__lock_promote_waiters(DB_LOCKTAB *lt, LOCK_OBJECT *obj, int *changedp,
    uint32_t flags)
{
	ENV *env;
	LOCK_REGION *region;
	LOCK_RECORD *wp, *hp;
	LK_LINK *l, *next, *h;
	int had_waiters, ret;

	env = lt->env;
	region = LOCK_REGION_OF(lt);
	DB_DEBUG_ASSERT(env, LOCK_PART_HELD(lt, region, obj->bucket));
	had_waiters = !__lk_empty(&obj->waiters);
	if (changedp != NULL && !had_waiters)
		*changedp = 1;

	for (l = __lk_first(&obj->waiters); l != NULL; l = next) {
		next = __lk_next(l);
		wp = LK_ELEM(l, LOCK_RECORD, links);
		if (wp->status != DB_LSTAT_WAIT)
			continue;
		if (LF_ISSET(LOCK_PUT_SKIP_WAIT_MODE) &&
		    wp->mode == DB_LOCK_WAIT)
			continue;
		for (h = __lk_first(&obj->holders); h != NULL; h = __lk_next(h)) {
			hp = LK_ELEM(h, LOCK_RECORD, links);
			if (hp->holder != wp->holder &&
			    LOCK_CONFLICTS(lt, region, hp->mode, wp->mode) &&
			    !__lock_holder_is_ancestor(lt, hp->holder,
			    LOCKER_ADDR(lt, wp->holder)))
				break;
		}
		if (h != NULL)
			break;
		__lk_remove(&obj->waiters, &wp->links);
		wp->status = DB_LSTAT_PENDING;
		__lk_insert_tail(&obj->holders, &wp->links);
		if ((ret = MUTEX_UNLOCK(env, wp->mutex)) != 0)
			return (ret);
		if (changedp != NULL)
			*changedp = 1;
	}

	if (had_waiters && __lk_empty(&obj->waiters)) {
		if ((ret = MUTEX_LOCK(env, region->waiting_objects_mutex)) != 0)
			return (ret);
		__lk_remove(&region->waiting_objects, &obj->waiting_links);
		++obj->generation;
		if ((ret = MUTEX_UNLOCK(env, region->waiting_objects_mutex)) != 0)
			return (ret);
	}
	return (0);
}

/* Take a record out of the waiters, waking its thread if it waited. */
int
__lock_unlink_waiter(DB_LOCKTAB *lt, LOCK_OBJECT *obj, LOCK_RECORD *lp,
    uint32_t status)
{
	ENV *env;
	LOCK_REGION *region;
	int ret, was_waiting;

	env = lt->env;
	region = LOCK_REGION_OF(lt);
	DB_DEBUG_ASSERT(env, LOCK_PART_HELD(lt, region, obj->bucket));
	was_waiting = lp->status == DB_LSTAT_WAIT;
	__lk_remove(&obj->waiters, &lp->links);
	lp->status = status;
	if (__lk_empty(&obj->waiters)) {
		if ((ret = MUTEX_LOCK(env, region->waiting_objects_mutex)) != 0)
			return (ret);
		__lk_remove(&region->waiting_objects, &obj->waiting_links);
		++obj->generation;
		if ((ret = MUTEX_UNLOCK(env, region->waiting_objects_mutex)) != 0)
			return (ret);
	}
	if (was_waiting && (ret = MUTEX_UNLOCK(env, lp->mutex)) != 0)
		return (ret);
	return (0);
}

int
__lock_downgrade(ENV *env, DB_LOCK *lock, db_lockmode_t new_mode,
    uint32_t flags)
{
	DB_LOCKTAB *lt;
	DB_LOCKER *owner;
	LOCK_REGION *region;
	LOCK_RECORD *lp;
	int ret;

	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING))
		return (0);
	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	if ((uint32_t)new_mode >= region->nmodes) {
		__db_errx(env, "DB_ENV->lock_get: invalid lock mode %lu",
		    (unsigned long)new_mode);
		return (EINVAL);
	}
	if ((ret = LOCK_SYSTEM_LOCK(lt, region)) != 0)
		return (ret);
	if (!LOCK_ISSET(*lock) || lock->bucket >= region->object_table_size) {
		ret = EINVAL;
		goto bad;
	}
	if ((ret = LOCK_PART_LOCK(lt, region, lock->bucket)) != 0)
		goto out;
	if ((ret = __lock_handle_record(lt, lock, &lp)) == 0) {
		owner = LOCKER_ADDR(lt, lp->holder);
		if (IS_WRITELOCK(lp->mode) && !IS_WRITELOCK(new_mode))
			--owner->nwritelocks;
		lp->mode = new_mode;
		lock->mode = new_mode;
		++lt->bucket_stats[lock->bucket].downgrades;
		ret = __lock_promote_waiters(lt, LOCK_RECORD_OBJ(lp), NULL,
		    flags & LOCK_PUT_SKIP_WAIT_MODE);
	}
	DB_TRET(LOCK_PART_UNLOCK(lt, region, lock->bucket));
bad:	if (ret == EINVAL)
		__db_errx(env, "%s: Lock is no longer valid", "lock_downgrade");
out:	DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));
	return (ret);
}

int
__lock_vec_by_id(ENV *env, uint32_t locker_id, uint32_t flags,
    DB_LOCKREQ *list, int nlist, DB_LOCKREQ **elistp)
{
	DB_LOCKER *locker;
	int ret;

	if ((ret = __lock_find_locker(env->lk_handle,
	    locker_id, 0, &locker)) != 0)
		return (ret);
	return (__lock_vec_apply(env, locker, flags, list, nlist, elistp));
}

/*
 * __lock_vec_apply --
 *	Run a batch of requests in order until one fails; *elistp names the
 *	failing one.  The whole batch runs under one system lock.
 */
int
__lock_vec_apply(ENV *env, DB_LOCKER *locker, uint32_t flags,
    DB_LOCKREQ *list, int nlist, DB_LOCKREQ **elistp)
{
	DB_LOCKTAB *lt;
	DB_MSG_BUFFER mb;
	LOCK_REGION *region;
	int i, run_dd, ret;

	if (F_ISSET(env->dbenv, DB_ENV_NOLOCKING))
		return (0);
	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	run_dd = 0;
	ret = 0;
	if ((ret = LOCK_SYSTEM_LOCK(lt, region)) != 0)
		return (ret);

	for (i = 0; i < nlist && ret == 0; ++i) {
		switch (list[i].op) {
		case DB_LOCK_OP_DUMP:
			if (locker == NULL)
				break;
			DB_MSGBUF_INIT(&mb);
			ret = __lock_print_held(lt, &mb, locker);
			break;
		case DB_LOCK_OP_GET_TIMEOUT:
			LF_SET(LOCK_GET_TIMEOUT_GIVEN);
			/* FALLTHROUGH */
		case DB_LOCK_OP_GET:
			if (LOCK_IN_RECOVERY(env)) {
				LOCK_INIT(list[i].lock);
				break;
			}
			ret = __lock_get_core(lt, locker, flags, list[i].obj,
			    list[i].mode, list[i].timeout, &list[i].lock);
			break;
		case DB_LOCK_OP_INHERIT:
			ret = __lock_inherit_to_parent(lt, locker, flags);
			break;
		case DB_LOCK_OP_PUT:
			ret = __lock_release_locked(env,
			    &list[i].lock, &run_dd, flags);
			break;
		case DB_LOCK_OP_PUT_ALL:
		case DB_LOCK_OP_PUT_READ:
		case DB_LOCK_OP_UPGRADE_WRITE:
			if (locker == NULL)
				break;
			if ((ret = __lock_put_all(lt, locker, &list[i],
			    list[i].op != DB_LOCK_OP_PUT_ALL)) != 0)
				break;
			if (list[i].op == DB_LOCK_OP_UPGRADE_WRITE &&
			    F_ISSET(locker, LOCKER_WAS_WRITTEN))
				ret = __lock_upgrade_was_written(lt,
				    locker, flags);
			break;
		case DB_LOCK_OP_PUT_OBJECT:
			ret = list[i].obj == NULL ? EINVAL :
			    __lock_put_object(lt, list[i].obj);
			break;
		case DB_LOCK_OP_EXPIRE:
			/*
			 * Without a locker there is nothing to expire.  The
			 * expiries change under region_mutex, which is the
			 * system lock held here only with one partition.
			 */
			if (locker == NULL)
				break;
			ret = region->partitions == 1 ?
			    __lock_apply_timeout(env, locker, 0,
			    LOCK_TIMEOUT_EXPIRE_NOW) :
			    __lock_locker_set_timeout(env, locker, 0,
			    LOCK_TIMEOUT_EXPIRE_NOW);
			break;
		case DB_LOCK_OP_TRADE:
			ret = __lock_trade_owner(env, &list[i].lock, locker);
			break;
		default:
			__db_errx(env, "Invalid lock operation: %d",
			    (int)list[i].op);
			ret = EINVAL;
			break;
		}
	}
	if (ret == 0 && region->detect_policy != 0 &&
	    (region->need_dd || LOCK_TIME_ISSET(&region->next_timeout)))
		run_dd = 1;
	DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));
	if (run_dd)
		(void)__lock_run_detector(env, region->detect_policy, NULL);
	if (ret != 0 && elistp != NULL)
		*elistp = &list[i - 1];
	return (ret);
}

/*
 * __lock_put_all --
 *	Release every lock of a locker, or only its read and read-uncommitted
 *	locks; with an object list, describe the locks kept and encode them
 *	as a lock list.
 */
static int
__lock_put_all(DB_LOCKTAB *lt, DB_LOCKER *locker, DB_LOCKREQ *req,
    int reads_only)
{
	ENV *env;
	LOCK_REGION *region;
	LOCK_RECORD *lp;
	LOCK_OBJECT *obj;
	LK_LINK *l, *next;
	DBT *objlist, *np;
	uint32_t bucket, count;
	int ret;

	env = lt->env;
	region = LOCK_REGION_OF(lt);
	objlist = req->obj;
	np = NULL;
	count = 0;
	ret = 0;
	if (objlist != NULL) {
		objlist->size = locker->nwritelocks * (uint32_t)sizeof(DBT);
		if ((ret = __os_calloc(env, locker->nwritelocks == 0 ? 1 :
		    locker->nwritelocks, sizeof(DBT), &objlist->data)) != 0)
			return (ret);
		np = (DBT *)objlist->data;
	}

	for (l = __lk_first(&locker->held_locks); l != NULL; l = next) {
		next = __lk_next(l);
		lp = LK_ELEM(l, LOCK_RECORD, locker_links);
		bucket = lp->bucket;
		if ((ret = LOCK_PART_LOCK(lt, region, bucket)) != 0)
			return (ret);
		if (!reads_only || lp->mode == DB_LOCK_READ ||
		    lp->mode == DB_LOCK_READ_UNCOMMITTED) {
			__lk_remove(&locker->held_locks, &lp->locker_links);
			if (lp->status == DB_LSTAT_HELD) {
				DB_ASSERT(env, locker->nlocks != 0);
				--locker->nlocks;
				if (IS_WRITELOCK(lp->mode))
					--locker->nwritelocks;
			}
			ret = __lock_release_record(lt, lp, bucket,
			    LOCK_PUT_ALL_REFS | LOCK_FREE_RECORD);
		} else if (objlist != NULL && lp->status == DB_LSTAT_HELD &&
		    IS_WRITELOCK(lp->mode)) {
			DB_ASSERT(env, (uint8_t *)np <
			    (uint8_t *)objlist->data + objlist->size);
			obj = LOCK_RECORD_OBJ(lp);
			np->data = LOCK_OBJ_KEY(obj);
			np->size = obj->key_size;
			++np;
			++count;
		}
		DB_TRET(LOCK_PART_UNLOCK(lt, region, bucket));
		if (ret != 0)
			return (ret);
	}
	if (objlist != NULL) {
		objlist->size = count * (uint32_t)sizeof(DBT);
		if (count == 0) {
			__os_free(env, objlist->data);
			objlist->data = NULL;
		} else
			ret = __lock_list_encode(env, objlist, count);
	}
	return (ret);
}

/* Turn every was-written lock of an aborting locker back into a write lock. */
static int
__lock_upgrade_was_written(DB_LOCKTAB *lt, DB_LOCKER *locker, uint32_t flags)
{
	DB_LOCK lock;
	LOCK_RECORD *lp;
	LK_LINK *l;
	int ret;

	for (l = __lk_first(&locker->held_locks); l != NULL; l = __lk_next(l)) {
		lp = LK_ELEM(l, LOCK_RECORD, locker_links);
		if (lp->mode != DB_LOCK_WAS_WRITE)
			continue;
		F_SET(locker, LOCKER_IN_ABORT);
		lock.off = R_OFFSET(&lt->reginfo, lp);
		lock.generation = lp->generation;
		lock.bucket = lp->bucket;
		lock.mode = (db_lockmode_t)lp->mode;
		if ((ret = __lock_get_core(lt, locker, flags | LOCK_GET_UPGRADE,
		    NULL, DB_LOCK_WRITE, 0, &lock)) != 0)
			return (ret);
	}
	return (0);
}

/*
 * __lock_put_object --
 *	Release every lock of every locker on an object.  Waiters, and holders
 *	whose thread was woken but has not run yet, are aborted and free their
 *	own records; held records are freed here.
 */
static int
__lock_put_object(DB_LOCKTAB *lt, const DBT *objdbt)
{
	LOCK_REGION *region;
	LOCK_OBJECT *obj;
	LOCK_RECORD *lp;
	LK_LINK *l;
	uint32_t bucket;
	int ret;

	region = LOCK_REGION_OF(lt);
	bucket = LOCK_BUCKET_OF(lt, __lock_object_hash(objdbt));
	if ((ret = LOCK_PART_LOCK(lt, region, bucket)) != 0)
		return (ret);
	if ((ret = __lock_find_object(lt, objdbt, bucket, 0, &obj)) != 0)
		goto err;
	if (obj == NULL) {
		ret = EINVAL;
		goto err;
	}
	while ((l = __lk_first(&obj->waiters)) != NULL)
		if ((ret = __lock_unlink_waiter(lt, obj,
		    LK_ELEM(l, LOCK_RECORD, links), DB_LSTAT_ABORT)) != 0)
			goto err;
	while ((l = __lk_first(&obj->holders)) != NULL) {
		lp = LK_ELEM(l, LOCK_RECORD, links);
		if (lp->status == DB_LSTAT_PENDING) {
			__lk_remove(&obj->holders, &lp->links);
			lp->status = DB_LSTAT_ABORT;
			++lp->generation;
			if (__lk_empty(&obj->holders)) {
				__lock_free_object(lt, obj);
				break;
			}
			continue;
		}
		/* The last release frees the object: stop after it. */
		if (__lk_next(l) == NULL) {
			ret = __lock_release_record(lt, lp, bucket,
			    LOCK_PUT_ALL_REFS | LOCK_PUT_NO_PROMOTE |
			    LOCK_FREE_UNLINK | LOCK_FREE_RECORD);
			break;
		}
		if ((ret = __lock_release_record(lt, lp, bucket,
		    LOCK_PUT_ALL_REFS | LOCK_PUT_NO_PROMOTE |
		    LOCK_FREE_UNLINK | LOCK_FREE_RECORD)) != 0)
			break;
	}
err:	DB_TRET(LOCK_PART_UNLOCK(lt, region, bucket));
	return (ret);
}

/* Move every lock of a child transaction's locker to its parent. */
int
__lock_inherit_to_parent(DB_LOCKTAB *lt, DB_LOCKER *locker, uint32_t flags)
{
	ENV *env;
	DB_LOCKER *parent;
	LOCK_REGION *region;
	LOCK_RECORD *lp, *hp;
	LOCK_OBJECT *obj;
	LK_LINK *l, *h;
	roff_t parent_off;
	uint32_t bucket;
	int ret;

	env = lt->env;
	region = LOCK_REGION_OF(lt);
	if (locker == NULL) {
		__db_errx(env, "Locker is not valid");
		return (EINVAL);
	}
	if (locker->parent == 0) {
		__db_errx(env, "Not a child transaction");
		return (EINVAL);
	}
	parent_off = locker->parent;
	parent = LOCKER_ADDR(lt, parent_off);

	while ((l = __lk_first(&locker->held_locks)) != NULL) {
		lp = LK_ELEM(l, LOCK_RECORD, locker_links);
		__lk_remove(&locker->held_locks, &lp->locker_links);
		bucket = lp->bucket;
		obj = LOCK_RECORD_OBJ(lp);
		if ((ret = LOCK_PART_LOCK(lt, region, bucket)) != 0)
			return (ret);
		for (h = __lk_first(&obj->holders); h != NULL; h = __lk_next(h)) {
			hp = LK_ELEM(h, LOCK_RECORD, links);
			if (hp->holder == parent_off && hp->mode == lp->mode)
				break;
		}
		if (h != NULL) {
			hp->ref_count += lp->ref_count;
			DB_ASSERT(env, lp->status == DB_LSTAT_HELD);
			__lk_remove(&obj->holders, &lp->links);
			ret = __lock_free_record(lt, lp, NULL, LOCK_FREE_RECORD);
		} else {
			__lk_insert_head(&parent->held_locks,
			    &lp->locker_links);
			lp->holder = parent_off;
			ret = 0;
		}
		if (ret == 0)
			ret = __lock_promote_waiters(lt, obj, NULL,
			    flags & LOCK_PUT_SKIP_WAIT_MODE);
		DB_TRET(LOCK_PART_UNLOCK(lt, region, bucket));
		if (ret != 0)
			return (ret);
	}
	parent->nlocks += locker->nlocks;
	parent->nwritelocks += locker->nwritelocks;
	locker->nlocks = locker->nwritelocks = 0;
	return (0);
}

/* Give a held lock to another locker. */
int
__lock_trade_owner(ENV *env, DB_LOCK *lock, DB_LOCKER *new_locker)
{
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	LOCK_RECORD *lp;
	int ret;

	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	if (!LOCK_ISSET(*lock) || lock->bucket >= region->object_table_size)
		return (DB_NOTFOUND);
	if ((ret = LOCK_PART_LOCK(lt, region, lock->bucket)) != 0)
		return (ret);
	if (__lock_handle_record(lt, lock, &lp) != 0)
		ret = DB_NOTFOUND;
	else if (new_locker == NULL) {
		__db_errx(env, "Locker does not exist");
		ret = EINVAL;
	} else if ((ret = __lock_free_record(lt, lp,
	    LOCKER_ADDR(lt, lp->holder), LOCK_FREE_UNLINK)) == 0) {
		__lk_insert_head(&new_locker->held_locks, &lp->locker_links);
		++new_locker->nlocks;
		if (IS_WRITELOCK(lp->mode))
			++new_locker->nwritelocks;
		lp->holder = LOCKER_OFF(lt, new_locker);
	}
	DB_TRET(LOCK_PART_UNLOCK(lt, region, lock->bucket));
	return (ret);
}
