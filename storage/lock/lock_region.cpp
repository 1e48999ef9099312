/*
 * lock/lock_region.cpp --
 *	The lock region and the lock table: the handle defaults, sizing,
 *	creation and joining of the region, detaching, and the refill of a
 *	partition's empty pool of lock or object records from another
 *	partition.  The structures, the object hash, the lookup of objects in
 *	their buckets and the pools' take and give are in lock_int.h;
 *	acquisition and release (lock.cpp) use what is here.
 */
#include "kdb_int.h"
#include "lock/lock_int.h"

/*
 * The default conflict matrix (9 modes) and the concurrent-data-store
 * matrix (5 modes): rows are the mode held, columns the mode requested.
 */
static const uint8_t lock_default_conflicts[9 * 9] = {
/*		NG READ WRITE WAIT IWRITE IREAD IWR RU WAS_WRITE */
/* NG */	0, 0,	0,    0,   0,	  0,	0,  0,	0,
/* READ */	0, 0,	1,    0,   1,	  0,	1,  0,	1,
/* WRITE */	0, 1,	1,    1,   1,	  1,	1,  1,	1,
/* WAIT */	0, 0,	0,    0,   0,	  0,	0,  0,	0,
/* IWRITE */	0, 1,	1,    0,   0,	  0,	0,  1,	1,
/* IREAD */	0, 0,	1,    0,   0,	  0,	0,  0,	1,
/* IWR */	0, 1,	1,    0,   0,	  0,	0,  1,	1,
/* RU */	0, 0,	1,    0,   1,	  0,	1,  0,	0,
/* WAS_WRITE */	0, 1,	1,    0,   1,	  1,	1,  0,	1
};

static const uint8_t lock_cdb_conflicts[5 * 5] = {
/*		NG READ WRITE WAIT IWRITE */
/* NG */	0, 0,	0,    0,   0,
/* READ */	0, 0,	1,    0,   0,
/* WRITE */	0, 1,	1,    1,   1,
/* WAIT */	0, 0,	0,    0,   0,
/* IWRITE */	0, 0,	1,    0,   1
};

/*
 * Where the pools' records are: three arrays allocated at creation, whose
 * offsets follow the LOCK_REGION in its own chunk, so that a private
 * environment can free them at close.
 */
typedef struct __lock_pools {
	roff_t	lock_array_off;
	roff_t	object_array_off;
	roff_t	locker_array_off;
} LOCK_POOLS;

#define	LOCK_POOLS_OF(region)	((LOCK_POOLS *)((LOCK_REGION *)(region) + 1))

static int __lock_region_init(ENV *env, DB_LOCKTAB *lt);
static int __lock_region_join_check(ENV *env, REGINFO *infop);
static size_t __lock_ralloc_size(size_t n);

int
__lock_env_defaults(DB_ENV *dbenv)
{
	uint32_t cpus;

	dbenv->lk_max_locks = 1000;
	dbenv->lk_max_lockers = 1000;
	dbenv->lk_max_objects = 1000;
	cpus = __os_cpu_count(dbenv->env);
	dbenv->lk_partitions = cpus > 1 ? 10 * cpus : 1;
	return (0);
}

void
__lock_env_free_config(DB_ENV *dbenv)
{
	if (dbenv->lk_conflicts != NULL) {
		__os_free(dbenv->env, dbenv->lk_conflicts);
		dbenv->lk_conflicts = NULL;
	}
}

/*
 * __lock_region_size --
 *	The bytes a new region needs for the handle's settings, with a quarter
 *	more as slack.
 */
size_t
__lock_region_size(ENV *env)
{
	DB_ENV *dbenv;
	size_t m, retval;
	uint32_t nparts, objs, locks;

	dbenv = env->dbenv;
	m = dbenv->lk_modes > 0 ? (size_t)dbenv->lk_modes : 0;
	nparts = dbenv->lk_partitions == 0 ? 1 : dbenv->lk_partitions;
	objs = dbenv->lk_max_objects < nparts ? nparts : dbenv->lk_max_objects;
	locks = dbenv->lk_max_locks < nparts ? nparts : dbenv->lk_max_locks;

	retval = __env_region_alloc_size(
	    sizeof(LOCK_REGION) + sizeof(LOCK_POOLS));
	retval += __lock_ralloc_size(m * m);
	retval += __lock_ralloc_size(
	    __db_prime_table_size(objs) * sizeof(LOCK_OBJ_BUCKET));
	retval += __lock_ralloc_size(
	    __lock_locker_table_size(dbenv->lk_max_lockers) * sizeof(LK_HEAD));
	retval += __lock_ralloc_size(
	    __db_prime_table_size(objs) * sizeof(LOCK_BUCKET_STAT));
	retval += __lock_ralloc_size(nparts * sizeof(LOCK_PARTITION));
	retval += (size_t)locks * __env_region_alloc_size(sizeof(LOCK_RECORD));
	retval += (size_t)objs * __env_region_alloc_size(sizeof(LOCK_OBJECT));
	retval += (size_t)dbenv->lk_max_lockers *
	    __env_region_alloc_size(sizeof(LOCKER_ENTRY));
	/* The three pools' alignment. */
	retval += 3 * __lock_ralloc_size(0);
	retval += __env_region_alloc_size(16 * (size_t)locks);
	return (retval + retval / 4);
}

