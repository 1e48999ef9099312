/*
 * mp/mp_optimistic.cpp --
 *	Reads of cached pages without the buffer latch or a pin.  A reader
 *	finds the buffer with its bucket latched shared and keeps the bucket
 *	until it is done with the page: a buffer leaves its chain (eviction,
 *	discard, free) only under the bucket latched exclusively, so the
 *	buffer stays this page's for as long as the view is held.  What the
 *	bucket cannot hold back is a writer: every holder of the buffer latch
 *	exclusively sets BH_EXCLUSIVE, which advances the buffer's version
 *	word (BH_FLAG_SET), so a reader that found the flag clear at the get
 *	and the same version afterwards read a page no writer touched
 *	meanwhile.
 *
 *	Only caches of one region use it (no resize moves a buffer between
 *	buckets), only files without multiversion buffers (the version a
 *	transaction may see is the single one) and only files that are not
 *	mapped.  A reader may hold the views of two pages at once (a parent
 *	and its child): both buckets shared, which is safe since no thread
 *	holds one bucket exclusively while waiting for another outside a
 *	resize.
 *
 *	A tree's root is read by every search, so its bucket latch would be
 *	the one line all readers write, and the pages below it nearly so: a
 *	handle keeps the buffers of the upper pages its searches read
 *	referenced instead (__memp_fkeep), one per slot of a small table
 *	(slot pgno % DB_MPOOLFILE_OPT_KEPT; a page whose slot holds another
 *	is read through its bucket), from their first search until the
 *	handle's cache file closes, and searches take their views through
 *	those buffers with no latch at all.  The reference keeps a buffer
 *	from being evicted or given to another page; whether it still holds
 *	the page's current image is checked at each view (a freed or revived
 *	page, a page that left the tree's upper levels), and the version
 *	check covers writers as for any view.  The references go at the
 *	handle's close, when no thread reads through the handle any more; no
 *	resize can ask for them earlier, since only caches of one region use
 *	views.  Kept pages are among the kept buffers a region bounds to a
 *	quarter of its own, so handles in a small cache cannot fill it: a
 *	handle refused reads through the buckets, and asks again once the
 *	cache holds twice the buffers it held at the refusal (a cache still
 *	filling).
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* Whether pages of dbmfp may be read through a view. */
int
__memp_opt_usable(DB_MPOOLFILE *dbmfp)
{
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;

	mfp = dbmfp->mfp;
	dbmp = dbmfp->env->mp_handle;
	return (mfp != NULL && dbmfp->addr == NULL &&
	    MP_MPOOL0(dbmp)->max_nreg == 1 &&
	    __atomic_load_n(&mfp->multiversion, __ATOMIC_ACQUIRE) == 0 &&
	    mfp->deadfile == 0);
}

/*
 * Take a view of bhp when it holds a plain current image no writer
 * holds: its version is read before its flags, so a writer that latches
 * it later moves the version the view keeps.
 */
static int
__memp_opt_take(DB_MPOOLFILE *dbmfp, BH *bhp, MP_OPT_VIEW *vp, void *addrp)
{
	vp->version = __atomic_load_n(&bhp->opt_version, __ATOMIC_ACQUIRE);
	if (BH_FLAG_ISSET(bhp, BH_EXCLUSIVE | BH_FREED | BH_FROZEN |
	    BH_TRASH | BH_THAWED) || BH_NEWER(bhp) != NULL ||
	    BH_OLDER(bhp) != NULL)
		return (0);
	(void)__atomic_add_fetch(&dbmfp->mfp->hit_stripes[
	    __memp_stripe() * 8], 1, __ATOMIC_RELAXED);
	vp->bhp = bhp;
	*(void **)addrp = BH_BUF(bhp);
	return (1);
}

/*
 * Warm a buffer's header and the head of its image (the page header and
 * the start of the item index), the first lines a view's reader needs,
 * so their misses overlap.  bhp may be stale or NULL: a prefetch never
 * faults.
 */
static inline void
__memp_opt_prefetch_bh(BH *bhp)
{
	if (bhp == NULL)
		return;
	__builtin_prefetch(bhp);
	__builtin_prefetch(BH_BUF(bhp));
	__builtin_prefetch(BH_BUF(bhp) + 64);
	__builtin_prefetch(BH_BUF(bhp) + 128);
}

