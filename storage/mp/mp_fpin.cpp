/*
 * mp/mp_fpin.cpp --
 *	A page a cursor keeps between its calls: the buffer's reference
 *	stays counted (it is neither evicted nor given to another page) while
 *	no latch is held, so the cursor's next call latches the same buffer
 *	again without the hash look-up.  Writers may change or free the page
 *	meanwhile: the buffer is used again only while it is still the
 *	page's current image, and a kept buffer is off the records of the
 *	thread that kept it (the cursor may go on in another thread).
 *
 *	A region lets at most a quarter of its buffers be kept, so that
 *	many idle cursors cannot fill a small cache: a cursor refused puts
 *	its page back as before.
 *
 *	A kept buffer may also be read without its latch at all
 *	(__memp_fkept_view): the reference holds the buffer to its page, so
 *	the buffer's version word (mp_optimistic.cpp) alone tells whether a
 *	writer came meanwhile.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"
#include "mutex/mut_fast.h"

/* The kept buffers of a region: the sum of its stripes' counts. */
static int64_t
__memp_kept_count(MPOOL *c_mp)
{
	int64_t n;
	uint32_t i;

	n = 0;
	for (i = 0; i < MPOOL_STRIPES; ++i)
		n += __atomic_load_n(&c_mp->stripes[i].kept,
		    __ATOMIC_RELAXED);
	return (n);
}

static inline __attribute__((always_inline)) int __memp_fkept_find(
    DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp, db_pgno_t pgno, MP_OPT_VIEW *vp,
    void *addrp, int moved);

static void
__memp_kept_add(MPOOL *c_mp, int32_t n)
{
	(void)__atomic_add_fetch(&c_mp->stripes[__memp_stripe()].kept, n,
	    __ATOMIC_RELAXED);
}

/*
 * __memp_fkeep --
 *	End a read of the page at pgaddr, latched shared by a page get,
 *	keeping the buffer's reference: *keptp is 1 when the latch was given
 *	up and the buffer is kept, 0 when the page must be put back as usual
 *	(a mapped or multiversion file, a page latched for writing, or a
 *	region with enough kept buffers).
 */
int
__memp_fkeep(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, void *pgaddr,
    int *keptp)
{
	BH *bhp;
	ENV *env;
	MPOOL *c_mp;
	REGINFO *infop;

	*keptp = 0;
	env = dbmfp->env;
	if (dbmfp->addr != NULL || F_ISSET(dbmfp, MP_PIN_RELEASE) ||
	    dbmfp->mfp->multiversion)
		return (0);
	bhp = BH_OF_PAGE(pgaddr);
	if (BH_FLAG_ISSET(bhp,
	    BH_EXCLUSIVE | BH_FREED | BH_TRASH | BH_FROZEN | BH_THAWED))
		return (0);
	infop = &env->mp_handle->reginfo[bhp->region];
	c_mp = (MPOOL *)infop->primary;
	if (__memp_kept_count(c_mp) >= (int64_t)(c_mp->stat.st_page_count / 4))
		return (0);
	if (ip != NULL)
		DB_RET(__memp_pin_unrecord(env, ip, infop, bhp));
	__memp_kept_add(c_mp, 1);
	__memp_latched_add(-1);
	*keptp = 1;
	return (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0 ? DB_RUNRECOVERY : 0);
}

/*
 * __memp_fkept_latch --
 *	Latch a kept buffer shared for the page pgno: *latchedp is 1 when
 *	it is still that page's current image (it is then an ordinary pinned
 *	page, put back with __memp_fput or kept again), 0 when it is not (it
 *	stays kept and unlatched: put it back with __memp_fkept_put).
 */
