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

#include <atomic>

/*
 * __lock_lockers_lock_all --
 *	The whole locker table: lockers_mutex, then every stripe's mutex in
 *	index order.  DB_RUNRECOVERY on failure, nothing held.
 */
int
__lock_lockers_lock_all(DB_LOCKTAB *lt, LOCK_REGION *region)
{
	uint32_t i;

	if (MUTEX_LOCK(lt->env, region->lockers_mutex) != 0)
		return (DB_RUNRECOVERY);
	for (i = 0; i < LOCKER_STRIPES; ++i)
		if (MUTEX_LOCK(lt->env, region->locker_stripes[i].mutex) != 0) {
			while (i > 0)
				(void)MUTEX_UNLOCK(lt->env,
				    region->locker_stripes[--i].mutex);
			(void)MUTEX_UNLOCK(lt->env, region->lockers_mutex);
			return (DB_RUNRECOVERY);
		}
	return (0);
}

int
__lock_lockers_unlock_all(DB_LOCKTAB *lt, LOCK_REGION *region)
{
	uint32_t i;
	int ret;

	ret = 0;
	for (i = LOCKER_STRIPES; i > 0; --i)
		if (MUTEX_UNLOCK(lt->env,
		    region->locker_stripes[i - 1].mutex) != 0)
			ret = DB_RUNRECOVERY;
	if (MUTEX_UNLOCK(lt->env, region->lockers_mutex) != 0)
		ret = DB_RUNRECOVERY;
	return (ret);
}

/*
 * The lockers in use, stripe by stripe, each stripe's newest first.  The
 * caller holds LOCK_LOCKERS_LOCK.
 */
static DB_LOCKER *
__lock_lockers_from(LOCK_REGION *region, uint32_t stripe)
{
	LK_LINK *l;

	for (; stripe < LOCKER_STRIPES; ++stripe)
		if ((l = __lk_first(
		    &region->locker_stripes[stripe].lockers)) != NULL)
			return (LK_ELEM(l, DB_LOCKER, all_links));
	return (NULL);
}

DB_LOCKER *
__lock_lockers_first(DB_LOCKTAB *lt, LOCK_REGION *region)
{
	DB_DEBUG_ASSERT(lt->env,
	    MUTEX_IS_OWNED(lt->env, region->lockers_mutex));
	return (__lock_lockers_from(region, 0));
}

DB_LOCKER *
__lock_lockers_next(DB_LOCKTAB *lt, LOCK_REGION *region, DB_LOCKER *lk)
{
	LK_LINK *l;

	DB_DEBUG_ASSERT(lt->env,
	    MUTEX_IS_OWNED(lt->env, region->lockers_mutex));
	if ((l = __lk_next(&lk->all_links)) != NULL)
		return (LK_ELEM(l, DB_LOCKER, all_links));
	return (__lock_lockers_from(region, lk->stripe + 1));
}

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
		    sizeof(uint32_t) * (__lock_locker_count(region) + 1),
		    &ids)) != 0)
			goto err;
		n = 0;
		for (lk = __lock_lockers_first(lt, region); lk != NULL;
		    lk = __lock_lockers_next(lt, region, lk))
			if (lk->id < TXN_MINIMUM)
				ids[n++] = lk->id;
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

/*
 * __lock_locker_table_size --
 *	Buckets of the locker table: a prime number per stripe.
 */
uint32_t
__lock_locker_table_size(uint32_t max_lockers)
{
	return (__db_prime_table_size(max_lockers / LOCKER_STRIPES + 1) *
	    LOCKER_STRIPES);
}

/*
 * __lock_my_stripe --
 *	The locker stripe of the calling thread, given out in turn to the
 *	threads of this process as each first asks.
 */
uint32_t
__lock_my_stripe(void)
{
	return (__os_thread_ordinal() % LOCKER_STRIPES);
}