/*
 * __lock_mutexes_needed --
 *	One mutex per lock record, one per partition, one per locker stripe,
 *	and the region, waiting-objects, lockers and peak mutexes, counted with the limits the
 *	region open will apply (at least one partition, at least one lock
 *	record per partition).
 */
uint32_t
__lock_mutexes_needed(ENV *env)
{
	DB_ENV *dbenv = env->dbenv;
	uint32_t locks, nparts;

	nparts = dbenv->lk_partitions == 0 ? 1 : dbenv->lk_partitions;
	locks = dbenv->lk_max_locks < nparts ? nparts : dbenv->lk_max_locks;
	return (locks + nparts + 4 + LOCKER_STRIPES);
}

/*
 * The lists of a lock region that a joiner checks before it uses them: it
 * follows them as another process left them, so each link must lead to
 * a whole element inside the region, 8-byte aligned, whose back link
 * names the link or head before it, and no list may hold more elements
 * than the region has room for.  Offsets are added as unsigned numbers:
 * a damaged one must not overflow.
 */
typedef struct __lock_walk {
	ENV		*env;
	REGINFO		*infop;
	LOCK_REGION	*region;
} LOCK_WALK;

typedef int (*lock_elem_fn)(LOCK_WALK *, void *);

static void *
__lock_walk_at(const void *base, int64_t off)
{
	return ((void *)((uintptr_t)base + (uintptr_t)off));
}

/* Whether an element of size len at p lies inside the region, aligned. */
static int
__lock_walk_inside(const LOCK_WALK *w, const void *p, size_t len)
{
	uintptr_t off;

	off = (uintptr_t)p - (uintptr_t)w->infop->addr;
	return (len <= w->infop->mapped.size &&
	    off <= w->infop->mapped.size - len && (off & 7) == 0);
}

/*
 * __lock_walk_list --
 *	Check list h, of elements of size esz linked at offset loff, and
 *	each element with fn (when given); 0, or 1 for damage.  On a pool
 *	(a stack, stack set) a back link may still name the head.
 */
static int
__lock_walk_list(LOCK_WALK *w, const LK_HEAD *h, size_t esz, size_t loff,
    lock_elem_fn fn, int stack)
{
	void *back;
	const void *prev;
	LK_LINK *l, *last;
	uint64_t n, max;
	uint8_t *elem;

	if (h->first == LK_NONE)
		return (h->last != LK_NONE);
	max = w->infop->mapped.size / esz;
	prev = h;
	last = NULL;
	for (n = 0, l = (LK_LINK *)__lock_walk_at(h, h->first);;
	    l = (LK_LINK *)__lock_walk_at(l, l->next)) {
		elem = (uint8_t *)l - loff;
		if (++n > max || !__lock_walk_inside(w, elem, esz))
			return (1);
		back = __lock_walk_at(l, l->prev);
		if (back != prev && (!stack || back != h))
			return (1);
		if (fn != NULL && fn(w, elem) != 0)
			return (1);
		prev = last = l;
		if (l->next == LK_NONE)
			break;
	}
	return (h->last == LK_NONE || __lock_walk_at(h, h->last) != last);
}

/* Whether region offset off names a whole locker (0: none). */
static int
__lock_walk_locker_off(const LOCK_WALK *w, roff_t off)
{
	return (off != 0 && (!__env_roff_valid(w->infop, off,
	    sizeof(LOCKER_ENTRY)) || (off & 7) != 0));
}

/* A lock record: its mutex, owner, object and partition. */
static int
__lock_walk_record(LOCK_WALK *w, void *elem)
{
	LOCK_RECORD *lp;

	lp = (LOCK_RECORD *)elem;
	if (__mutex_ids_kind_check(w->env, w->infop, &lp->mutex, 1,
	    MUTEX_KIND_LOGICAL_LOCK) != 0 ||
	    __lock_walk_locker_off(w, lp->holder) ||
	    lp->part >= w->region->partitions)
		return (1);
	return (lp->object != 0 && lp->links.prev != LK_NONE &&
	    !__lock_walk_inside(w, __lock_walk_at(lp, lp->object),
	    sizeof(LOCK_OBJECT)));
}

