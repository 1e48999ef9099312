/*
 * mp/mp_region.cpp --
 *	Cache regions: sizing, creating or joining the cache, laying out one
 *	region, the page hash and the resize-aware bucket lookup, keeping
 *	this process's view of the regions in step with region_ids, growing
 *	by one region, page-in/page-out registration and teardown.
 *
 *	Life of the cache in one process:
 *	  none --__memp_region_open--> attached (ENV mp_handle set)
 *	  attached --__memp_env_teardown--> none
 *	The number of regions changes only through __memp_cache_resize
 *	(under region 0's mtx_resize); region_ids in region 0 is the truth and
 *	each process re-syncs its reginfo array lazily, at a bucket lookup
 *	that finds a stale or missing region.
 *
 *	Invariants:
 *	  1. The bucket latches of every region the cache may ever have are
 *	     allocated with region 0, with consecutive ids: the latch of
 *	     global bucket g is base + g, so a region added later needs no
 *	     mutex.
 *	  2. A buffer can be found only in the bucket its page hash gives for
 *	     the current total_buckets; a lookup that latched a bucket re-checks
 *	     the total and retries when it changed the bucket.
 *	  3. Each region's MPOOL is the region's first allocation, so joiners
 *	     find it right after the allocator's head and first chunk header.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* The cache handles the process opened (DB_MPOOL claim_epoch). */
static uint64_t __memp_claim_epochs;

static int __memp_region_join_one(ENV *, REGINFO *, uint32_t, size_t,
    uint32_t);
static int __memp_region_resolve(ENV *, REGINFO *, uint32_t);

int
__memp_env_defaults(DB_ENV *dbenv)
{
	dbenv->cache_gbytes = 0;
	dbenv->cache_bytes = 267032;
	dbenv->cache_max_gbytes = 0;
	dbenv->cache_max_bytes = 267032;
	dbenv->cache_count = 1;
	return (0);
}

/* The cache keeps nothing in the handle that needs freeing. */
void
__memp_handle_destroy(DB_ENV *dbenv)
{
	(void)dbenv;
}

void
__memp_env_free_config(DB_ENV *dbenv)
{
	__memp_handle_destroy(dbenv);
}

static uint32_t
__memp_pagesize(DB_ENV *dbenv)
{
	return (dbenv->mp_pagesize == 0 ?
	    MPOOL_DEFAULT_PAGESIZE : dbenv->mp_pagesize);
}

/*
 * __memp_region_sizing --
 *	The size of one cache region and its number of hash buckets.
 */
void
__memp_region_sizing(ENV *env, size_t *reg_sizep, uint32_t *htab_bucketsp)
{
	DB_ENV *dbenv;
	uint64_t cache_size;
	uint32_t ncache;
	size_t reg_size;

	dbenv = env->dbenv;
	ncache = dbenv->cache_count == 0 ? 1 : dbenv->cache_count;
	cache_size = (uint64_t)dbenv->cache_gbytes * (1ULL << 30) +
	    dbenv->cache_bytes;
	reg_size = (size_t)(cache_size / ncache);
	if (reg_sizep != NULL)
		*reg_sizep = reg_size;
	if (htab_bucketsp != NULL) {
		if (dbenv->mp_tablesize != 0)
			*htab_bucketsp =
			    __db_prime_table_size(dbenv->mp_tablesize);
		else
			*htab_bucketsp = __db_prime_table_size((uint32_t)
			    ((double)reg_size /
			    (2.5 * __memp_pagesize(dbenv))));
	}
}

/*
 * __memp_region_count_max --
 *	The most cache regions a new cache may have: the maximum size in
 *	regions, rounded to nearest, never below the configured count.
 */
uint32_t
__memp_region_count_max(ENV *env)
{
	DB_ENV *dbenv;
	uint64_t max_size, n;
	size_t reg_size;
	uint32_t ncache;

	dbenv = env->dbenv;
	ncache = dbenv->cache_count == 0 ? 1 : dbenv->cache_count;
	__memp_region_sizing(env, &reg_size, NULL);
	if (reg_size == 0)
		return (ncache);
	max_size = (uint64_t)dbenv->cache_max_gbytes * (1ULL << 30) +
	    dbenv->cache_max_bytes;
	n = (max_size + reg_size / 2) / reg_size;
	return (n < ncache ? ncache : (uint32_t)n);
}

/*
 * __memp_mutex_count_estimate --
 *	Mutexes the cache will need: one per buffer and one per bucket.  The
 *	bucket latches of every region the cache may grow to are allocated
 *	at creation, and a region added later holds buffers too, so the
 *	estimate counts the most regions, not only the configured ones.
 */
uint32_t
__memp_mutex_count_estimate(ENV *env)
{
	size_t reg_size;
	uint32_t htab_buckets, max_nreg;

	__memp_region_sizing(env, &reg_size, &htab_buckets);
	max_nreg = __memp_region_count_max(env);
	return ((uint32_t)(reg_size / __memp_pagesize(env->dbenv)) +
	    htab_buckets) * max_nreg + MPOOL_MUTEX_EXTRA;
}

/* Join (or create) one cache region into infop. */
static int
__memp_region_join_one(ENV *env, REGINFO *infop, uint32_t id, size_t size,
    uint32_t flags)
{
	memset(infop, 0, sizeof(*infop));
	infop->env = env;
	infop->type = REGION_TYPE_MPOOL;
	infop->id = id;
	infop->flags = flags;
	return (__env_region_join(env, infop, size));
}

/* Order of mutex ids, for qsort. */
static int
__memp_mutex_id_cmp(const void *a, const void *b)
{
	db_mutex_t x, y;

	x = *(const db_mutex_t *)a;
	y = *(const db_mutex_t *)b;
	return (x < y ? -1 : x > y);
}

