/*
 * mp/mp_optimistic.cpp --
 *	Reads of cached pages without the buffer latch or a pin.  A reader
 *	finds the buffer in its bucket's chain: a buffer leaves its chain
 *	(eviction, discard, free) only under the bucket latched exclusively,
 *	which also moves the bucket's sequence count, so a reader that walked
 *	the chain unlatched and finds the count unchanged after its reads
 *	read this page's buffer throughout (in a private cache, whose freed
 *	buffers go back to the heap, the reader keeps the bucket latched
 *	shared until it is done with the page instead).  What neither holds
 *	back is a writer: every holder of the buffer latch
 *	exclusively sets BH_EXCLUSIVE, which advances the buffer's version
 *	word (BH_FLAG_SET), so a reader that found the flag clear at the get
 *	and the same version afterwards read a page no writer touched
 *	meanwhile.
 *
 *	Only caches of one region use it (no resize moves a buffer between
 *	buckets), only files without multiversion buffers (the version a
 *	transaction may see is the single one) and only files that are not
 *	mapped.  A reader may hold the views of two pages at once (a parent
 *	and its child): in a private cache both buckets shared, which is safe
 *	since no thread holds one bucket exclusively while waiting for
 *	another outside a resize.
 *
 *	A tree's root is read by every search, so its bucket latch would be
 *	the one line all readers write, and the pages below it nearly so: a
 *	handle keeps the buffers of the upper pages its searches read
 *	referenced instead (__memp_fkeep), one per slot of a small table of
 *	sets of MP_OPT_KEPT_WAYS slots (page pgno in set pgno %
 *	MP_OPT_KEPT_SETS; a page whose set is full of others is read through
 *	its bucket), from their first search until the handle's cache file
 *	closes, and searches take their views through those buffers with no
 *	latch at all.  A page's slots are tried in an order of its own, the
 *	first one empty when it was kept taking it; slots are only filled
 *	while the handle is open, so a look-up that meets an empty slot
 *	before the page's knows that the page is not kept.  The reference
 *	keeps a buffer from being evicted or given to another page; whether
 *	it still holds the page's current image is checked at each view (a
 *	freed or revived page, a page that left the tree's upper levels),
 *	and the version check covers writers as for any view.  The
 *	references go at the handle's close, when no thread reads through
 *	the handle any more; no resize can ask for them earlier, since only
 *	caches of one region use views.  Kept pages are among the kept
 *	buffers a region bounds to a quarter of its own, so handles in a
 *	small cache cannot fill it: a handle refused reads through the
 *	buckets, and asks again once the cache holds twice the buffers it
 *	held at the refusal (a cache still filling).
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/*
 * __memp_opt_bucket --
 *	The bucket of page pgno of dbmfp's file in a cache of one region (the
 *	only caches views read), or NULL.
 */
DB_MPOOL_BUCKET *
__memp_opt_bucket(DB_MPOOLFILE *dbmfp, db_pgno_t pgno)
{
	DB_MPOOL *dbmp;
	MPOOL *mp0;

	dbmp = dbmfp->env->mp_handle;
	mp0 = MP_MPOOL0(dbmp);
	if (dbmfp->mfp == NULL || mp0->max_nreg != 1)
		return (NULL);
	return (&MP_HTAB(MP_REG0(dbmp))[__memp_bucket_of(__memp_page_hash(
	    MP_MFP_OFF(dbmp, dbmfp->mfp), pgno), mp0->total_buckets)]);
}

/*
 * __memp_opt_prefetch_chain --
 *	Warm the first buffer of bucket hp's chain and the head of its image
 *	(and, in a private cache, the bucket latch's word), once the bucket
 *	is warm.  Nothing is latched: the addresses read are hints only.
 */
void
__memp_opt_prefetch_chain(DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp)
{
	if (hp == NULL)
		return;
	/* Only a private cache's get takes the latch. */
	if (F_ISSET(dbmfp->env, ENV_PRIVATE))
		__mutex_prefetch(dbmfp->env, hp->mtx_hash);
	__memp_opt_prefetch_bh(BH_FIRST(hp));
}