/* A locked object: its key, bucket, holders and waiters. */
static int
__lock_walk_object(LOCK_WALK *w, void *elem)
{
	LOCK_OBJECT *op;
	const uint8_t *key;

	op = (LOCK_OBJECT *)elem;
	key = (const uint8_t *)__lock_walk_at(op, op->key_off);
	if (op->bucket >= w->region->object_table_size ||
	    op->part >= w->region->partitions ||
	    op->key_size > w->infop->mapped.size ||
	    (op->key_size != 0 && ((uintptr_t)key - (uintptr_t)w->infop->addr >
	    w->infop->mapped.size - op->key_size)))
		return (1);
	return (__lock_walk_list(w, &op->holders, sizeof(LOCK_RECORD),
	    offsetof(LOCK_RECORD, links), __lock_walk_record, 0) ||
	    __lock_walk_list(w, &op->waiters, sizeof(LOCK_RECORD),
	    offsetof(LOCK_RECORD, links), __lock_walk_record, 0));
}

/* A locker: its family and its held locks. */
static int
__lock_walk_locker(LOCK_WALK *w, void *elem)
{
	LOCKER_ENTRY *lk;

	lk = (LOCKER_ENTRY *)elem;
	if (lk->stripe >= LOCKER_STRIPES ||
	    __lock_walk_locker_off(w, lk->master) ||
	    __lock_walk_locker_off(w, lk->parent))
		return (1);
	return (__lock_walk_list(w, &lk->held_locks, sizeof(LOCK_RECORD),
	    offsetof(LOCK_RECORD, locker_links), NULL, 0) ||
	    __lock_walk_list(w, &lk->children, sizeof(LOCKER_ENTRY),
	    offsetof(LOCKER_ENTRY, sibling_links), NULL, 0));
}

/*
 * __lock_region_lists_walk --
 *	Walk every list of the joined lock region: the object buckets with
 *	their objects' holders and waiters, the partitions' pools, the
 *	locker buckets with each locker's locks and family, the stripes'
 *	lists and the objects with waiters.  Damage is reported; EINVAL.
 */
static int
__lock_region_lists_walk(ENV *env, REGINFO *infop)
{
	LK_HEAD *heads;
	LOCK_OBJ_BUCKET *buckets;
	LOCK_PARTITION *part;
	LOCK_REGION *region;
	LOCK_WALK w;
	LOCKER_STRIPE *st;
	const char *what;
	uint32_t i;

	region = (LOCK_REGION *)infop->primary;
	w.env = env;
	w.infop = infop;
	w.region = region;
	what = "lock object table";
	buckets = (LOCK_OBJ_BUCKET *)R_ADDR(infop, region->obj_off);
	for (i = 0; i < region->object_table_size; ++i)
		if (__lock_walk_list(&w, &buckets[i].head, sizeof(LOCK_OBJECT),
		    offsetof(LOCK_OBJECT, links), __lock_walk_object, 0))
			goto bad;
	what = "lock partition pool";
	part = (LOCK_PARTITION *)R_ADDR(infop, region->partitions_off);
	for (i = 0; i < region->partitions; ++i)
		if (__lock_walk_list(&w, &part[i].free_locks,
		    sizeof(LOCK_RECORD), offsetof(LOCK_RECORD, links),
		    __lock_walk_record, 1) ||
		    __lock_walk_list(&w, &part[i].free_objects,
		    sizeof(LOCK_OBJECT), offsetof(LOCK_OBJECT, links), NULL,
		    1))
			goto bad;
	what = "locker table";
	heads = (LK_HEAD *)R_ADDR(infop, region->locker_off);
	for (i = 0; i < region->locker_table_size; ++i)
		if (__lock_walk_list(&w, &heads[i], sizeof(LOCKER_ENTRY),
		    offsetof(LOCKER_ENTRY, links), __lock_walk_locker, 0))
			goto bad;
	what = "locker list";
	for (i = 0; i < LOCKER_STRIPES; ++i) {
		st = &region->locker_stripes[i];
		if (__lock_walk_list(&w, &st->free_lockers,
		    sizeof(LOCKER_ENTRY), offsetof(LOCKER_ENTRY, links), NULL,
		    1) ||
		    __lock_walk_list(&w, &st->lockers, sizeof(LOCKER_ENTRY),
		    offsetof(LOCKER_ENTRY, all_links), NULL, 0))
			goto bad;
	}
	what = "waiting object list";
	if (__lock_walk_list(&w, &region->waiting_objects, sizeof(LOCK_OBJECT),
	    offsetof(LOCK_OBJECT, waiting_links), NULL, 0))
		goto bad;
	return (0);

bad:	__db_errx(env, "%s: region damaged: a %s leads outside the region",
	    infop->name, what);
	return (EINVAL);
}

