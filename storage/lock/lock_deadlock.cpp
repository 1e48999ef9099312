/*
 * lock/lock_deadlock.cpp --
 *	The deadlock detector.  A run works on a snapshot: it expires waiting
 *	requests whose lock or transaction timeout has passed, builds a
 *	waits-for bit matrix over the lockers (every locker of a transaction
 *	family folded onto its top-level locker), finds the cycles, picks one
 *	victim per cycle by the detection policy, and aborts the victim's
 *	waiting request after checking, under the locks, that it still waits
 *	on the lock the snapshot saw.  The aborted thread's request returns
 *	DB_LOCK_DEADLOCK (lock.cpp).
 *
 *	The working set lives in process memory for one run.  The only state
 *	kept between runs is in the region: need_dd, next_timeout, the count
 *	of runs begun and the deadlock count.  A run that fails part-way sets need_dd again, so that
 *	the cycles it did not resolve are looked at by the next one.
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

/* One entry of the waits-for table: a top-level locker. */
typedef struct __waitsfor_entry {
	int		in_graph;	/* Holds or waits for a lock seen. */
	int		waits_on_self;	/* First waiter on an object it holds. */
	int		aborting;	/* It or a child is LOCKER_IN_ABORT. */
	uint32_t	weight;		/* Lock or write-lock count of policy. */
	uint32_t	locker_id;	/* Top-level locker. */
	roff_t		wait_lock;	/* Its waiting request, 0 none. */
	int64_t		wait_object;	/* That record's object field. */
	uint32_t	wait_bucket;
	uint32_t	wait_locker_id;	/* Owner of wait_lock. */
	uint32_t	wait_page;	/* First four bytes of the object. */
} WAITSFOR_ENTRY;

#define	DD_NONE		((uint32_t)-1)
#define	BIT_ISSET(row, j)	((row)[(j) / 32] & (1U << ((j) % 32)))
#define	BIT_SET(row, j)		((row)[(j) / 32] |= (1U << ((j) % 32)))
#define	BIT_CLR(row, j)		((row)[(j) / 32] &= ~(1U << ((j) % 32)))
#define	ROW(m, i, W)		((m) + (size_t)(i) * (W))

static int __lock_build_waitsfor(ENV *, uint32_t, uint32_t, uint32_t **,
    uint32_t *, uint32_t *, WAITSFOR_ENTRY **, int *);
static int __lock_find_cycles(ENV *, uint32_t *, WAITSFOR_ENTRY *, uint32_t,
    uint32_t, uint32_t ***);
static int __lock_victim_breaks_cycle(WAITSFOR_ENTRY *, const uint32_t *,
    uint32_t *, uint32_t *, uint32_t, uint32_t, uint32_t);
static int __lock_abort_victim(ENV *, WAITSFOR_ENTRY *, int *);
static void __lock_print_waitsfor(ENV *, WAITSFOR_ENTRY *, uint32_t *,
    uint32_t, uint32_t);

/*
 * Whether this site is a replication client, which always detects with
 * "db_lock_minwrite".  Replication keeps no client role yet.
 */
static int
__lock_rep_is_client(ENV *env)
{
	(void)env;
	return (0);
}

/*
 * The highest transaction id before the transaction id space was last
 * reclaimed; ids above it are older.  Without transactions every id is
 * below the maximum.
 */
static uint32_t
__lock_txn_max_id(ENV *env)
{
	(void)env;
	return (TXN_MAXIMUM);
}

int
__lock_locker_is_older(uint32_t a, uint32_t b, uint32_t txn_max)
{
	int a_txn, b_txn;

	a_txn = a >= TXN_MINIMUM;
	b_txn = b >= TXN_MINIMUM;
	if (!a_txn && b_txn)
		return (1);
	if (a_txn && !b_txn)
		return (0);
	if (a_txn && b_txn) {
		if (a > txn_max && b < txn_max)
			return (1);
		if (b > txn_max && a < txn_max)
			return (0);
	}
	return (a < b);
}

/*
 * __lock_run_detector --
 *	One detector run with a policy; *rejectp, when given, gets the number
 *	of requests rejected (expired plus cycles resolved).
 */
