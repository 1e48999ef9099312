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
	if (bhp != NULL) {
		vp->version = __atomic_load_n(&bhp->opt_version,
		    __ATOMIC_ACQUIRE);
		if (!BH_FLAG_ISSET(bhp, BH_EXCLUSIVE | BH_FREED | BH_FROZEN |
		    BH_TRASH | BH_THAWED) && BH_NEWER(bhp) == NULL &&
		    BH_OLDER(bhp) == NULL) {
			(void)__atomic_add_fetch(&dbmfp->mfp->hit_stripes[
			    __memp_stripe() * 8], 1, __ATOMIC_RELAXED);
			vp->bhp = bhp;
			*(void **)addrp = BH_BUF(bhp);
			return (0);
		}
	}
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