/*
 * __lock_region_lists_check --
 *	Walk the lists of a joined lock region while no other thread can
 *	change them: every mutex that guards them is tried, none waited for.
 *	A region in use (a mutex busy) is not walked: a joiner must not wait
 *	for a holder, which may be a dead thread that a failure check is to
 *	deal with; the walk is for a region that nobody has open.
 */
static int
__lock_region_lists_check(ENV *env, REGINFO *infop)
{
	LOCK_PARTITION *part;
	LOCK_REGION *region;
	db_mutex_t *ids;
	size_t i, n, taken;
	int ret;

	region = (LOCK_REGION *)infop->primary;
	part = (LOCK_PARTITION *)R_ADDR(infop, region->partitions_off);
	n = 4 + LOCKER_STRIPES + (size_t)region->partitions;
	if ((ret = __os_malloc(env, n * sizeof(db_mutex_t), &ids)) != 0)
		return (ret);
	ids[0] = region->region_mutex;
	ids[1] = region->lockers_mutex;
	ids[2] = region->waiting_objects_mutex;
	ids[3] = region->peak_mutex;
	for (i = 0; i < LOCKER_STRIPES; ++i)
		ids[4 + i] = region->locker_stripes[i].mutex;
	for (i = 0; i < region->partitions; ++i)
		ids[4 + LOCKER_STRIPES + i] = part[i].mutex;
	if ((ret = __mutex_ids_distinct_check(env, infop, ids, n)) != 0) {
		__os_free(env, ids);
		return (ret);
	}
	for (taken = 0; taken < n; ++taken)
		if (MUTEX_TRYLOCK(env, ids[taken]) != 0)
			break;
	ret = taken == n ? __lock_region_lists_walk(env, infop) : 0;
	while (taken > 0)
		if (MUTEX_UNLOCK(env, ids[--taken]) != 0 && ret == 0)
			ret = DB_RUNRECOVERY;
	__os_free(env, ids);
	return (ret);
}

/*
 * __lock_region_join_check --
 *	Check what a joining process reads from a lock region another process
 *	built: the LOCK_REGION, the conflict matrix, the object, bucket
 *	statistics, partition and locker tables must lie in the region, and
 *	the mutex ids in the mutex array.
 */
static int
__lock_region_join_check(ENV *env, REGINFO *infop)
{
	LOCK_PARTITION *part;
	LOCK_REGION *region;
	uint32_t i;
	int ret;

	if (F_ISSET(env, ENV_PRIVATE))
		return (0);
	region = (LOCK_REGION *)infop->primary;
	{
		REGION_SPAN head[] = { { R_OFFSET(infop, region),
		    sizeof(LOCK_REGION), "lock region header" } };

		if ((ret = __env_region_spans_check(env, infop, head, 1)) != 0)
			return (ret);
	}
	if (region->nmodes == 0 || region->object_table_size == 0 ||
	    region->locker_table_size == 0 || region->partitions == 0 ||
	    region->locker_table_size % LOCKER_STRIPES != 0) {
		__db_errx(env, "%s: region damaged: empty lock table",
		    infop->name);
		return (EINVAL);
	}
	{
		REGION_SPAN spans[] = {
			{ region->conflicts_off, (uint64_t)region->nmodes *
			    region->nmodes, "lock conflict matrix" },
			{ region->obj_off, (uint64_t)region->object_table_size *
			    sizeof(LOCK_OBJ_BUCKET), "lock object table" },
			{ region->bucket_stats_off,
			    (uint64_t)region->object_table_size *
			    sizeof(LOCK_BUCKET_STAT), "lock bucket statistics" },
			{ region->partitions_off, (uint64_t)region->partitions *
			    sizeof(LOCK_PARTITION), "lock partitions" },
			{ region->locker_off, (uint64_t)region->locker_table_size *
			    sizeof(LK_HEAD), "locker table" },
		};
		db_mutex_t ids[] = { region->region_mutex,
		    region->waiting_objects_mutex, region->lockers_mutex,
		    region->peak_mutex };

		if ((ret = __env_region_spans_check(env, infop, spans,
		    sizeof(spans) / sizeof(spans[0]))) != 0 ||
		    (ret = __mutex_ids_kind_check(env, infop, ids,
		    sizeof(ids) / sizeof(ids[0]), MUTEX_KIND_LOCK_REGION)) != 0)
			return (ret);
	}
	part = (LOCK_PARTITION *)R_ADDR(infop, region->partitions_off);
	for (i = 0; i < region->partitions; ++i)
		if ((ret = __mutex_ids_kind_check(env, infop, &part[i].mutex, 1,
		    MUTEX_KIND_LOCK_REGION)) != 0)
			return (ret);
	for (i = 0; i < LOCKER_STRIPES; ++i)
		if ((ret = __mutex_ids_kind_check(env, infop,
		    &region->locker_stripes[i].mutex, 1,
		    MUTEX_KIND_LOCK_REGION)) != 0)
			return (ret);
	return (__lock_region_lists_check(env, infop));
}