int
__memp_fkept_latch(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, void *pgaddr,
    db_pgno_t pgno, int *latchedp)
{
	BH *bhp;
	ENV *env;
	MPOOL *c_mp;
	REGINFO *infop;
	int ret;

	*latchedp = 0;
	env = dbmfp->env;
	bhp = BH_OF_PAGE(pgaddr);
	if (MUTEX_READLOCK(env, bhp->mtx_buf) != 0)
		return (DB_RUNRECOVERY);
	if (bhp->pgno != pgno || BH_NEWER(bhp) != NULL || BH_FLAG_ISSET(bhp,
	    BH_FREED | BH_TRASH | BH_FROZEN | BH_THAWED))
		return (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0 ?
		    DB_RUNRECOVERY : 0);
	infop = &env->mp_handle->reginfo[bhp->region];
	c_mp = (MPOOL *)infop->primary;
	if (ip != NULL && (ret = __memp_pin_record(env, ip, infop, bhp)) != 0) {
		(void)MUTEX_UNLOCK(env, bhp->mtx_buf);
		return (ret);
	}
	__memp_kept_add(c_mp, -1);
	__memp_latched_add(1);
	*latchedp = 1;
	return (0);
}

/*
 * __memp_fkept_get --
 *	Keep the buffer of cached page pgno without ever latching it, as
 *	__memp_fkeep leaves a latched one, with *vp a view of it: the bucket
 *	is latched shared while the buffer is found, its view taken and its
 *	reference counted (a buffer leaves its chain only under the bucket
 *	exclusively and with no reference, so it stays pgno's buffer).
 *	*addrp is the page, to be put back with __memp_fkept_put; NULL, with
 *	nothing held, when the page is not cached as a plain current image no
 *	writer holds, the file is mapped or multiversion, or the region has
 *	enough kept buffers (the caller then gets the page as usual).
 *
 *	The bucket's unlatched walk (mp_optimistic.cpp) does not serve here:
 *	a view may read a buffer that is being freed, since it only reads
 *	and checks the bucket's count afterwards, but a reference is a
 *	write.  An evictor checks the references before it moves the count,
 *	and a freed header goes back to the region's allocator, whose next
 *	block may put a page image or the allocator's own links where the
 *	count of references was: an increment found stale afterwards has
 *	already written there, and giving it back writes again.
 */
int
__memp_fkept_get(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, MP_OPT_VIEW *vp,
    void *addrp)
{
	return (__memp_fkept_find(dbmfp, NULL, pgno, vp, addrp, 0));
}

/*
 * __memp_fkept_next --
 *	__memp_fkept_get for a caller that keeps a buffer of the same handle
 *	already and gives one of the two back before it returns, with
 *	__memp_fkept_put_moved (a scan going on to the next page): one
 *	buffer stays kept and pinned through the handle, so the region's
 *	count of kept buffers and the handle's pins are left as they are and
 *	the region's limit is not asked again.  hp is pgno's bucket as
 *	__memp_fprefetch_bucket found it, or NULL.
 */
int
__memp_fkept_next(DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp, db_pgno_t pgno,
    MP_OPT_VIEW *vp, void *addrp)
{
	return (__memp_fkept_find(dbmfp, hp, pgno, vp, addrp, 1));
}

/*
 * The body of both, inline in each: moved 1 leaves the counts alone; hp,
 * when not NULL, is pgno's bucket (__memp_fprefetch_bucket: the cache has
 * one region, whose count of buckets never changes).
 */