int
__lock_run_detector(ENV *env, uint32_t atype, int *rejectp)
{
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	WAITSFOR_ENTRY *idmap;
	db_timespec now;
	uint32_t **cycles, **cp, *bitmap, *copymap, *tmpmap;
	uint32_t i, keeper, victim, n, r, W, txn_max, cur, run;
	int due, rejected, status, ret, take;

	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	bitmap = copymap = tmpmap = NULL;
	cycles = NULL;
	idmap = NULL;
	rejected = 0;
	ret = 0;

	if (__lock_rep_is_client(env))
		atype = DB_LOCK_MINWRITE;
	if (rejectp != NULL)
		*rejectp = 0;

	/*
	 * need_dd is taken back in one exchange: a request that sets it
	 * after this point queued its wait after the exchange and runs a
	 * detector of its own that sees it set, so no cycle is left to an
	 * expiry-only walk.  The run's number, read with next_timeout, tells
	 * at the end whether another run began meanwhile.
	 */
	due = __atomic_exchange_n(&region->need_dd, 0, __ATOMIC_ACQ_REL) != 0;
	if ((ret = MUTEX_LOCK(env, region->waiting_objects_mutex)) != 0)
		goto err;
	if (!due) {
		LOCK_TIME_CLEAR(&now);
		if (!__lock_expiry_reached(env, &now, &region->next_timeout))
			return (MUTEX_UNLOCK(env,
			    region->waiting_objects_mutex));
		atype = DB_LOCK_EXPIRE;
	}
	run = ++region->dd_gen;
	if ((ret = MUTEX_UNLOCK(env, region->waiting_objects_mutex)) != 0)
		goto err;

	if ((ret = __lock_build_waitsfor(env, atype, run,
	    &bitmap, &n, &W, &idmap, &rejected)) != 0)
		goto err;
	if (atype == DB_LOCK_EXPIRE || n == 0)
		goto done;

	if (FLD_ISSET(env->dbenv->verbose, DB_VERB_WAITSFOR))
		__lock_print_waitsfor(env, idmap, bitmap, n, W);

	if ((ret = __os_malloc(env,
	    (size_t)n * W * sizeof(uint32_t), &copymap)) != 0 ||
	    (ret = __os_calloc(env, W, sizeof(uint32_t), &tmpmap)) != 0)
		goto err;
	memcpy(copymap, bitmap, (size_t)n * W * sizeof(uint32_t));
	if ((ret = __lock_find_cycles(env, bitmap, idmap, n, W, &cycles)) != 0)
		goto err;

	txn_max = __lock_txn_max_id(env);
	for (cp = cycles; *cp != NULL; ++cp) {
		++rejected;
		r = (uint32_t)((*cp - bitmap) / W);
		keeper = idmap[r].aborting ? DD_NONE : r;
		victim = keeper != DD_NONE && __lock_victim_breaks_cycle(idmap,
		    *cp, tmpmap, copymap, n, W, keeper) ? keeper : DD_NONE;
		if ((atype == DB_LOCK_DEFAULT || atype == DB_LOCK_RANDOM) &&
		    victim != DD_NONE)
			goto abort;

		for (i = (r + 1) % n; i != r; i = (i + 1) % n) {
			if (!BIT_ISSET(*cp, i) || idmap[i].aborting)
				continue;
			cur = victim != DD_NONE ? victim : keeper;
			take = 1;
			if (cur != DD_NONE)
				switch (atype) {
				case DB_LOCK_DEFAULT:
				case DB_LOCK_RANDOM:
					goto scanned;
				case DB_LOCK_MAXLOCKS:
				case DB_LOCK_MAXWRITE:
					take = idmap[i].weight >= idmap[cur].weight;
					break;
				case DB_LOCK_MINLOCKS:
				case DB_LOCK_MINWRITE:
					take = idmap[i].weight <= idmap[cur].weight;
					break;
				case DB_LOCK_OLDEST:
					take = !__lock_locker_is_older(
					    idmap[cur].locker_id,
					    idmap[i].locker_id, txn_max);
					break;
				case DB_LOCK_YOUNGEST:
					take = !__lock_locker_is_older(
					    idmap[i].locker_id,
					    idmap[cur].locker_id, txn_max);
					break;
				default:
					take = 0;
					break;
				}
			if (!take)
				continue;
			keeper = i;
			if (__lock_victim_breaks_cycle(idmap,
			    *cp, tmpmap, copymap, n, W, i))
				victim = i;
		}
scanned:	if (victim == DD_NONE) {
			if (keeper == DD_NONE)
				continue;
			/* Removing one locker will not clear this deadlock. */
			region->need_dd = 1;
			victim = keeper;
		}

abort:		if ((ret = __lock_abort_victim(env,
		    &idmap[victim], &status)) != 0)
			goto err;
		if (status == DB_LOCK_VICTIM_GONE)
			region->need_dd = 1;
		else if (status != 0)
			__db_msg(env, "warning: unable to abort locker %lx",
			    (unsigned long)idmap[victim].locker_id);
		else if (FLD_ISSET(env->dbenv->verbose, DB_VERB_DEADLOCK))
			__db_msg(env, "Aborting locker %lx",
			    (unsigned long)idmap[victim].locker_id);
	}
	goto done;

err:	/* The cycles of this run are not resolved: the next run looks again. */
	region->need_dd = 1;
done:	if (rejectp != NULL)
		*rejectp = rejected;
	if (cycles != NULL)
		__os_free(env, cycles);
	if (tmpmap != NULL)
		__os_free(env, tmpmap);
	if (copymap != NULL)
		__os_free(env, copymap);
	if (bitmap != NULL)
		__os_free(env, bitmap);
	if (idmap != NULL)
		__os_free(env, idmap);
	return (ret);
}