/*
 * __lock_region_open --
 *	Create or join the lock region and make its table the environment's
 *	lock handle.
 */
int
__lock_region_open(ENV *env, int create_ok)
{
	DB_ENV *dbenv;
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	int joined, locked, ret;

	dbenv = env->dbenv;
	lt = NULL;
	region = NULL;
	joined = locked = 0;

	if ((ret = __os_calloc(env, 1, sizeof(DB_LOCKTAB), &lt)) != 0)
		return (ret);
	lt->env = env;
	lt->reginfo.env = env;
	lt->reginfo.type = REGION_TYPE_LOCK;
	lt->reginfo.id = 0;
	lt->reginfo.flags = REGION_JOIN_OK;
	if (create_ok)
		F_SET(&lt->reginfo, REGION_CREATE_OK);

	if (dbenv->lk_partitions == 0)
		dbenv->lk_partitions = 1;
	if (dbenv->lk_max_objects < dbenv->lk_partitions)
		dbenv->lk_max_objects = dbenv->lk_partitions;
	if (dbenv->lk_max_locks < dbenv->lk_partitions)
		dbenv->lk_max_locks = dbenv->lk_partitions;

	if ((ret = __env_region_join(env,
	    &lt->reginfo, __lock_region_size(env))) != 0)
		goto err;
	joined = 1;

	if (F_ISSET(&lt->reginfo, REGION_CREATE)) {
		if ((ret = __lock_region_init(env, lt)) != 0)
			goto err;
	} else {
		/* The creator's first allocation holds the LOCK_REGION. */
		lt->reginfo.primary = (uint8_t *)lt->reginfo.addr +
		    sizeof(REGION_ALLOC_HEAD) + sizeof(REGION_ALLOC_CHUNK);
		if ((ret = __lock_region_join_check(env, &lt->reginfo)) != 0)
			goto err;
	}

	region = LOCK_REGION_OF(lt);
	lt->reginfo.mtx_alloc = region->region_mutex;
	lt->conflicts = (uint8_t *)R_ADDR(&lt->reginfo, region->conflicts_off);
	lt->object_table =
	    (LOCK_OBJ_BUCKET *)R_ADDR(&lt->reginfo, region->obj_off);
	lt->bucket_stats =
	    (LOCK_BUCKET_STAT *)R_ADDR(&lt->reginfo, region->bucket_stats_off);
	lt->partition_array =
	    (LOCK_PARTITION *)R_ADDR(&lt->reginfo, region->partitions_off);
	lt->locker_table = (LK_HEAD *)R_ADDR(&lt->reginfo, region->locker_off);
	lt->nbuckets = region->object_table_size;
	lt->bucket_magic = __lock_mod_magic(lt->nbuckets);
	lt->npartitions = region->partitions;
	lt->part_magic = __lock_mod_magic(lt->npartitions);
	env->lk_handle = lt;

	if ((ret = MUTEX_LOCK(env, region->region_mutex)) != 0)
		goto err;
	locked = 1;
	if (dbenv->lk_detect != 0) {
		if (region->detect_policy != 0 &&
		    region->detect_policy != dbenv->lk_detect &&
		    dbenv->lk_detect != DB_LOCK_DEFAULT) {
			__db_errx(env,
			    "lock_open: incompatible deadlock detector mode");
			ret = EINVAL;
			goto err;
		}
		if (region->detect_policy == 0)
			region->detect_policy = dbenv->lk_detect;
	}
	if (dbenv->lk_timeout != 0)
		region->lock_timeout = dbenv->lk_timeout;
	if (dbenv->txn_timeout != 0)
		region->txn_timeout = dbenv->txn_timeout;
	locked = 0;
	if ((ret = MUTEX_UNLOCK(env, region->region_mutex)) != 0)
		goto err;
	return (0);

err:	if (locked)
		(void)MUTEX_UNLOCK(env, region->region_mutex);
	env->lk_handle = NULL;
	if (joined)
		(void)__env_region_release(env, &lt->reginfo, 0);
	__os_free(env, lt);
	return (ret);
}

/*
 * The tables and pools start on a boundary of LOCK_LINE_ALIGN bytes: their
 * entries are padded to whole cache lines (pairs of them, which the
 * processor fetches together), and the padding keeps neighbours apart only
 * when the array starts on such a boundary.  The region's allocator gives
 * 8-byte alignment, so each block is taken LOCK_LINE_ALIGN bytes longer and
 * the distance back to the allocator's start is kept in the 8 bytes just
 * before the aligned start, for __lock_rfree.
 */