/*
 * __memp_region_buffers_walk --
 *	Walk every buffer of region infop's hash chains and their version
 *	chains, each link bounded as the lookups bound it, and check each
 *	buffer's latch: "none" or a buffer latch, and no two buffers with the
 *	same one.  A header marked thawed has left the chains (under the
 *	bucket latch), so one still on them is damage: a lookup that meets it
 *	would restart on it for ever; and a buffer names the region it lies
 *	in (reg), which a page's release indexes the regions by.  A lookup
 *	waits on the latch of the buffer it finds, so a damaged id naming
 *	another mutex, or the latch of another buffer, would be waited for on
 *	whatever that mutex guards.  A bucket counts its dirty buffers, every
 *	version: a count below them would wrap at a write or free, one above
 *	has the bucket look dirty for ever, so they must be equal.  The
 *	caller holds every latch that guards the chains.
 */
static int
__memp_region_buffers_walk(ENV *env, REGINFO *infop, uint32_t reg)
{
	BH *bhp, *vbhp;
	DB_MPOOL_BUCKET *htab;
	MPOOL *mp;
	db_mutex_t *ids;
	size_t cap, n, i;
	uint32_t b, nchain, ndirty, nver;
	int bad, ret;

	mp = (MPOOL *)infop->primary;
	htab = (DB_MPOOL_BUCKET *)R_ADDR(infop, mp->htab);
	ids = NULL;
	cap = n = 0;
	ret = 0;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, mp->mtx_region));
	for (b = 0; b < mp->htab_buckets && ret == 0; ++b) {
		DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, htab[b].mtx_hash));
		ndirty = 0;
		MP_CHAIN_FOREACH(infop, &htab[b], bhp, nchain, bad) {
			for (nver = 0, vbhp = bhp; vbhp != NULL;
			    vbhp = BH_OLDER(vbhp)) {
				if (nver != 0 &&
				    __memp_chain_bad(infop, vbhp, nver + 1)) {
					bad = 1;
					break;
				}
				++nver;
				if (BH_FLAG_ISSET(vbhp, BH_DIRTY))
					++ndirty;
				if (BH_FLAG_ISSET(vbhp, BH_THAWED) ||
				    vbhp->region != reg) {
					__db_errx(env,
					    "%s: region damaged: buffer of page %lu misplaced or marked thawed",
					    infop->name,
					    (unsigned long)vbhp->pgno);
					ret = EINVAL;
					break;
				}
				if ((ret = __mutex_ids_kind_check(env, infop,
				    &vbhp->mtx_buf, 1,
				    MUTEX_KIND_MPOOL_BH)) != 0)
					break;
				if (vbhp->mtx_buf == MUTEX_INVALID)
					continue;
				if (n == cap) {
					cap = cap == 0 ? 1024 : cap * 2;
					if ((ret = __os_realloc(env,
					    cap * sizeof(db_mutex_t),
					    &ids)) != 0)
						break;
				}
				ids[n++] = vbhp->mtx_buf;
			}
			if (bad || ret != 0)
				break;
		}
		if (bad && ret == 0) {
			__db_errx(env,
			    "%s: region damaged: a buffer chain leads outside the region",
			    infop->name);
			ret = EINVAL;
		}
		if (ret == 0 && ndirty != htab[b].hash_page_dirty) {
			__db_errx(env,
			    "%s: region damaged: a bucket of %lu dirty buffers counts %lu",
			    infop->name, (unsigned long)ndirty,
			    (unsigned long)htab[b].hash_page_dirty);
			ret = EINVAL;
		}
	}
	if (ret == 0 && n > 1) {
		qsort(ids, n, sizeof(db_mutex_t), __memp_mutex_id_cmp);
		for (i = 1; i < n; ++i)
			if (ids[i] == ids[i - 1]) {
				__db_errx(env,
				    "%s: region damaged: mutex id %lu given twice",
				    infop->name, (unsigned long)ids[i]);
				ret = EINVAL;
				break;
			}
	}
	if (ids != NULL)
		__os_free(env, ids);
	return (ret);
}

/*
 * __memp_region_buffers_check --
 *	Check the buffers of a joined cache region while no other thread can
 *	change its chains: the region mutex and every bucket latch are tried,
 *	none waited for.  A region in use (a latch busy) is not walked: a
 *	joiner must not wait for a holder, which may be a dead thread that a
 *	failure check is to deal with; the walk is for a region that nobody
 *	has open.  Its cost is one pass over the region's buffers.
 */
static int
__memp_region_buffers_check(ENV *env, REGINFO *infop, uint32_t reg)
{
	DB_MPOOL_BUCKET *htab;
	MPOOL *mp;
	uint32_t b, taken;
	int ret;

	mp = (MPOOL *)infop->primary;
	htab = (DB_MPOOL_BUCKET *)R_ADDR(infop, mp->htab);
	if (MUTEX_TRYLOCK(env, mp->mtx_region) != 0)
		return (0);
	for (taken = 0; taken < mp->htab_buckets; ++taken)
		if (MUTEX_TRYLOCK(env, htab[taken].mtx_hash) != 0)
			break;
	ret = taken == mp->htab_buckets ?
	    __memp_region_buffers_walk(env, infop, reg) : 0;
	for (b = taken; b > 0; --b)
		if (MUTEX_UNLOCK(env, htab[b - 1].mtx_hash) != 0 && ret == 0)
			ret = DB_RUNRECOVERY;
	if (MUTEX_UNLOCK(env, mp->mtx_region) != 0 && ret == 0)
		ret = DB_RUNRECOVERY;
	return (ret);
}

/*
 * __memp_region0_listed_bad --
 *	Whether region 0's slot of the region list, id, names another region
 *	than region 0 (infop); reported as damage.  Region 0 is never
 *	replaced while the cache exists and no sync rejoins it, so a lookup
 *	that found its view of region 0 stale would sync and look again for
 *	ever.
 */
static int
__memp_region0_listed_bad(ENV *env, const REGINFO *infop, uint32_t id)
{
	if (id == infop->id)
		return (0);
	__db_errx(env,
	    "%s: region damaged: cache region 0 is listed as region %lu",
	    infop->name, (unsigned long)id);
	return (1);
}

/*
 * __memp_region_total_check --
 *	A page's bucket lies in one of the nreg regions joined: a resize
 *	publishes a new region before it splits buckets into it, and merges
 *	a region's buckets away before it drops the region, so the bucket
 *	total never passes nreg times the buckets of a region.  A total past
 *	that sends a lookup to a region no sync joins, and it would sync and
 *	look again for ever.  The two counts only hold still while no resize
 *	runs: the resize mutex is tried, not waited for (its holder may be a
 *	dead thread), and a region being resized is not checked.
 */