/*
 * The first object with waiters (obj NULL: from the start of the list) or
 * the next after obj, with its bucket and generation read under
 * waiting_objects_mutex.
 */
static int
__lock_next_waiting(ENV *env, LOCK_REGION *region, LOCK_OBJECT *obj,
    LOCK_OBJECT **nextp, uint32_t *bucketp, uint32_t *genp)
{
	LK_LINK *l;
	int ret;

	*nextp = NULL;
	if ((ret = MUTEX_LOCK(env, region->waiting_objects_mutex)) != 0)
		return (ret);
	l = obj == NULL ? __lk_first(&region->waiting_objects) :
	    __lk_next(&obj->waiting_links);
	if (l != NULL) {
		*nextp = LK_ELEM(l, LOCK_OBJECT, waiting_links);
		*bucketp = (*nextp)->bucket;
		*genp = (*nextp)->generation;
	}
	return (MUTEX_UNLOCK(env, region->waiting_objects_mutex));
}

/* The entry index of a lock's holder, DD_NONE when it has none. */
static uint32_t
__lock_dd_index(DB_LOCKTAB *lt, WAITSFOR_ENTRY *idmap, uint32_t n,
    uint32_t atype, DB_LOCKER *lk)
{
	DB_LOCKER *master;

	if (lk->dd_index != DD_NONE)
		return (lk->dd_index < n ? lk->dd_index : DD_NONE);
	if (lk->master == 0)
		return (DD_NONE);
	master = LOCKER_ADDR(lt, lk->master);
	if (master->dd_index == DD_NONE || master->dd_index >= n)
		return (DD_NONE);
	lk->dd_index = master->dd_index;
	if (atype == DB_LOCK_MAXLOCKS || atype == DB_LOCK_MINLOCKS)
		idmap[lk->dd_index].weight += lk->nlocks;
	else if (atype == DB_LOCK_MAXWRITE || atype == DB_LOCK_MINWRITE)
		idmap[lk->dd_index].weight += lk->nwritelocks;
	return (lk->dd_index);
}

/* qsort order of lockers: the most recently created first. */
static int
__dd_newest_first(const void *a, const void *b)
{
	const DB_LOCKER *x, *y;

	x = *(const DB_LOCKER * const *)a;
	y = *(const DB_LOCKER * const *)b;
	return (x->create_seq > y->create_seq ? -1 :
	    x->create_seq < y->create_seq ? 1 : 0);
}

/*
 * DD_BUILD --
 *	What one build of the waits-for matrix holds, handed from phase to
 *	phase of __lock_build_waitsfor.  n and W are the rows and the words
 *	of a row; bitmap, tmpmap (the holders of one object), idmap and order
 *	are this run's memory; bucket is the partition held while part_locked;
 *	min_timeout is the earliest expiry of a waiter the walk passed.
 *
 *	Phases (the system lock held throughout):
 *	  rows     the lockers' mutex taken; one row per top-level locker,
 *	           newest first, with its weight under the policy
 *	  walk     every object with waiters: expire what is due, and add
 *	           an edge from each waiter to each holder
 *	  targets  the lock each locker in the graph waits on
 *	  timeout  the earliest expiry seen becomes next_timeout
 */