/*
 * __memp_opt_prefetch --
 *	Warm what a later __memp_opt_get of pgno reads, in two steps (the
 *	second reads the bucket the first asked for): 0 the page's bucket,
 *	1 the bucket latch's word, the chain's first buffer and the head of
 *	its image.  Nothing is latched: the addresses read are hints only.
 */
void
__memp_opt_prefetch(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, int step)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	MPOOL *mp0;

	dbmp = dbmfp->env->mp_handle;
	mp0 = MP_MPOOL0(dbmp);
	if (dbmfp->mfp == NULL || mp0->max_nreg != 1)
		return;
	hp = &MP_HTAB(MP_REG0(dbmp))[__memp_bucket_of(__memp_page_hash(
	    MP_MFP_OFF(dbmp, dbmfp->mfp), pgno), mp0->total_buckets)];
	if (step == 0) {
		__builtin_prefetch(hp);
		return;
	}
	__mutex_prefetch(dbmfp->env, hp->mtx_hash);
	__memp_opt_prefetch_bh(BH_FIRST(hp));
}

/*
 * __memp_opt_get --
 *	A view of cached page pgno: its bucket latched shared (a thread may
 *	hold one bucket twice, for a parent and a child in one chain), the
 *	buffer and its version.  DB_PAGE_NOTFOUND when the page is not cached or a writer
 *	holds it, or its buffer is not a plain current image; nothing is
 *	held then.
 */