#define	LOCK_LINE_ALIGN	128

/* Region space of one aligned block of n bytes. */
static size_t
__lock_ralloc_size(size_t n)
{
	return (__env_region_alloc_size(n + LOCK_LINE_ALIGN));
}

/* One allocation of the region's creation, aligned. */
static int
__lock_ralloc(ENV *env, DB_LOCKTAB *lt, size_t n, void *retp)
{
	uint64_t shift;
	uint8_t *raw, *p;
	int ret;

	if ((ret = __env_region_alloc(&lt->reginfo,
	    n + LOCK_LINE_ALIGN, &raw)) != 0) {
		__db_err(env, ret, "unable to allocate memory for the lock table");
		return (ret);
	}
	p = (uint8_t *)(((uintptr_t)raw + sizeof(uint64_t) +
	    LOCK_LINE_ALIGN - 1) & ~(uintptr_t)(LOCK_LINE_ALIGN - 1));
	shift = (uint64_t)(p - raw);
	memcpy(p - sizeof(shift), &shift, sizeof(shift));
	*(void **)retp = p;
	return (0);
}

/* Give back a block of __lock_ralloc. */
static void
__lock_rfree(REGINFO *infop, void *p)
{
	uint64_t shift;

	memcpy(&shift, (uint8_t *)p - sizeof(shift), sizeof(shift));
	__env_region_free(infop, (uint8_t *)p - shift);
}

/*
 * __lock_region_init --
 *	Lay out a region this process just created.  Nobody else sees it yet,
 *	so no mutex is taken.
 */
