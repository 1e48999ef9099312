/*
 * mp/mp_resize.cpp --
 *	Growing and shrinking a running cache by whole cache regions, and the
 *	maximum cache size settings.
 *
 *	The hash table spans every region and uses linear hashing over
 *	MPOOL total_buckets, so it changes one bucket at a time: adding a
 *	region appends its buckets one by one, each split off from its
 *	linear-hashing partner in an older region (__memp_bucket_split);
 *	removing the last region merges its buckets back, highest first
 *	(__memp_bucket_unsplit).  Each step (__memp_bucket_move) copies the
 *	buffers that change bucket into the other region and only then
 *	changes total_buckets, while other threads keep using the cache:
 *
 *	  1. free the leftovers in the target bucket (clean buffers an
 *	     earlier move left behind, which no lookup finds any more)
 *	  2. wait until no mover is pinned; bring frozen movers back
 *	  3. copy every mover that is dirty, has other versions or belongs
 *	     to a file without a backing file; clean ones stay behind and are
 *	     read from their file again when asked for
 *	  4. total_buckets = the new total
 *
 *	Invariant between moves: every buffer that can be found is in the
 *	bucket its hash gives for the current total_buckets.
 *
 *	Latches: resizes are serialised by mtx_resize (the caller holds it).
 *	The source bucket is held exclusively from step 2 to the end except
 *	while a frozen buffer is thawed; the target bucket is taken inside it
 *	for each insertion, a file's mutex inside it for the block count.
 *	A mover that stays pinned makes the resize wait, in 1 ms steps, at
 *	most MP_RESIZE_WAIT_MS; then the move stops with EBUSY and
 *	total_buckets unchanged.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* Longest wait, in milliseconds, for a pinned buffer to be let go. */
#define	MP_RESIZE_WAIT_MS	5000

/* Region of a global bucket index. */
#define	NREGION(mp, bucket)	((bucket) / (mp)->htab_buckets)

/* The global bucket of a buffer for a total bucket count. */
static uint32_t
__memp_bh_bucket(BH *bhp, uint32_t total)
{
	return (__memp_bucket_of(
	    __memp_page_hash(bhp->mfp_off, bhp->pgno), total));
}

/* Resolve a global bucket index to its region and bucket. */
static void
__memp_bucket_resolve(DB_MPOOL *dbmp, uint32_t bucket, REGINFO **infopp,
    DB_MPOOL_BUCKET **hpp)
{
	MPOOL *mp;
	REGINFO *infop;

	mp = MP_MPOOL0(dbmp);
	infop = &dbmp->reginfo[NREGION(mp, bucket)];
	*infopp = infop;
	*hpp = &MP_HTAB(infop)[bucket % mp->htab_buckets];
}

/*
 * One step of a bounded wait for a pinned buffer: *startp (zero before the
 * first step) keeps when the wait began; EBUSY once it has lasted
 * MP_RESIZE_WAIT_MS.
 */
static int
__memp_resize_wait(DB_MPOOL *dbmp, BH *bhp, db_timespec *startp)
{
	ENV *env;
	db_timespec now;
	int64_t ms;

	env = dbmp->env;
	__os_gettime(env, &now, 1);
	if (startp->tv_sec == 0 && startp->tv_nsec == 0) {
		*startp = now;
		return (0);
	}
	ms = (int64_t)(now.tv_sec - startp->tv_sec) * 1000 +
	    (now.tv_nsec - startp->tv_nsec) / 1000000;
	if (ms >= MP_RESIZE_WAIT_MS) {
		__db_errx(env,
		    "%s: page %lu stays pinned: the cache cannot be resized",
		    __memp_mpoolfile_name(dbmp, MP_MFP(dbmp, bhp->mfp_off)),
		    (unsigned long)bhp->pgno);
		return (EBUSY);
	}
	return (0);
}

/*
 * __memp_bucket_leftovers_free --
 *	Free the buffers of bucket hp (global index bucket) that do not
 *	belong there for the current total: clean copies left behind by an
 *	earlier move.  A leftover pinned for a moment (the allocator pins the
 *	candidates it looks at) is waited for.
 */