static int
__memp_region_total_check(ENV *env, REGINFO *infop)
{
	MPOOL *mp;
	int ret;

	mp = (MPOOL *)infop->primary;
	if (MUTEX_TRYLOCK(env, mp->mtx_resize) != 0)
		return (0);
	ret = 0;
	if ((uint64_t)mp->total_buckets >
	    (uint64_t)mp->nreg * mp->htab_buckets) {
		__db_errx(env,
		    "%s: region damaged: %lu hash buckets in %lu regions of %lu",
		    infop->name, (unsigned long)mp->total_buckets,
		    (unsigned long)mp->nreg, (unsigned long)mp->htab_buckets);
		ret = EINVAL;
	}
	if (MUTEX_UNLOCK(env, mp->mtx_resize) != 0 && ret == 0)
		ret = DB_RUNRECOVERY;
	return (ret);
}

/*
 * __memp_region_resolve --
 *	Find a joined region's MPOOL and make its mutex the allocation mutex.
 *	What another process wrote there is checked first: the MPOOL, its
 *	hash table and bucket latches and, in the first region, the region
 *	count, the region ids and the file table must fit; a region nobody
 *	else has open has its buffers' latches checked as well.
 */
static int
__memp_region_resolve(ENV *env, REGINFO *infop, uint32_t reg)
{
	DB_MPOOL_BUCKET *ftab, *htab;
	MPOOL *mp;
	uint32_t i;
	int first, ret;

	first = reg == 0;
	if (F_ISSET(env, ENV_PRIVATE)) {
		infop->mtx_alloc = ((MPOOL *)infop->primary)->mtx_region;
		return (0);
	}
	infop->primary = (uint8_t *)infop->addr +
	    sizeof(REGION_ALLOC_HEAD) + sizeof(REGION_ALLOC_CHUNK);
	mp = (MPOOL *)infop->primary;
	{
		REGION_SPAN head[] = { { R_OFFSET(infop, mp), sizeof(MPOOL),
		    "cache header" } };

		if ((ret = __env_region_spans_check(env, infop, head, 1)) != 0)
			return (ret);
	}
	if (first && (mp->nreg == 0 || mp->nreg > mp->max_nreg)) {
		__db_errx(env, "%s: region damaged: %lu of %lu cache regions",
		    infop->name, (unsigned long)mp->nreg,
		    (unsigned long)mp->max_nreg);
		return (EINVAL);
	}
	{
		REGION_SPAN spans[] = {
			{ mp->htab, (uint64_t)mp->htab_buckets *
			    sizeof(DB_MPOOL_BUCKET), "cache hash table" },
			{ mp->region_ids, (uint64_t)mp->max_nreg *
			    sizeof(uint32_t), "cache region ids" },
			{ mp->file_table, MPOOL_FILE_BUCKETS *
			    sizeof(DB_MPOOL_BUCKET), "cache file table" },
		};

		if (mp->htab_buckets == 0) {
			__db_errx(env,
			    "%s: region damaged: empty cache hash table",
			    infop->name);
			return (EINVAL);
		}
		/* The tables were allocated aligned as their buckets are. */
		if ((mp->htab & 7) != 0 || (first && ((mp->file_table & 7) !=
		    0 || (mp->region_ids & 3) != 0))) {
			__db_errx(env,
			    "%s: region damaged: a cache table is misaligned",
			    infop->name);
			return (EINVAL);
		}
		/*
		 * A page's bucket is its hash bounded by total_buckets, and
		 * the bucket's region its quotient by htab_buckets: a total
		 * past what the regions hold sends lookups outside them.
		 */
		if (first && (mp->total_buckets == 0 ||
		    (uint64_t)mp->total_buckets >
		    (uint64_t)mp->max_nreg * mp->htab_buckets)) {
			__db_errx(env,
			    "%s: region damaged: %lu hash buckets in %lu of %lu per region",
			    infop->name, (unsigned long)mp->total_buckets,
			    (unsigned long)mp->max_nreg,
			    (unsigned long)mp->htab_buckets);
			return (EINVAL);
		}
		if ((ret = __env_region_spans_check(env, infop, spans,
		    first ? 3 : 1)) != 0)
			return (ret);
	}
	if (first && __memp_region0_listed_bad(env, infop,
	    ((uint32_t *)R_ADDR(infop, mp->region_ids))[0]))
		return (EINVAL);
	htab = (DB_MPOOL_BUCKET *)R_ADDR(infop, mp->htab);
	{
		db_mutex_t ids[] = { mp->mtx_region, mp->mtx_resize };

		if ((ret = __mutex_ids_kind_check(env, infop, ids,
		    sizeof(ids) / sizeof(ids[0]), MUTEX_KIND_MPOOL_REGION)) != 0)
			return (ret);
	}
	if (first && (ret = __memp_region_total_check(env, infop)) != 0)
		return (ret);
	/*
	 * Every bucket's latch: a joiner takes them without looking, so an
	 * id that names another live mutex would be waited for.
	 */
	for (i = 0; i < mp->htab_buckets; ++i)
		if ((ret = __mutex_ids_kind_check(env, infop,
		    &htab[i].mtx_hash, 1, MUTEX_KIND_MPOOL_HASH_BUCKET)) != 0)
			return (ret);
	if (first) {
		ftab = (DB_MPOOL_BUCKET *)R_ADDR(infop, mp->file_table);
		for (i = 0; i < MPOOL_FILE_BUCKETS; ++i)
			if ((ret = __mutex_ids_kind_check(env, infop,
			    &ftab[i].mtx_hash, 1,
			    MUTEX_KIND_MPOOL_FILE_BUCKET)) != 0)
				return (ret);
	}
	if ((ret = __memp_region_buffers_check(env, infop, reg)) != 0)
		return (ret);
	infop->mtx_alloc = mp->mtx_region;
	return (0);
}

/*
 * __memp_chain_damaged --
 *	A walk of one of region infop's chains met a link outside the region
 *	or more buffers than the region holds: the cache can no longer be
 *	trusted, so the environment panics and needs recovery.
 */