/*
 * __memp_opt_prefetch --
 *	Warm what a later __memp_opt_get of pgno reads, in two steps (the
 *	second reads the bucket the first asked for): 0 the page's bucket,
 *	1 the chain's first buffer and the head of its image (and, in a
 *	private cache, the bucket latch's word).  Nothing is latched: the
 *	addresses read are hints only.
 */
void
__memp_opt_prefetch(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, int step)
{
	DB_MPOOL_BUCKET *hp;

	if ((hp = __memp_opt_bucket(dbmfp, pgno)) == NULL)
		return;
	if (step == 0)
		__builtin_prefetch(hp);
	else
		__memp_opt_prefetch_chain(dbmfp, hp);
}

/*
 * The unlatched walk of a bucket's chain.
 *
 *	Where the cache region is a mapping of its file (not a private
 *	cache, whose buffers go back to the process heap), a reader finds
 *	the page with no latch: it reads the bucket's sequence count, walks
 *	the chain, and reads the count again; an odd count (a change under
 *	way) or a changed one sends it to the latched walk.  The chain can
 *	change under the walk, so each link is bounded before it is
 *	followed: inside the region's mapping, 8-byte aligned, the buffer
 *	and its page image too; a longer chain than MP_OPT_CHAIN goes to the
 *	latched walk.  What the walk found stays sound only while the count
 *	stands, so a view taken this way keeps the bucket and its count, and
 *	__memp_opt_valid checks them with the buffer's version: a buffer
 *	evicted, freed or given to another page left the chain, which moved
 *	the count.
 */
#define	MP_OPT_CHAIN	16

/*
 * The buffer of the link at base + off when it lies, with a page of
 * psize bytes, inside [lo, hi); else NULL, as for the chain's end.
 */
static inline BH *
__memp_opt_link(const void *base, int64_t off, uintptr_t lo, uintptr_t hi,
    uint32_t psize, int *badp)
{
	uintptr_t bh;

	if (off == SH_NONE)
		return (NULL);
	bh = (uintptr_t)base + (uintptr_t)off - offsetof(BH, bucket_link);
	if (bh < lo || bh % 8 != 0 || bh > hi ||
	    hi - bh < (uintptr_t)sizeof(BH) + psize) {
		*badp = 1;
		return (NULL);
	}
	return ((BH *)bh);
}

/*
 * Walk hp's chain for pgno of the file at mf_offset without the latch:
 * 0 with *bhpp the buffer or NULL (not cached) and *seqp the count, or 1
 * when only the latched walk can answer.
 */
static int
__memp_opt_walk(REGINFO *infop, DB_MPOOL_BUCKET *hp, db_pgno_t pgno,
    roff_t mf_offset, uint32_t psize, BH **bhpp, uint32_t *seqp)
{
	BH *bhp;
	uintptr_t hi, lo;
	uint32_t n, seq;
	int bad;

	seq = __atomic_load_n(&hp->opt_seq, __ATOMIC_ACQUIRE);
	if (seq % 2 != 0)
		return (1);
	lo = (uintptr_t)infop->addr;
	hi = lo + infop->mapped.size;
	bad = 0;
	n = 0;
	for (bhp = __memp_opt_link(&hp->hash_bucket, __atomic_load_n(
	    &hp->hash_bucket.first, __ATOMIC_RELAXED), lo, hi, psize, &bad);
	    bhp != NULL; bhp = __memp_opt_link(&bhp->bucket_link,
	    __atomic_load_n(&bhp->bucket_link.next, __ATOMIC_RELAXED), lo, hi,
	    psize, &bad)) {
		if (++n > MP_OPT_CHAIN)
			return (1);
		if (__atomic_load_n(&bhp->pgno, __ATOMIC_RELAXED) == pgno &&
		    __atomic_load_n(&bhp->mfp_off, __ATOMIC_RELAXED) ==
		    mf_offset)
			break;
	}
	/* The chain's reads stay above the count's second load. */
	__atomic_thread_fence(__ATOMIC_ACQUIRE);
	if (bad || __atomic_load_n(&hp->opt_seq, __ATOMIC_RELAXED) != seq)
		return (1);
	__memp_chain_stat((MPOOL *)infop->primary, n);
	*bhpp = bhp;
	*seqp = seq;
	return (0);
}

