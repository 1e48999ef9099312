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
 *	A scan that goes on to a page the cache does not hold names the page
 *	it read in last (__memp_buffer_alloc_reuse): once the region allocator
 *	has no room, that page's buffer is taken first when it is clean,
 *	unpinned and alone in its version chain, so that a scan of a file
 *	larger than the cache evicts its own pages, one buffer over and over,
 *	in place of searching the buckets for a victim and pushing the rest
 *	of the cache out.  Any other state of the buffer
 *	leaves the choice to the scan of the buckets.
 *
 *	A cache that has filled stays full while buffers only change hands,
 *	so a buffer allocation whose region allocator failed last time and
 *	had nothing freed since (MPOOL alloc_full) starts at the scan of the
 *	buckets, without the region's mutex; reader threads that miss side
 *	by side then meet on no common mutex to find their victims.
 *
 *	Phases of __memp_buffer_alloc, each a function that names the next:
 *	  Try		the region allocator, the region locked
 *	  Reuse		the buffer of the page the caller named, latched
 *	  Next bucket	the scan's next bucket, latched shared
 *	  Search	the bucket's best candidate, pinned
 *	  Evict		its latch tried, written when dirty, frozen
 *	  Reclaim	unlinked and handed over, freed or made headers
 *	  Frozen	a frozen header thawed or given back
 *	  Pass		the candidate and the bucket given back
 *	  More, Lock	scan on, or lock the region for the next try
 *	  Found		the statistics of the allocation
 *
 *	Lock order: the region's mtx_region covers the region allocator and
 *	the frozen-header lists, and is never held while a bucket is looked
 *	at; the scan position (last_checked) moves by an atomic step of its
 *	own, a claim of a few buckets at a time (__memp_next_bucket), so
 *	that threads evicting side by side meet on neither the region's
 *	mutex nor the scan position once a bucket; the allocation and
 *	eviction counts go to the thread's stripe; the bucket latch is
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

/*
 * Give memory back to cache region infop, with its mtx_region held: the
 * region has room again, so buffer allocations try its allocator first
 * (MPOOL alloc_full).
 */