/* The locker of id in stripe sno, or NULL; the stripe's mutex is held. */
static DB_LOCKER *
__lock_locker_search(DB_LOCKTAB *lt, LOCK_REGION *region, uint32_t sno,
    uint32_t id)
{
	DB_LOCKER *lk;
	LK_LINK *l;

	DB_DEBUG_ASSERT(lt->env,
	    MUTEX_IS_OWNED(lt->env, region->locker_stripes[sno].mutex));
	for (l = __lk_first(LOCKER_BUCKET(lt, region, sno, id)); l != NULL;
	    l = __lk_next(l)) {
		lk = LK_ELEM(l, DB_LOCKER, links);
		if (lk->id == id)
			return (lk);
	}
	return (NULL);
}

#define	LOCKER_SHARE_COUNT(w)	((uint32_t)(w))
#define	LOCKER_SHARE_PEAK(w)	((uint32_t)((w) >> 32))
#define	LOCKER_SHARE(n, peak)	((uint64_t)(peak) << 32 | (n))

/*
 * __lock_count_locker --
 *	Count a locker of stripe sno as created (create set) or freed.  The
 *	caller holds the stripe's mutex.  A creation beyond the stripe's share
 *	of the peak takes an unused share from another stripe or, when there
 *	is none, raises the peak, under peak_mutex: the shares always add up
 *	to the peak, the most lockers there ever were, and a thread creating
 *	and freeing its own lockers writes no shared line.
 */