static int
__lock_region_init(ENV *env, DB_LOCKTAB *lt)
{
	DB_ENV *dbenv;
	LOCK_REGION *region;
	LOCK_PARTITION *part;
	LOCK_RECORD *lp, *locks;
	LOCK_OBJECT *op, *objects;
	LOCKER_ENTRY *lk, *lockers;
	LOCK_POOLS *pools;
	LK_HEAD *heads;
	LOCK_OBJ_BUCKET *buckets;
	REGINFO *infop;
	const uint8_t *matrix;
	uint8_t *conflicts;
	void *p;
	uint32_t i, j, n, nmodes;
	int ret;

	dbenv = env->dbenv;
	infop = &lt->reginfo;

	/* The primary stays where joiners look for it: not aligned. */
	if ((ret = __env_region_alloc(infop,
	    sizeof(LOCK_REGION) + sizeof(LOCK_POOLS), &region)) != 0) {
		__db_err(env, ret, "unable to allocate memory for the lock table");
		return (ret);
	}
	infop->primary = region;
	memset(region, 0, sizeof(LOCK_REGION) + sizeof(LOCK_POOLS));
	DB_ASSERT(env, F_ISSET(env, ENV_PRIVATE) ||
	    (uint8_t *)region == (uint8_t *)infop->addr +
	    sizeof(REGION_ALLOC_HEAD) + sizeof(REGION_ALLOC_CHUNK));
	pools = LOCK_POOLS_OF(region);
	if ((ret = __mutex_alloc(env,
	    MUTEX_KIND_LOCK_REGION, 0, &region->region_mutex)) != 0)
		return (ret);

	if (dbenv->lk_modes > 0 && dbenv->lk_conflicts != NULL) {
		matrix = dbenv->lk_conflicts;
		nmodes = (uint32_t)dbenv->lk_modes;
	} else if (F_ISSET(env, ENV_CDB)) {
		matrix = lock_cdb_conflicts;
		nmodes = 5;
	} else {
		matrix = lock_default_conflicts;
		nmodes = 9;
	}

	region->lock_timeout = dbenv->lk_timeout;
	region->txn_timeout = dbenv->txn_timeout;
	region->locker_table_size =
	    __lock_locker_table_size(dbenv->lk_max_lockers);
	region->object_table_size = __db_prime_table_size(dbenv->lk_max_objects);
	region->partitions = dbenv->lk_partitions;
	region->last_id = 0;
	region->cur_max_id = LOCK_MAX_ID;
	region->nmodes = nmodes;
	region->stat.max_locks = dbenv->lk_max_locks;
	region->stat.max_lockers = dbenv->lk_max_lockers;
	region->stat.max_objects = dbenv->lk_max_objects;
	region->stat.partitions = dbenv->lk_partitions;

	if ((ret = __lock_ralloc(env, lt,
	    (size_t)nmodes * nmodes, &conflicts)) != 0)
		return (ret);
	memcpy(conflicts, matrix, (size_t)nmodes * nmodes);
	region->conflicts_off = R_OFFSET(infop, conflicts);

	if ((ret = __lock_ralloc(env, lt,
	    region->object_table_size * sizeof(LOCK_OBJ_BUCKET), &buckets)) != 0)
		return (ret);
	memset(buckets, 0, region->object_table_size * sizeof(LOCK_OBJ_BUCKET));
	for (i = 0; i < region->object_table_size; ++i)
		__lk_head_init(&buckets[i].head);
	region->obj_off = R_OFFSET(infop, buckets);

	if ((ret = __lock_ralloc(env, lt,
	    region->object_table_size * sizeof(LOCK_BUCKET_STAT), &p)) != 0)
		return (ret);
	memset(p, 0, region->object_table_size * sizeof(LOCK_BUCKET_STAT));
	region->bucket_stats_off = R_OFFSET(infop, p);

	if ((ret = __lock_ralloc(env, lt,
	    region->partitions * sizeof(LOCK_PARTITION), &part)) != 0)
		return (ret);
	memset(part, 0, region->partitions * sizeof(LOCK_PARTITION));
	region->partitions_off = R_OFFSET(infop, part);
	for (i = 0; i < region->partitions; ++i) {
		__lk_head_init(&part[i].free_locks);
		__lk_head_init(&part[i].free_objects);
		if ((ret = __mutex_alloc(env, MUTEX_KIND_LOCK_REGION,
		    0, &part[i].mutex)) != 0)
			return (ret);
	}
	if ((ret = __mutex_alloc(env, MUTEX_KIND_LOCK_REGION,
	    0, &region->waiting_objects_mutex)) != 0 ||
	    (ret = __mutex_alloc(env, MUTEX_KIND_LOCK_REGION,
	    DB_MUTEX_SHARED, &region->lockers_mutex)) != 0 ||
	    (ret = __mutex_alloc(env, MUTEX_KIND_LOCK_REGION,
	    0, &region->peak_mutex)) != 0)
		return (ret);

	if ((ret = __lock_ralloc(env, lt,
	    region->locker_table_size * sizeof(LK_HEAD), &heads)) != 0)
		return (ret);
	for (i = 0; i < region->locker_table_size; ++i)
		__lk_head_init(&heads[i]);
	region->locker_off = R_OFFSET(infop, heads);
	__lk_head_init(&region->waiting_objects);

	/*
	 * The pools: partition j gets max / partitions records, one more for
	 * each j below max mod partitions.
	 */
	n = dbenv->lk_max_locks;
	if ((ret = __lock_ralloc(env, lt, n * sizeof(LOCK_RECORD), &locks)) != 0)
		return (ret);
	memset(locks, 0, n * sizeof(LOCK_RECORD));
	pools->lock_array_off = R_OFFSET(infop, locks);
	for (lp = locks, j = 0; j < region->partitions; ++j)
		for (i = n / region->partitions +
		    (j < n % region->partitions ? 1 : 0); i > 0; --i, ++lp) {
			lp->mutex = MUTEX_INVALID;
			lp->generation = 0;
			lp->status = DB_LSTAT_FREE;
			__lk_link_init(&lp->locker_links);
			__lk_push(&part[j].free_locks, &lp->links);
		}

	n = dbenv->lk_max_objects;
	if ((ret = __lock_ralloc(env, lt,
	    n * sizeof(LOCK_OBJECT), &objects)) != 0)
		return (ret);
	memset(objects, 0, n * sizeof(LOCK_OBJECT));
	pools->object_array_off = R_OFFSET(infop, objects);
	for (op = objects, j = 0; j < region->partitions; ++j)
		for (i = n / region->partitions +
		    (j < n % region->partitions ? 1 : 0); i > 0; --i, ++op) {
			op->generation = 0;
			__lk_link_init(&op->waiting_links);
			__lk_head_init(&op->waiters);
			__lk_head_init(&op->holders);
			__lk_push(&part[j].free_objects, &op->links);
		}

	for (i = 0; i < LOCKER_STRIPES; ++i) {
		__lk_head_init(&region->locker_stripes[i].free_lockers);
		__lk_head_init(&region->locker_stripes[i].lockers);
		if ((ret = __mutex_alloc(env, MUTEX_KIND_LOCK_REGION,
		    0, &region->locker_stripes[i].mutex)) != 0)
			return (ret);
	}
	n = dbenv->lk_max_lockers;
	if ((ret = __lock_ralloc(env, lt,
	    n * sizeof(LOCKER_ENTRY), &lockers)) != 0)
		return (ret);
	memset(lockers, 0, n * sizeof(LOCKER_ENTRY));
	pools->locker_array_off = R_OFFSET(infop, lockers);
	/*
	 * Shared out in runs of neighbours, so that lockers of two stripes
	 * seldom share a cache line; a stripe that runs dry takes from
	 * another.
	 */
	for (lk = lockers, i = 0; i < n; ++i, ++lk) {
		__lk_link_init(&lk->all_links);
		__lk_link_init(&lk->sibling_links);
		__lk_insert_tail(&region->locker_stripes[(uint64_t)i *
		    LOCKER_STRIPES / n].free_lockers, &lk->links);
	}

	infop->mtx_alloc = region->region_mutex;
	return (0);
}