void
__memp_region_chunk_free(REGINFO *infop, void *chunk)
{
	MPOOL *c_mp;

	__env_region_free(infop, chunk);
	c_mp = (MPOOL *)infop->primary;
	if (c_mp != NULL &&
	    __atomic_load_n(&c_mp->alloc_full, __ATOMIC_RELAXED) != 0)
		__atomic_store_n(&c_mp->alloc_full, 0, __ATOMIC_RELAXED);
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
 * The scan's buckets a thread claimed and has not looked at yet: those
 * from next up to end - 1 of the region whose header is c_mp.  A thread
 * claims MP_ALLOC_CLAIM buckets at a time, so that threads that miss side
 * by side move the region's scan position once every few allocations
 * instead of once a bucket, and each looks at a run of its own.  A claim
 * is only a place to look: one left unused (its thread stopped missing)
 * is looked at when the thread next allocates, or never.  A claim names
 * its region by address and by its cache handle's epoch, so that a claim
 * left in a cache that was closed is never taken for one of a later
 * cache mapped at the same address: that cache's scan would start from
 * the old cache's place instead of its own.
 */
#define	MP_ALLOC_CLAIM	8

struct __mp_alloc_claim {
	MPOOL *c_mp;
	uint64_t epoch;		/* The cache handle's (DB_MPOOL claim_epoch). */
	uint32_t next, end;
};
static __thread struct __mp_alloc_claim __memp_claim
    __attribute__((tls_model("initial-exec")));

/*
 * Whether the thread's claim is one of region c_mp of the cache handle
 * dbmp with buckets left: a claim of a region that went away is not,
 * even where a later region lies at its address (the epoch differs).
 */
static inline int
__memp_claim_live(const struct __mp_alloc_claim *cl, const DB_MPOOL *dbmp,
    const MPOOL *c_mp)
{
	return (cl->c_mp == c_mp && cl->epoch == dbmp->claim_epoch &&
	    cl->next < cl->end && cl->end <= c_mp->htab_buckets);
}

/*
 * The index of the next bucket of the allocator's scan: the next of the
 * thread's claim, or the first of a new claim of the MP_ALLOC_CLAIM
 * buckets from the region's scan position on (past the last bucket the
 * scan starts again at 0, and a claim ends there).
 */
static inline uint32_t
__memp_next_bucket(const DB_MPOOL *dbmp, MPOOL *c_mp)
{
	struct __mp_alloc_claim *cl;
	uint32_t at, first, n, next;

	cl = &__memp_claim;
	n = c_mp->htab_buckets;
	if (__memp_claim_live(cl, dbmp, c_mp))
		return (cl->next++);
	at = __atomic_load_n(&c_mp->last_checked, __ATOMIC_RELAXED);
	do {
		first = at >= n ? 0 : at;
		next = n - first < MP_ALLOC_CLAIM ? n : first + MP_ALLOC_CLAIM;
	} while (!__atomic_compare_exchange_n(&c_mp->last_checked, &at, next,
	    1, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
	cl->c_mp = c_mp;
	cl->epoch = dbmp->claim_epoch;
	cl->next = first + 1;
	cl->end = next;
	return (first);
}

/*
 * MP_ALLOC --
 *	What one allocation decides and holds, handed from phase to phase.
 *	bhp is the candidate buffer, pinned while not NULL and latched while
 *	b_lock; hp the bucket being searched, latched as h_locked says (shared
 *	while searched, exclusively while a buffer is unlinked); hp_saved the
 *	previous non-empty bucket and bucket_priority its best buffer's
 *	priority.  p is the memory found.  __memp_alloc_release gives back
 *	whatever these say is held.
 */
typedef struct __mp_alloc {
	DB_MPOOL *dbmp;
	REGINFO *infop;
	MPOOLFILE *mfp;			/* The caller's file, or NULL. */
	ENV *env;
	MPOOL *c_mp;
	DB_MPOOL_BUCKET *dbht;
	size_t len;

	BH *bhp;
	MPOOLFILE *bh_mfp;		/* The candidate's file. */
	DB_MPOOL_BUCKET *hp, *hp_saved;
	db_pgno_t reuse;		/* The page whose buffer goes first. */
	void *p;
	size_t freed_space;
	uint64_t total_buckets, buffers;
	uint64_t clean_evicted, dirty_evicted;
	uint32_t bucket_priority, buckets, high_priority, put_counter;
	int aggressive, alloc_freeze, b_lock, frozen, giveup, h_locked;
	int refreshed, write_err, write_failed;
	int count_kept, keep_count;	/* The victim's count in mfp kept. */
} MP_ALLOC;

/*
 * The phases of an allocation: ALLOC_DONE ends it with the memory in
 * p.  A phase that fails returns its error and names no next phase.
 */
typedef enum {
	ALLOC_TRY, ALLOC_REUSE, ALLOC_NEXT_BUCKET, ALLOC_SEARCH, ALLOC_EVICT,
	ALLOC_RECLAIM, ALLOC_FROZEN, ALLOC_PASS, ALLOC_MORE, ALLOC_LOCK,
	ALLOC_FOUND_UNLOCK, ALLOC_FOUND, ALLOC_DONE
} mp_alloc_step;

/* A phase's way on: the next phase, no error. */
static inline int
__memp_alloc_next(mp_alloc_step *stepp, mp_alloc_step next)
{
	*stepp = next;
	return (0);
}

/*
 * Try: with the region locked, take len bytes from the region allocator
 * (a buffer comes with its latch).  Without room the region is unlocked
 * and a scan of the buckets starts, unless the allocation gives up: the
 * last pass released nothing, or the region holds no buffer to evict.
 * A dirty buffer's write error is returned in place of ENOMEM then.
 */
static int
__memp_alloc_try(MP_ALLOC *a, mp_alloc_step *stepp)
{
	BH *bhp;
	ENV *env;
	MPOOL *c_mp;
	void *p;
	int ret, t_ret;

	env = a->env;
	c_mp = a->c_mp;
	p = NULL;
	if ((ret = __env_region_alloc(a->infop, a->len, &p)) == 0) {
		a->p = p;
		if (a->mfp == NULL)
			return (__memp_alloc_next(stepp, ALLOC_FOUND_UNLOCK));
		bhp = (BH *)p;
		bhp->mtx_buf = MUTEX_INVALID;
		if ((ret = __mutex_alloc(env,
		    MUTEX_KIND_MPOOL_BH, DB_MUTEX_SHARED, &bhp->mtx_buf)) == 0) {
			++c_mp->stat.st_page_count;
			return (__memp_alloc_next(stepp, ALLOC_FOUND_UNLOCK));
		}
		/* No latch: as if there had been no room. */
		__memp_region_chunk_free(a->infop, p);
		a->p = NULL;
	}
	/* No room for a buffer: the next ones skip this try (alloc_full). */
	if (a->mfp != NULL &&
	    __atomic_load_n(&c_mp->alloc_full, __ATOMIC_RELAXED) == 0)
		__atomic_store_n(&c_mp->alloc_full, 1, __ATOMIC_RELAXED);
	if ((t_ret = MUTEX_UNLOCK(env, c_mp->mtx_region)) != 0)
		return (t_ret);
	if (a->giveup || c_mp->stat.st_page_count == 0) {
		if (a->write_err != 0) {
			__db_err(env, a->write_err,
			    "unable to allocate space from the buffer cache: a dirty page could not be written");
			return (a->write_err);
		}
		__db_err(env, ret,
		    "unable to allocate space from the buffer cache");
		return (ret);
	}

	/* Start a scan, the first time with the named page's buffer. */
	a->freed_space = 0;
	a->total_buckets += a->buckets;
	a->buckets = 0;
	return (__memp_alloc_next(stepp,
	    a->reuse != PGNO_INVALID ? ALLOC_REUSE : ALLOC_NEXT_BUCKET));
}

/*
 * Reuse: the region is not locked.  Latch the bucket of the page the
 * caller named, in this region, and pin that page's buffer for Evict
 * when it is clean, unpinned, neither frozen nor being read, and alone in
 * its version chain; otherwise the search of the buckets goes on as
 * usual.  It is tried once a call.
 */
static int
__memp_alloc_reuse(MP_ALLOC *a, mp_alloc_step *stepp)
{
	BH *bhp;
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	REGINFO *infop;
	db_pgno_t pgno;
	roff_t mf_offset;
	uint32_t bucket, n;
	int bad, ret;

	dbmp = a->dbmp;
	env = a->env;
	pgno = a->reuse;
	a->reuse = PGNO_INVALID;
	mf_offset = MP_MFP_OFF(dbmp, a->mfp);
	if ((ret = __memp_bucket_lookup(env, a->mfp, pgno, &infop, &hp,
	    &bucket)) != 0)
		return (ret);
	a->hp = hp;
	a->h_locked = 1;
	a->b_lock = 0;
	a->bhp = NULL;
	if (infop != a->infop || a->mfp->multiversion != 0)
		return (__memp_alloc_next(stepp, ALLOC_PASS));
	MP_CHAIN_FOREACH(infop, hp, bhp, n, bad)
		if (bhp->pgno == pgno && bhp->mfp_off == mf_offset)
			break;
	if (bad)
		return (__memp_chain_damaged(env, infop, "hash chain"));
	if (bhp == NULL || BH_REFCOUNT(bhp) != 0 ||
	    BH_FLAG_ISSET(bhp, BH_DIRTY | BH_FROZEN | BH_TRASH) ||
	    !SH_CHAIN_SINGLETON(&bhp->vc))
		return (__memp_alloc_next(stepp, ALLOC_PASS));
	a->bhp = bhp;
	__memp_pin(bhp);
	return (__memp_alloc_next(stepp, ALLOC_EVICT));
}

/*
 * Next bucket: the region is not locked.  Take the next bucket of the
 * scan and latch it shared when it holds buffers; after a whole circle
 * that freed nothing, try again harder (the pass levels of the file
 * comment) and go back to the region allocator.
 */
static int
__memp_alloc_next_bucket(MP_ALLOC *a, mp_alloc_step *stepp)
{
	ENV *env;
	MPOOL *c_mp;
	int ret;

	env = a->env;
	c_mp = a->c_mp;
	/* The count is read as a hint. */
	if (__atomic_load_n(&c_mp->stat.st_page_count, __ATOMIC_RELAXED) == 0)
		return (__memp_alloc_next(stepp, ALLOC_LOCK));
	a->hp = &a->dbht[__memp_next_bucket(a->dbmp, c_mp)];

	/* A whole circle of buckets: try again, harder. */
	if (a->buckets++ == c_mp->htab_buckets) {
		if (a->freed_space > 0)
			return (__memp_alloc_next(stepp, ALLOC_LOCK));
		switch (++a->aggressive) {
		case 1:
			break;
		case 2:
			a->put_counter = __memp_put_count(c_mp);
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
			a->aggressive = 1;
			if (a->put_counter == __memp_put_count(c_mp))
				a->giveup = 1;
			break;
		}
		return (__memp_alloc_next(stepp, ALLOC_LOCK));
	}

	if (__sh_empty(&a->hp->hash_bucket))
		return (__memp_alloc_next(stepp, ALLOC_NEXT_BUCKET));
	if ((ret = MUTEX_READLOCK(env, a->hp->mtx_hash)) != 0)
		return (ret);
	a->h_locked = 1;
	a->b_lock = 0;
	return (__memp_alloc_next(stepp, ALLOC_SEARCH));
}

/*
 * Search, the bucket latched shared: pin the best candidate of the
 * bucket, the unpinned, unfrozen version of lowest priority (below the
 * threshold on the first pass) over every version chain; an obsolete
 * oldest version is taken at once.  The candidate is evicted when it
 * ranks below the best one of the previous non-empty bucket, else the
 * search moves back to that bucket.
 */
static int
__memp_alloc_search(MP_ALLOC *a, mp_alloc_step *stepp)
{
	BH *bhp, *current_bhp, *mvcc_bhp, *oldest_bhp;
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp, *hp_tmp;
	ENV *env;
	MPOOL *c_mp;
	REGINFO *infop;
	uint32_t nchain, nversion, priority;
	int ret;

	dbmp = a->dbmp;
	env = a->env;
	c_mp = a->c_mp;
	infop = a->infop;
	hp = a->hp;
	a->bhp = bhp = NULL;
	nchain = 0;
	for (current_bhp = BH_FIRST(hp);
	    current_bhp != NULL; current_bhp = BH_NEXT(current_bhp)) {
		if (__memp_chain_bad(infop, current_bhp, ++nchain))
			return (__memp_chain_damaged(env, infop, "hash chain"));
		oldest_bhp = current_bhp;
		nversion = 0;
		for (mvcc_bhp = current_bhp;
		    mvcc_bhp != NULL; mvcc_bhp = BH_OLDER(mvcc_bhp)) {
			if (mvcc_bhp != current_bhp &&
			    __memp_chain_bad(infop, mvcc_bhp, ++nversion))
				return (__memp_chain_damaged(env, infop,
				    "hash chain"));
			oldest_bhp = mvcc_bhp;
			if (BH_REFCOUNT(mvcc_bhp) == 0 &&
			    !BH_FLAG_ISSET(mvcc_bhp, BH_FROZEN) &&
			    (a->aggressive > 0 ||
			    mvcc_bhp->priority < a->high_priority) &&
			    (bhp == NULL ||
			    mvcc_bhp->priority < bhp->priority)) {
				if (bhp != NULL)
					(void)__memp_unpin(bhp);
				a->bhp = bhp = mvcc_bhp;
				__memp_pin(bhp);
			}
		}

		/* An obsolete oldest version goes first. */
		if (oldest_bhp != bhp && (oldest_bhp != current_bhp ||
		    BH_FLAG_ISSET(oldest_bhp, BH_FROZEN))) {
			if (!BH_OBSOLETE(dbmp, hp, oldest_bhp) &&
			    !a->refreshed) {
				if ((ret = __txn_oldest_snapshot_lsn(env,
				    &hp->old_reader)) != 0)
					return (ret);
				a->refreshed = 1;
			}
			if (BH_OBSOLETE(dbmp, hp, oldest_bhp)) {
				if (bhp != NULL)
					(void)__memp_unpin(bhp);
				a->bhp = bhp = oldest_bhp;
				__memp_pin(bhp);
				return (__memp_alloc_next(stepp, ALLOC_EVICT));
			}
		}
	}

	if (bhp == NULL)
		return (__memp_alloc_next(stepp, ALLOC_PASS));

	priority = bhp->priority;
	if (c_mp->lru_reset_bucket != 0 &&
	    (uint32_t)(hp - a->dbht) >= c_mp->lru_reset_bucket)
		priority += MP_RESET_SHIFT;

	/* Compare with the best buffer of the previous non-empty bucket. */
	if (a->hp_saved == NULL) {
		a->hp_saved = hp;
		a->bucket_priority = priority;
		return (__memp_alloc_next(stepp, ALLOC_PASS));
	}
	if (a->bucket_priority < priority && a->hp_saved != hp) {
		(void)__memp_unpin(bhp);
		a->bhp = NULL;
		a->h_locked = 0;
		if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
			return (ret);
		hp_tmp = a->hp_saved;
		a->hp_saved = hp;
		a->bucket_priority = priority;
		a->hp = hp = hp_tmp;
		if ((ret = MUTEX_READLOCK(env, hp->mtx_hash)) != 0)
			return (ret);
		a->h_locked = 1;
		return (__memp_alloc_next(stepp, ALLOC_SEARCH));
	}
	return (__memp_alloc_next(stepp, ALLOC_EVICT));
}

/*
 * Evict: the bucket's latch is given up and the candidate's latch tried
 * (never waited for); the buffer is used only while its own pin is the
 * only one.  A dirty buffer is written; in a multiversion file an old
 * version is kept, frozen or dropped.  Then the bucket is latched
 * exclusively for the unlink.
 */
static int
__memp_alloc_evict(MP_ALLOC *a, mp_alloc_step *stepp)
{
	BH *bhp;
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	int ret, t_ret;

	dbmp = a->dbmp;
	env = a->env;
	hp = a->hp;
	bhp = a->bhp;
	++a->buffers;
	a->hp_saved = NULL;
	a->h_locked = 0;
	if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
		return (ret);

	if (BH_REFCOUNT(bhp) > 1)
		return (__memp_alloc_next(stepp, ALLOC_PASS));
	if ((ret = MUTEX_TRYLOCK(env, bhp->mtx_buf)) != 0) {
		if (ret != DB_LOCK_NOTGRANTED)
			return (ret);
		return (__memp_alloc_next(stepp, ALLOC_PASS));
	}
	BH_FLAG_SET(bhp, BH_EXCLUSIVE);
	a->b_lock = 1;
	if (BH_REFCOUNT(bhp) != 1)
		return (__memp_alloc_next(stepp, ALLOC_PASS));
	if (((uint32_t)bhp->mfp_off & 7) != 0 ||
	    !__env_roff_valid(MP_REG0(dbmp), bhp->mfp_off, sizeof(MPOOLFILE)))
		return (__memp_chain_damaged(env, a->infop,
		    "buffer's file record"));
	a->bh_mfp = MP_MFP(dbmp, bhp->mfp_off);

	/* Write a dirty buffer. */
	a->write_failed = 0;
	if (BH_FLAG_ISSET(bhp, BH_DIRTY)) {
		if ((t_ret = __memp_buffer_write(dbmp,
		    hp, a->bh_mfp, bhp, 0)) == 0)
			++a->dirty_evicted;
		else {
			a->write_failed = 1;
			/* EPERM: not this process's to write; no fault. */
			if (t_ret != EPERM && a->write_err == 0)
				a->write_err = t_ret;
		}
	} else
		++a->clean_evicted;

	/* Multiversion files: keep, freeze or drop old versions. */
	a->frozen = 0;
	if (!a->write_failed && a->bh_mfp->multiversion != 0) {
		if (!a->refreshed && SH_CHAIN_HASNEXT(&bhp->vc) &&
		    !BH_OBSOLETE(dbmp, hp, bhp)) {
			if ((ret = MUTEX_READLOCK(env, hp->mtx_hash)) != 0)
				return (ret);
			(void)__txn_oldest_snapshot_lsn(env, &hp->old_reader);
			if ((ret = MUTEX_UNLOCK(env, hp->mtx_hash)) != 0)
				return (ret);
			a->refreshed = 1;
		}
		if ((!SH_CHAIN_HASPREV(&bhp->vc) ||
		    SH_CHAIN_HASNEXT(&bhp->vc)) &&
		    BH_OBSOLETE(dbmp, hp, bhp))
			;
		else {
			if (a->aggressive == 0 ||
			    BH_FLAG_ISSET(bhp, BH_DIRTY | BH_FROZEN))
				return (__memp_alloc_next(stepp, ALLOC_PASS));
			ret = __memp_bh_freeze(dbmp,
			    a->infop, hp, bhp, &a->alloc_freeze);
			if (ret == 0)
				a->frozen = 1;
			else if (ret != EBUSY && ret != EIO &&
			    ret != ENOMEM && ret != ENOSPC)
				return (ret);
		}
	}

	/* Unlinking needs the bucket exclusively. */
	if ((ret = MUTEX_LOCK(env, hp->mtx_hash)) != 0)
		return (ret);
	a->h_locked = 1;
	return (__memp_alloc_next(stepp, ALLOC_RECLAIM));
}

/*
 * Reclaim, the bucket latched exclusively: a buffer whose write failed
 * is passed by with a raised priority; one that is still in use, dirty
 * or still visible stays.  Otherwise the buffer goes: its memory to the
 * caller when the page sizes agree, back to the region allocator when
 * they do not, or into frozen headers when the freeze took the last free
 * one.  A frozen header is left to ALLOC_FROZEN.
 */
static int
__memp_alloc_reclaim(MP_ALLOC *a, mp_alloc_step *stepp)
{
	BH *bhp;
	BH_FROZEN_BLOCK *block;
	BH_FROZEN_HDR *frozen_bhp;
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	MPOOL *c_mp;
	uint32_t pagesize;
	uint8_t *end;
	void *p;
	int ret;

	dbmp = a->dbmp;
	env = a->env;
	c_mp = a->c_mp;
	hp = a->hp;
	bhp = a->bhp;
	if (a->write_failed) {
		/* Pass it by in the next searches. */
		if (a->aggressive > 0 || bhp->priority < c_mp->lru_count)
			bhp->priority =
			    c_mp->lru_count + c_mp->stat.st_page_count / 10;
		return (__memp_alloc_next(stepp, ALLOC_PASS));
	}
	if (BH_REFCOUNT(bhp) != 1 || BH_FLAG_ISSET(bhp, BH_DIRTY))
		return (__memp_alloc_next(stepp, ALLOC_PASS));
	if (!a->frozen && ((SH_CHAIN_HASPREV(&bhp->vc) &&
	    !SH_CHAIN_HASNEXT(&bhp->vc)) ||
	    !BH_OBSOLETE(dbmp, hp, bhp)))
		return (__memp_alloc_next(stepp, ALLOC_PASS));
	if (BH_FLAG_ISSET(bhp, BH_FROZEN))
		return (__memp_alloc_next(stepp, ALLOC_FROZEN));

	pagesize = MFP_PAGESIZE(a->bh_mfp);
	/* The free gives up both latches and our pin. */
	a->h_locked = a->b_lock = 0;
	a->bhp = NULL;
	if (!a->alloc_freeze &&
	    a->mfp != NULL && MFP_PAGESIZE(a->mfp) == pagesize) {
		/*
		 * Same size: the caller gets this buffer's memory.  A page
		 * of the caller's own file leaves its count in the file for
		 * the page that takes its place, when the caller asked: a
		 * miss then moves no count every miss of every thread moves.
		 */
		a->count_kept = a->keep_count && a->bh_mfp == a->mfp;
		ret = __memp_buffer_free(dbmp,
		    a->infop, a->count_kept ? NULL : a->bh_mfp, hp, bhp, 0);
		if (ret != 0) {
			if (a->count_kept)
				(void)__memp_block_count_put(dbmp, a->mfp);
			a->count_kept = 0;
			return (ret);
		}
		a->p = bhp;
		return (__memp_alloc_next(stepp, ALLOC_FOUND));
	}
	if (!a->alloc_freeze) {
		a->freed_space += pagesize + MP_FREED_OVERHEAD;
		if ((ret = __memp_buffer_free(dbmp,
		    a->infop, a->bh_mfp, hp, bhp, BH_FREE_MEMORY)) != 0)
			return (ret);
		if (a->aggressive > 1)
			a->aggressive = 1;
		return (__memp_alloc_next(stepp, ALLOC_MORE));
	}

	/*
	 * The freeze took the last free frozen header: turn this buffer into
	 * headers.  Its latch goes back to the mutex region and it no longer
	 * counts as a buffer.
	 */
	p = bhp;
	if ((ret = __memp_buffer_free(dbmp,
	    a->infop, a->bh_mfp, hp, bhp, 0)) != 0)
		return (ret);
	if ((ret = __mutex_free(env, &((BH *)p)->mtx_buf)) != 0)
		return (ret);
	if ((ret = MUTEX_LOCK(env, c_mp->mtx_region)) != 0)
		return (ret);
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
	if ((ret = MUTEX_UNLOCK(env, c_mp->mtx_region)) != 0)
		return (ret);
	a->alloc_freeze = 0;
	if ((ret = MUTEX_READLOCK(env, hp->mtx_hash)) != 0)
		return (ret);
	a->h_locked = 1;
	return (__memp_alloc_next(stepp, ALLOC_SEARCH));
}

/*
 * Frozen: a frozen header, obsolete or alone in its chain, with the
 * bucket latched exclusively.  One whose image was not thawed is thawed
 * away (dropping the image, our pin and both latches); a thawed one goes
 * back to the region's free headers once its last pin is gone.  The
 * search of the bucket starts over.
 */
static int
__memp_alloc_frozen(MP_ALLOC *a, mp_alloc_step *stepp)
{
	BH *bhp;
	ENV *env;
	MPOOL *c_mp;
	int ret;

	env = a->env;
	c_mp = a->c_mp;
	bhp = a->bhp;
	a->bhp = NULL;
	a->b_lock = 0;
	a->alloc_freeze = 0;
	if (!BH_FLAG_ISSET(bhp, BH_THAWED)) {
		a->h_locked = 0;
		if ((ret = __memp_bh_thaw(a->dbmp,
		    a->infop, a->hp, bhp, NULL)) != 0)
			return (ret);
		if ((ret = MUTEX_READLOCK(env, a->hp->mtx_hash)) != 0)
			return (ret);
		a->h_locked = 1;
		return (__memp_alloc_next(stepp, ALLOC_SEARCH));
	}
	BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
	if (__memp_unpin(bhp) == 0) {
		if ((ret = MUTEX_UNLOCK(env, bhp->mtx_buf)) != 0)
			return (ret);
		if ((ret = MUTEX_LOCK(env, c_mp->mtx_region)) != 0)
			return (ret);
		__sh_insert_tail(&c_mp->frozen_free, &bhp->bucket_link);
		if ((ret = MUTEX_UNLOCK(env, c_mp->mtx_region)) != 0)
			return (ret);
	} else if ((ret = MUTEX_UNLOCK(env, bhp->mtx_buf)) != 0)
		return (ret);
	return (__memp_alloc_next(stepp, ALLOC_SEARCH));
}

/* Pass: the candidate stays; give back its pin, its latch, the bucket. */
static int
__memp_alloc_pass(MP_ALLOC *a, mp_alloc_step *stepp)
{
	BH *bhp;
	ENV *env;
	int ret;

	env = a->env;
	if ((bhp = a->bhp) != NULL) {
		(void)__memp_unpin(bhp);
		if (a->b_lock) {
			BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
			a->b_lock = 0;
			if ((ret = MUTEX_UNLOCK(env, bhp->mtx_buf)) != 0) {
				a->bhp = NULL;
				return (ret);
			}
		}
		a->bhp = NULL;
	}
	if (a->h_locked) {
		a->h_locked = 0;
		if ((ret = MUTEX_UNLOCK(env, a->hp->mtx_hash)) != 0)
			return (ret);
	}
	return (__memp_alloc_next(stepp, ALLOC_MORE));
}

/* More: scan on until three requests' worth was freed, then try again. */
static int
__memp_alloc_more(MP_ALLOC *a, mp_alloc_step *stepp)
{
	return (__memp_alloc_next(stepp, a->freed_space < 3 * a->len ?
	    ALLOC_NEXT_BUCKET : ALLOC_LOCK));
}

/* Lock: take the region's mutex for the next try. */
static int
__memp_alloc_lock(MP_ALLOC *a, mp_alloc_step *stepp)
{
	int ret;

	if ((ret = MUTEX_LOCK(a->env, a->c_mp->mtx_region)) != 0)
		return (ret);
	return (__memp_alloc_next(stepp, ALLOC_TRY));
}

/*
 * The buckets the thread's scan will look at next, warmed for its next
 * allocation: a miss costs an allocation, and each bucket header, buffer
 * header and latch it looks at is otherwise a cold cache line, met one
 * after another.
 * The bucket headers were warmed by the previous allocation, so their
 * first buffers' addresses read here cost nothing; the headers further on
 * are warmed for the allocation after the next one.  The chain offsets
 * are read without the bucket latch: they serve only as prefetch
 * addresses, and a prefetch never faults.
 */
#define	MP_ALLOC_WARM	4

/*
 * The i-th bucket the thread's scan looks at next: the rest of its claim,
 * then the buckets from the region's scan position at on.
 */
static inline uint32_t
__memp_alloc_ahead(const DB_MPOOL *dbmp, MPOOL *c_mp, uint32_t at,
    uint32_t i)
{
	struct __mp_alloc_claim *cl;
	uint32_t left, n;

	cl = &__memp_claim;
	n = c_mp->htab_buckets;
	left = __memp_claim_live(cl, dbmp, c_mp) ? cl->end - cl->next : 0;
	return (i < left ? cl->next + i : (at + i - left) % n);
}

static void
__memp_alloc_warm(MP_ALLOC *a)
{
	DB_MPOOL_BUCKET *hp;
	DB_SH_LINK *l;
	MPOOL *c_mp;
	int64_t first;
	uint32_t at, i, n;

	c_mp = a->c_mp;
	n = c_mp->htab_buckets;
	at = __atomic_load_n(&c_mp->last_checked, __ATOMIC_RELAXED);
	if (at >= n)
		at = 0;
	for (i = 0; i < MP_ALLOC_WARM; ++i) {
		hp = &a->dbht[__memp_alloc_ahead(a->dbmp, c_mp, at, i)];
		__mutex_prefetch(a->env, hp->mtx_hash);
		first = __atomic_load_n(&hp->hash_bucket.first,
		    __ATOMIC_RELAXED);
		if (first != SH_NONE) {
			l = __sh_at(&hp->hash_bucket, first);
			__builtin_prefetch(SH_ELEM(l, BH, bucket_link), 1);
			__builtin_prefetch((uint8_t *)SH_ELEM(l,
			    BH, bucket_link) + 64, 1);
		}
		__builtin_prefetch(&a->dbht[__memp_alloc_ahead(a->dbmp, c_mp,
		    at, i + MP_ALLOC_WARM)], 0);
	}
}

/* Found: the region's mutex given up when held, the statistics counted. */
static int
__memp_alloc_found(MP_ALLOC *a, int unlock, mp_alloc_step *stepp)
{
	MPOOL *c_mp;
	int ret;

	c_mp = a->c_mp;
	if (unlock && (ret = MUTEX_UNLOCK(a->env, c_mp->mtx_region)) != 0)
		return (ret);
	a->total_buckets += a->buckets;
	if (a->total_buckets > c_mp->stat.st_alloc_max_buckets)
		c_mp->stat.st_alloc_max_buckets = a->total_buckets;
	if (a->buffers > c_mp->stat.st_alloc_max_pages)
		c_mp->stat.st_alloc_max_pages = a->buffers;
	if (a->total_buckets != 0)
		__memp_alloc_warm(a);
	return (__memp_alloc_next(stepp, ALLOC_DONE));
}

/* Add n to a stripe's counter, when there is something to add. */
static inline void
__memp_alloc_add(uint64_t *counter, uint64_t n)
{
	if (n != 0)
		(void)__atomic_add_fetch(counter, n, __ATOMIC_RELAXED);
}

/*
 * The counts of an allocation, added to the thread's stripe at its end,
 * one after the other: each add is a locked instruction, which waits for
 * the thread's earlier stores, and back to back only the first waits.
 * The buckets and buffers looked at count when the allocation succeeded.
 */
static void
__memp_alloc_count(MP_ALLOC *a, int found)
{
	MPOOL_STRIPE *st;

	st = &a->c_mp->stripes[__memp_stripe()];
	__memp_alloc_add(&st->allocs, 1);
	__memp_alloc_add(&st->clean_evicted, a->clean_evicted);
	__memp_alloc_add(&st->dirty_evicted, a->dirty_evicted);
	if (found) {
		__memp_alloc_add(&st->alloc_buckets, a->total_buckets);
		__memp_alloc_add(&st->alloc_pages, a->buffers);
	}
}

/*
 * __memp_alloc_release --
 *	The exit of an allocation that failed, the region not locked: give
 *	back the candidate's pin and latch and the bucket's latch.
 */
static int
__memp_alloc_release(MP_ALLOC *a, int ret)
{
	if (a->bhp != NULL) {
		(void)__memp_unpin(a->bhp);
		if (a->b_lock) {
			BH_FLAG_CLR(a->bhp, BH_EXCLUSIVE);
			(void)MUTEX_UNLOCK(a->env, a->bhp->mtx_buf);
		}
	}
	if (a->h_locked)
		(void)MUTEX_UNLOCK(a->env, a->hp->mtx_hash);
	return (ret);
}

static int __memp_buffer_alloc_in(DB_MPOOL *dbmp, REGINFO *infop,
    MPOOLFILE *mfp, size_t len, db_pgno_t reuse, int *countedp,
    roff_t *offsetp, void *retp);

/*
 * __memp_buffer_alloc --
 *	Allocate len bytes (a buffer for a page of mfp when mfp is given) from
 *	cache region infop.  A buffer comes back with a valid, unlocked
 *	mtx_buf; its other header fields are the caller's to set.  The
 *	allocation runs its phases, each a function that names the next,
 *	from a first try of the region allocator to ALLOC_DONE.
 */
int
__memp_buffer_alloc(DB_MPOOL *dbmp, REGINFO *infop, MPOOLFILE *mfp,
    size_t len, roff_t *offsetp, void *retp)
{
	return (__memp_buffer_alloc_in(dbmp,
	    infop, mfp, len, PGNO_INVALID, NULL, offsetp, retp));
}

/*
 * __memp_buffer_alloc_reuse --
 *	__memp_buffer_alloc of a buffer for a page of mfp that, once the
 *	region allocator has no room, takes the buffer of mfp's page reuse
 *	first when it can go (the file comment): a scan names the page it
 *	read in last.  PGNO_INVALID names none.  With countedp, a buffer
 *	that held a page of mfp may keep its count in mfp (*countedp 1).
 */
int
__memp_buffer_alloc_reuse(DB_MPOOL *dbmp, REGINFO *infop, MPOOLFILE *mfp,
    db_pgno_t reuse, int *countedp, void *retp)
{
	return (__memp_buffer_alloc_in(dbmp,
	    infop, mfp, 0, reuse, countedp, NULL, retp));
}

static int
__memp_buffer_alloc_in(DB_MPOOL *dbmp, REGINFO *infop, MPOOLFILE *mfp,
    size_t len, db_pgno_t reuse, int *countedp, roff_t *offsetp, void *retp)
{
	MP_ALLOC a;
	mp_alloc_step step;
	int ret;

	memset(&a, 0, sizeof(a));
	a.reuse = mfp != NULL ? reuse : PGNO_INVALID;
	a.dbmp = dbmp;
	a.infop = infop;
	a.mfp = mfp;
	a.env = dbmp->env;
	a.c_mp = (MPOOL *)infop->primary;
	a.dbht = MP_HTAB(infop);
	a.len = len;
	a.keep_count = mfp != NULL && countedp != NULL;
	if (countedp != NULL)
		*countedp = 0;

	if (mfp != NULL)
		a.len = MFP_PAGESIZE(mfp) + sizeof(BH);

	if (mfp != NULL &&
	    __atomic_load_n(&a.c_mp->alloc_full, __ATOMIC_RELAXED) != 0 &&
	    __atomic_load_n(&a.c_mp->stat.st_page_count,
	    __ATOMIC_RELAXED) != 0) {
		/*
		 * The region allocator had no room at its last try and none
		 * of the region was freed since: start with the scan, as a
		 * failed try would, without the region's mutex.  The clock
		 * and the count are read as hints for the first pass's
		 * threshold; a scan that frees memory of another size, or
		 * that wins nothing in a circle, tries the allocator again.
		 */
		a.high_priority = __atomic_load_n(&a.c_mp->lru_count,
		    __ATOMIC_RELAXED) - __atomic_load_n(
		    &a.c_mp->stat.st_page_count, __ATOMIC_RELAXED) / 10;
		step = a.reuse != PGNO_INVALID ?
		    ALLOC_REUSE : ALLOC_NEXT_BUCKET;
		ret = 0;
	} else {
		if ((ret = MUTEX_LOCK(a.env, a.c_mp->mtx_region)) != 0)
			return (ret);
		a.high_priority =
		    a.c_mp->lru_count - a.c_mp->stat.st_page_count / 10;
		step = ALLOC_TRY;
	}
	while (ret == 0 && step != ALLOC_DONE) {
		switch (step) {
		case ALLOC_TRY:
			ret = __memp_alloc_try(&a, &step);
			break;
		case ALLOC_REUSE:
			ret = __memp_alloc_reuse(&a, &step);
			break;
		case ALLOC_NEXT_BUCKET:
			ret = __memp_alloc_next_bucket(&a, &step);
			break;
		case ALLOC_SEARCH:
			ret = __memp_alloc_search(&a, &step);
			break;
		case ALLOC_EVICT:
			ret = __memp_alloc_evict(&a, &step);
			break;
		case ALLOC_RECLAIM:
			ret = __memp_alloc_reclaim(&a, &step);
			break;
		case ALLOC_FROZEN:
			ret = __memp_alloc_frozen(&a, &step);
			break;
		case ALLOC_PASS:
			ret = __memp_alloc_pass(&a, &step);
			break;
		case ALLOC_MORE:
			ret = __memp_alloc_more(&a, &step);
			break;
		case ALLOC_LOCK:
			ret = __memp_alloc_lock(&a, &step);
			break;
		case ALLOC_FOUND_UNLOCK:
		case ALLOC_FOUND:
			ret = __memp_alloc_found(&a,
			    step == ALLOC_FOUND_UNLOCK, &step);
			break;
		case ALLOC_DONE:
			break;
		}
	}
	__memp_alloc_count(&a, ret == 0);
	if (ret != 0)
		return (__memp_alloc_release(&a, ret));
	if (offsetp != NULL)
		*offsetp = R_OFFSET(infop, a.p);
	if (countedp != NULL)
		*countedp = a.count_kept;
	*(void **)retp = a.p;
	return (0);
}
