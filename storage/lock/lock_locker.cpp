/*
 * lock/lock_locker.cpp --
 *	Lockers: the id space the lock manager hands out (1 .. LOCK_MAX_ID)
 *	and its reclamation, the locker hash table and pool, transaction
 *	families (a child's locker is linked to its parent and to the
 *	family's top-level locker), lock and transaction timeouts with their
 *	expiry arithmetic, and the failure check that frees the read locks of
 *	lockers whose thread died.
 *
 *	A locker record lives from the first lookup that creates its id until
 *	DB_ENV->lock_id_free, __lock_locker_discard,
 *	__lock_discard_family_locker or the failure check frees it.
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

/* The id of a locker, 0 for none (for callers outside the lock manager). */
uint32_t
__lock_locker_id(const DB_LOCKER *locker)
{
	return (locker == NULL ? 0 : locker->id);
}

int
__lock_id_set(ENV *env, uint32_t last_id, uint32_t max_id)
{
	DB_LOCKTAB *lt;
	LOCK_REGION *region;

	if ((lt = env->lk_handle) == NULL)
		return (__env_subsystem_missing_error(env,
		    "lock_id_set", DB_INIT_LOCK));
	region = LOCK_REGION_OF(lt);
	region->last_id = last_id;
	region->cur_max_id = max_id;
	return (0);
}

/*
 * __lock_allocate_id --
 *	Hand out the next locker id and create its record.  When the range
 *	is used up, the ids of the lockers in use are collected and the widest
 *	free range between them becomes the new range.
 */
int
__lock_allocate_id(ENV *env, uint32_t *idp, DB_LOCKER **lockerp)
{
	DB_LOCKTAB *lt;
	DB_LOCKER *lk;
	LOCK_REGION *region;
	LK_LINK *l;
	uint32_t id, *ids, n;
	int ret;

	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	ids = NULL;
	lk = NULL;

	if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0)
		return (ret);

	if (region->last_id == LOCK_MAX_ID && region->cur_max_id != LOCK_MAX_ID)
		region->last_id = 0;
	if (region->last_id == region->cur_max_id) {
		if ((ret = __os_malloc(env,
		    sizeof(uint32_t) * (region->nlockers + 1), &ids)) != 0)
			goto err;
		n = 0;
		for (l = __lk_first(&region->lockers); l != NULL; l = __lk_next(l)) {
			lk = LK_ELEM(l, DB_LOCKER, all_links);
			if (lk->id < TXN_MINIMUM)
				ids[n++] = lk->id;
		}
		lk = NULL;
		region->last_id = 0;
		region->cur_max_id = LOCK_MAX_ID;
		if (n != 0)
			__db_id_gap_find(ids, n,
			    &region->last_id, &region->cur_max_id);
		if (region->last_id == LOCK_MAX_ID &&
		    region->cur_max_id != LOCK_MAX_ID)
			region->last_id = 0;
	}
	id = ++region->last_id;
	ret = __lock_lookup_locker(lt, id, 1, &lk);

err:	DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
	if (ids != NULL)
		__os_free(env, ids);
	if (ret == 0) {
		if (idp != NULL)
			*idp = id;
		if (lockerp != NULL)
			*lockerp = lk;
	}
	return (ret);
}

int
__lock_find_locker(DB_LOCKTAB *lt, uint32_t id, int create,
    DB_LOCKER **lockerp)
{
	LOCK_REGION *region;
	int ret;

	region = LOCK_REGION_OF(lt);
	/*
	 * Every lock request looks its locker up: a lookup that creates
	 * nothing only reads the table, so lookups share lockers_mutex and
	 * threads with their own lockers do not queue behind each other.
	 */
	if ((ret = create ? LOCK_LOCKERS_LOCK(lt, region) :
	    MUTEX_READLOCK(lt->env, region->lockers_mutex)) != 0)
		return (ret);
	ret = __lock_lookup_locker(lt, id, create, lockerp);
	DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
	return (ret);
}

/*
 * __lock_lookup_locker --
 *	The record of a locker id, created when asked.  The caller holds
 *	lockers_mutex.
 */