/*
 * __lock_region_detach --
 *	Release this process's view of the region.  A private region's
 *	memory is the process's: give every block back first.
 */
int
__lock_region_detach(ENV *env)
{
	DB_LOCKTAB *lt;
	LOCK_REGION *region;
	LOCK_POOLS *pools;
	LOCK_OBJECT *op;
	LK_LINK *l;
	REGINFO *infop;
	uint32_t i;
	int ret;

	if ((lt = env->lk_handle) == NULL)
		return (0);
	infop = &lt->reginfo;
	region = LOCK_REGION_OF(lt);

	if (F_ISSET(env, ENV_PRIVATE) && region != NULL) {
		infop->mtx_alloc = MUTEX_INVALID;
		pools = LOCK_POOLS_OF(region);
		/* Objects still in use may own key chunks. */
		for (i = 0; i < region->object_table_size; ++i)
			for (l = __lk_first(LOCK_OBJ_HEAD(lt, i));
			    l != NULL; l = __lk_next(l)) {
				op = LK_ELEM(l, LOCK_OBJECT, links);
				if (op->key_size > LOCK_INLINE_KEY)
					__env_region_free(infop,
					    LOCK_OBJ_KEY(op));
			}
		__lock_rfree(infop, lt->conflicts);
		__lock_rfree(infop, lt->object_table);
		__lock_rfree(infop, lt->locker_table);
		__lock_rfree(infop, lt->bucket_stats);
		__lock_rfree(infop, lt->partition_array);
		__lock_rfree(infop,
		    R_ADDR(infop, pools->lock_array_off));
		__lock_rfree(infop,
		    R_ADDR(infop, pools->object_array_off));
		__lock_rfree(infop,
		    R_ADDR(infop, pools->locker_array_off));
	}

	ret = __env_region_release(env, infop, 0);
	env->lk_handle = NULL;
	__os_free(env, lt);
	return (ret);
}

uint32_t
__lock_stored_object_hash(const LOCK_OBJECT *obj)
{
	return (__lock_hash_bytes(
	    LOCK_OBJ_KEY((LOCK_OBJECT *)obj), obj->key_size));
}

int
__lock_table_full_error(ENV *env, const char *what)
{
	__db_errx(env, "Lock table is out of available %s", what);
	return (ENOMEM);
}

/*
 * __lock_steal --
 *	Refill the own partition's pool (lock records or objects) with one
 *	record of the first partition after it that has one.  Called and
 *	returning with the own partition mutex held, except that a lock
 *	record steal returns without it on success: its caller starts the
 *	request over.
 */
static int
__lock_steal(DB_LOCKTAB *lt, uint32_t own, int objects)
{
	ENV *env;
	LOCK_REGION *region;
	LOCK_PARTITION *part, *other;
	LK_HEAD *pool;
	LK_LINK *l;
	uint32_t i;
	int ret;

	env = lt->env;
	region = LOCK_REGION_OF(lt);
	part = &lt->partition_array[own];
	if (region->partitions == 1)
		return (__lock_table_full_error(env,
		    objects ? "object entries" : "lock entries"));

	if ((ret = MUTEX_UNLOCK(env, part->mutex)) != 0)
		return (ret);
	l = NULL;
	for (i = (own + 1) % region->partitions; i != own;
	    i = (i + 1) % region->partitions) {
		other = &lt->partition_array[i];
		if ((ret = MUTEX_LOCK(env, other->mutex)) != 0)
			return (ret);
		pool = objects ? &other->free_objects : &other->free_locks;
		l = __lk_pop(pool);
		if ((ret = MUTEX_UNLOCK(env, other->mutex)) != 0)
			return (ret);
		if (l != NULL)
			break;
	}
	if ((ret = MUTEX_LOCK(env, part->mutex)) != 0)
		return (ret);
	if (l == NULL)
		return (__lock_table_full_error(env,
		    objects ? "object entries" : "lock entries"));

	if (objects) {
		__lk_push(&part->free_objects, l);
		++part->object_steals;
		return (0);
	}
	__lk_push(&part->free_locks, l);
	++part->lock_steals;
	return (MUTEX_UNLOCK(env, part->mutex));
}

int
__lock_steal_lock_record(DB_LOCKTAB *lt, uint32_t own)
{
	return (__lock_steal(lt, own, 0));
}

int
__lock_steal_object(DB_LOCKTAB *lt, uint32_t own)
{
	return (__lock_steal(lt, own, 1));
}