int
__memp_chain_damaged(ENV *env, const REGINFO *infop, const char *what)
{
	__db_errx(env, "%s: region damaged: a %s leads outside the region",
	    infop->name == NULL ? "cache" : infop->name, what);
	return (__env_panic(env, DB_RUNRECOVERY));
}

/*
 * __memp_bucket_dirty_drop --
 *	A bucket counts its dirty buffers; one that holds a dirty buffer but
 *	counts none was damaged (the count would wrap and the bucket never
 *	look clean again).
 */
int
__memp_bucket_dirty_drop(ENV *env, DB_MPOOL_BUCKET *hp)
{
	DB_DEBUG_ASSERT(env, MUTEX_IS_HELD(env, hp->mtx_hash));
	if (__atomic_load_n(&hp->hash_page_dirty, __ATOMIC_ACQUIRE) == 0) {
		__db_errx(env,
		    "cache: region damaged: a dirty page in a bucket that counts none");
		return (__env_panic(env, DB_RUNRECOVERY));
	}
	(void)__atomic_fetch_sub(&hp->hash_page_dirty, 1, __ATOMIC_ACQ_REL);
	return (0);
}

/*
 * __memp_mfp_bad --
 *	Whether a file record reached through region 0's file table lies
 *	inside the region with its name, file id, cookie and mutex: the
 *	record was written by another process, and its offsets are read from
 *	the region's file by a process that joined without recovery.
 *	Reports the damage; not a hot path (file opens and the walks of the
 *	file table).
 */
int
__memp_mfp_bad(DB_MPOOL *dbmp, const MPOOLFILE *mfp)
{
	ENV *env;
	REGINFO *infop;
	const char *end, *name, *nul;
	roff_t off;

	env = dbmp->env;
	infop = MP_REG0(dbmp);
	if (F_ISSET(env, ENV_PRIVATE))
		return (0);
	off = R_OFFSET(infop, mfp);
	if (((uintptr_t)mfp & 7) != 0 ||
	    !__env_roff_valid(infop, off, sizeof(MPOOLFILE)))
		goto bad;
	if (mfp->fileid_off != INVALID_ROFF &&
	    !__env_roff_valid(infop, mfp->fileid_off, DB_FILE_ID_SIZE))
		goto bad;
	if (mfp->pgcookie_off != INVALID_ROFF &&
	    !__env_roff_valid(infop, mfp->pgcookie_off, mfp->pgcookie_len))
		goto bad;
	/*
	 * The name is an allocation of its own, of its length and the NUL:
	 * an offset moved elsewhere, into a page image say, would have the
	 * cache write the file's pages under whatever name it found there.
	 */
	if (mfp->name_off != INVALID_ROFF) {
		if (mfp->name_off < (roff_t)(sizeof(REGION_ALLOC_HEAD) +
		    sizeof(REGION_ALLOC_CHUNK)) ||
		    !__env_roff_valid(infop, mfp->name_off, 1))
			goto bad;
		name = (const char *)R_ADDR(infop, mfp->name_off);
		end = (const char *)infop->addr + infop->mapped.size;
		if ((nul = (const char *)memchr(name, '\0',
		    (size_t)(end - name))) == NULL ||
		    ((const REGION_ALLOC_CHUNK *)(const void *)(name -
		    sizeof(REGION_ALLOC_CHUNK)))->ulen !=
		    (uint64_t)(nul - name) + 1)
			goto bad;
	}
	if (__mutex_ids_check(env, infop, &mfp->mutex, 1) != 0)
		goto bad;
	return (0);

bad:	(void)__memp_chain_damaged(env, infop, "file record");
	return (1);
}

/*
 * __memp_region_open --
 *	Create or join the cache and publish its handle in the ENV.
 */
int
__memp_region_open(ENV *env, int create_ok)
{
	DB_ENV *dbenv;
	DB_MPOOL *dbmp;
	MPOOL *mp;
	REGINFO reginfo;
	size_t reg_size;
	uint32_t htab_buckets, i, max_nreg, nreg, *regids;
	int joined0, ret;

	dbenv = env->dbenv;
	dbmp = NULL;
	joined0 = 0;
	nreg = 0;
	__memp_region_sizing(env, &reg_size, &htab_buckets);

	if ((ret = __os_calloc(env, 1, sizeof(DB_MPOOL), &dbmp)) != 0)
		return (ret);
	dbmp->env = env;
	/* From 1: the claim of a thread that never allocated holds 0. */
	dbmp->claim_epoch = __atomic_add_fetch(&__memp_claim_epochs, 1,
	    __ATOMIC_RELAXED);
	dbmp->handles.tqh_first = NULL;
	dbmp->handles.tqh_last = &dbmp->handles.tqh_first;

	if ((ret = __memp_region_join_one(env, &reginfo, 0, reg_size,
	    REGION_JOIN_OK | (create_ok ? REGION_CREATE_OK : 0))) != 0)
		goto err;
	joined0 = 1;

	if (F_ISSET(&reginfo, REGION_CREATE)) {
		max_nreg = __memp_region_count_max(env);
		if ((ret = __os_calloc(env, max_nreg, sizeof(REGINFO),
		    &dbmp->reginfo)) != 0)
			goto err;
		dbmp->max_nreg = max_nreg;
		dbmp->reginfo[0] = reginfo;
		joined0 = 0;
		nreg = 1;
		if ((ret = __memp_region_init(env, dbmp, 0, htab_buckets,
		    max_nreg)) != 0)
			goto err;
		mp = MP_MPOOL0(dbmp);
		regids = (uint32_t *)R_ADDR(MP_REG0(dbmp), mp->region_ids);
		regids[0] = dbmp->reginfo[0].id;
		for (i = 1; i < mp->nreg; ++i) {
			if ((ret = __memp_region_join_one(env,
			    &dbmp->reginfo[i], 0, reg_size,
			    REGION_CREATE_OK)) != 0)
				goto err;
			nreg = i + 1;
			if ((ret = __memp_region_init(env, dbmp, i,
			    htab_buckets, max_nreg)) != 0)
				goto err;
			regids[i] = dbmp->reginfo[i].id;
		}
	} else {
		if ((ret = __memp_region_resolve(env, &reginfo, 0)) != 0)
			goto err;
		mp = (MPOOL *)reginfo.primary;
		max_nreg = mp->max_nreg;
		if ((ret = __os_calloc(env, max_nreg, sizeof(REGINFO),
		    &dbmp->reginfo)) != 0)
			goto err;
		dbmp->max_nreg = max_nreg;
		dbmp->reginfo[0] = reginfo;
		joined0 = 0;
		nreg = 1;
		/* The existing cache decides the number of regions. */
		dbenv->cache_count = mp->nreg;
		regids = (uint32_t *)R_ADDR(MP_REG0(dbmp), mp->region_ids);
		for (i = 1; i < mp->nreg; ++i) {
			if ((ret = __memp_region_join_one(env,
			    &dbmp->reginfo[i], regids[i], 0,
			    REGION_JOIN_OK)) != 0)
				goto err;
			nreg = i + 1;
			if ((ret = __memp_region_resolve(env,
			    &dbmp->reginfo[i], i)) != 0)
				goto err;
		}
	}

	if ((ret = __mutex_alloc(env, MUTEX_KIND_MPOOL_HANDLE,
	    DB_MUTEX_PROCESS_PRIVATE, &dbmp->mutex)) != 0)
		goto err;
	env->mp_handle = dbmp;
	if ((ret = __memp_apply_env_config(env, MP_MPOOL0(dbmp))) != 0)
		goto err;
	return (0);

err:	env->mp_handle = NULL;
	if (joined0)
		(void)__env_region_release(env, &reginfo, 0);
	if (dbmp != NULL) {
		if (dbmp->reginfo != NULL) {
			for (i = 0; i < nreg; ++i)
				if (dbmp->reginfo[i].id != 0)
					(void)__env_region_release(env,
					    &dbmp->reginfo[i], 0);
			__os_free(env, dbmp->reginfo);
		}
		(void)__mutex_free(env, &dbmp->mutex);
		__os_free(env, dbmp);
	}
	return (ret);
}