/*
 * __memp_opt_get --
 *	A view of cached page pgno: its bucket walked unlatched (above), or
 *	latched shared (a thread may hold one bucket twice, for a parent and
 *	a child in one chain), the buffer and its version.  DB_PAGE_NOTFOUND
 *	when the page is not cached or a writer holds it, or its buffer is
 *	not a plain current image; nothing is held then.
 */
int
__memp_opt_get(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, MP_OPT_VIEW *vp,
    void *addrp)
{
	return (__memp_opt_get_in(dbmfp, NULL, pgno, vp, addrp));
}

/*
 * __memp_opt_get_in --
 *	__memp_opt_get with the page's bucket hp (__memp_opt_bucket) worked
 *	out already, or NULL.
 */
int
__memp_opt_get_in(DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp, db_pgno_t pgno,
    MP_OPT_VIEW *vp, void *addrp)
{
	BH *bhp;
	DB_MPOOL *dbmp;
	ENV *env;
	REGINFO *infop;
	roff_t mf_offset;
	uint32_t n, seq;
	int bad;

	env = dbmfp->env;
	dbmp = env->mp_handle;
	infop = MP_REG0(dbmp);
	mf_offset = MP_MFP_OFF(dbmp, dbmfp->mfp);
	if (hp == NULL)
		hp = &MP_HTAB(infop)[__memp_bucket_of(__memp_page_hash(
		    mf_offset, pgno), MP_MPOOL0(dbmp)->total_buckets)];
	/*
	 * The chain's first buffer is warmed while the chain is walked or
	 * the latch taken: read unlatched, the address is a hint only.
	 */
	__memp_opt_prefetch_bh(BH_FIRST(hp));
	if (!F_ISSET(env, ENV_PRIVATE) && __memp_opt_walk(infop, hp, pgno,
	    mf_offset, MFP_PAGESIZE(dbmfp->mfp), &bhp, &seq) == 0) {
		vp->hp = NULL;
		if (bhp != NULL && __memp_opt_take(dbmfp, bhp, vp, addrp)) {
			vp->hp = MP_OPT_WALKED(hp);
			vp->seq = seq;
			return (0);
		}
		vp->bhp = NULL;
		return (DB_PAGE_NOTFOUND);
	}
	if (MUTEX_READLOCK(env, hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	vp->hp = hp;
	MP_CHAIN_FOREACH(infop, hp, bhp, n, bad)
		if (bhp->pgno == pgno && bhp->mfp_off == mf_offset)
			break;
	if (bad) {
		vp->bhp = NULL;
		(void)__memp_opt_release(dbmfp, vp);
		return (__memp_chain_damaged(env, infop, "hash chain"));
	}
	__memp_chain_stat((MPOOL *)infop->primary, n);
	if (bhp != NULL && __memp_opt_take(dbmfp, bhp, vp, addrp))
		return (0);
	vp->bhp = NULL;
	(void)__memp_opt_release(dbmfp, vp);
	return (DB_PAGE_NOTFOUND);
}

/* Give the bucket back that the view holds latched (__memp_opt_release). */
int
__memp_opt_release_latch(DB_MPOOLFILE *dbmfp, MP_OPT_VIEW *vp)
{
	DB_MPOOL_BUCKET *hp;

	hp = vp->hp;
	vp->hp = NULL;
	if (hp != NULL && !MP_OPT_IS_WALKED(hp) &&
	    MUTEX_UNLOCK(dbmfp->env, hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/* The version word of a cached page's buffer. */
uint32_t
__memp_opt_version(const void *pgaddr)
{
	return (__atomic_load_n(&BH_OF_PAGE(pgaddr)->opt_version,
	    __ATOMIC_ACQUIRE));
}

/*
 * Keep the buffer of page pgno in the first empty slot of its set for the
 * handle's views: got latched shared without waiting (a writer on the
 * page only defers this to a later search), then kept.  A region with
 * enough kept buffers refuses it, and the refusal is noted with the
 * cache's buffer count.  Of two threads keeping a page at once, the later
 * finds the other's buffer in the slot it tried and puts its reference
 * back, as it does when the set filled meanwhile.
 */
static int
__memp_opt_keep(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, db_pgno_t pgno)
{
	BH *bhp;
	void *addr, *expected;
	uint32_t n, way;
	int kept, ret;

	addr = NULL;
	/* A page gone or busy meanwhile is simply not kept. */
	if ((ret = __memp_page_get(dbmfp, &pgno, ip, NULL, DB_MPOOL_NOWAIT,
	    &addr)) != 0)
		return (ret == DB_RUNRECOVERY ? ret : 0);
	if ((ret = __memp_fkeep(dbmfp, ip, addr, &kept)) != 0) {
		(void)__memp_fput(dbmfp, ip, addr, DB_PRIORITY_UNCHANGED);
		return (ret);
	}
	if (!kept) {
		n = __memp_opt_buffers(dbmfp);
		__atomic_store_n(&dbmfp->opt_kept_refused, n == 0 ? 1 : n,
		    __ATOMIC_RELAXED);
		return (__memp_fput(dbmfp, ip, addr, DB_PRIORITY_UNCHANGED));
	}
	for (way = 0; way < MP_OPT_KEPT_WAYS; ++way) {
		expected = NULL;
		if (__atomic_compare_exchange_n(
		    __memp_opt_kept_slot(dbmfp, pgno, way), &expected,
		    (void *)BH_OF_PAGE(addr), 0, __ATOMIC_ACQ_REL,
		    __ATOMIC_ACQUIRE))
			return (0);
		bhp = (BH *)expected;
		if (bhp->pgno == pgno)
			break;
	}
	return (__memp_fkept_put(dbmfp, ip, addr, DB_PRIORITY_UNCHANGED));
}

/*
 * __memp_opt_kept --
 *	A view of page pgno, one of a tree's upper pages: through the
 *	handle's kept buffer, with no latch, when the buffer it keeps for the
 *	page still holds the page's current image; else as __memp_opt_get.
 *	*keepp is 1 when the page is not kept, a slot of its set is empty and
 *	the cache may keep a buffer: the caller
 *	keeps the page with __memp_opt_keep_page once it holds no view (a
 *	page get waits for bucket latches a view may hold).
 */
int
__memp_opt_kept(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, MP_OPT_VIEW *vp,
    void *addrp, int *keepp)
{
	return (__memp_opt_kept_at(dbmfp, pgno, NULL, vp, addrp, keepp));
}

/*
 * __memp_opt_keep_page --
 *	Keep page pgno's buffer when it is not kept and a slot of its set is
 *	empty; called with no view held.
 */
int
__memp_opt_keep_page(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, db_pgno_t pgno)
{
	int empty;

	if (__memp_opt_kept_lookup(dbmfp, pgno, &empty) != NULL || !empty)
		return (0);
	return (__memp_opt_keep(dbmfp, ip, pgno));
}

/*
 * __memp_opt_kept_drop --
 *	Put back the buffers the handle keeps; called as its cache file
 *	closes, when no thread reads through the handle any more.
 */
int
__memp_opt_kept_drop(DB_MPOOLFILE *dbmfp)
{
	BH *bhp;
	uint32_t i;
	int ret;

	ret = 0;
	__atomic_store_n(&dbmfp->opt_kept_refused, 0, __ATOMIC_RELAXED);
	for (i = 0; i < DB_MPOOLFILE_OPT_KEPT; ++i) {
		bhp = (BH *)__atomic_exchange_n(&dbmfp->opt_kept[i], NULL,
		    __ATOMIC_ACQ_REL);
		if (bhp != NULL)
			DB_TRET(__memp_fkept_put(dbmfp, NULL, BH_BUF(bhp), DB_PRIORITY_UNCHANGED));
	}
	return (ret);
}

/* The page the handle keeps for page pgno, or NULL. */
void *
__memp_opt_kept_page(DB_MPOOLFILE *dbmfp, db_pgno_t pgno)
{
	BH *bhp;
	int empty;

	bhp = __memp_opt_kept_lookup(dbmfp, pgno, &empty);
	return (bhp == NULL ? NULL : BH_BUF(bhp));
}