static int
__memp_bucket_leftovers_free(DB_MPOOL *dbmp, REGINFO *infop,
    DB_MPOOL_BUCKET *hp, uint32_t bucket)
{
	BH *bhp;
	ENV *env;
	MPOOL *mp;
	db_timespec waited;
	int ret;

	env = dbmp->env;
	mp = MP_MPOOL0(dbmp);
	memset(&waited, 0, sizeof(waited));

again:	if ((ret = MUTEX_LOCK(env, hp->mtx_hash)) != 0)
		return (ret);
	for (bhp = BH_FIRST(hp); bhp != NULL; bhp = BH_NEXT(bhp))
		if (!BH_FLAG_ISSET(bhp, BH_FROZEN) &&
		    __memp_bh_bucket(bhp, mp->total_buckets) != bucket)
			break;
	if (bhp == NULL)
		return (MUTEX_UNLOCK(env, hp->mtx_hash));

	if (BH_REFCOUNT(bhp) != 0 || BH_FLAG_ISSET(bhp, BH_DIRTY) ||
	    (ret = MUTEX_TRYLOCK(env, bhp->mtx_buf)) != 0) {
		if (ret != 0 && ret != DB_LOCK_NOTGRANTED) {
			(void)MUTEX_UNLOCK(env, hp->mtx_hash);
			return (ret);
		}
		if ((ret = __memp_resize_wait(dbmp, bhp, &waited)) != 0) {
			(void)MUTEX_UNLOCK(env, hp->mtx_hash);
			return (ret);
		}
		if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
			return (ret);
		__os_yield(env, 0, 1000);
		goto again;
	}
	(void)__atomic_fetch_add(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	BH_FLAG_SET(bhp, BH_EXCLUSIVE);
	/* Releases both latches. */
	if ((ret = __memp_buffer_free(dbmp, infop,
	    MP_MFP(dbmp, bhp->mfp_off), hp, bhp, BH_FREE_MEMORY)) != 0)
		return (ret);
	goto again;
}

/*
 * __memp_mover_thaw --
 *	Bring frozen version bhp of the source bucket back into a buffer of
 *	the source region, or drop it when nobody can see it.  Called with
 *	the source bucket latched; returns with it released.
 */
static int
__memp_mover_thaw(DB_MPOOL *dbmp, REGINFO *infop, DB_MPOOL_BUCKET *hp,
    BH *bhp)
{
	BH *alloc_bhp;
	ENV *env;
	MPOOLFILE *mfp;
	int ret;

	env = dbmp->env;
	alloc_bhp = NULL;
	mfp = MP_MFP(dbmp, bhp->mfp_off);

	(void)__atomic_fetch_add(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0 ||
	    (ret = MUTEX_LOCK(env, bhp->mtx_buf)) != 0) {
		(void)__atomic_fetch_sub(&bhp->ref, 1, __ATOMIC_ACQ_REL);
		return (ret);
	}
	BH_FLAG_SET(bhp, BH_EXCLUSIVE);

	if (!(BH_OBSOLETE(dbmp, hp, bhp) &&
	    (SH_CHAIN_SINGLETON(&bhp->vc) || SH_CHAIN_HASNEXT(&bhp->vc))) &&
	    (ret = __memp_buffer_alloc(dbmp,
	    infop, mfp, 0, NULL, &alloc_bhp)) != 0)
		goto unpin;

	if ((ret = MUTEX_LOCK(env, hp->mtx_hash)) != 0)
		goto unpin;
	if (BH_FLAG_ISSET(bhp, BH_THAWED)) {
		if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
			goto unpin;
		goto unpin;
	}
	/* Unpins the header and releases both latches. */
	ret = __memp_bh_thaw(dbmp, infop, hp, bhp, alloc_bhp);
	if (alloc_bhp != NULL && ret == 0) {
		/* The thawed buffer is idle: drop the thaw's pin and latch. */
		BH_FLAG_CLR(alloc_bhp, BH_EXCLUSIVE);
		(void)__atomic_fetch_sub(&alloc_bhp->ref, 1, __ATOMIC_ACQ_REL);
		ret = MUTEX_UNLOCK(env, alloc_bhp->mtx_buf);
	}
	return (ret);

unpin:	if (alloc_bhp != NULL) {
		alloc_bhp->ref = 1;
		alloc_bhp->flags = 0;
		__sh_link_init(&alloc_bhp->vc);
		(void)__memp_buffer_free(dbmp, infop, NULL, NULL, alloc_bhp,
		    BH_FREE_MEMORY | BH_FREE_UNLOCKED);
	}
	BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
	(void)__atomic_fetch_sub(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	DB_TRET(MUTEX_UNLOCK(env, bhp->mtx_buf));
	return (ret);
}

/* Free the copies made for one source buffer (not yet in any bucket). */
static void
__memp_copies_free(DB_MPOOL *dbmp, REGINFO *infop, MPOOLFILE *mfp, BH *head)
{
	BH *c, *older;

	for (c = head; c != NULL; c = older) {
		older = BH_OLDER(c);
		__sh_link_init(&c->vc);
		c->ref = 1;
		c->flags = 0;
		if (c->td_off != INVALID_ROFF)
			(void)__txn_drop_buffer_ref(dbmp->env,
			    __txn_record_addr(dbmp->env, c->td_off),
			    MUTEX_INVALID);
		c->td_off = INVALID_ROFF;
		(void)__memp_buffer_free(dbmp, infop, mfp, NULL, c,
		    BH_FREE_MEMORY | BH_FREE_UNLOCKED);
	}
}

/*
 * __memp_bucket_move --
 *	Move the buffers of bucket old_bucket whose bucket for new_total is
 *	new_bucket, then make new_total the total.
 */
int
__memp_bucket_move(DB_MPOOL *dbmp, uint32_t new_total, uint32_t old_bucket,
    uint32_t new_bucket)
{
	BH *bhp, *c, *head, *prev, *v;
	DB_MPOOL_BUCKET *new_hp, *old_hp;
	ENV *env;
	MPOOL *mp;
	MPOOLFILE *mfp;
	REGINFO *new_infop, *old_infop;
	db_timespec waited;
	uint32_t pagesize;
	int ret, t_ret;

	env = dbmp->env;
	mp = MP_MPOOL0(dbmp);
	__memp_bucket_resolve(dbmp, old_bucket, &old_infop, &old_hp);
	__memp_bucket_resolve(dbmp, new_bucket, &new_infop, &new_hp);

	if ((ret = __memp_bucket_leftovers_free(dbmp,
	    new_infop, new_hp, new_bucket)) != 0)
		return (ret);

	/* Wait until no mover is pinned; bring frozen versions back. */
	memset(&waited, 0, sizeof(waited));
again:	if ((ret = MUTEX_LOCK(env, old_hp->mtx_hash)) != 0)
		return (ret);
	for (bhp = BH_FIRST(old_hp); bhp != NULL; bhp = BH_NEXT(bhp)) {
		if (__memp_bh_bucket(bhp, new_total) != new_bucket)
			continue;
		if (BH_REFCOUNT(bhp) != 0) {
			if ((ret = __memp_resize_wait(dbmp, bhp, &waited)) != 0) {
				(void)MUTEX_UNLOCK(env, old_hp->mtx_hash);
				return (ret);
			}
			if ((ret = MUTEX_UNLOCK(env, old_hp->mtx_hash)) != 0)
				return (ret);
			__os_yield(env, 0, 1000);
			goto again;
		}
		for (v = bhp; v != NULL; v = BH_OLDER(v))
			if (BH_FLAG_ISSET(v, BH_FROZEN)) {
				if ((ret = __memp_mover_thaw(dbmp,
				    old_infop, old_hp, v)) != 0)
					return (ret);
				goto again;
			}
	}

	/* Copy the movers that cannot simply be read again. */
	for (bhp = BH_FIRST(old_hp); bhp != NULL; bhp = BH_NEXT(bhp)) {
		if (__memp_bh_bucket(bhp, new_total) != new_bucket)
			continue;
		mfp = MP_MFP(dbmp, bhp->mfp_off);
		if (!BH_FLAG_ISSET(bhp, BH_DIRTY) &&
		    SH_CHAIN_SINGLETON(&bhp->vc) && !mfp->no_backing_file)
			continue;
		pagesize = MFP_PAGESIZE(mfp);

		head = prev = NULL;
		for (v = bhp; v != NULL; v = BH_OLDER(v)) {
			if ((ret = __memp_buffer_alloc(dbmp,
			    new_infop, mfp, 0, NULL, &c)) != 0) {
				__memp_copies_free(dbmp, new_infop, mfp, head);
				(void)MUTEX_UNLOCK(env, old_hp->mtx_hash);
				return (ret);
			}
			c->ref = v->ref;
			c->priority = v->priority;
			c->pgno = v->pgno;
			c->mfp_off = v->mfp_off;
			c->flags = v->flags;
			c->td_off = v->td_off;
			c->bucket = new_bucket % mp->htab_buckets;
			c->region = NREGION(mp, new_bucket);
			__sh_link_init(&c->bucket_link);
			__sh_link_init(&c->vc);
			if ((ret = MUTEX_LOCK(env, mfp->mutex)) == 0) {
				__memp_block_count_add(mfp);
				ret = MUTEX_UNLOCK(env, mfp->mutex);
			}
			if (ret == 0 && c->td_off != INVALID_ROFF)
				ret = __txn_hold_buffer_ref(env,
				    __txn_record_addr(env, c->td_off));
			memcpy(BH_BUF(c), BH_BUF(v), pagesize);
			/* Each copy is the older neighbour of the one before. */
			if (prev == NULL)
				head = c;
			else {
				c->vc.next = __sh_diff(&prev->vc, &c->vc);
				prev->vc.prev = __sh_diff(&c->vc, &prev->vc);
			}
			prev = c;
			if (ret != 0) {
				__memp_copies_free(dbmp, new_infop, mfp, head);
				(void)MUTEX_UNLOCK(env, old_hp->mtx_hash);
				return (ret);
			}
		}

		if ((ret = MUTEX_LOCK(env, new_hp->mtx_hash)) != 0) {
			__memp_copies_free(dbmp, new_infop, mfp, head);
			(void)MUTEX_UNLOCK(env, old_hp->mtx_hash);
			return (ret);
		}
		MP_BUCKET_CHANGE_BEGIN(new_hp);
		__sh_insert_tail(&new_hp->hash_bucket, &head->bucket_link);
		MP_BUCKET_CHANGE_END(new_hp);
		if (BH_FLAG_ISSET(head, BH_DIRTY))
			(void)__atomic_fetch_add(&new_hp->hash_page_dirty, 1,
			    __ATOMIC_ACQ_REL);
		if (BH_FLAG_ISSET(bhp, BH_DIRTY)) {
			BH_FLAG_CLR(bhp, BH_DIRTY | BH_DIRTY_CREATE);
			(void)__atomic_fetch_sub(&old_hp->hash_page_dirty, 1,
			    __ATOMIC_ACQ_REL);
		}
		if ((ret = MUTEX_UNLOCK(env, new_hp->mtx_hash)) != 0) {
			(void)MUTEX_UNLOCK(env, old_hp->mtx_hash);
			return (ret);
		}
	}

	__atomic_store_n(&mp->total_buckets, new_total, __ATOMIC_RELEASE);
	if ((t_ret = MUTEX_UNLOCK(env, old_hp->mtx_hash)) != 0)
		return (t_ret);
	return (0);
}

/* Split bucket total_buckets off its partner into the last region. */
int
__memp_bucket_split(DB_MPOOL *dbmp)
{
	ENV *env;
	MPOOL *mp;
	uint32_t new_bucket, old_bucket;

	env = dbmp->env;
	mp = MP_MPOOL0(dbmp);
	new_bucket = mp->total_buckets;
	old_bucket = new_bucket & (__memp_hash_mask(new_bucket) >> 1);
	/*
	 * A grow that stopped early (a page stayed pinned) leaves buckets
	 * of an earlier region unsplit: refuse rather than split into the
	 * wrong region.  Shrinking back repairs the table.
	 */
	if (NREGION(mp, new_bucket) != mp->nreg - 1 ||
	    NREGION(mp, old_bucket) == NREGION(mp, new_bucket)) {
		__db_errx(env,
		    "cache resize: bucket %lu does not belong to the last cache; resize to the earlier size first",
		    (unsigned long)new_bucket);
		return (EINVAL);
	}
	return (__memp_bucket_move(dbmp,
	    mp->total_buckets + 1, old_bucket, new_bucket));
}

/* Merge the highest bucket back into its partner. */
int
__memp_bucket_unsplit(DB_MPOOL *dbmp)
{
	ENV *env;
	MPOOL *mp;
	uint32_t new_bucket, old_bucket;

	env = dbmp->env;
	mp = MP_MPOOL0(dbmp);
	old_bucket = mp->total_buckets - 1;
	new_bucket = old_bucket & (__memp_hash_mask(old_bucket) >> 1);
	DB_ASSERT(env, NREGION(mp, old_bucket) == mp->nreg - 1);
	return (__memp_bucket_move(dbmp, old_bucket, old_bucket, new_bucket));
}

/*
 * __memp_region_remove --
 *	Merge the last region's buckets away and destroy the region.  The
 *	caller holds mtx_resize.
 */
int
__memp_region_remove(DB_MPOOL *dbmp)
{
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	MPOOL *c_mp, *mp;
	REGINFO *infop;
	db_mutex_t mtx;
	uint32_t i, last, *regids;
	int ret;

	env = dbmp->env;
	mp = MP_MPOOL0(dbmp);
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, mp->mtx_resize));
	if (mp->nreg <= 1) {
		__db_errx(env, "cannot remove the last cache");
		return (EINVAL);
	}
	/* After a grow that stopped early fewer buckets live in it. */
	while (mp->total_buckets > (mp->nreg - 1) * mp->htab_buckets)
		if ((ret = __memp_bucket_unsplit(dbmp)) != 0)
			return (ret);

	/*
	 * Every buffer still in the last region is a clean leftover: free
	 * them, so that their files' buffer counts and latches are given
	 * back before the region's memory goes.
	 */
	last = mp->nreg - 1;
	infop = &dbmp->reginfo[last];
	c_mp = (MPOOL *)infop->primary;
	hp = MP_HTAB(infop);
	for (i = 0; i < c_mp->htab_buckets; ++i, ++hp)
		if ((ret = __memp_bucket_leftovers_free(dbmp, infop, hp,
		    last * mp->htab_buckets + i)) != 0)
			return (ret);

	regids = (uint32_t *)R_ADDR(MP_REG0(dbmp), mp->region_ids);
	__atomic_store_n(&mp->nreg, last, __ATOMIC_RELEASE);
	__atomic_store_n(&regids[last], 0, __ATOMIC_RELEASE);
	mtx = c_mp->mtx_region;
	ret = __env_region_release(env, infop, 1);
	memset(infop, 0, sizeof(*infop));
	if (ret == 0)
		ret = __mutex_free(env, &mtx);
	return (ret);
}