int
__lock_lookup_locker(DB_LOCKTAB *lt, uint32_t id, int create,
    DB_LOCKER **lockerp)
{
	DB_ENV *dbenv;
	DB_LOCKER *lk;
	LOCK_REGION *region;
	LK_HEAD *bucket;
	LK_LINK *l;
	db_pid_t pid;
	db_threadid_t tid;

	region = LOCK_REGION_OF(lt);
	dbenv = lt->env->dbenv;
	*lockerp = NULL;
	bucket = &lt->locker_table[id % region->locker_table_size];
	for (l = __lk_first(bucket); l != NULL; l = __lk_next(l)) {
		lk = LK_ELEM(l, DB_LOCKER, links);
		if (lk->id == id) {
			*lockerp = lk;
			return (0);
		}
	}
	if (!create)
		return (0);

	if ((l = __lk_first(&region->free_lockers)) == NULL)
		return (__lock_table_full_error(lt->env, "locker entries"));
	__lk_remove(&region->free_lockers, l);
	lk = LK_ELEM(l, DB_LOCKER, links);
	if (++region->nlockers > region->stat.lockers_peak)
		region->stat.lockers_peak = region->nlockers;

	lk->id = id;
	dbenv->thread_id(dbenv, &pid, &tid);
	lk->pid = pid;
	lk->tid = tid;
	lk->dd_index = 0;
	lk->master = 0;
	lk->parent = 0;
	__lk_head_init(&lk->children);
	__lk_link_init(&lk->sibling_links);
	lk->flags = 0;
	__lk_head_init(&lk->held_locks);
	lk->nlocks = lk->nwritelocks = 0;
	lk->lock_timeout = 0;
	LOCK_TIME_CLEAR(&lk->txn_expiry);
	LOCK_TIME_CLEAR(&lk->lock_expiry);
	__lk_insert_head(bucket, &lk->links);
	__lk_insert_head(&region->lockers, &lk->all_links);
	*lockerp = lk;
	return (0);
}

/* Return a locker record to the pool.  The caller holds lockers_mutex. */
int
__lock_free_locker_record(DB_LOCKTAB *lt, LOCK_REGION *region,
    DB_LOCKER *locker)
{
	__lk_remove(&lt->locker_table[locker->id % region->locker_table_size],
	    &locker->links);
	__lk_insert_head(&region->free_lockers, &locker->links);
	__lk_remove(&region->lockers, &locker->all_links);
	--region->nlockers;
	return (0);
}

int
__lock_locker_discard(ENV *env, DB_LOCKER *locker)
{
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	int ret;

	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	if (locker->nlocks != 0) {
		__db_errx(env, "Locker still has locks");
		return (EINVAL);
	}
	if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0)
		return (ret);
	ret = __lock_free_locker_record(lt, region, locker);
	DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
	return (ret);
}

int
__lock_link_child_locker(ENV *env, uint32_t parent_id, uint32_t child_id)
{
	DB_LOCKTAB *lt;
	DB_LOCKER *child, *parent, *master;
	LOCK_REGION *region;
	int ret;

	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0)
		return (ret);
	if ((ret = __lock_lookup_locker(lt, parent_id, 1, &parent)) != 0 ||
	    (ret = __lock_lookup_locker(lt, child_id, 1, &child)) != 0)
		goto err;
	child->parent = LOCKER_OFF(lt, parent);
	master = parent->master != 0 ? LOCKER_ADDR(lt, parent->master) : parent;
	child->master = LOCKER_OFF(lt, master);
	__lk_insert_head(&master->children, &child->sibling_links);

err:	DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
	return (ret);
}

int
__lock_discard_family_locker(DB_LOCKTAB *lt, DB_LOCKER *locker)
{
	DB_LOCKER *master;
	LOCK_REGION *region;
	int ret;

	if (locker == NULL)
		return (0);
	region = LOCK_REGION_OF(lt);
	if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0)
		return (ret);
	if (!__lk_empty(&locker->held_locks)) {
		__db_errx(lt->env, "Freeing locker with locks");
		ret = EINVAL;
		goto err;
	}
	if (locker->master != 0) {
		master = LOCKER_ADDR(lt, locker->master);
		if (__lk_on_list(&locker->sibling_links))
			__lk_remove(&master->children, &locker->sibling_links);
		locker->master = locker->parent = 0;
	}
	ret = __lock_free_locker_record(lt, region, locker);

err:	DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
	return (ret);
}

