/*
 * mp/mp_alloc.cpp --
 *	Every piece of memory of a cache region comes from __memp_buffer_alloc:
 *	buffers (an 80-byte BH and the page image) for the page-get path, and
 *	the cache's other objects (MPOOLFILEs, names, free-page lists, buffers
 *	moved by a resize).  When the region allocator has no room, the
 *	routine evicts: it walks the region's hash buckets from where the last
 *	search stopped (MPOOL last_checked), picks the least valuable unpinned
 *	buffer by priority, writes it when dirty, freezes or drops old
 *	multiversion copies, and either hands the buffer's memory straight to
 *	the caller (same page size) or frees it and retries.
 *
 *	Pass levels (aggressive) of one call:
 *	  0	only buffers below the priority threshold are candidates
 *	  1	any unpinned buffer
 *	  2..6	also write dirty buffers (__memp_sync_pages, MPSYNC_ALLOC) and
 *		sleep a second after each full circle that won nothing
 *	  7	back to 1; the call gives up at its next failed allocation
 *		when no page was released since level 2 (put_counter)
 *	Freeing a buffer at a level above 1 sets the level back to 1.
 *
 *	Lock order: the region's mtx_region covers the region allocator and
 *	the frozen-header lists, and is never held while a bucket is looked
 *	at; the scan position (last_checked) moves by an atomic step of its
 *	own, so that threads evicting side by side meet on the region's
 *	mutex once an allocation, not once a bucket; the bucket latch is
 *	held while a bucket is searched;
 *	buffer latches are only tried, never waited for.  A candidate is
 *	pinned (atomic ref) while no latch covers it and is used only when
 *	its own pin is the only one once its latch is held.  The bucket latch
 *	is taken exclusively before a buffer is unlinked from it.
 *
 *	A dirty buffer whose write fails stays in the cache with a raised
 *	priority and the search goes on; when the call finally gives up, the
 *	write's error is returned (not ENOMEM), so that an I/O failure is not
 *	hidden behind "unable to allocate space from the buffer cache".
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* Space a freed buffer counts for: page, header and allocator overhead. */
#define	MP_FREED_OVERHEAD	(sizeof(BH) + 8)

/* The same shift as the priority-clock reset applies (modulo 2^32). */
#define	MP_RESET_SHIFT		0x40000000U

/*
 * __memp_bh_obsolete --
 *	True when no snapshot reader can see version bhp any more.  The
 *	deciding version is bhp's newer neighbour when it has one, else bhp
 *	itself: bhp is obsolete when that version has no owning transaction
 *	or the bucket's oldest reader is at or after the owner's visible LSN.
 */
int
__memp_bh_obsolete(DB_MPOOL *dbmp, DB_MPOOL_BUCKET *hp, BH *bhp)
{
	BH *d;
	TXN_RECORD *td;

	d = SH_CHAIN_HASNEXT(&bhp->vc) ? BH_NEWER(bhp) : bhp;
	if (d->td_off == INVALID_ROFF)
		return (1);
	td = __txn_record_addr(dbmp->env, d->td_off);
	if (hp->old_reader.file != td->visible_lsn.file)
		return (hp->old_reader.file > td->visible_lsn.file);
	return (hp->old_reader.offset >= td->visible_lsn.offset);
}

void
__memp_region_chunk_free(REGINFO *infop, void *chunk)
{
	__env_region_free(infop, chunk);
}

/* Pin and unpin a buffer (atomic: no latch needs to cover it). */
static inline void
__memp_pin(BH *bhp)
{
	(void)__atomic_fetch_add(&bhp->ref, 1, __ATOMIC_ACQ_REL);
}

static inline uint32_t
__memp_unpin(BH *bhp)
{
	return (__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL));
}

/*
 * The index of the next bucket of the allocator's scan, moving the
 * region's scan position on by one: past the last bucket it starts again
 * at 0.  Threads that evict at once each take a bucket of their own.
 */