/* DB_ENV->set_cache_max: stored as given, before open only. */
int
__memp_set_cache_max(DB_ENV *dbenv, uint32_t gbytes, uint32_t bytes)
{
	DB_RET(__env_illegal_after_open(dbenv->env, "DB_ENV->set_cache_max"));
	dbenv->cache_max_gbytes = gbytes;
	dbenv->cache_max_bytes = bytes;
	return (0);
}

/* DB_ENV->get_cache_max: with a cache, max_nreg regions of region 0's size. */
int
__memp_get_cache_max(DB_ENV *dbenv, uint32_t *gbytesp, uint32_t *bytesp)
{
	DB_MPOOL *dbmp;
	ENV *env;
	uint64_t size;

	env = dbenv->env;
	if (ENV_OPENED(env))
		DB_RET(__env_requires_config(env, env->mp_handle,
		    "DB_ENV->get_cache_max", DB_INIT_MPOOL));
	if ((dbmp = env->mp_handle) != NULL) {
		size = (uint64_t)MP_MPOOL0(dbmp)->max_nreg *
		    MP_REG0(dbmp)->rp->size;
		*gbytesp = (uint32_t)(size >> 30);
		*bytesp = (uint32_t)(size & 0x3fffffff);
	} else {
		*gbytesp = dbenv->cache_max_gbytes;
		*bytesp = dbenv->cache_max_bytes;
	}
	return (0);
}