typedef struct __dd_build {
	ENV *env;
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	uint32_t atype;
	int *rejectedp;

	uint32_t n, W;
	uint32_t *bitmap, *tmpmap;
	WAITSFOR_ENTRY *idmap;
	DB_LOCKER **order;
	db_timespec now, min_timeout;
	uint32_t bucket;
	int lockers_locked, part_locked;
} DD_BUILD;

/*
 * Rows: under the lockers' mutex, count the lockers (none: nothing to
 * build), allocate the matrix and the tables, and give each top-level
 * locker its row in order of creation, newest first, across stripes.
 */
static int
__dd_build_rows(DD_BUILD *d)
{
	DB_LOCKER *lk;
	ENV *env;
	WAITSFOR_ENTRY *idmap;
	uint32_t atype, count, n, n_top;

	env = d->env;
	atype = d->atype;
	DB_RET(LOCK_LOCKERS_LOCK(d->lt, d->region));
	d->lockers_locked = 1;
	if ((n = d->n = __lock_locker_count(d->region)) == 0)
		return (0);
	if (FLD_ISSET(env->dbenv->verbose, DB_VERB_DEADLOCK))
		__db_msg(env, "%lu lockers", (unsigned long)n);
	d->W = (n + 31) / 32;
	DB_RET(__os_calloc(env, (size_t)n * d->W, sizeof(uint32_t),
	    &d->bitmap));
	DB_RET(__os_calloc(env, d->W, sizeof(uint32_t), &d->tmpmap));
	DB_RET(__os_calloc(env, n, sizeof(WAITSFOR_ENTRY), &d->idmap));
	DB_RET(__os_malloc(env, n * sizeof(DB_LOCKER *), &d->order));
	idmap = d->idmap;

	count = 0;
	for (lk = __lock_lockers_first(d->lt, d->region); lk != NULL;
	    lk = __lock_lockers_next(d->lt, d->region, lk)) {
		if (lk->master != 0) {
			lk->dd_index = DD_NONE;
			continue;
		}
		/* n counted these under the same mutex. */
		if (count >= n) {
			__db_errx(env,
			    "lock region damaged: more lockers than %lu",
			    (unsigned long)n);
			return (__env_panic(env, EINVAL));
		}
		d->order[count++] = lk;
	}
	qsort(d->order, count, sizeof(d->order[0]), __dd_newest_first);
	for (n_top = count, count = 0; count < n_top;) {
		lk = d->order[count];
		lk->dd_index = count;
		idmap[count].locker_id = lk->id;
		if (atype == DB_LOCK_MAXLOCKS || atype == DB_LOCK_MINLOCKS)
			idmap[count].weight = lk->nlocks;
		else if (atype == DB_LOCK_MAXWRITE ||
		    atype == DB_LOCK_MINWRITE)
			idmap[count].weight = lk->nwritelocks;
		++count;
	}
	__os_free(env, d->order);
	d->order = NULL;
	return (0);
}

/*
 * One object of the walk (its partition held): a waiter whose expiry is
 * due is expired and woken; the earliest expiry still ahead is kept.
 * Unless only expiry was asked, each waiting locker's row gets the
 * holders of the object, and the first waiter's own hold on it is noted
 * as waiting on itself rather than as an edge.
 */