/*
 * __memp_apply_env_config --
 *	Copy the handle's non-zero open-file, write-limit and mapping
 *	settings into the first region.
 */
int
__memp_apply_env_config(ENV *env, MPOOL *mp)
{
	DB_ENV *dbenv;

	dbenv = env->dbenv;
	if (MUTEX_LOCK(env, mp->mtx_region) != 0)
		return (DB_RUNRECOVERY);
	if (dbenv->mp_mmapsize != 0)
		mp->mmapsize = dbenv->mp_mmapsize;
	if (dbenv->mp_max_openfd != 0)
		mp->maxopenfd = dbenv->mp_max_openfd;
	if (dbenv->mp_max_write != 0)
		mp->maxwrite = dbenv->mp_max_write;
	if (dbenv->mp_max_write_sleep != 0)
		mp->maxwrite_sleep = dbenv->mp_max_write_sleep;
	if (MUTEX_UNLOCK(env, mp->mtx_region) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

static void
__memp_bucket_init(DB_MPOOL_BUCKET *hp, db_mutex_t mtx)
{
	memset(hp, 0, sizeof(*hp));
	hp->mtx_hash = mtx;
	__sh_head_init(&hp->hash_bucket);
}

/*
 * __memp_region_init --
 *	Lay out cache region reg: its MPOOL, for region 0 the cache-wide
 *	state and every bucket latch, its hash table and one frozen header.
 */
int
__memp_region_init(ENV *env, DB_MPOOL *dbmp, uint32_t reg,
    uint32_t htab_buckets, uint32_t max_nreg)
{
	BH_FROZEN_BLOCK *frozen;
	DB_ENV *dbenv;
	DB_MPOOL_BUCKET *htab, *ftab;
	MPOOL *mp, *mp0;
	REGINFO *infop;
	db_mutex_t mtx_base, mtx_discard, mtx_prev;
	uint32_t *regids, i, n;
	int ret;

	dbenv = env->dbenv;
	infop = &dbmp->reginfo[reg];

	if ((ret = __env_region_alloc(infop, sizeof(MPOOL), &mp)) != 0)
		goto mem_err;
	infop->primary = mp;
	memset(mp, 0, sizeof(*mp));
	if ((ret = __mutex_alloc(env,
	    MUTEX_KIND_MPOOL_REGION, 0, &mp->mtx_region)) != 0)
		goto err;
	if (reg == 0 && (ret = __mutex_alloc(env,
	    MUTEX_KIND_MPOOL_REGION, 0, &mp->mtx_resize)) != 0)
		goto err;

	if (reg == 0) {
		mp->lsn.file = mp->lsn.offset = 0;
		mp->nreg = dbenv->cache_count == 0 ? 1 : dbenv->cache_count;
		mp->max_nreg = max_nreg;
		if ((ret = __env_region_alloc(infop,
		    max_nreg * sizeof(uint32_t), &regids)) != 0)
			goto mem_err;
		memset(regids, 0, max_nreg * sizeof(uint32_t));
		mp->region_ids = R_OFFSET(infop, regids);
		mp->total_buckets = mp->nreg * htab_buckets;

		if ((ret = __env_region_alloc(infop,
		    MPOOL_FILE_BUCKETS * sizeof(DB_MPOOL_BUCKET), &ftab)) != 0)
			goto mem_err;
		mp->file_table = R_OFFSET(infop, ftab);
		for (i = 0; i < MPOOL_FILE_BUCKETS; ++i) {
			__memp_bucket_init(&ftab[i], MUTEX_INVALID);
			if ((ret = __mutex_alloc(env,
			    MUTEX_KIND_MPOOL_FILE_BUCKET, 0,
			    &ftab[i].mtx_hash)) != 0)
				goto err;
		}

		/* Every bucket latch the cache may ever need, in a row. */
		mtx_base = mtx_prev = MUTEX_INVALID;
		n = max_nreg * htab_buckets;
		for (i = 0; i < n; ++i) {
			if ((ret = __mutex_alloc(env,
			    MUTEX_KIND_MPOOL_HASH_BUCKET, DB_MUTEX_SHARED,
			    &mtx_discard)) != 0)
				goto err;
			if (i == 0)
				mtx_base = mtx_discard;
			else
				DB_ASSERT(env, mtx_discard == mtx_prev + 1 ||
				    mtx_base == MUTEX_INVALID);
			mtx_prev = mtx_discard;
		}
	} else {
		mp0 = MP_MPOOL0(dbmp);
		mtx_base = ((DB_MPOOL_BUCKET *)R_ADDR(MP_REG0(dbmp),
		    mp0->htab))[0].mtx_hash;
	}

	if ((ret = __env_region_alloc(infop,
	    htab_buckets * sizeof(DB_MPOOL_BUCKET), &htab)) != 0)
		goto mem_err;
	mp->htab = R_OFFSET(infop, htab);
	for (i = 0; i < htab_buckets; ++i)
		__memp_bucket_init(&htab[i], mtx_base == MUTEX_INVALID ?
		    MUTEX_INVALID : mtx_base + reg * htab_buckets + i);

	mp->htab_buckets = htab_buckets;
	mp->stat.st_bucket_count = htab_buckets;
	mp->stat.st_page_size = __memp_pagesize(dbenv);
	__sh_head_init(&mp->frozen_free);
	__sh_head_init(&mp->frozen_alloc);

	if ((ret = __env_region_alloc(infop,
	    sizeof(BH_FROZEN_BLOCK), &frozen)) != 0)
		goto mem_err;
	memset(frozen, 0, sizeof(*frozen));
	__sh_link_init(&frozen->link);
	__sh_insert_tail(&mp->frozen_alloc, &frozen->link);
	frozen->hdr[0].h.mtx_buf = MUTEX_INVALID;
	__sh_link_init(&frozen->hdr[0].h.vc);
	__sh_insert_tail(&mp->frozen_free, &frozen->hdr[0].h.bucket_link);

	mp->stat.st_cache_gbytes = dbenv->cache_gbytes;
	mp->stat.st_cache_bytes = dbenv->cache_bytes;
	infop->mtx_alloc = mp->mtx_region;
	return (0);

mem_err:
	__db_err(env, ret, "Unable to allocate memory for mpool region");
err:	return (ret);
}

/*
 * __memp_bucket_lookup --
 *	The region and bucket of a page; with hpp, the bucket comes back
 *	latched shared, checked against a concurrent resize.
 */
int
__memp_bucket_lookup(ENV *env, MPOOLFILE *mfp, db_pgno_t pgno,
    REGINFO **infopp, DB_MPOOL_BUCKET **hpp, uint32_t *bucketp)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	MPOOL *mp;
	REGINFO *infop;
	uint32_t b, hash, hb, nb, r, total, *regids;
	int ret, synced;

	dbmp = env->mp_handle;
	mp = MP_MPOOL0(dbmp);
	hb = mp->htab_buckets;
	hash = __memp_page_hash(MP_MFP_OFF(dbmp, mfp), pgno);
	regids = (uint32_t *)R_ADDR(MP_REG0(dbmp), mp->region_ids);

	for (;;) {
		total = __atomic_load_n(&mp->total_buckets, __ATOMIC_ACQUIRE);
		b = __memp_bucket_of(hash, total);
		r = b / hb;
		infop = &dbmp->reginfo[r];
		/*
		 * A stale or missing view of the region: re-sync and look
		 * again from the start, as a resize may be under way.
		 */
		synced = 0;
		if (infop->id == 0 || infop->id !=
		    __atomic_load_n(&regids[r], __ATOMIC_ACQUIRE)) {
			/* Region 0 is never replaced, and no sync rejoins it. */
			if (r == 0 && __memp_region0_listed_bad(env, infop,
			    __atomic_load_n(&regids[0], __ATOMIC_ACQUIRE)))
				return (__env_panic(env, DB_RUNRECOVERY));
			if ((ret = __memp_regions_sync(dbmp)) != 0)
				return (ret);
			synced = 1;
		}
		if (synced)
			continue;
		if (infopp != NULL)
			*infopp = infop;
		if (bucketp != NULL)
			*bucketp = b - r * hb;
		if (hpp == NULL)
			return (0);
		hp = &MP_HTAB(infop)[b - r * hb];
		if (MUTEX_READLOCK(env, hp->mtx_hash) != 0)
			return (DB_RUNRECOVERY);
		nb = __atomic_load_n(&mp->total_buckets, __ATOMIC_ACQUIRE);
		if (infop->id == __atomic_load_n(&regids[r],
		    __ATOMIC_ACQUIRE) &&
		    (nb == total || __memp_bucket_of(hash, nb) == b)) {
			*hpp = hp;
			return (0);
		}
		if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0)
			return (DB_RUNRECOVERY);
	}
}