static inline uint32_t
__memp_next_bucket(MPOOL *c_mp)
{
	uint32_t at, next;

	at = __atomic_load_n(&c_mp->last_checked, __ATOMIC_RELAXED);
	do {
		next = at >= c_mp->htab_buckets ? 1 : at + 1;
	} while (!__atomic_compare_exchange_n(&c_mp->last_checked, &at, next,
	    1, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
	return (next - 1);
}

/*
 * __memp_buffer_alloc --
 *	Allocate len bytes (a buffer for a page of mfp when mfp is given) from
 *	cache region infop.  A buffer comes back with a valid, unlocked
 *	mtx_buf; its other header fields are the caller's to set.
 */
int
__memp_buffer_alloc(DB_MPOOL *dbmp, REGINFO *infop, MPOOLFILE *mfp,
    size_t len, roff_t *offsetp, void *retp)
{
	BH *bhp, *current_bhp, *mvcc_bhp, *oldest_bhp;
	BH_FROZEN_BLOCK *block;
	BH_FROZEN_HDR *frozen_bhp;
	DB_MPOOL_BUCKET *dbht, *hp, *hp_saved, *hp_tmp;
	ENV *env;
	MPOOL *c_mp;
	MPOOLFILE *bh_mfp;
	size_t freed_space;
	uint64_t total_buckets, buffers;
	uint32_t bucket_priority, buckets, high_priority, pagesize;
	uint32_t nchain, nversion, priority, put_counter;
	uint8_t *end;
	void *p;
	int aggressive, alloc_freeze, b_lock, frozen, giveup, h_locked;
	int refreshed, ret, t_ret, write_err, write_failed;

	env = dbmp->env;
	c_mp = (MPOOL *)infop->primary;
	dbht = MP_HTAB(infop);
	bhp = NULL;
	hp = hp_saved = NULL;
	p = NULL;
	bucket_priority = put_counter = 0;
	aggressive = alloc_freeze = b_lock = giveup = h_locked = 0;
	refreshed = write_err = 0;
	total_buckets = buffers = 0;
	buckets = 0;
	freed_space = 0;

	++c_mp->stat.st_allocs;
	if (mfp != NULL)
		len = MFP_PAGESIZE(mfp) + sizeof(BH);

	if ((ret = MUTEX_LOCK(env, c_mp->mtx_region)) != 0)
		return (ret);
	high_priority = c_mp->lru_count - c_mp->stat.st_page_count / 10;

alloc:	/* The region is locked. */
	if ((ret = __env_region_alloc(infop, len, &p)) == 0) {
		if (mfp == NULL)
			goto found_unlock;
		bhp = (BH *)p;
		bhp->mtx_buf = MUTEX_INVALID;
		if ((ret = __mutex_alloc(env,
		    MUTEX_KIND_MPOOL_BH, DB_MUTEX_SHARED, &bhp->mtx_buf)) == 0) {
			++c_mp->stat.st_page_count;
			bhp = NULL;
			goto found_unlock;
		}
		/* No latch: as if there had been no room. */
		__memp_region_chunk_free(infop, p);
		bhp = NULL;
		p = NULL;
	}
	if ((t_ret = MUTEX_UNLOCK(env, c_mp->mtx_region)) != 0)
		return (t_ret);
	if (giveup || c_mp->stat.st_page_count == 0) {
		if (write_err != 0) {
			__db_err(env, write_err,
			    "unable to allocate space from the buffer cache: a dirty page could not be written");
			return (write_err);
		}
		__db_err(env, ret,
		    "unable to allocate space from the buffer cache");
		return (ret);
	}

	/* Start a scan. */
	freed_space = 0;
	total_buckets += buckets;
	buckets = 0;

next_hb:/* The region is not locked: the count is read as a hint. */
	if (__atomic_load_n(&c_mp->stat.st_page_count, __ATOMIC_RELAXED) == 0)
		goto lock_alloc;
	hp = &dbht[__memp_next_bucket(c_mp)];

	/* A whole circle of buckets: try again, harder. */
	if (buckets++ == c_mp->htab_buckets) {
		if (freed_space > 0)
			goto lock_alloc;
		switch (++aggressive) {
		case 1:
			break;
		case 2:
			put_counter = __memp_put_count(c_mp);
			/* FALLTHROUGH */
		case 3:
		case 4:
		case 5:
		case 6:
			(void)__memp_sync_pages(env,
			    NULL, 0, MPSYNC_ALLOC, NULL, NULL);
			__os_yield(env, 1, 0);
			break;
		default:
			aggressive = 1;
			if (put_counter == __memp_put_count(c_mp))
				giveup = 1;
			break;
		}
		goto lock_alloc;
	}

	if (__sh_empty(&hp->hash_bucket))
		goto next_hb;
	if ((ret = MUTEX_READLOCK(env, hp->mtx_hash)) != 0)
		goto err;
	h_locked = 1;
	b_lock = 0;

retry_search:
	/*
	 * The best candidate of the bucket: the unpinned, unfrozen version
	 * of lowest priority (below the threshold on the first pass), over
	 * every version chain.
	 */
	bhp = NULL;
	nchain = 0;
	for (current_bhp = BH_FIRST(hp);
	    current_bhp != NULL; current_bhp = BH_NEXT(current_bhp)) {
		if (__memp_chain_bad(infop, current_bhp, ++nchain))
			goto chain_bad;
		oldest_bhp = current_bhp;
		nversion = 0;
		for (mvcc_bhp = current_bhp;
		    mvcc_bhp != NULL; mvcc_bhp = BH_OLDER(mvcc_bhp)) {
			if (mvcc_bhp != current_bhp &&
			    __memp_chain_bad(infop, mvcc_bhp, ++nversion))
				goto chain_bad;
			oldest_bhp = mvcc_bhp;
			if (BH_REFCOUNT(mvcc_bhp) == 0 &&
			    !BH_FLAG_ISSET(mvcc_bhp, BH_FROZEN) &&
			    (aggressive > 0 ||
			    mvcc_bhp->priority < high_priority) &&
			    (bhp == NULL ||
			    mvcc_bhp->priority < bhp->priority)) {
				if (bhp != NULL)
					(void)__memp_unpin(bhp);
				bhp = mvcc_bhp;
				__memp_pin(bhp);
			}
		}

		/* An obsolete oldest version goes first. */
		if (oldest_bhp != bhp && (oldest_bhp != current_bhp ||
		    BH_FLAG_ISSET(oldest_bhp, BH_FROZEN))) {
			if (!__memp_bh_obsolete(dbmp, hp, oldest_bhp) &&
			    !refreshed) {
				if ((ret = __txn_oldest_snapshot_lsn(env,
				    &hp->old_reader)) != 0)
					goto err;
				refreshed = 1;
			}
			if (__memp_bh_obsolete(dbmp, hp, oldest_bhp)) {
				if (bhp != NULL)
					(void)__memp_unpin(bhp);
				bhp = oldest_bhp;
				__memp_pin(bhp);
				goto this_buffer;
			}
		}
	}

	if (bhp == NULL)
		goto next_hb_unlock;

	priority = bhp->priority;
	if (c_mp->lru_reset_bucket != 0 &&
	    (uint32_t)(hp - dbht) >= c_mp->lru_reset_bucket)
		priority += MP_RESET_SHIFT;

	/* Compare with the best buffer of the previous non-empty bucket. */
	if (hp_saved == NULL) {
		hp_saved = hp;
		bucket_priority = priority;
		goto next_hb_unlock;
	}
	if (bucket_priority < priority && hp_saved != hp) {
		(void)__memp_unpin(bhp);
		bhp = NULL;
		h_locked = 0;
		if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
			goto err;
		hp_tmp = hp_saved;
		hp_saved = hp;
		bucket_priority = priority;
		hp = hp_tmp;
		if ((ret = MUTEX_READLOCK(env, hp->mtx_hash)) != 0)
			goto err;
		h_locked = 1;
		goto retry_search;
	}

this_buffer:
	++buffers;
	hp_saved = NULL;
	h_locked = 0;
	if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
		goto err;

	if (BH_REFCOUNT(bhp) > 1)
		goto next_hb_unlock;
	if ((ret = MUTEX_TRYLOCK(env, bhp->mtx_buf)) != 0) {
		if (ret != DB_LOCK_NOTGRANTED)
			goto err;
		ret = 0;
		goto next_hb_unlock;
	}
	BH_FLAG_SET(bhp, BH_EXCLUSIVE);
	b_lock = 1;
	if (BH_REFCOUNT(bhp) != 1)
		goto next_hb_unlock;
	if (((uint32_t)bhp->mfp_off & 7) != 0 || !__env_roff_valid(MP_REG0(dbmp),
	    bhp->mfp_off, sizeof(MPOOLFILE))) {
		ret = __memp_chain_damaged(env, infop, "buffer's file record");
		goto err;
	}
	bh_mfp = MP_MFP(dbmp, bhp->mfp_off);

	/* Write a dirty buffer. */
	write_failed = 0;
	if (BH_FLAG_ISSET(bhp, BH_DIRTY)) {
		if ((t_ret = __memp_buffer_write(dbmp,
		    hp, bh_mfp, bhp, 0)) == 0)
			++c_mp->stat.st_dirty_evicted;
		else {
			write_failed = 1;
			/* EPERM: not this process's to write; no fault. */
			if (t_ret != EPERM && write_err == 0)
				write_err = t_ret;
		}
	} else
		++c_mp->stat.st_clean_evicted;

	/* Multiversion files: keep, freeze or drop old versions. */
	frozen = 0;
	if (!write_failed && bh_mfp->multiversion != 0) {
		if (!refreshed && SH_CHAIN_HASNEXT(&bhp->vc) &&
		    !__memp_bh_obsolete(dbmp, hp, bhp)) {
			if ((ret = MUTEX_READLOCK(env, hp->mtx_hash)) != 0)
				goto err;
			(void)__txn_oldest_snapshot_lsn(env, &hp->old_reader);
			if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
				goto err;
			refreshed = 1;
		}
		if ((!SH_CHAIN_HASPREV(&bhp->vc) ||
		    SH_CHAIN_HASNEXT(&bhp->vc)) &&
		    __memp_bh_obsolete(dbmp, hp, bhp))
			;
		else {
			if (aggressive == 0 ||
			    BH_FLAG_ISSET(bhp, BH_DIRTY | BH_FROZEN))
				goto next_hb_unlock;
			ret = __memp_bh_freeze(dbmp,
			    infop, hp, bhp, &alloc_freeze);
			if (ret == 0)
				frozen = 1;
			else if (ret == EBUSY || ret == EIO ||
			    ret == ENOMEM || ret == ENOSPC)
				ret = 0;
			else
				goto err;
		}
	}

	/* Unlinking needs the bucket exclusively. */
	if ((ret = MUTEX_LOCK(env, hp->mtx_hash)) != 0)
		goto err;
	h_locked = 1;

	if (write_failed) {
		/* Pass it by in the next searches. */
		if (aggressive > 0 || bhp->priority < c_mp->lru_count)
			bhp->priority =
			    c_mp->lru_count + c_mp->stat.st_page_count / 10;
		goto next_hb_unlock;
	}
	if (BH_REFCOUNT(bhp) != 1 || BH_FLAG_ISSET(bhp, BH_DIRTY))
		goto next_hb_unlock;
	if (!frozen && ((SH_CHAIN_HASPREV(&bhp->vc) &&
	    !SH_CHAIN_HASNEXT(&bhp->vc)) ||
	    !__memp_bh_obsolete(dbmp, hp, bhp)))
		goto next_hb_unlock;

	if (!BH_FLAG_ISSET(bhp, BH_FROZEN)) {
		pagesize = MFP_PAGESIZE(bh_mfp);
		if (!alloc_freeze &&
		    mfp != NULL && MFP_PAGESIZE(mfp) == pagesize) {
			/* Same size: the caller gets this buffer's memory. */
			h_locked = b_lock = 0;
			p = bhp;
			bhp = NULL;
			if ((ret = __memp_buffer_free(dbmp,
			    infop, bh_mfp, hp, (BH *)p, 0)) != 0)
				goto err;
			goto found;
		}
		if (!alloc_freeze) {
			freed_space += pagesize + MP_FREED_OVERHEAD;
			h_locked = b_lock = 0;
			p = bhp;
			bhp = NULL;
			ret = __memp_buffer_free(dbmp,
			    infop, bh_mfp, hp, (BH *)p, BH_FREE_MEMORY);
			p = NULL;
			if (ret != 0)
				goto err;
			if (aggressive > 1)
				aggressive = 1;
			goto next_lock;
		}

		/*
		 * The freeze took the last free frozen header: turn this
		 * buffer into headers.  Its latch goes back to the mutex
		 * region and it no longer counts as a buffer.
		 */
		h_locked = b_lock = 0;
		p = bhp;
		bhp = NULL;
		if ((ret = __memp_buffer_free(dbmp,
		    infop, bh_mfp, hp, (BH *)p, 0)) != 0)
			goto err;
		if ((ret = __mutex_free(env, &((BH *)p)->mtx_buf)) != 0)
			goto err;
		if ((ret = MUTEX_LOCK(env, c_mp->mtx_region)) != 0)
			goto err;
		block = (BH_FROZEN_BLOCK *)p;
		__sh_insert_tail(&c_mp->frozen_alloc, &block->link);
		end = (uint8_t *)p + sizeof(BH) + pagesize;
		for (frozen_bhp = block->hdr;
		    (uint8_t *)(frozen_bhp + 1) < end; ++frozen_bhp) {
			memset(frozen_bhp, 0, sizeof(*frozen_bhp));
			frozen_bhp->h.mtx_buf = MUTEX_INVALID;
			__sh_link_init(&frozen_bhp->h.vc);
			__sh_insert_tail(&c_mp->frozen_free,
			    &frozen_bhp->h.bucket_link);
		}
		--c_mp->stat.st_page_count;
		p = NULL;
		if ((ret = MUTEX_UNLOCK(env, c_mp->mtx_region)) != 0)
			goto err;
		alloc_freeze = 0;
		if ((ret = MUTEX_READLOCK(env, hp->mtx_hash)) != 0)
			goto err;
		h_locked = 1;
		goto retry_search;
	}

	/* A frozen header, obsolete or alone in its chain. */
	if (!BH_FLAG_ISSET(bhp, BH_THAWED)) {
		/* Drops the image, our pin and both latches. */
		h_locked = b_lock = 0;
		alloc_freeze = 0;
		p = bhp;
		bhp = NULL;
		ret = __memp_bh_thaw(dbmp, infop, hp, (BH *)p, NULL);
		p = NULL;
		if (ret != 0)
			goto err;
		if ((ret = MUTEX_READLOCK(env, hp->mtx_hash)) != 0)
			goto err;
		h_locked = 1;
		goto retry_search;
	}
	b_lock = 0;
	alloc_freeze = 0;
	p = bhp;
	bhp = NULL;
	BH_FLAG_CLR((BH *)p, BH_EXCLUSIVE);
	if (__memp_unpin((BH *)p) == 0) {
		if ((ret = MUTEX_UNLOCK(env, ((BH *)p)->mtx_buf)) != 0)
			goto err;
		if ((ret = MUTEX_LOCK(env, c_mp->mtx_region)) != 0)
			goto err;
		__sh_insert_tail(&c_mp->frozen_free, &((BH *)p)->bucket_link);
		if ((ret = MUTEX_UNLOCK(env, c_mp->mtx_region)) != 0)
			goto err;
	} else if ((ret = MUTEX_UNLOCK(env, ((BH *)p)->mtx_buf)) != 0)
		goto err;
	p = NULL;
	goto retry_search;

next_hb_unlock:
	if (bhp != NULL) {
		(void)__memp_unpin(bhp);
		if (b_lock) {
			BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
			b_lock = 0;
			if ((ret = MUTEX_UNLOCK(env, bhp->mtx_buf)) != 0) {
				bhp = NULL;
				goto err;
			}
		}
		bhp = NULL;
	}
	if (h_locked) {
		h_locked = 0;
		if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
			goto err;
	}

next_lock:
	if (freed_space < 3 * len)
		goto next_hb;
lock_alloc:
	if ((ret = MUTEX_LOCK(env, c_mp->mtx_region)) != 0)
		goto err;
	goto alloc;

found_unlock:
	if ((ret = MUTEX_UNLOCK(env, c_mp->mtx_region)) != 0)
		return (ret);

found:	if (offsetp != NULL)
		*offsetp = R_OFFSET(infop, p);
	*(void **)retp = p;

	total_buckets += buckets;
	if (total_buckets != 0) {
		c_mp->stat.st_alloc_buckets += total_buckets;
		if (total_buckets > c_mp->stat.st_alloc_max_buckets)
			c_mp->stat.st_alloc_max_buckets = total_buckets;
	}
	if (buffers != 0) {
		c_mp->stat.st_alloc_pages += buffers;
		if (buffers > c_mp->stat.st_alloc_max_pages)
			c_mp->stat.st_alloc_max_pages = buffers;
	}
	return (0);

chain_bad:
	ret = __memp_chain_damaged(env, infop, "hash chain");
err:	/* The region is not locked here. */
	if (bhp != NULL) {
		(void)__memp_unpin(bhp);
		if (b_lock) {
			BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
			(void)MUTEX_UNLOCK(env, bhp->mtx_buf);
		}
	}
	if (h_locked)
		(void)MUTEX_UNLOCK(env, hp->mtx_hash);
	return (ret);
}