int
__memp_opt_get(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, MP_OPT_VIEW *vp,
    void *addrp)
{
	BH *bhp;
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	MPOOL *mp0;
	REGINFO *infop;
	roff_t mf_offset;
	uint32_t b, n;

	env = dbmfp->env;
	dbmp = env->mp_handle;
	mp0 = MP_MPOOL0(dbmp);
	infop = MP_REG0(dbmp);
	mf_offset = MP_MFP_OFF(dbmp, dbmfp->mfp);
	b = __memp_bucket_of(__memp_page_hash(mf_offset, pgno),
	    mp0->total_buckets);
	hp = &MP_HTAB(infop)[b];
	/*
	 * The chain's first buffer is warmed while the latch is taken: read
	 * unlatched, the address is a hint only.
	 */
	__memp_opt_prefetch_bh(BH_FIRST(hp));
	if (MUTEX_READLOCK(env, hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	vp->hp = hp;
	n = 0;
	for (bhp = BH_FIRST(hp); bhp != NULL; bhp = BH_NEXT(bhp)) {
		++n;
		if (bhp->pgno == pgno && bhp->mfp_off == mf_offset)
			break;
	}
	__memp_chain_stat((MPOOL *)infop->primary, n);
	if (bhp != NULL && __memp_opt_take(dbmfp, bhp, vp, addrp))
		return (0);
	vp->bhp = NULL;
	(void)__memp_opt_release(dbmfp, vp);
	return (DB_PAGE_NOTFOUND);
}

/* Whether no writer latched the view's buffer since its get. */
int
__memp_opt_valid(const MP_OPT_VIEW *vp)
{
	/* The page reads above stay above the version's load. */
	__atomic_thread_fence(__ATOMIC_ACQUIRE);
	return (__atomic_load_n(&vp->bhp->opt_version, __ATOMIC_ACQUIRE) ==
	    vp->version && !BH_FLAG_ISSET(vp->bhp, BH_EXCLUSIVE));
}

/* Give the view's bucket back. */
int
__memp_opt_release(DB_MPOOLFILE *dbmfp, MP_OPT_VIEW *vp)
{
	DB_MPOOL_BUCKET *hp;

	hp = vp->hp;
	vp->hp = NULL;
	if (hp != NULL && MUTEX_UNLOCK(dbmfp->env, hp->mtx_hash) != 0)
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

/* The buffers the cache holds. */
static uint32_t
__memp_opt_buffers(DB_MPOOLFILE *dbmfp)
{
	MPOOL *c_mp;

	c_mp = (MPOOL *)MP_REG0(dbmfp->env->mp_handle)->primary;
	return (__atomic_load_n(&c_mp->stat.st_page_count, __ATOMIC_RELAXED));
}

/*
 * Keep the buffer of page pgno in slot *slotp for the handle's views: got
 * latched shared without waiting (a writer on the page only defers this
 * to a later search), then kept.  A region with enough kept buffers
 * refuses it, and the refusal is noted with the cache's buffer count; of
 * two threads keeping a page in one slot at once the later puts its
 * reference back.
 */
static int
__memp_opt_keep(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, db_pgno_t pgno,
    void **slotp)
{
	void *addr, *expected;
	uint32_t n;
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
	expected = NULL;
	if (!__atomic_compare_exchange_n(slotp, &expected,
	    (void *)BH_OF_PAGE(addr), 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
		return (__memp_fkept_put(dbmfp, ip, addr,
		    DB_PRIORITY_UNCHANGED));
	return (0);
}

/*
 * __memp_opt_kept --
 *	A view of page pgno, one of a tree's upper pages: through the
 *	handle's kept buffer, with no latch, when its slot's buffer still
 *	holds the page's current image; else as __memp_opt_get.  *keepp is 1
 *	when the slot is empty and the cache may keep a buffer: the caller
 *	keeps the page with __memp_opt_keep_page once it holds no view (a
 *	page get waits for bucket latches a view may hold).
 */
int
__memp_opt_kept(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, MP_OPT_VIEW *vp,
    void *addrp, int *keepp)
{
	BH *bhp;
	uint32_t refused;

	bhp = (BH *)__atomic_load_n(
	    &dbmfp->opt_kept[pgno % DB_MPOOLFILE_OPT_KEPT], __ATOMIC_ACQUIRE);
	*keepp = bhp == NULL && ((refused = __atomic_load_n(
	    &dbmfp->opt_kept_refused, __ATOMIC_RELAXED)) == 0 ||
	    __memp_opt_buffers(dbmfp) / 2 >= refused);
	/* The reference keeps the buffer's page number from changing. */
	if (bhp != NULL && bhp->pgno == pgno) {
		vp->hp = NULL;
		if (__memp_opt_take(dbmfp, bhp, vp, addrp))
			return (0);
	}
	return (__memp_opt_get(dbmfp, pgno, vp, addrp));
}

/*
 * __memp_opt_kept_prefetch --
 *	Warm what a view of upper page pgno reads first: the buffer its slot
 *	keeps, or the page's bucket when the slot keeps none.
 */
void
__memp_opt_kept_prefetch(DB_MPOOLFILE *dbmfp, db_pgno_t pgno)
{
	BH *bhp;

	/* A kept buffer stays in the cache until the handle closes. */
	if ((bhp = (BH *)__atomic_load_n(&dbmfp->opt_kept[
	    pgno % DB_MPOOLFILE_OPT_KEPT], __ATOMIC_ACQUIRE)) != NULL)
		__memp_opt_prefetch_bh(bhp);
	else
		__memp_opt_prefetch(dbmfp, pgno, 0);
}

/*
 * __memp_opt_keep_page --
 *	Keep page pgno's buffer in its slot when the slot is empty; called
 *	with no view held.
 */
int
__memp_opt_keep_page(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, db_pgno_t pgno)
{
	void **slotp;

	slotp = &dbmfp->opt_kept[pgno % DB_MPOOLFILE_OPT_KEPT];
	if (__atomic_load_n(slotp, __ATOMIC_ACQUIRE) != NULL)
		return (0);
	return (__memp_opt_keep(dbmfp, ip, pgno, slotp));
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
	int ret, t_ret;

	ret = 0;
	__atomic_store_n(&dbmfp->opt_kept_refused, 0, __ATOMIC_RELAXED);
	for (i = 0; i < DB_MPOOLFILE_OPT_KEPT; ++i) {
		bhp = (BH *)__atomic_exchange_n(&dbmfp->opt_kept[i], NULL,
		    __ATOMIC_ACQ_REL);
		if (bhp != NULL && (t_ret = __memp_fkept_put(dbmfp, NULL,
		    BH_BUF(bhp), DB_PRIORITY_UNCHANGED)) != 0 && ret == 0)
			ret = t_ret;
	}
	return (ret);
}

/* The page the handle keeps in pgno's slot, or NULL. */
void *
__memp_opt_kept_page(DB_MPOOLFILE *dbmfp, db_pgno_t pgno)
{
	BH *bhp;

	bhp = (BH *)__atomic_load_n(
	    &dbmfp->opt_kept[pgno % DB_MPOOLFILE_OPT_KEPT], __ATOMIC_ACQUIRE);
	return (bhp == NULL ? NULL : BH_BUF(bhp));
}