/*
 * __memp_regions_sync --
 *	Make this process's reginfo array match region_ids: join regions
 *	that are new or were replaced, detach those beyond nreg.  The handle
 *	mutex keeps two threads of the process from doing it at once.
 */
int
__memp_regions_sync(DB_MPOOL *dbmp)
{
	ENV *env;
	MPOOL *mp;
	REGINFO *infop;
	uint32_t i, nreg, *regids;
	int ret;

	env = dbmp->env;
	mp = MP_MPOOL0(dbmp);
	regids = (uint32_t *)R_ADDR(MP_REG0(dbmp), mp->region_ids);
	ret = 0;
	if (MUTEX_LOCK(env, dbmp->mutex) != 0)
		return (DB_RUNRECOVERY);
	nreg = __atomic_load_n(&mp->nreg, __ATOMIC_ACQUIRE);
	for (i = 1; i < nreg && ret == 0; ++i) {
		infop = &dbmp->reginfo[i];
		if (infop->id != 0 && infop->id == regids[i])
			continue;
		if (infop->id != 0)
			(void)__env_region_release(env, infop, 0);
		if ((ret = __memp_region_join_one(env, infop, regids[i], 0,
		    REGION_JOIN_OK)) != 0) {
			infop->id = 0;
			break;
		}
		if ((ret = __memp_region_resolve(env, infop, i)) != 0) {
			(void)__env_region_release(env, infop, 0);
			infop->id = 0;
			break;
		}
	}
	for (i = nreg; i < dbmp->max_nreg && ret == 0; ++i) {
		infop = &dbmp->reginfo[i];
		if (infop->id != 0) {
			(void)__env_region_release(env, infop, 0);
			memset(infop, 0, sizeof(*infop));
		}
	}
	DB_TRET(MUTEX_UNLOCK(env, dbmp->mutex));
	return (ret);
}