static int
__dd_object_edges(DD_BUILD *d, LOCK_OBJECT *obj)
{
	DB_LOCKER *holder;
	DB_LOCKTAB *lt;
	LK_LINK *l;
	LOCK_RECORD *lp;
	WAITSFOR_ENTRY *idmap;
	uint32_t atype, i, idx, *row;
	int first;

	lt = d->lt;
	idmap = d->idmap;
	atype = d->atype;
	if (d->tmpmap != NULL)
		memset(d->tmpmap, 0, d->W * sizeof(uint32_t));
	if (atype != DB_LOCK_EXPIRE)
		for (l = __lk_first(&obj->holders);
		    l != NULL; l = __lk_next(l)) {
			lp = LK_ELEM(l, LOCK_RECORD, links);
			holder = LOCKER_ADDR(lt, lp->holder);
			if ((idx = __lock_dd_index(lt,
			    idmap, d->n, atype, holder)) == DD_NONE)
				continue;
			idmap[idx].in_graph = 1;
			if (lp->status == DB_LSTAT_HELD)
				BIT_SET(d->tmpmap, idx);
		}
	first = 1;
	for (l = __lk_first(&obj->waiters); l != NULL; l = __lk_next(l)) {
		lp = LK_ELEM(l, LOCK_RECORD, links);
		holder = LOCKER_ADDR(lt, lp->holder);
		if (lp->status == DB_LSTAT_WAIT) {
			if (__lock_expiry_reached(d->env,
			    &d->now, &holder->lock_expiry)) {
				lp->status = DB_LSTAT_EXPIRED;
				DB_RET(MUTEX_UNLOCK(d->env, lp->mutex));
				++*d->rejectedp;
				first = 0;
				continue;
			}
			if (LOCK_TIME_ISSET(&holder->lock_expiry) &&
			    (!LOCK_TIME_ISSET(&d->min_timeout) ||
			    LOCK_TIME_GREATER(&d->min_timeout,
			    &holder->lock_expiry)))
				d->min_timeout = holder->lock_expiry;
		}
		if (atype == DB_LOCK_EXPIRE)
			continue;
		if ((idx = __lock_dd_index(lt,
		    idmap, d->n, atype, holder)) == DD_NONE) {
			first = 0;
			continue;
		}
		idmap[idx].in_graph = 1;
		row = ROW(d->bitmap, idx, d->W);
		if (lp->status == DB_LSTAT_WAIT)
			for (i = 0; i < d->W; ++i)
				row[i] |= d->tmpmap[i];
		if (first && BIT_ISSET(row, idx)) {
			idmap[idx].waits_on_self = 1;
			BIT_CLR(row, idx);
		}
		first = 0;
	}
	return (0);
}

/*
 * Walk: the objects with waiters, one partition at a time.  An object
 * that changed (its generation) between the listing and the latch makes
 * the walk start over with an empty matrix.
 */
static int
__dd_walk_waiting(DD_BUILD *d)
{
	DB_LOCKTAB *lt;
	LOCK_OBJECT *obj, *next;
	LOCK_REGION *region;
	uint32_t gen, nbucket, ngen;

	lt = d->lt;
	region = d->region;
restart:
	DB_RET(__lock_next_waiting(d->env, region, NULL, &obj, &d->bucket,
	    &gen));
	while (obj != NULL) {
		DB_RET(LOCK_PART_LOCK(lt, region, d->bucket));
		d->part_locked = 1;
		if (obj->generation != gen) {
			d->part_locked = 0;
			DB_RET(LOCK_PART_UNLOCK(lt, region, d->bucket));
			if (d->bitmap != NULL)
				memset(d->bitmap, 0,
				    (size_t)d->n * d->W * sizeof(uint32_t));
			goto restart;
		}
		DB_RET(__dd_object_edges(d, obj));
		DB_RET(__lock_next_waiting(d->env,
		    region, obj, &next, &nbucket, &ngen));
		d->part_locked = 0;
		DB_RET(LOCK_PART_UNLOCK(lt, region, d->bucket));
		obj = next;
		d->bucket = nbucket;
		gen = ngen;
	}
	return (0);
}

/*
 * Targets: for each locker in the graph, the locker of its family that
 * waits (a waiting child, or itself) and the request it waits with,
 * read under that request's partition and kept only when the request
 * stayed the first of the locker's list meanwhile.
 */