void
__lock_locker_set_owner(DB_LOCKER *locker, db_pid_t pid, db_threadid_t tid)
{
	locker->pid = pid;
	locker->tid = tid;
}

/* Whether the locker at offset holder is an ancestor of locker. */
int
__lock_holder_is_ancestor(DB_LOCKTAB *lt, roff_t holder, DB_LOCKER *locker)
{
	DB_LOCKER *lk;

	for (lk = locker; lk->parent != 0; lk = LOCKER_ADDR(lt, lk->parent))
		if (lk->parent == holder)
			return (1);
	return (0);
}

int
__lock_is_ancestor_locker(ENV *env, DB_LOCKER *ancestor, DB_LOCKER *locker,
    int *resultp)
{
	DB_LOCKTAB *lt;

	lt = env->lk_handle;
	*resultp = ancestor == NULL ? 0 :
	    __lock_holder_is_ancestor(lt, LOCKER_OFF(lt, ancestor), locker);
	return (0);
}

int
__lock_locker_set_timeout(ENV *env, DB_LOCKER *locker, db_timeout_t timeout,
    uint32_t kind)
{
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	int ret;

	if (locker == NULL)
		return (0);
	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	if ((ret = MUTEX_LOCK(env, region->region_mutex)) != 0)
		return (ret);
	ret = __lock_apply_timeout(env, locker, timeout, kind);
	DB_TRET(MUTEX_UNLOCK(env, region->region_mutex));
	return (ret);
}

/*
 * __lock_apply_timeout --
 *	Set a locker's transaction expiry, its own lock timeout, or make its
 *	transaction expire now.  The caller holds region_mutex or runs a lock
 *	vector.
 */
int
__lock_apply_timeout(ENV *env, DB_LOCKER *locker, db_timeout_t timeout,
    uint32_t kind)
{
	switch (kind) {
	case DB_SET_TXN_TIMEOUT:
		if (timeout == 0)
			LOCK_TIME_CLEAR(&locker->txn_expiry);
		else
			__lock_expiry_set(env, &locker->txn_expiry, timeout);
		return (0);
	case DB_SET_LOCK_TIMEOUT:
		locker->lock_timeout = timeout;
		F_SET(locker, LOCKER_OWN_TIMEOUT);
		return (0);
	case LOCK_TIMEOUT_EXPIRE_NOW:
		LOCK_TIME_CLEAR(&locker->txn_expiry);
		__lock_expiry_set(env, &locker->txn_expiry, 0);
		locker->lock_expiry = locker->txn_expiry;
		return (__lock_note_expiry(env->lk_handle,
		    &locker->lock_expiry));
	default:
		return (EINVAL);
	}
}

int
__lock_copy_parent_timeout(ENV *env, DB_LOCKER *parent, DB_LOCKER *child)
{
	LOCK_REGION *region;
	int ret, t_ret;

	if (parent == NULL ||
	    (LOCK_TIME_ISSET(&parent->txn_expiry) &&
	    !F_ISSET(parent, LOCKER_OWN_TIMEOUT)))
		return (EINVAL);
	region = LOCK_REGION_OF(env->lk_handle);
	if ((ret = MUTEX_LOCK(env, region->region_mutex)) != 0)
		return (ret);
	child->txn_expiry = parent->txn_expiry;
	if (F_ISSET(parent, LOCKER_OWN_TIMEOUT)) {
		child->lock_timeout = parent->lock_timeout;
		F_SET(child, LOCKER_OWN_TIMEOUT);
	}
	ret = LOCK_TIME_ISSET(&parent->txn_expiry) ? 0 : EINVAL;
	if ((t_ret = MUTEX_UNLOCK(env, region->region_mutex)) != 0)
		ret = t_ret;
	return (ret);
}

/* Add a timeout in microseconds to an expiry; a zero expiry starts now. */
void
__lock_expiry_set(ENV *env, db_timespec *tp, db_timeout_t timeout)
{
	if (!LOCK_TIME_ISSET(tp))
		__os_gettime(env, tp, 1);
	tp->tv_sec += timeout / 1000000;
	tp->tv_nsec += (long)(timeout % 1000000) * 1000;
	if (tp->tv_nsec > 999999999) {
		tp->tv_sec += 1;
		tp->tv_nsec -= 1000000000;
	}
}