static int
__lock_count_locker(DB_LOCKTAB *lt, LOCK_REGION *region, uint32_t sno,
    int create)
{
	LOCKER_STRIPE *st, *other;
	uint64_t w, ow;
	uint32_t i;
	int moved;

	st = &region->locker_stripes[sno];
	DB_DEBUG_ASSERT(lt->env, MUTEX_IS_OWNED(lt->env, st->mutex));
	if (!create) {
		(void)__atomic_fetch_sub(&st->locker_share, 1,
		    __ATOMIC_RELAXED);
		return (0);
	}
	w = __atomic_load_n(&st->locker_share, __ATOMIC_RELAXED);
	while (LOCKER_SHARE_COUNT(w) < LOCKER_SHARE_PEAK(w))
		if (__atomic_compare_exchange_n(&st->locker_share, &w, w + 1,
		    0, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
			return (0);

	if (MUTEX_LOCK(lt->env, region->peak_mutex) != 0)
		return (DB_RUNRECOVERY);
	for (moved = 0, i = 1; !moved && i < LOCKER_STRIPES; ++i) {
		other = &region->locker_stripes[(sno + i) % LOCKER_STRIPES];
		ow = __atomic_load_n(&other->locker_share, __ATOMIC_RELAXED);
		while (!moved && LOCKER_SHARE_COUNT(ow) < LOCKER_SHARE_PEAK(ow))
			moved = __atomic_compare_exchange_n(
			    &other->locker_share, &ow, ow - LOCKER_SHARE(0, 1),
			    0, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
	}
	if (!moved)
		++region->stat.lockers_peak;
	/* Only frees of this stripe's lockers change its word meanwhile. */
	(void)__atomic_fetch_add(&st->locker_share, LOCKER_SHARE(1, 1),
	    __ATOMIC_RELAXED);
	return (MUTEX_UNLOCK(lt->env, region->peak_mutex) == 0 ?
	    0 : DB_RUNRECOVERY);
}

/* The lockers of every stripe; exact under LOCK_LOCKERS_LOCK. */
uint32_t
__lock_locker_count(LOCK_REGION *region)
{
	uint32_t i, n;

	for (n = 0, i = 0; i < LOCKER_STRIPES; ++i)
		n += LOCKER_SHARE_COUNT(__atomic_load_n(
		    &region->locker_stripes[i].locker_share, __ATOMIC_RELAXED));
	return (n);
}

/*
 * Make the count of lockers the peak and each stripe's share its count
 * (a statistics reset); the caller holds LOCK_LOCKERS_LOCK.
 */
void
__lock_locker_peak_reset(DB_LOCKTAB *lt, LOCK_REGION *region)
{
	LOCKER_STRIPE *st;
	uint32_t i;

	DB_DEBUG_ASSERT(lt->env,
	    MUTEX_IS_OWNED(lt->env, region->lockers_mutex));
	region->stat.lockers_peak = __lock_locker_count(region);
	for (i = 0; i < LOCKER_STRIPES; ++i) {
		st = &region->locker_stripes[i];
		st->locker_share = LOCKER_SHARE(
		    LOCKER_SHARE_COUNT(st->locker_share),
		    LOCKER_SHARE_COUNT(st->locker_share));
	}
}

/*
 * __lock_locker_new --
 *	Create the locker of id, which no locker has, in stripe sno from its
 *	free lockers.  The caller holds the stripe's mutex, or every stripe
 *	when whole is set; with only the one, an empty free list gives
 *	*lockerp NULL and 0 (the caller refills it and asks again), with
 *	every stripe a free locker of another stripe is taken.
 */
static int
__lock_locker_new(DB_LOCKTAB *lt, LOCK_REGION *region, uint32_t sno,
    uint32_t id, int whole, DB_LOCKER **lockerp)
{
	DB_ENV *dbenv;
	DB_LOCKER *lk;
	LOCKER_STRIPE *stripe;
	LK_LINK *l;
	db_pid_t pid;
	db_threadid_t tid;
	db_timespec now;
	uint32_t i;
	int ret;

	dbenv = lt->env->dbenv;
	*lockerp = NULL;
	stripe = &region->locker_stripes[sno];
	DB_DEBUG_ASSERT(lt->env, MUTEX_IS_OWNED(lt->env, stripe->mutex) &&
	    (!whole || MUTEX_IS_OWNED(lt->env, region->lockers_mutex)));
	if ((l = __lk_first(&stripe->free_lockers)) != NULL)
		__lk_remove(&stripe->free_lockers, l);
	else if (!whole)
		return (0);
	else {
		for (i = 0; l == NULL && i < LOCKER_STRIPES; ++i)
			if ((l = __lk_first(
			    &region->locker_stripes[i].free_lockers)) != NULL)
				__lk_remove(
				    &region->locker_stripes[i].free_lockers, l);
		if (l == NULL)
			return (__lock_table_full_error(lt->env,
			    "locker entries"));
	}
	lk = LK_ELEM(l, DB_LOCKER, links);
	if ((ret = __lock_count_locker(lt, region, sno, 1)) != 0) {
		__lk_insert_head(&stripe->free_lockers, l);
		return (ret);
	}
	/*
	 * The order of creation from the monotonic clock rather than a shared
	 * counter, which every creating thread would write, made strictly
	 * increasing within the stripe; lockers created at the same moment by
	 * two threads have no order to keep.
	 */
	__os_gettime(lt->env, &now, 1);
	lk->create_seq = (uint64_t)now.tv_sec * 1000000000 +
	    (uint64_t)now.tv_nsec;
	if (lk->create_seq <= stripe->last_seq)
		lk->create_seq = stripe->last_seq + 1;
	stripe->last_seq = lk->create_seq;

	lk->id = id;
	lk->stripe = sno;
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
	if (whole) {
		/* Lockers other than transactions' are counted apart too. */
		F_SET(lk, LOCKER_IN_NLOCKERS);
		(void)__atomic_add_fetch(&region->nlockers, 1,
		    __ATOMIC_RELAXED);
	}
	LOCK_TIME_CLEAR(&lk->txn_expiry);
	LOCK_TIME_CLEAR(&lk->lock_expiry);
	__lk_insert_head(LOCKER_BUCKET(lt, region, sno, id), &lk->links);
	__lk_insert_head(&stripe->lockers, &lk->all_links);
	*lockerp = lk;
	return (0);
}

/*
 * __lock_locker_refill --
 *	Move a free locker from another stripe to stripe sno, whose free list
 *	ran dry.  The caller holds no stripe mutex; each stripe is taken
 *	alone.
 */
static int
__lock_locker_refill(DB_LOCKTAB *lt, LOCK_REGION *region, uint32_t sno)
{
	LOCKER_STRIPE *from;
	LK_LINK *l;
	uint32_t i;
	int ret;

	for (l = NULL, i = 1; l == NULL && i < LOCKER_STRIPES; ++i) {
		from = &region->locker_stripes[(sno + i) % LOCKER_STRIPES];
		if (__atomic_load_n(&from->free_lockers.first,
		    __ATOMIC_RELAXED) == LK_NONE)
			continue;
		if (MUTEX_LOCK(lt->env, from->mutex) != 0)
			return (DB_RUNRECOVERY);
		if ((l = __lk_first(&from->free_lockers)) != NULL)
			__lk_remove(&from->free_lockers, l);
		if (MUTEX_UNLOCK(lt->env, from->mutex) != 0)
			return (DB_RUNRECOVERY);
	}
	if (l == NULL)
		return (__lock_table_full_error(lt->env, "locker entries"));
	if (MUTEX_LOCK(lt->env, region->locker_stripes[sno].mutex) != 0)
		return (DB_RUNRECOVERY);
	__lk_insert_head(&region->locker_stripes[sno].free_lockers, l);
	ret = MUTEX_UNLOCK(lt->env, region->locker_stripes[sno].mutex);
	return (ret == 0 ? 0 : DB_RUNRECOVERY);
}

/*
 * __lock_create_locker --
 *	Create the locker of a new id no locker has (a transaction's at its
 *	begin) in the calling thread's stripe, taking that stripe only.
 */
int
__lock_create_locker(DB_LOCKTAB *lt, uint32_t id, DB_LOCKER **lockerp)
{
	LOCK_REGION *region;
	db_mutex_t mtx;
	uint32_t sno;
	int ret;

	region = LOCK_REGION_OF(lt);
	sno = __lock_my_stripe();
	mtx = region->locker_stripes[sno].mutex;
	for (;;) {
		if (MUTEX_LOCK(lt->env, mtx) != 0)
			return (DB_RUNRECOVERY);
		ret = __lock_locker_new(lt, region, sno, id, 0, lockerp);
		if (MUTEX_UNLOCK(lt->env, mtx) != 0 && ret == 0)
			ret = DB_RUNRECOVERY;
		if (ret != 0 || *lockerp != NULL)
			return (ret);
		if ((ret = __lock_locker_refill(lt, region, sno)) != 0)
			return (ret);
	}
}

/*
 * __lock_find_locker --
 *	The locker of an id, created when asked and missing.  A lookup takes
 *	the caller's stripe first (where its own lockers are), then each
 *	other stripe alone; a creation takes the whole table, so that two
 *	threads cannot create one id in two stripes.
 */
int
__lock_find_locker(DB_LOCKTAB *lt, uint32_t id, int create,
    DB_LOCKER **lockerp)
{
	LOCK_REGION *region;
	db_mutex_t mtx;
	uint32_t i, sno;
	int ret;

	region = LOCK_REGION_OF(lt);
	*lockerp = NULL;
	sno = __lock_my_stripe();
	for (i = 0; i < LOCKER_STRIPES; ++i) {
		mtx = region->locker_stripes[(sno + i) % LOCKER_STRIPES].mutex;
		if (MUTEX_LOCK(lt->env, mtx) != 0)
			return (DB_RUNRECOVERY);
		*lockerp = __lock_locker_search(lt, region,
		    (sno + i) % LOCKER_STRIPES, id);
		if (MUTEX_UNLOCK(lt->env, mtx) != 0)
			return (DB_RUNRECOVERY);
		if (*lockerp != NULL)
			return (0);
	}
	if (!create)
		return (0);
	if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0)
		return (ret);
	ret = __lock_lookup_locker(lt, id, 1, lockerp);
	DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
	return (ret);
}

/*
 * __lock_lookup_locker --
 *	The record of a locker id, created in the caller's stripe when asked.
 *	The caller holds LOCK_LOCKERS_LOCK.
 */
int
__lock_lookup_locker(DB_LOCKTAB *lt, uint32_t id, int create,
    DB_LOCKER **lockerp)
{
	LOCK_REGION *region;
	uint32_t i;

	region = LOCK_REGION_OF(lt);
	DB_DEBUG_ASSERT(lt->env,
	    MUTEX_IS_OWNED(lt->env, region->lockers_mutex));
	for (i = 0; i < LOCKER_STRIPES; ++i)
		if ((*lockerp = __lock_locker_search(lt, region, i, id)) != NULL)
			return (0);
	if (!create)
		return (0);
	return (__lock_locker_new(lt, region, __lock_my_stripe(), id, 1,
	    lockerp));
}

/*
 * Return a locker record to its stripe's pool.  The caller holds the
 * stripe's mutex (or LOCK_LOCKERS_LOCK).
 */
int
__lock_free_locker_record(DB_LOCKTAB *lt, LOCK_REGION *region,
    DB_LOCKER *locker)
{
	LOCKER_STRIPE *stripe;

	stripe = LOCKER_STRIPE_OF(region, locker);
	DB_DEBUG_ASSERT(lt->env, MUTEX_IS_OWNED(lt->env, stripe->mutex));
	__lk_remove(LOCKER_BUCKET(lt, region, locker->stripe, locker->id),
	    &locker->links);
	__lk_insert_head(&stripe->free_lockers, &locker->links);
	__lk_remove(&stripe->lockers, &locker->all_links);
	if (F_ISSET(locker, LOCKER_IN_NLOCKERS))
		(void)__atomic_sub_fetch(&region->nlockers, 1,
		    __ATOMIC_RELAXED);
	return (__lock_count_locker(lt, region, locker->stripe, 0));
}

/* The mutex of a locker's stripe: held to free a locker of no family. */
static db_mutex_t
__lock_locker_stripe_mutex(LOCK_REGION *region, const DB_LOCKER *locker)
{
	return (LOCKER_STRIPE_OF(region, locker)->mutex);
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
	if (locker->master != 0 || !__lk_empty(&locker->children)) {
		if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0)
			return (ret);
		ret = __lock_free_locker_record(lt, region, locker);
		DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
		return (ret);
	}
	if (MUTEX_LOCK(env, __lock_locker_stripe_mutex(region, locker)) != 0)
		return (DB_RUNRECOVERY);
	ret = __lock_free_locker_record(lt, region, locker);
	if (MUTEX_UNLOCK(env, __lock_locker_stripe_mutex(region, locker)) != 0)
		ret = DB_RUNRECOVERY;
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
	db_mutex_t mtx;
	int ret;

	if (locker == NULL)
		return (0);
	region = LOCK_REGION_OF(lt);
	if (!__lk_empty(&locker->held_locks)) {
		__db_errx(lt->env, "Freeing locker with locks");
		return (EINVAL);
	}
	/*
	 * A locker of no family (the end of a top-level transaction without
	 * children) needs its stripe only; family links need the whole table.
	 */
	if (locker->master == 0 && __lk_empty(&locker->children)) {
		mtx = __lock_locker_stripe_mutex(region, locker);
		if (MUTEX_LOCK(lt->env, mtx) != 0)
			return (DB_RUNRECOVERY);
		ret = __lock_free_locker_record(lt, region, locker);
		if (MUTEX_UNLOCK(lt->env, mtx) != 0)
			ret = DB_RUNRECOVERY;
		return (ret);
	}
	if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0)
		return (ret);
	if (locker->master != 0) {
		master = LOCKER_ADDR(lt, locker->master);
		if (__lk_on_list(&locker->sibling_links))
			__lk_remove(&master->children, &locker->sibling_links);
		locker->master = locker->parent = 0;
	}
	ret = __lock_free_locker_record(lt, region, locker);
	DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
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
 *	transaction expire now.  The caller holds region_mutex.
 */
int
__lock_apply_timeout(ENV *env, DB_LOCKER *locker, db_timeout_t timeout,
    uint32_t kind)
{
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env,
	    LOCK_REGION_OF(env->lk_handle)->region_mutex));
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
			if (__env_failchk_alive(env, lk->pid, lk->tid, 0))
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