static int
__dd_wait_targets(DD_BUILD *d)
{
	DB_LOCKER *lk, *child, *ch;
	DB_LOCKTAB *lt;
	LK_LINK *l, *c;
	LOCK_OBJECT *obj;
	LOCK_RECORD *lp;
	LOCK_REGION *region;
	WAITSFOR_ENTRY *e;
	uint32_t b, idx;
	int stable;

	lt = d->lt;
	region = d->region;
	for (idx = 0; idx < d->n; ++idx) {
		e = &d->idmap[idx];
		if (!e->in_graph)
			continue;
		if (__lock_lookup_locker(lt, e->locker_id, 0, &lk) != 0 ||
		    lk == NULL)
			continue;
		child = NULL;
		for (c = __lk_first(&lk->children); c != NULL; c = __lk_next(c)) {
			ch = LK_ELEM(c, DB_LOCKER, sibling_links);
			/* The child's thread may be changing its list. */
			if ((l = __lk_first_unlocked(&ch->held_locks)) == NULL)
				continue;
			if (F_ISSET(ch, LOCKER_IN_ABORT))
				e->aborting = 1;
			lp = LK_ELEM(l, LOCK_RECORD, locker_links);
			if (lp->status == DB_LSTAT_WAIT) {
				child = ch;
				break;
			}
		}
		if (child == NULL)
			child = lk;
		e->wait_locker_id = child->id;
		for (;;) {
			if ((l = __lk_first_unlocked(&child->held_locks)) ==
			    NULL)
				break;
			lp = LK_ELEM(l, LOCK_RECORD, locker_links);
			b = __atomic_load_n(&lp->bucket, __ATOMIC_RELAXED);
			DB_RET(LOCK_PART_LOCK(lt, region, b));
			stable = __lk_first_unlocked(&child->held_locks) == l &&
			    lp->bucket == b;
			if (stable) {
				obj = LOCK_RECORD_OBJ(lp);
				e->wait_lock = R_OFFSET(&lt->reginfo, lp);
				e->wait_object = lp->object;
				e->wait_bucket = b;
				e->wait_page = 0;
				if (obj->key_size >= sizeof(uint32_t))
					memcpy(&e->wait_page,
					    LOCK_OBJ_KEY(obj), sizeof(uint32_t));
			}
			DB_RET(LOCK_PART_UNLOCK(lt, region, b));
			if (stable)
				break;
		}
		if (F_ISSET(lk, LOCKER_IN_ABORT))
			e->aborting = 1;
	}
	return (0);
}

/*
 * Timeout: the walk saw every waiter queued before it began, so its
 * earliest expiry replaces next_timeout, unless a later run began: that
 * run's walk may have seen waiters this one missed, and only the lower
 * of the two is safe.  A waiter queued after the walk passed its object
 * lowered next_timeout itself and set need_dd.
 */
static int
__dd_note_next_timeout(DD_BUILD *d, uint32_t run)
{
	LOCK_REGION *region;

	region = d->region;
	DB_RET(MUTEX_LOCK(d->env, region->waiting_objects_mutex));
	if (region->dd_gen == run)
		region->next_timeout = d->min_timeout;
	else if (LOCK_TIME_ISSET(&d->min_timeout) &&
	    (!LOCK_TIME_ISSET(&region->next_timeout) ||
	    LOCK_TIME_GREATER(&region->next_timeout, &d->min_timeout)))
		region->next_timeout = d->min_timeout;
	return (MUTEX_UNLOCK(d->env, region->waiting_objects_mutex));
}

/*
 * __lock_build_waitsfor --
 *	Expire what is due and, unless only expiry was asked, build the
 *	waits-for matrix and the entry table; run is this detector run's
 *	number.  The phases are listed at DD_BUILD; on an error nothing
 *	stays locked or allocated.
 */