static inline __attribute__((always_inline)) int
__memp_fkept_find(DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp, db_pgno_t pgno,
    MP_OPT_VIEW *vp, void *addrp, int moved)
{
	BH *bhp;
	DB_MPOOL *dbmp;
	ENV *env;
	MPOOL *c_mp;
	REGINFO *infop;
	roff_t mf_offset;
	uint32_t n;

	*(void **)addrp = NULL;
	env = dbmfp->env;
	if (!__memp_opt_usable(dbmfp) || F_ISSET(dbmfp, MP_PIN_RELEASE))
		return (0);
	dbmp = env->mp_handle;
	infop = MP_REG0(dbmp);
	c_mp = (MPOOL *)infop->primary;
	if (!moved && __memp_kept_count(c_mp) >=
	    (int64_t)(c_mp->stat.st_page_count / 4))
		return (0);
	mf_offset = MP_MFP_OFF(dbmp, dbmfp->mfp);
	if (hp == NULL)
		hp = &MP_HTAB(infop)[__memp_bucket_of(__memp_page_hash(
		    mf_offset, pgno), MP_MPOOL0(dbmp)->total_buckets)];
	if (__mutex_readlock_inline(env, hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	n = 0;
	for (bhp = BH_FIRST(hp); bhp != NULL; bhp = BH_NEXT(bhp)) {
		++n;
		if (bhp->pgno == pgno && bhp->mfp_off == mf_offset)
			break;
	}
	__memp_chain_stat(c_mp, n);
	if (bhp != NULL) {
		vp->hp = NULL;
		vp->bhp = bhp;
		vp->version = __atomic_load_n(&bhp->opt_version,
		    __ATOMIC_ACQUIRE);
		if (!BH_FLAG_ISSET(bhp, BH_EXCLUSIVE | BH_FREED | BH_FROZEN |
		    BH_TRASH | BH_THAWED) && BH_NEWER(bhp) == NULL &&
		    BH_OLDER(bhp) == NULL && __atomic_load_n(&bhp->ref,
		    __ATOMIC_ACQUIRE) < BH_REFCOUNT_MAX) {
			(void)__atomic_add_fetch(&bhp->ref, 1,
			    __ATOMIC_ACQ_REL);
			if (!moved) {
				__memp_handle_pin(dbmfp);
				__memp_kept_add(c_mp, 1);
			}
			__memp_file_count(dbmfp->mfp, __memp_stripe(),
			    MP_FCOUNT_HITS);
			*(void **)addrp = BH_BUF(bhp);
		}
	}
	return (__mutex_unlock_shared_inline(env, hp->mtx_hash) != 0 ?
	    DB_RUNRECOVERY : 0);
}

/*
 * __memp_fkept_put --
 *	Put back a kept buffer.  Latched at once when free, it goes through
 *	__memp_fput; while a writer holds it, the references are dropped
 *	without the latch (as the allocator's probes drop theirs), so that
 *	a cursor never waits here for a latch.
 */
int
__memp_fkept_put(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, void *pgaddr,
    DB_CACHE_PRIORITY priority)
{
	BH *bhp;
	ENV *env;
	MPOOL *c_mp;
	REGINFO *infop;

	env = dbmfp->env;
	bhp = BH_OF_PAGE(pgaddr);
	infop = &env->mp_handle->reginfo[bhp->region];
	c_mp = (MPOOL *)infop->primary;
	__memp_kept_add(c_mp, -1);
	if (MUTEX_TRY_READLOCK(env, bhp->mtx_buf) == 0) {
		if (ip == NULL || __memp_pin_record(env, ip, infop, bhp) == 0) {
			__memp_latched_add(1);
			return (__memp_fput(dbmfp, ip, pgaddr, priority));
		}
		if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0)
			return (DB_RUNRECOVERY);
	}
	DB_RET(__memp_handle_unpin(dbmfp));
	if (BH_REFCOUNT(bhp) == 0) {
		__db_errx(env, "%s: page %lu: unpinned page returned",
		    __memp_handle_name(dbmfp), (unsigned long)bhp->pgno);
		return (__env_panic(env, EACCES));
	}
	(void)__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	return (0);
}

/*
 * __memp_fkept_put_moved --
 *	Put back one of the two buffers a caller of __memp_fkept_next holds,
 *	leaving the counts as that call did.  The reference is dropped
 *	without the latch: a reader's put only sets the buffer's priority,
 *	which readers holding the latch shared set side by side anyway, and
 *	once the count is down the buffer is not touched again.
 */
int
__memp_fkept_put_moved(DB_MPOOLFILE *dbmfp, void *pgaddr,
    DB_CACHE_PRIORITY priority)
{
	BH *bhp;
	ENV *env;
	MPOOL *c_mp;
	REGINFO *infop;
	uint32_t nref;
	int first;

	env = dbmfp->env;
	bhp = BH_OF_PAGE(pgaddr);
	infop = &env->mp_handle->reginfo[bhp->region];
	c_mp = (MPOOL *)infop->primary;
	if ((nref = BH_REFCOUNT(bhp)) == 0) {
		__db_errx(env, "%s: page %lu: unpinned page returned",
		    __memp_handle_name(dbmfp), (unsigned long)bhp->pgno);
		return (__env_panic(env, EACCES));
	}
	(void)__atomic_add_fetch(&c_mp->stripes[__memp_stripe()].put_counter,
	    1, __ATOMIC_RELAXED);
	/* As __memp_fput: the last reader's release sets the priority. */
	first = 0;
	if (nref == 1 || (nref == 2 && BH_FLAG_ISSET(bhp, BH_DIRTY)))
		first = __memp_put_priority(dbmfp->mfp, c_mp, bhp, priority);
	(void)__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	return (first ? __memp_lru_step(env, infop) : 0);
}

/*
 * __memp_fprefetch_bucket --
 *	The bucket of page pgno that __memp_fprefetch warms, or NULL where it
 *	warms nothing: a scan works it out once for the three steps of a
 *	page.  A cache of one region never changes its count of buckets, so
 *	the bucket stays pgno's.
 */
DB_MPOOL_BUCKET *
__memp_fprefetch_bucket(DB_MPOOLFILE *dbmfp, db_pgno_t pgno)
{
	if (pgno == PGNO_INVALID || dbmfp->addr != NULL)
		return (NULL);
	return (__memp_opt_bucket(dbmfp, pgno));
}

/*
 * __memp_fprefetch, __memp_fprefetch_in --
 *	Warm what a later get of page pgno reads, in three steps a scan
 *	spreads over its reads of the page before (each needs the lines the
 *	step before brought in): 0 the page's bucket, 1 the bucket latch's
 *	word, the first buffer of the bucket's chain and the head of its
 *	image, 2 the buffer latch's word and the image's address returned
 *	when that buffer is pgno's (the caller knows which of its lines to
 *	warm), else NULL.  Step 3 is step 2 for a reader that never latches
 *	the buffer (the unlatched scan, __memp_fkept_next): the image's
 *	address alone, the buffer latch's line not asked for.  Nothing is
 *	latched or pinned: what the reads find only chooses addresses to
 *	prefetch, all inside the cache and mutex regions, and a prefetch
 *	never faults.  __memp_fprefetch_in takes the bucket from
 *	__memp_fprefetch_bucket (NULL: nothing to warm).
 */
void *
__memp_fprefetch(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, int step)
{
	return (__memp_fprefetch_in(dbmfp,
	    __memp_fprefetch_bucket(dbmfp, pgno), pgno, step));
}

void *
__memp_fprefetch_in(DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp, db_pgno_t pgno,
    int step)
{
	BH *bhp;

	if (hp == NULL)
		return (NULL);
	if (step == 0) {
		__builtin_prefetch(hp);
		return (NULL);
	}
	if (step == 1)
		__mutex_prefetch_inline(dbmfp->env, hp->mtx_hash);
	if ((bhp = BH_FIRST(hp)) == NULL)
		return (NULL);
	if (step == 1) {
		__builtin_prefetch(bhp);
		__builtin_prefetch(BH_BUF(bhp));
		return (NULL);
	}
	if (bhp->pgno != pgno ||
	    bhp->mfp_off != MP_MFP_OFF(dbmfp->env->mp_handle, dbmfp->mfp))
		return (NULL);
	if (step == 2)
		__mutex_prefetch_inline(dbmfp->env, bhp->mtx_buf);
	return (BH_BUF(bhp));
}