/*
 * __memp_cache_resize --
 *	Grow or shrink the running cache to the region count nearest to the
 *	requested size.
 */
int
__memp_cache_resize(DB_MPOOL *dbmp, uint32_t gbytes, uint32_t bytes)
{
	ENV *env;
	MPOOL *mp;
	uint64_t reg_size, n;
	uint32_t ncache;
	int ret;

	env = dbmp->env;
	mp = MP_MPOOL0(dbmp);
	reg_size = MP_REG0(dbmp)->rp->size;
	n = ((uint64_t)gbytes * (1ULL << 30) + bytes + reg_size / 2) /
	    reg_size;
	ncache = n == 0 ? 1 : (n > UINT32_MAX ? UINT32_MAX : (uint32_t)n);
	if (ncache > mp->max_nreg) {
		__db_errx(env, "cannot resize to %lu cache regions: maximum is %lu",
		    (unsigned long)ncache, (unsigned long)mp->max_nreg);
		return (EINVAL);
	}
	ret = 0;
	if (MUTEX_LOCK(env, mp->mtx_resize) != 0)
		return (DB_RUNRECOVERY);
	while (ret == 0 && mp->nreg < ncache)
		ret = __memp_region_append(dbmp);
	while (ret == 0 && mp->nreg > ncache)
		ret = __memp_region_remove(dbmp);
	DB_TRET(MUTEX_UNLOCK(env, mp->mtx_resize));
	return (ret);
}

/*
 * __memp_region_append --
 *	Add region nreg and split the first htab_buckets buckets into it.
 *	The caller holds mtx_resize.
 */
int
__memp_region_append(DB_MPOOL *dbmp)
{
	ENV *env;
	MPOOL *mp;
	REGINFO *infop;
	uint32_t i, reg, *regids;
	int ret;

	env = dbmp->env;
	mp = MP_MPOOL0(dbmp);
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, mp->mtx_resize));
	reg = mp->nreg;
	infop = &dbmp->reginfo[reg];
	if (infop->id != 0)
		(void)__env_region_release(env, infop, 0);
	if ((ret = __memp_region_join_one(env, infop, 0,
	    (size_t)MP_REG0(dbmp)->rp->size, REGION_CREATE_OK)) != 0)
		return (ret);
	if ((ret = __memp_region_init(env, dbmp, reg, mp->htab_buckets,
	    mp->max_nreg)) != 0) {
		(void)__env_region_release(env, infop, 1);
		memset(infop, 0, sizeof(*infop));
		return (ret);
	}
	regids = (uint32_t *)R_ADDR(MP_REG0(dbmp), mp->region_ids);
	__atomic_store_n(&regids[reg], infop->id, __ATOMIC_RELEASE);
	__atomic_store_n(&mp->nreg, reg + 1, __ATOMIC_RELEASE);
	for (i = 0; i < mp->htab_buckets; ++i)
		if ((ret = __memp_bucket_split(dbmp)) != 0)
			break;
	return (ret);
}

/*
 * __memp_pgio_register --
 *	Register the page-in/page-out pair of a file type, and the check
 *	that stands for page-in on a mapped page (NULL: none).  The set of
 *	type -1 is set once and never changed; other types are replaced.
 */
int
__memp_pgio_register(ENV *env, int ftype,
    int (*pgin)(DB_ENV *, db_pgno_t, void *, DBT *),
    int (*pgout)(DB_ENV *, db_pgno_t, void *, DBT *),
    int (*pgcheck)(DB_ENV *, db_pgno_t, const void *, DBT *, int *))
{
	DB_MPOOL *dbmp;
	DB_MPOOL_PGIO *mpreg;
	int ret;

	dbmp = env->mp_handle;
	if (ftype == -1) {
		if (dbmp->pgio_default != NULL)
			return (0);
		if ((ret = __os_calloc(env, 1, sizeof(*mpreg), &mpreg)) != 0)
			return (ret);
		mpreg->ftype = ftype;
		mpreg->pgin = pgin;
		mpreg->pgout = pgout;
		mpreg->pgcheck = pgcheck;
		dbmp->pgio_default = mpreg;
		return (0);
	}

	if (MUTEX_LOCK(env, dbmp->mutex) != 0)
		return (DB_RUNRECOVERY);
	for (mpreg = dbmp->pgio_list; mpreg != NULL; mpreg = mpreg->next)
		if (mpreg->ftype == ftype) {
			mpreg->pgin = pgin;
			mpreg->pgout = pgout;
			mpreg->pgcheck = pgcheck;
			break;
		}
	ret = 0;
	if (mpreg == NULL &&
	    (ret = __os_calloc(env, 1, sizeof(*mpreg), &mpreg)) == 0) {
		mpreg->ftype = ftype;
		mpreg->pgin = pgin;
		mpreg->pgout = pgout;
		mpreg->pgcheck = pgcheck;
		mpreg->next = dbmp->pgio_list;
		dbmp->pgio_list = mpreg;
	}
	DB_TRET(MUTEX_UNLOCK(env, dbmp->mutex));
	return (ret);
}

int
__memp_register_pp(DB_ENV *dbenv, int ftype,
    int (*pgin)(DB_ENV *, db_pgno_t, void *, DBT *),
    int (*pgout)(DB_ENV *, db_pgno_t, void *, DBT *))
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->mp_handle,
	    "DB_ENV->memp_register", DB_INIT_MPOOL));
	if (__rep_configured(env)) {
		__db_errx(env, "%s%s", "DB_ENV->memp_register: ",
		    "method not permitted when replication is configured");
		return (EINVAL);
	}
	DB_RET(__env_enter(env, &ip));
	ret = __memp_pgio_register(env, ftype, pgin, pgout, NULL);
	ENV_LEAVE(env, ip);
	return (ret);
}