static int
__lock_build_waitsfor(ENV *env, uint32_t atype, uint32_t run, uint32_t **bmp,
    uint32_t *np, uint32_t *Wp, WAITSFOR_ENTRY **idmapp, int *rejectedp)
{
	DD_BUILD d;
	int ret;

	memset(&d, 0, sizeof(d));
	d.env = env;
	d.lt = env->lk_handle;
	d.region = LOCK_REGION_OF(d.lt);
	d.atype = atype;
	d.rejectedp = rejectedp;
	LOCK_TIME_CLEAR(&d.now);
	LOCK_TIME_CLEAR(&d.min_timeout);

	DB_RET(LOCK_SYSTEM_LOCK(d.lt, d.region));
	if (atype != DB_LOCK_EXPIRE) {
		if ((ret = __dd_build_rows(&d)) != 0)
			goto err;
		if (d.n == 0)
			goto unlock;
	}
	if ((ret = __dd_walk_waiting(&d)) != 0)
		goto err;
	if (atype != DB_LOCK_EXPIRE && (ret = __dd_wait_targets(&d)) != 0)
		goto err;
	if ((ret = __dd_note_next_timeout(&d, run)) != 0)
		goto err;
unlock:	if (d.lockers_locked &&
	    (ret = LOCK_LOCKERS_UNLOCK(d.lt, d.region)) != 0)
		goto fail;
	d.lockers_locked = 0;
	if ((ret = LOCK_SYSTEM_UNLOCK(d.lt, d.region)) != 0)
		goto fail;
	if (d.tmpmap != NULL)
		__os_free(env, d.tmpmap);
	*bmp = d.bitmap;
	*np = d.n;
	*Wp = d.W;
	*idmapp = d.idmap;
	return (0);

err:	if (d.part_locked)
		(void)LOCK_PART_UNLOCK(d.lt, d.region, d.bucket);
	if (d.lockers_locked)
		(void)LOCK_LOCKERS_UNLOCK(d.lt, d.region);
	DB_TRET(LOCK_SYSTEM_UNLOCK(d.lt, d.region));
fail:	if (d.tmpmap != NULL)
		__os_free(env, d.tmpmap);
	if (d.order != NULL)
		__os_free(env, d.order);
	if (d.bitmap != NULL)
		__os_free(env, d.bitmap);
	if (d.idmap != NULL)
		__os_free(env, d.idmap);
	*bmp = NULL;
	*idmapp = NULL;
	*np = 0;
	return (ret);
}

/*
 * __lock_find_cycles --
 *	Close each row of the matrix under the waits-for relation, in place;
 *	a row that comes to contain its own bit closes a cycle.  The list of
 *	cycles ends with a NULL row.  A failure to grow the list is an error:
 *	taking it as the end of the cycles would leave deadlocked lockers
 *	asleep with no run due.
 */
static int
__lock_find_cycles(ENV *env, uint32_t *bitmap, WAITSFOR_ENTRY *idmap,
    uint32_t n, uint32_t W, uint32_t ***cyclesp)
{
	uint32_t **cycles, *row, *jrow;
	uint32_t i, j, k, w;
	size_t cap, ncycles;
	int ret;

	*cyclesp = NULL;
	cap = 8;
	ncycles = 0;
	if ((ret = __os_malloc(env, cap * sizeof(uint32_t *), &cycles)) != 0)
		return (ret);
	cycles[0] = NULL;

	for (i = 0; i < n; ++i) {
		if (!idmap[i].in_graph)
			continue;
		row = ROW(bitmap, i, W);
		for (j = 0; j < n; ++j) {
			if (!BIT_ISSET(row, j))
				continue;
			jrow = ROW(bitmap, j, W);
			for (w = 0; w < W; ++w)
				row[w] |= jrow[w];
			if (!BIT_ISSET(row, i))
				continue;
			if (ncycles + 2 >= cap) {
				if ((ret = __os_realloc(env,
				    cap * 2 * sizeof(uint32_t *), &cycles)) != 0) {
					__os_free(env, cycles);
					return (ret);
				}
				cap *= 2;
			}
			cycles[ncycles++] = row;
			cycles[ncycles] = NULL;
			for (k = 0; k < n; ++k)
				if (BIT_ISSET(row, k))
					idmap[k].in_graph = 0;
			break;
		}
	}
	*cyclesp = cycles;
	return (0);
}

/*
 * __lock_victim_breaks_cycle --
 *	Whether aborting the candidate lets some other member of the cycle
 *	proceed: a member that none of the remaining members waits for.
 */
static int
__lock_victim_breaks_cycle(WAITSFOR_ENTRY *idmap, const uint32_t *cycle,
    uint32_t *tmpmap, uint32_t *copymap, uint32_t n, uint32_t W,
    uint32_t candidate)
{
	uint32_t count, j, w, *row;

	memset(tmpmap, 0, W * sizeof(uint32_t));
	count = 0;
	for (j = 0; j < n; ++j) {
		if (j == candidate || !BIT_ISSET(cycle, j))
			continue;
		row = ROW(copymap, j, W);
		if (idmap[j].waits_on_self)
			BIT_SET(row, j);
		for (w = 0; w < W; ++w)
			tmpmap[w] |= row[w];
		++count;
	}
	if (count == 1)
		return (1);
	for (j = 0; j < n; ++j)
		if (j != candidate && BIT_ISSET(cycle, j) && !BIT_ISSET(tmpmap, j))
			return (1);
	return (0);
}