/*
 * __lock_note_expiry --
 *	Lower the region's earliest pending expiry to *tp.  The detector
 *	reads and rewrites next_timeout under the same mutex, so an expiry
 *	noted while it walks is never written over by what it saw.
 */
int
__lock_note_expiry(DB_LOCKTAB *lt, const db_timespec *tp)
{
	LOCK_REGION *region;
	int ret;

	region = LOCK_REGION_OF(lt);
	if (!LOCK_TIME_ISSET(tp))
		return (0);
	if ((ret = MUTEX_LOCK(lt->env, region->waiting_objects_mutex)) != 0)
		return (ret);
	if (!LOCK_TIME_ISSET(&region->next_timeout) ||
	    LOCK_TIME_GREATER(&region->next_timeout, tp))
		region->next_timeout = *tp;
	return (MUTEX_UNLOCK(lt->env, region->waiting_objects_mutex));
}

/*
 * __lock_expiry_reached --
 *	Whether a deadline has passed; a zero deadline never does.  A zero
 *	*nowp is filled with the current time, so that one reading serves a
 *	whole scan.
 */
int
__lock_expiry_reached(ENV *env, db_timespec *nowp, const db_timespec *deadline)
{
	if (!LOCK_TIME_ISSET(deadline))
		return (0);
	if (!LOCK_TIME_ISSET(nowp))
		__os_gettime(env, nowp, 1);
	return (nowp->tv_sec > deadline->tv_sec ||
	    (nowp->tv_sec == deadline->tv_sec &&
	    nowp->tv_nsec >= deadline->tv_nsec));
}

/*
 * __lock_failchk_release --
 *	Free the read locks, and the records, of lockers whose thread died.
 *	A dead locker that holds write locks cannot be cleaned up here: that
 *	needs recovery.  Transactions are examined only for their read locks;
 *	the transaction failure check aborts them.
 */
int
__lock_failchk_release(ENV *env)
{
	DB_ENV *dbenv;
	DB_LOCKTAB *lt;
	DB_LOCKER *lk;
	DB_LOCKREQ request;
	LOCK_REGION *region;
	LK_LINK *l;
	uint32_t i;
	int ret, result;
	char buf[DB_THREADID_STRLEN];

	dbenv = env->dbenv;
	if ((lt = env->lk_handle) == NULL || dbenv->is_alive == NULL)
		return (0);
	region = LOCK_REGION_OF(lt);
	result = 0;

retry:	if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0)
		return (ret);
	for (i = 0; i < region->locker_table_size; ++i)
		for (l = __lk_first(&lt->locker_table[i]); l != NULL;
		    l = __lk_next(l)) {
			lk = LK_ELEM(l, DB_LOCKER, links);
			if (lk->id >= TXN_MINIMUM &&
			    (__lk_empty(&lk->held_locks) ||
			    lk->nlocks == lk->nwritelocks))
				continue;
			if (dbenv->is_alive(dbenv, lk->pid, lk->tid, 0))
				continue;
			if (lk->id < TXN_MINIMUM && lk->nwritelocks != 0) {
				result = __db_thread_failed_error(env,
				    "locker has write locks", lk->pid, lk->tid);
				break;
			}
			if (!__lk_empty(&lk->held_locks)) {
				__db_msg(env,
				    "Freeing read locks for locker %#lx: %s",
				    (unsigned long)lk->id, dbenv->thread_id_string(
				    dbenv, lk->pid, lk->tid, buf));
				if ((ret = LOCK_LOCKERS_UNLOCK(lt, region)) != 0)
					return (ret);
				memset(&request, 0, sizeof(request));
				request.op = DB_LOCK_OP_PUT_READ;
				if ((ret = __lock_vec_apply(env,
				    lk, 0, &request, 1, NULL)) != 0)
					return (ret);
			} else if ((ret = LOCK_LOCKERS_UNLOCK(lt, region)) != 0)
				return (ret);
			if (lk->id < TXN_MINIMUM &&
			    (ret = __lock_discard_family_locker(lt, lk)) != 0)
				return (ret);
			goto retry;
		}
	if ((ret = LOCK_LOCKERS_UNLOCK(lt, region)) != 0)
		return (ret);
	return (result);
}