/* Free every MPOOLFILE still in the file table (private teardown). */
static void
__memp_private_files_free(DB_MPOOL *dbmp)
{
	DB_MPOOL_BUCKET *ftab;
	MPOOLFILE *mfp;
	REGINFO *infop;
	uint32_t i;

	infop = MP_REG0(dbmp);
	ftab = MP_FILE_TABLE(dbmp);
	for (i = 0; i < MPOOL_FILE_BUCKETS; ++i)
		while ((mfp = SH_ELEM(__sh_first(&ftab[i].hash_bucket),
		    MPOOLFILE, q)) != NULL) {
			__sh_remove(&ftab[i].hash_bucket, &mfp->q);
			(void)__mutex_free(dbmp->env, &mfp->mutex);
			if (mfp->name_off != INVALID_ROFF)
				__env_region_free(infop,
				    R_ADDR(infop, mfp->name_off));
			if (mfp->fileid_off != INVALID_ROFF)
				__env_region_free(infop,
				    R_ADDR(infop, mfp->fileid_off));
			if (mfp->pgcookie_off != INVALID_ROFF)
				__env_region_free(infop,
				    R_ADDR(infop, mfp->pgcookie_off));
			if (mfp->free_list != INVALID_ROFF)
				__env_region_free(infop,
				    R_ADDR(infop, mfp->free_list));
			__env_region_free(infop, mfp);
		}
}

/*
 * __memp_env_teardown --
 *	Detach the cache at environment close.  Every step runs; the first
 *	error is returned.
 */
int
__memp_env_teardown(ENV *env)
{
	BH *bhp;
	BH_FROZEN_BLOCK *frozen;
	DB_MPOOL *dbmp;
	DB_MPOOLFILE *dbmfp;
	DB_MPOOL_BUCKET *hp;
	DB_MPOOL_PGIO *mpreg;
	DB_SH_LINK *l;
	MPOOL *mp;
	REGINFO *infop;
	db_mutex_t id;
	uint32_t bucket, i, n, nreg;
	int ret, t_ret;

	if ((dbmp = env->mp_handle) == NULL)
		return (0);
	ret = 0;
	nreg = MP_MPOOL0(dbmp)->nreg;

	if (F_ISSET(env, ENV_PRIVATE)) {
		for (i = 0; i < nreg; ++i) {
			infop = &dbmp->reginfo[i];
			mp = (MPOOL *)infop->primary;
			for (hp = MP_HTAB(infop), bucket = 0;
			    bucket < mp->htab_buckets; ++hp, ++bucket)
				while ((bhp = BH_FIRST(hp)) != NULL) {
					if (F_ISSET(bhp, BH_FROZEN)) {
						__sh_remove(&hp->hash_bucket,
						    &bhp->bucket_link);
						continue;
					}
					if (F_ISSET(bhp, BH_DIRTY)) {
						--hp->hash_page_dirty;
						F_CLR(bhp,
						    BH_DIRTY | BH_DIRTY_CREATE);
					}
					++bhp->ref;
					if ((t_ret = __memp_buffer_free(dbmp,
					    infop, MP_MFP(dbmp, bhp->mfp_off),
					    hp, bhp, BH_FREE_MEMORY |
					    BH_FREE_UNLOCKED)) != 0) {
						DB_TRET(t_ret);
						/* Do not loop on a failure. */
						__sh_remove(&hp->hash_bucket,
						    &bhp->bucket_link);
					}
				}
			DB_TRET(MUTEX_LOCK(env, mp->mtx_region));
			while ((l = __sh_first(&mp->frozen_alloc)) != NULL) {
				frozen = SH_ELEM(l, BH_FROZEN_BLOCK, link);
				__sh_remove(&mp->frozen_alloc, l);
				__memp_region_chunk_free(infop, frozen);
			}
			DB_TRET(MUTEX_UNLOCK(env, mp->mtx_region));
		}
		mp = MP_MPOOL0(dbmp);
		id = MP_HTAB(MP_REG0(dbmp))[0].mtx_hash;
		if (id != MUTEX_INVALID)
			for (n = mp->max_nreg * mp->htab_buckets, i = 0;
			    i < n; ++i, ++id) {
				db_mutex_t t = id;
				DB_TRET(__mutex_free(env, &t));
			}
	}

	/* Close this process's open files. */
	while ((dbmfp = dbmp->handles.tqh_first) != NULL) {
		dbmfp->ref = 1;
		DB_TRET(__memp_file_close(dbmfp, 0));
	}

	if (dbmp->pgio_default != NULL)
		__os_free(env, dbmp->pgio_default);
	while ((mpreg = dbmp->pgio_list) != NULL) {
		dbmp->pgio_list = mpreg->next;
		__os_free(env, mpreg);
	}
	DB_TRET(__mutex_free(env, &dbmp->mutex));

	if (F_ISSET(env, ENV_PRIVATE)) {
		__memp_private_files_free(dbmp);
		infop = MP_REG0(dbmp);
		mp = MP_MPOOL0(dbmp);
		for (i = 0; i < MPOOL_FILE_BUCKETS; ++i)
			(void)__mutex_free(env,
			    &MP_FILE_TABLE(dbmp)[i].mtx_hash);
		__env_region_free(infop, R_ADDR(infop, mp->region_ids));
		__env_region_free(infop, R_ADDR(infop, mp->file_table));
		for (i = 0; i < nreg; ++i) {
			infop = &dbmp->reginfo[i];
			mp = (MPOOL *)infop->primary;
			infop->mtx_alloc = MUTEX_INVALID;
			(void)__mutex_free(env, &mp->mtx_region);
			if (i == 0)
				(void)__mutex_free(env, &mp->mtx_resize);
			__env_region_free(infop, R_ADDR(infop, mp->htab));
		}
	}

	for (i = 0; i < dbmp->max_nreg; ++i) {
		infop = &dbmp->reginfo[i];
		if (infop->id == 0)
			continue;
		DB_TRET(__env_region_release(env, infop, 0));
	}

	__os_free(env, dbmp->reginfo);
	__os_free(env, dbmp);
	env->mp_handle = NULL;
	return (ret);
}