/*
 * __lock_abort_victim --
 *	Abort the victim's waiting request if it is still the one the
 *	snapshot recorded; *statusp is DB_LOCK_VICTIM_GONE otherwise.
 */
static int
__lock_abort_victim(ENV *env, WAITSFOR_ENTRY *entry, int *statusp)
{
	DB_LOCKTAB *lt;
	DB_LOCKER *lk;
	LOCK_REGION *region;
	LOCK_RECORD *lp;
	LOCK_OBJECT *obj;
	LK_LINK *l;
	int part_locked, ret;

	lt = env->lk_handle;
	region = LOCK_REGION_OF(lt);
	*statusp = 0;
	part_locked = 0;

	if ((ret = LOCK_SYSTEM_LOCK(lt, region)) != 0)
		return (ret);
	if ((ret = LOCK_LOCKERS_LOCK(lt, region)) != 0)
		goto out_system;
	if ((ret = __lock_lookup_locker(lt, entry->wait_locker_id, 0, &lk)) != 0)
		goto out;
	if (lk == NULL || F_ISSET(lk, LOCKER_IN_ABORT) || entry->wait_lock == 0) {
		*statusp = DB_LOCK_VICTIM_GONE;
		goto out;
	}
	if ((ret = LOCK_PART_LOCK(lt, region, entry->wait_bucket)) != 0)
		goto out;
	part_locked = 1;
	/* A victim that stopped waiting may be changing its list. */
	l = __lk_first_unlocked(&lk->held_locks);
	lp = LK_ELEM(l, LOCK_RECORD, locker_links);
	if (lp == NULL || R_OFFSET(&lt->reginfo, lp) != entry->wait_lock ||
	    lp->holder != LOCKER_OFF(lt, lk) ||
	    lp->object != entry->wait_object ||
	    lp->status != DB_LSTAT_WAIT) {
		*statusp = DB_LOCK_VICTIM_GONE;
		goto out;
	}

	lp->status = DB_LSTAT_ABORT;
	obj = LOCK_RECORD_OBJ(lp);
	__lk_remove(&obj->waiters, &lp->links);
	if (__lk_empty(&obj->waiters)) {
		if ((ret = MUTEX_LOCK(env, region->waiting_objects_mutex)) != 0)
			goto out;
		__lk_remove(&region->waiting_objects, &obj->waiting_links);
		++obj->generation;
		if ((ret = MUTEX_UNLOCK(env, region->waiting_objects_mutex)) != 0)
			goto out;
	} else
		ret = __lock_promote_waiters(lt, obj, NULL, 0);
	DB_TRET(MUTEX_UNLOCK(env, lp->mutex));
	++region->stat.deadlocks;

out:	if (part_locked)
		DB_TRET(LOCK_PART_UNLOCK(lt, region, entry->wait_bucket));
	DB_TRET(LOCK_LOCKERS_UNLOCK(lt, region));
out_system:
	DB_TRET(LOCK_SYSTEM_UNLOCK(lt, region));
	return (ret);
}

/* The waits-for dump of DB_VERB_WAITSFOR. */
static void
__lock_print_waitsfor(ENV *env, WAITSFOR_ENTRY *idmap, uint32_t *bitmap,
    uint32_t n, uint32_t W)
{
	DB_MSG_BUFFER mb;
	uint32_t i, j, *row;

	DB_MSGBUF_INIT(&mb);
	__db_msg(env, "Waitsfor array\nWaiter:\tWaiting on:");
	for (i = 0; i < n; ++i) {
		if (!idmap[i].in_graph)
			continue;
		row = ROW(bitmap, i, W);
		__db_msgbuf_append(env, &mb, "%lx/%lu:\t",
		    (unsigned long)idmap[i].locker_id,
		    (unsigned long)idmap[i].wait_page);
		for (j = 0; j < n; ++j)
			if (BIT_ISSET(row, j))
				__db_msgbuf_append(env, &mb, " %lx",
				    (unsigned long)idmap[j].locker_id);
		__db_msgbuf_append(env, &mb, " %lu",
		    (unsigned long)(uint32_t)idmap[i].wait_lock);
		DB_MSGBUF_FLUSH(env, &mb);
	}
}
