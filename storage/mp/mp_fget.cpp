/*
 * mp/mp_fget.cpp --
 *	Page get: find a page's buffer in its hash bucket or bring the page
 *	in (read or create it), choose the version a snapshot reader may see,
 *	make a transaction's private copy of a multiversion page, allocate
 *	new page numbers, free pages, and record every pin in the calling
 *	thread's status block.
 *
 *	Phases of __memp_page_get, each a function that names the next:
 *	  A  checks and set-up (mapped read-only files are served here)
 *	  B  first search, bucket latched shared
 *	  C  restarted search, bucket latched exclusively
 *	  D  classification: Free, Revive, Reuse, Miss, Instantiate, Finish
 *
 *	Lock order: the search pins the buffer (atomic ref) and releases the
 *	bucket latch before it waits for the buffer latch; code that holds a
 *	buffer latch takes the bucket latch (exclusive) to change the chain,
 *	the version chain or the dirty state.  A buffer just allocated is not
 *	visible to anybody, so latching it under the bucket latch never
 *	waits.
 *
 *	On success the page stays pinned and latched (shared for a read,
 *	exclusive for a dirty or new page) until the matching put; on failure
 *	nothing stays pinned, latched or allocated.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

#ifndef NDEBUG
__thread uint32_t __memp_thread_latched
    __attribute__((tls_model("initial-exec")));
#endif

/* Bucket latch states of one get. */
#define	HL_NONE		0
#define	HL_SHARED	1
#define	HL_EXCL		2

int
__memp_fget_pp(DB_MPOOLFILE *dbmfp, db_pgno_t *pgnoaddr, DB_TXN *txn,
    uint32_t flags, void *addrp)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep_check, ret;

	env = dbmfp->env;
	*(void **)addrp = NULL;
	if (!F_ISSET(dbmfp, MP_OPEN_CALLED))
		return (__env_open_order_error(env, "DB_MPOOLFILE->get", 0));
	if (flags != 0) {
		if ((ret = __db_flags_check(env, "memp_fget", flags,
		    MPOOL_GET_FLAGS)) != 0)
			return (ret);
		switch (flags) {
		case DB_MPOOL_CREATE:
		case DB_MPOOL_DIRTY:
		case DB_MPOOL_EDIT:
		case DB_MPOOL_LAST_PAGE:
		case DB_MPOOL_NEW:
			break;
		default:
			return (__db_flags_error(env, "memp_fget", 1));
		}
	}

	DB_RET(__env_enter(env, &ip));
	rep_check = 0;
	if (txn == NULL && __rep_is_replicated(env)) {
		if ((ret = __op_rep_enter(env)) != 0)
			goto err;
		rep_check = 1;
	}
	ret = __memp_page_get(dbmfp, pgnoaddr, ip, txn, flags, addrp);
	/*
	 * On success the thread stays active and the gate stays counted
	 * until the page is put; the handle counts the gates it holds so
	 * that its puts give back exactly those.
	 */
	if (ret == 0) {
		if (rep_check)
			(void)__atomic_add_fetch(&dbmfp->rep_gates, 1,
			    __ATOMIC_ACQ_REL);
		return (0);
	}
	if (rep_check)
		(void)__op_rep_leave(env);
err:	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * Latch the bucket of a page: shared through the resize-aware lookup, or
 * exclusively, re-checked against a resize.  A cache that can have only
 * one region hashes straight into region 0.
 */
static int
__memp_fget_bucket(ENV *env, MPOOLFILE *mfp, db_pgno_t pgno, int excl,
    REGINFO **infopp, DB_MPOOL_BUCKET **hpp, uint32_t *bucketp)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	MPOOL *mp0;
	REGINFO *infop;
	uint32_t b, total;
	int ret;

	dbmp = env->mp_handle;
	mp0 = MP_MPOOL0(dbmp);
	if (mp0->max_nreg == 1) {
		infop = MP_REG0(dbmp);
		b = __memp_bucket_of(__memp_page_hash(MP_MFP_OFF(dbmp, mfp),
		    pgno), mp0->total_buckets);
		hp = &MP_HTAB(infop)[b];
		if ((excl ? MUTEX_LOCK(env, hp->mtx_hash) :
		    MUTEX_READLOCK(env, hp->mtx_hash)) != 0)
			return (DB_RUNRECOVERY);
		*infopp = infop;
		*hpp = hp;
		*bucketp = b;
		return (0);
	}
	for (;;) {
		if ((ret = __memp_bucket_lookup(env, mfp, pgno, &infop, &hp,
		    &b)) != 0)
			return (ret);
		if (!excl)
			break;
		total = __atomic_load_n(&mp0->total_buckets, __ATOMIC_ACQUIRE);
		if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0 ||
		    MUTEX_LOCK(env, hp->mtx_hash) != 0)
			return (DB_RUNRECOVERY);
		if (total == __atomic_load_n(&mp0->total_buckets,
		    __ATOMIC_ACQUIRE))
			break;
		if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0)
			return (DB_RUNRECOVERY);
	}
	*infopp = infop;
	*hpp = hp;
	*bucketp = b;
	return (0);
}

/* Zero the clear length of a new page and fill the rest with 0xDB. */
static void
__memp_page_init(MPOOLFILE *mfp, uint8_t *buf)
{
	uint32_t clear, pagesize;

	pagesize = MFP_PAGESIZE(mfp);
	clear = mfp->clear_len == 0xFFFFFFFFU || mfp->clear_len > pagesize ?
	    pagesize : mfp->clear_len;
	memset(buf, 0, clear);
	memset(buf + clear, 0xdb, pagesize - clear);
}

/* The version v qualifies for a snapshot reader with record td. */
static int
__memp_version_visible(ENV *env, BH *bhp, TXN_RECORD *td, roff_t td_off)
{
	TXN_RECORD *owner;

	if (bhp->td_off == INVALID_ROFF || bhp->td_off == td_off)
		return (1);
	owner = __txn_record_addr(env, bhp->td_off);
	return (owner->visible_lsn.file < td->read_lsn.file ||
	    (owner->visible_lsn.file == td->read_lsn.file &&
	    owner->visible_lsn.offset <= td->read_lsn.offset));
}

/* Record a pin in the thread's status block, growing its records. */
int
__memp_pin_record(ENV *env, DB_THREAD_INFO *ip, REGINFO *infop, BH *bhp)
{
	PIN_RECORD *list, *nlist;
	REGENV *renv;
	REGINFO *envinfo;
	size_t n;
	uint32_t i;
	int ret;

	envinfo = env->reginfo;
	list = (PIN_RECORD *)R_ADDR(envinfo, ip->dbth_pinoff);
	if (ip->dbth_pincount == ip->dbth_pinslots) {
		renv = (REGENV *)envinfo->primary;
		n = (size_t)ip->dbth_pinslots * 2;
		if (n > UINT16_MAX)
			return (ENOMEM);
		if (MUTEX_LOCK(env, renv->mtx_regenv) != 0)
			return (DB_RUNRECOVERY);
		ret = __env_region_alloc(envinfo, n * sizeof(PIN_RECORD),
		    &nlist);
		if (ret == 0) {
			memcpy(nlist, list,
			    ip->dbth_pinslots * sizeof(PIN_RECORD));
			memset(nlist + ip->dbth_pinslots, 0,
			    ip->dbth_pinslots * sizeof(PIN_RECORD));
			if (list != ip->dbth_pininit)
				__env_region_free(envinfo, list);
			ip->dbth_pinoff = R_OFFSET(envinfo, nlist);
			ip->dbth_pinslots = (uint16_t)n;
			list = nlist;
		}
		DB_TRET(MUTEX_UNLOCK(env, renv->mtx_regenv));
		if (ret != 0)
			return (ret);
	}
	for (i = 0; i < ip->dbth_pinslots; ++i)
		if (list[i].pr_buffer == 0)
			break;
	/* The count said a record is free: the block is damaged. */
	if (i == ip->dbth_pinslots) {
		__db_errx(env,
		    "%s: thread table is corrupt: %lu pins in %lu full records",
		    envinfo->name, (unsigned long)ip->dbth_pincount,
		    (unsigned long)ip->dbth_pinslots);
		return (__env_panic(env, DB_RUNRECOVERY));
	}
	list[i].pr_buffer = R_OFFSET(infop, bhp);
	list[i].pr_region = (int32_t)bhp->region;
	++ip->dbth_pincount;
	return (0);
}

/*
 * A frozen header was thawed while we waited for it: drop our pin and
 * latch; the last holder returns the header to the region's free list.
 */
static int
__memp_frozen_unpin_restart(DB_MPOOL *dbmp, REGINFO *infop, BH *bhp)
{
	ENV *env;
	MPOOL *c_mp;
	uint32_t n;
	int ret;

	env = dbmp->env;
	c_mp = (MPOOL *)infop->primary;
	ret = 0;
	BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
	n = __atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0)
		ret = DB_RUNRECOVERY;
	if (n == 0) {
		if (MUTEX_LOCK(env, c_mp->mtx_region) != 0)
			return (DB_RUNRECOVERY);
		__sh_insert_tail(&c_mp->frozen_free, &bhp->bucket_link);
		if (MUTEX_UNLOCK(env, c_mp->mtx_region) != 0)
			return (DB_RUNRECOVERY);
	}
	return (ret);
}

/*
 * MP_GET --
 *	What one page get decides and holds, handed from phase to phase.
 *	The first block is set in phase A and only read after it.  bhp is
 *	the page's buffer, pinned while b_incr and latched while b_lock;
 *	hp its bucket, latched as h_locked says; alloc_bhp a buffer taken
 *	for a miss or a copy, not yet visible to anybody, still counting in
 *	the file's block_count while alloc_counted (it held a page of the
 *	file: the miss's page takes the count over).  __memp_get_release
 *	gives back whatever these say is held.
 */
typedef struct __mp_get {
	DB_MPOOLFILE *dbmfp;
	DB_THREAD_INFO *ip;
	ENV *env;
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;
	TXN_RECORD *td;
	roff_t mf_offset, td_off;
	uint32_t mode;
	int dirty, mvcc, nowait, snapshot;
	void *addrp;
	db_pgno_t *pgnoaddr;

	db_pgno_t pgno;
	db_pgno_t reuse;		/* A miss's buffer: this page's first. */
	BH *bhp, *alloc_bhp;
	DB_MPOOL_BUCKET *hp;
	REGINFO *infop;
	MPOOL *c_mp;
	uint32_t bucket;
	int b_incr, b_lock, h_locked;
	int alloc_counted, extending, makecopy, read_in, reuse_obsolete;
	int second;
} MP_GET;

/*
 * A buffer of the get not put to use goes back to the region, and with
 * it the count it still holds in the file.
 */
static int
__memp_get_alloc_free(MP_GET *g)
{
	BH *bhp;
	int ret;

	bhp = g->alloc_bhp;
	g->alloc_bhp = NULL;
	ret = __memp_buffer_free(g->dbmp, g->infop, g->alloc_counted ?
	    g->mfp : NULL, NULL, bhp, BH_FREE_MEMORY | BH_FREE_UNLOCKED);
	g->alloc_counted = 0;
	return (ret);
}

/*
 * The phases of a get (D split by outcome); GET_DONE ends it with nothing
 * kept, GET_PINNED with the page returned to the caller.
 */
typedef enum {
	GET_SEARCH, GET_CLASSIFY, GET_FREE, GET_REVIVE, GET_REUSE, GET_MISS,
	GET_MISS_PGNO, GET_ALLOC, GET_INSTANTIATE, GET_FINISH, GET_DONE_COPY,
	GET_DONE, GET_PINNED
} mp_get_step;

/* A phase's way on: the next phase, no error. */
static inline int
__memp_get_next(mp_get_step *stepp, mp_get_step next)
{
	*stepp = next;
	return (0);
}

/*
 * The address of page pgno in the handle's read-only mapping, or NULL
 * where a get must use the cache: no mapping, or no longer one for the
 * file (a writer opened it), or a page past the file's first size or the
 * mapping.  The address is computed in 64 bits (mappings may pass 4GB).
 */
static inline uint8_t *
__memp_mapped_page(DB_MPOOLFILE *dbmfp, db_pgno_t pgno)
{
	MPOOLFILE *mfp;
	uint64_t pagesize;

	mfp = dbmfp->mfp;
	if (dbmfp->addr == NULL || !F_ISSET(mfp, MP_CAN_MMAP) ||
	    pgno > mfp->orig_last_pgno)
		return (NULL);
	pagesize = MFP_PAGESIZE(mfp);
	if (((uint64_t)pgno + 1) * pagesize > (uint64_t)dbmfp->len)
		return (NULL);
	return ((uint8_t *)dbmfp->addr + (uint64_t)pgno * pagesize);
}

/* Whether mapped page pgno needs no check (it passed one, or none is made). */
static inline int
__memp_map_noted(DB_MPOOLFILE *dbmfp, db_pgno_t pgno)
{
	return (dbmfp->map_checked == NULL ||
	    (__atomic_load_n(&dbmfp->map_checked[pgno / 64],
	    __ATOMIC_RELAXED) & ((uint64_t)1 << (pgno % 64))) != 0);
}

/*
 * Whether mapped page pgno at addr may be handed out as it lies: checked
 * once, then noted in the handle's bitmap (threads sharing the handle set
 * their bits side by side; a page checked twice is checked alike).  A
 * page that fails its check is never noted, so every get of it fails as a
 * get reading it in would; *asisp 0 sends the get to the cache.
 */
static inline int
__memp_map_checked(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, const void *addr,
    int *asisp)
{
	*asisp = 1;
	if (__memp_map_noted(dbmfp, pgno))
		return (0);
	DB_RET(__memp_page_check_mapped(dbmfp, pgno, addr, asisp));
	if (*asisp)
		(void)__atomic_fetch_or(&dbmfp->map_checked[pgno / 64],
		    (uint64_t)1 << (pgno % 64), __ATOMIC_RELAXED);
	return (0);
}

/*
 * __memp_fmapped_get --
 *	Page pgno of the handle's read-only mapping for a reader that holds
 *	it without a get (mp.h); a multiversion file's pages come from gets.
 */
int
__memp_fmapped_get(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, void *addrp)
{
	uint8_t *addr;
	int asis;

	*(void **)addrp = NULL;
	if (dbmfp->mfp->multiversion != 0 ||
	    (addr = __memp_mapped_page(dbmfp, pgno)) == NULL)
		return (0);
	DB_RET(__memp_map_checked(dbmfp, pgno, addr, &asis));
	if (!asis)
		return (0);
	*(void **)addrp = addr;
	__memp_file_count(dbmfp->mfp, __memp_stripe(), MP_FCOUNT_MAPPED);
	return (0);
}

/* Phase A: checks and set-up (mapped read-only files are served here). */
static int
__memp_get_setup(MP_GET *g, DB_TXN *txn, uint32_t flags,
    mp_get_step *stepp)
{
	DB_MPOOLFILE *dbmfp;
	DB_TXN *ancestor;
	ENV *env;
	MPOOLFILE *mfp;
	TXN_RECORD *td;
	uint8_t *addr;
	int asis, ret;

	dbmfp = g->dbmfp;
	env = g->env;
	mfp = g->mfp;
	if (LF_ISSET(DB_MPOOL_DIRTY) && F_ISSET(dbmfp, MP_READONLY)) {
		__db_errx(env, "%s: dirty flag set for readonly file page",
		    __memp_handle_name(dbmfp));
		return (EINVAL);
	}
	if ((ret = __db_flags_conflict_check(env, "DB_MPOOLFILE->get", flags,
	    DB_MPOOL_DIRTY, DB_MPOOL_EDIT)) != 0)
		return (ret);
	g->nowait = LF_ISSET(DB_MPOOL_NOWAIT) != 0;
	g->dirty =
	    LF_ISSET(DB_MPOOL_DIRTY | DB_MPOOL_EDIT | DB_MPOOL_FREE) != 0;
	g->mode = flags & ~(DB_MPOOL_DIRTY | DB_MPOOL_EDIT | DB_MPOOL_NOWAIT);

	g->td = NULL;
	g->td_off = INVALID_ROFF;
	g->snapshot = 0;
	g->mvcc = mfp->multiversion != 0 && txn != NULL;
	if (g->mvcc) {
		for (ancestor = txn; ancestor->parent != NULL;
		    ancestor = ancestor->parent)
			;
		if ((td = ancestor->record) == NULL)
			g->mvcc = 0;
		else {
			g->td = td;
			g->td_off = __txn_record_off(env, td);
			g->snapshot = F_ISSET(ancestor, TXN_SNAPSHOT) != 0;
			if (g->snapshot && td->read_lsn.file == 0xFFFFFFFFU &&
			    td->read_lsn.offset == 0xFFFFFFFFU &&
			    (ret = __log_current_lsn(env, &td->read_lsn,
			    NULL, NULL)) != 0)
				return (ret);
			if ((g->dirty || g->mode == DB_MPOOL_CREATE ||
			    g->mode == DB_MPOOL_NEW) &&
			    td->mvcc_mutex == MUTEX_INVALID &&
			    (ret = __mutex_alloc(env, MUTEX_KIND_TXN_MVCC, 0,
			    &td->mvcc_mutex)) != 0)
				return (ret);
		}
	}

	if (g->mode == DB_MPOOL_LAST_PAGE) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		*g->pgnoaddr = mfp->last_pgno;
		if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
	}
	g->pgno = *g->pgnoaddr;
	if (g->mode == DB_MPOOL_NEW)
		return (__memp_get_next(stepp, GET_MISS_PGNO));

	/* A page of a read-only mapped file: no pin, no latch. */
	if (!g->dirty && (addr = __memp_mapped_page(dbmfp, g->pgno)) != NULL) {
		if (dbmfp->map_checked != NULL) {
			DB_RET(__memp_map_checked(dbmfp, g->pgno, addr, &asis));
			if (!asis)
				return (__memp_get_next(stepp, GET_SEARCH));
		}
		*(void **)g->addrp = addr;
		__memp_file_count(mfp, __memp_stripe(), MP_FCOUNT_MAPPED);
		return (__memp_get_next(stepp, GET_PINNED));
	}
	return (__memp_get_next(stepp, GET_SEARCH));
}

/* Count a bucket search that examined n buffers in the caller's stripe. */
void
__memp_chain_stat(MPOOL *c_mp, uint32_t n)
{
	MPOOL_STRIPE *stripe;
	uint32_t longest;

	stripe = &c_mp->stripes[__memp_stripe()];
	(void)__atomic_add_fetch(&stripe->searches, 1, __ATOMIC_RELAXED);
	(void)__atomic_add_fetch(&stripe->chain_examined, n,
	    __ATOMIC_RELAXED);
	longest = __atomic_load_n(&stripe->longest_chain, __ATOMIC_RELAXED);
	while (n > longest && !__atomic_compare_exchange_n(
	    &stripe->longest_chain, &longest, n, 1,
	    __ATOMIC_RELAXED, __ATOMIC_RELAXED))
		;
}

/*
 * Phases B and C: search the bucket (shared, or exclusively on a
 * restart), pin the version this get may see and latch it.
 */
static int
__memp_get_search(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;
	DB_MPOOLFILE *dbmfp;
	TXN_RECORD *td;
	roff_t mf_offset, td_off;
	uint32_t mode, n, nref, st_hsearch;
	int bad, dirty, mvcc, nowait, snapshot, excl, ret;
	BH *newer;

	env = g->env;
	dbmp = g->dbmp;
	mfp = g->mfp;
	dbmfp = g->dbmfp;
	td = g->td;
	mf_offset = g->mf_offset;
	td_off = g->td_off;
	mode = g->mode;
	dirty = g->dirty;
	mvcc = g->mvcc;
	nowait = g->nowait;
	snapshot = g->snapshot;
	ret = 0;

	/* Phase B (shared) or C (restart, exclusive). */
	if ((ret = __memp_fget_bucket(env, mfp, g->pgno,
	    g->second || g->h_locked == HL_EXCL, &g->infop, &g->hp,
	    &g->bucket)) != 0)
		return (ret);
	g->h_locked = g->second ? HL_EXCL : HL_SHARED;
	g->c_mp = (MPOOL *)g->infop->primary;
	MP_CHAIN_FOREACH(g->infop, g->hp, g->bhp, st_hsearch, bad)
		if (g->bhp->pgno == g->pgno && g->bhp->mfp_off == mf_offset)
			break;
	if (bad) {
		g->bhp = NULL;
		return (__memp_chain_damaged(env, g->infop, "hash chain"));
	}
	__memp_chain_stat(g->c_mp, st_hsearch);

	if (g->bhp == NULL)
		return (__memp_get_next(stepp, GET_CLASSIFY));

	if (snapshot) {
		n = 0;
		while (g->bhp != NULL &&
		    !__memp_version_visible(env, g->bhp, td, td_off)) {
			g->bhp = BH_OLDER(g->bhp);
			if (g->bhp != NULL &&
			    __memp_chain_bad(g->infop, g->bhp, ++n)) {
				g->bhp = NULL;
				return (__memp_chain_damaged(env, g->infop,
				    "version chain"));
			}
		}
		if (g->bhp == NULL)
			return (DB_PAGE_NOTFOUND);
	}
	g->makecopy = mvcc && dirty && g->bhp->td_off != td_off;

	nref = __atomic_load_n(&g->bhp->ref, __ATOMIC_ACQUIRE);
	if (nref >= BH_REFCOUNT_MAX) {
		__db_errx(env, "%s: page %lu: reference count overflow",
		    __memp_handle_name(dbmfp), (unsigned long)g->bhp->pgno);
		ret = __env_panic(env, EINVAL);
		g->bhp = NULL;
		return (ret);
	}
	(void)__atomic_add_fetch(&g->bhp->ref, 1, __ATOMIC_ACQ_REL);
	g->b_incr = 1;
	if (MUTEX_UNLOCK(env, g->hp->mtx_hash) != 0) {
		g->h_locked = HL_NONE;
		return (DB_RUNRECOVERY);
	}
	g->h_locked = HL_NONE;

	excl = dirty || g->extending || g->makecopy || BH_FLAG_ISSET(g->bhp,
	    BH_FROZEN);
relatch:
	if (excl) {
		ret = nowait ? MUTEX_TRYLOCK(env, g->bhp->mtx_buf) :
		    MUTEX_LOCK(env, g->bhp->mtx_buf);
		if (ret != 0)
			return (ret);
		g->b_lock = 1;
		BH_FLAG_SET(g->bhp, BH_EXCLUSIVE);
	} else {
		ret = nowait ? MUTEX_TRY_READLOCK(env, g->bhp->mtx_buf) :
		    MUTEX_READLOCK(env, g->bhp->mtx_buf);
		if (ret != 0)
			return (ret);
		g->b_lock = 1;
		if (BH_FLAG_ISSET(g->bhp, BH_FREED | BH_TRASH)) {
			/* The page must be revived or read: exclusive. */
			g->b_lock = 0;
			if (MUTEX_UNLOCK(env, g->bhp->mtx_buf) != 0)
				return (DB_RUNRECOVERY);
			excl = 1;
			goto relatch;
		}
	}

	if (BH_FLAG_ISSET(g->bhp, BH_THAWED)) {
		/* The frozen header was replaced while we waited. */
		if ((ret = __memp_frozen_unpin_restart(dbmp, g->infop,
		    g->bhp)) != 0) {
			g->b_incr = g->b_lock = 0;
			g->bhp = NULL;
			return (ret);
		}
		g->b_incr = g->b_lock = 0;
		g->bhp = NULL;
		g->second = 1;
		return (__memp_get_next(stepp, GET_SEARCH));
	}

	if ((newer = BH_NEWER(g->bhp)) != NULL) {
		if (__memp_chain_bad(g->infop, newer, 1))
			return (__memp_chain_damaged(env, g->infop,
			    "version chain"));
		if (newer->td_off == g->bhp->td_off || (!dirty && !snapshot)) {
			BH_FLAG_CLR(g->bhp, BH_EXCLUSIVE);
			(void)__atomic_sub_fetch(&g->bhp->ref, 1,
			    __ATOMIC_ACQ_REL);
			g->b_incr = 0;
			g->b_lock = 0;
			if (MUTEX_UNLOCK(env, g->bhp->mtx_buf) != 0) {
				ret = DB_RUNRECOVERY;
				g->bhp = NULL;
				return (ret);
			}
			g->bhp = NULL;
			g->second = 1;
			return (__memp_get_next(stepp, GET_SEARCH));
		}
		if (dirty)
			return (DB_LOCK_DEADLOCK);
	}
	if (BH_FLAG_ISSET(g->bhp, BH_FREED) && mode != DB_MPOOL_CREATE &&
	    mode != DB_MPOOL_NEW && mode != DB_MPOOL_FREE)
		return (DB_PAGE_NOTFOUND);
	__memp_file_count(mfp, __memp_stripe(), MP_FCOUNT_HITS);
	return (__memp_get_next(stepp, GET_CLASSIFY));
}

/* Phase D: choose what the page found, or its absence, needs. */
static int
__memp_get_classify(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	uint32_t mode;
	int ret;

	env = g->env;
	mode = g->mode;
	ret = 0;

	/* Phase D. */
	if (!g->second) {
		if (g->bhp == NULL)
			return (__memp_get_next(stepp, GET_MISS));
		if (mode == DB_MPOOL_FREE)
			return (__memp_get_next(stepp, GET_FREE));
		if (BH_FLAG_ISSET(g->bhp, BH_FREED))
			return (__memp_get_next(stepp, GET_REVIVE));
		return (__memp_get_next(stepp, GET_REUSE));
	}
	if (g->bhp == NULL)
		return (__memp_get_next(stepp, GET_INSTANTIATE));
	if (BH_FLAG_ISSET(g->bhp, BH_FREED) &&
	    (mode == DB_MPOOL_NEW || mode == DB_MPOOL_CREATE))
		return (__memp_get_next(stepp, GET_REVIVE));
	if (mode == DB_MPOOL_FREE)
		return (__memp_get_next(stepp, GET_FREE));
	if (g->makecopy || BH_FLAG_ISSET(g->bhp, BH_FROZEN))
		return (__memp_get_next(stepp, GET_FINISH));
	if (mode == DB_MPOOL_NEW) {
		/* The page appeared meanwhile: take the next number. */
		BH_FLAG_CLR(g->bhp, BH_EXCLUSIVE);
		(void)__atomic_sub_fetch(&g->bhp->ref, 1, __ATOMIC_ACQ_REL);
		g->b_incr = g->b_lock = 0;
		if (MUTEX_UNLOCK(env, g->bhp->mtx_buf) != 0) {
			ret = DB_RUNRECOVERY;
			g->bhp = NULL;
			return (ret);
		}
		g->bhp = NULL;
		return (__memp_get_next(stepp, GET_MISS_PGNO));
	}
	return (__memp_get_next(stepp, GET_FINISH));
}

/* Free: the page leaves the file (DB_MPOOL_FREE). */
static int
__memp_get_free(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;
	int ret;

	env = g->env;
	dbmp = g->dbmp;
	mfp = g->mfp;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, g->bhp->mtx_buf));
	if (g->h_locked == HL_NONE) {
		if (MUTEX_LOCK(env, g->hp->mtx_hash) != 0)
			return (DB_RUNRECOVERY);
		g->h_locked = HL_EXCL;
	}
	if (BH_FLAG_ISSET(g->bhp, BH_DIRTY)) {
		BH_FLAG_CLR(g->bhp, BH_DIRTY | BH_DIRTY_CREATE);
		if ((ret = __memp_bucket_dirty_drop(env, g->hp)) != 0)
			return (ret);
	}
	if (BH_FLAG_ISSET(g->bhp, BH_FREED))
		return (__memp_get_next(stepp, GET_DONE));
	if (BH_FLAG_ISSET(g->bhp, BH_FROZEN))
		g->makecopy = 1;
	if (g->makecopy) {
		if (MUTEX_UNLOCK(env, g->hp->mtx_hash) != 0) {
			g->h_locked = HL_NONE;
			return (DB_RUNRECOVERY);
		}
		g->h_locked = HL_NONE;
		return (__memp_get_next(stepp, GET_FINISH));
	}
	if (BH_REFCOUNT(g->bhp) == 1 && SH_CHAIN_SINGLETON(&g->bhp->vc)) {
		/* Nobody else sees it: drop it with its memory. */
		BH_FLAG_CLR(g->bhp, BH_EXCLUSIVE);
		g->h_locked = HL_NONE;
		g->b_incr = g->b_lock = 0;
		(void)__memp_buffer_free(dbmp, g->infop, mfp, g->hp, g->bhp,
		    BH_FREE_MEMORY);
		g->bhp = NULL;
		return (__memp_get_next(stepp, GET_DONE));
	}
	BH_FLAG_SET(g->bhp, BH_FREED);
	BH_FLAG_CLR(g->bhp, BH_TRASH);
	return (__memp_get_next(stepp, GET_DONE));
}

/* Revive: a freed page comes back (DB_MPOOL_CREATE, DB_MPOOL_NEW). */
static int
__memp_get_revive(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	MPOOLFILE *mfp;
	roff_t td_off;
	uint32_t mode;
	int mvcc;

	env = g->env;
	mfp = g->mfp;
	td_off = g->td_off;
	mode = g->mode;
	mvcc = g->mvcc;

	if ((mvcc && g->bhp->td_off != td_off) || BH_FLAG_ISSET(g->bhp,
	    BH_FROZEN))
		g->makecopy = 1;
	if (mode == DB_MPOOL_CREATE) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		if (mfp->last_pgno < g->pgno)
			__atomic_store_n(&mfp->last_pgno, g->pgno,
			    __ATOMIC_RELEASE);
		if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
	}
	return (__memp_get_next(stepp, GET_REUSE));
}

/*
 * Reuse: a page in the cache; for a copy, take the oldest version
 * nobody can see as the buffer.
 */
static int
__memp_get_reuse(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;
	uint32_t n;
	int mvcc, ret;
	BH *oldest;

	env = g->env;
	dbmp = g->dbmp;
	mfp = g->mfp;
	mvcc = g->mvcc;
	ret = 0;

	if (mvcc && (g->makecopy || BH_FLAG_ISSET(g->bhp, BH_FROZEN)) &&
	    g->alloc_bhp == NULL) {
		/* Take the oldest version for the copy if nobody sees it. */
		if (g->h_locked == HL_NONE) {
			if (MUTEX_LOCK(env, g->hp->mtx_hash) != 0)
				return (DB_RUNRECOVERY);
			g->h_locked = HL_EXCL;
		}
		n = 0;
		for (oldest = g->bhp; BH_OLDER(oldest) != NULL;
		    oldest = BH_OLDER(oldest))
			if (__memp_chain_bad(g->infop, BH_OLDER(oldest), ++n))
				return (__memp_chain_damaged(env, g->infop,
				    "version chain"));
		if (oldest != g->bhp && BH_REFCOUNT(oldest) == 0 &&
		    !BH_OBSOLETE(dbmp, g->hp, oldest) &&
		    (ret = __txn_oldest_snapshot_lsn(env,
		    &g->hp->old_reader)) != 0)
			return (ret);
		if (oldest != g->bhp && BH_REFCOUNT(oldest) == 0 &&
		    BH_OBSOLETE(dbmp, g->hp, oldest)) {
			DB_ASSERT(env, !BH_FLAG_ISSET(oldest, BH_DIRTY));
			(void)__atomic_add_fetch(&oldest->ref, 1,
			    __ATOMIC_ACQ_REL);
			g->h_locked = HL_NONE;
			if (BH_FLAG_ISSET(oldest, BH_FROZEN)) {
				if ((ret = __memp_bh_thaw(dbmp, g->infop,
				    g->hp,
				    oldest, NULL)) != 0)
					return (ret);
				return (__memp_get_next(stepp, GET_REUSE));
			}
			if ((ret = __memp_buffer_free(dbmp, g->infop, mfp,
			    g->hp,
			    oldest, BH_FREE_KEEP_LATCH)) != 0) {
				(void)__atomic_sub_fetch(&oldest->ref, 1,
				    __ATOMIC_ACQ_REL);
				return (ret);
			}
			g->alloc_bhp = oldest;
			g->reuse_obsolete = 1;
		} else {
			if (MUTEX_UNLOCK(env, g->hp->mtx_hash) != 0) {
				g->h_locked = HL_NONE;
				return (DB_RUNRECOVERY);
			}
			g->h_locked = HL_NONE;
		}
	}
	if ((!g->makecopy && !BH_FLAG_ISSET(g->bhp, BH_FROZEN)) ||
	    g->alloc_bhp != NULL)
		return (__memp_get_next(stepp, GET_FINISH));
	return (__memp_get_next(stepp, GET_MISS));
}

/* Miss: let the bucket go; a copy needs only a buffer. */
static int
__memp_get_miss(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	uint32_t mode;

	env = g->env;
	mode = g->mode;

	if (g->h_locked != HL_NONE) {
		g->h_locked = HL_NONE;
		if (MUTEX_UNLOCK(env, g->hp->mtx_hash) != 0)
			return (DB_RUNRECOVERY);
	}
	if (mode == DB_MPOOL_FREE && (g->bhp == NULL ||
	    BH_FLAG_ISSET(g->bhp, BH_FREED) || !g->makecopy))
		return (__memp_get_next(stepp, GET_DONE));
	if (g->bhp != NULL)
		return (__memp_get_next(stepp, GET_ALLOC));
	return (__memp_get_next(stepp, GET_MISS_PGNO));
}

/*
 * The page number of a miss: the next one for DB_MPOOL_NEW, checked
 * against the file's size and limit otherwise.
 */
static int
__memp_get_pgno(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	MPOOLFILE *mfp;
	DB_MPOOLFILE *dbmfp;
	uint32_t mode;
	int ret;

	env = g->env;
	mfp = g->mfp;
	dbmfp = g->dbmfp;
	mode = g->mode;
	ret = 0;

	/*
	 * A page of the file as it stands only needs the end of the file:
	 * whoever named the page to this get learned of it after the file
	 * grew to hold it, so the end read without the file's mutex is at
	 * least that far.  Readers that miss side by side then share no
	 * mutex here.
	 */
	if (mode != DB_MPOOL_NEW && mode != DB_MPOOL_CREATE) {
		if (g->pgno > __atomic_load_n(&mfp->last_pgno,
		    __ATOMIC_ACQUIRE))
			return (DB_PAGE_NOTFOUND);
		return (__memp_get_next(stepp, GET_ALLOC));
	}
	if (MUTEX_LOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (mode == DB_MPOOL_NEW) {
		g->extending = 1;
		if (mfp->maxpgno != 0 && mfp->last_pgno >= mfp->maxpgno) {
			__db_errx(env, "%s: file limited to %lu pages",
			    __memp_handle_name(dbmfp),
			    (unsigned long)mfp->maxpgno);
			ret = ENOSPC;
		} else
			g->pgno = mfp->last_pgno + 1;
	} else if (mode == DB_MPOOL_CREATE) {
		if (mfp->maxpgno != 0 && g->pgno > mfp->maxpgno) {
			__db_errx(env, "%s: file limited to %lu pages",
			    __memp_handle_name(dbmfp),
			    (unsigned long)mfp->maxpgno);
			ret = ENOSPC;
		} else
			g->extending = g->pgno > mfp->last_pgno;
	} else if (g->pgno > mfp->last_pgno)
		ret = DB_PAGE_NOTFOUND;
	DB_TRET(MUTEX_UNLOCK(env, mfp->mutex));
	if (ret != 0)
		return (ret);
	if (mode == DB_MPOOL_NEW && (ret = __memp_bucket_lookup(env, mfp,
	    g->pgno, &g->infop, NULL, &g->bucket)) != 0)
		return (ret);
	return (__memp_get_next(stepp, GET_ALLOC));
}

/* A buffer for the miss or the copy, then the restarted search. */
static int
__memp_get_alloc(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;
	uint32_t mode, t_bucket;
	REGINFO *t_infop;
	int ret;

	env = g->env;
	dbmp = g->dbmp;
	mfp = g->mfp;
	mode = g->mode;
	ret = 0;

	if (g->alloc_bhp == NULL) {
		/*
		 * A plain miss of a file without versions may take over the
		 * count of the victim's page in the same file.
		 */
		if ((ret = __memp_buffer_alloc_reuse(dbmp, g->infop, mfp,
		    g->bhp == NULL && mode == 0 ? g->reuse : PGNO_INVALID,
		    g->bhp == NULL && mode == 0 && mfp->multiversion == 0 ?
		    &g->alloc_counted : NULL, &g->alloc_bhp)) != 0)
			return (ret);
		g->alloc_bhp->flags = 0;
		__atomic_store_n(&g->alloc_bhp->ref, 1, __ATOMIC_RELEASE);
		if (((uintptr_t)BH_BUF(g->alloc_bhp) & (sizeof(size_t) - 1)) !=
		    0) {
			__db_errx(env,
		    "DB_MPOOLFILE->get: buffer data is NOT size_t aligned");
			return (__env_panic(env, EINVAL));
		}
	}
	if (g->bhp != NULL)
		return (__memp_get_next(stepp, GET_FINISH));

	if (g->extending) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		if (mode == DB_MPOOL_NEW && g->pgno != mfp->last_pgno + 1) {
			/* Another thread extended the file meanwhile. */
			g->pgno = mfp->last_pgno + 1;
			if ((ret = __memp_bucket_lookup(env, mfp, g->pgno,
			    &t_infop, NULL, &t_bucket)) != 0) {
				(void)MUTEX_UNLOCK(env, mfp->mutex);
				return (ret);
			}
			if (t_infop != g->infop || t_bucket != g->bucket) {
				if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
					return (DB_RUNRECOVERY);
				if (t_infop != g->infop &&
				    (ret = __memp_get_alloc_free(g)) != 0)
					return (ret);
				return (__memp_get_next(stepp, GET_MISS_PGNO));
			}
		}
		if (mfp->last_pgno < g->pgno)
			__atomic_store_n(&mfp->last_pgno, g->pgno,
			    __ATOMIC_RELEASE);
		if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
	}
	g->second = 1;
	return (__memp_get_next(stepp, GET_SEARCH));
}

/*
 * Instantiate: the restarted search did not find the page; the new
 * buffer takes its place in the bucket, latched exclusively.
 */
static int
__memp_get_instantiate(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;
	DB_MPOOLFILE *dbmfp;
	roff_t mf_offset;
	uint32_t mode;
	int dirty, mvcc, ret;

	env = g->env;
	dbmp = g->dbmp;
	mfp = g->mfp;
	dbmfp = g->dbmfp;
	mf_offset = g->mf_offset;
	mode = g->mode;
	dirty = g->dirty;
	mvcc = g->mvcc;
	ret = 0;

	/* Second search, not found; the bucket is latched exclusively. */
	g->bhp = g->alloc_bhp;
	g->alloc_bhp = NULL;
	g->bhp->priority = MPOOL_LRU_MAX;
	g->bhp->pgno = g->pgno;
	g->bhp->mfp_off = mf_offset;
	g->bhp->bucket = g->bucket;
	g->bhp->region = (uint32_t)(g->infop - dbmp->reginfo);
	g->bhp->td_off = INVALID_ROFF;
	__sh_link_init(&g->bhp->vc);
	g->bhp->flags = 0;
	/* The buffer goes in after the chain's last one. */
	if (g->hp->hash_bucket.last != SH_NONE && __memp_chain_bad(g->infop,
	    SH_ELEM(__sh_last(&g->hp->hash_bucket), BH, bucket_link), 1)) {
		g->alloc_bhp = g->bhp;
		g->bhp = NULL;
		return (__memp_chain_damaged(env, g->infop, "hash chain"));
	}
	if (MUTEX_LOCK(env, g->bhp->mtx_buf) != 0) {
		ret = DB_RUNRECOVERY;
		g->alloc_bhp = g->bhp;
		g->bhp = NULL;
		return (ret);
	}
	BH_FLAG_SET(g->bhp, BH_EXCLUSIVE);
	g->b_incr = g->b_lock = 1;
	if (g->extending) {
		(void)__atomic_add_fetch(&g->hp->hash_page_dirty, 1,
		    __ATOMIC_ACQ_REL);
		BH_FLAG_SET(g->bhp, BH_DIRTY | BH_DIRTY_CREATE);
	}
	MP_BUCKET_CHANGE_BEGIN(g->hp);
	__sh_insert_tail(&g->hp->hash_bucket, &g->bhp->bucket_link);
	MP_BUCKET_CHANGE_END(g->hp);
	g->h_locked = HL_NONE;
	if (MUTEX_UNLOCK(env, g->hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	if (g->extending) {
		__memp_page_init(mfp, BH_BUF(g->bhp));
		if (mode == DB_MPOOL_CREATE && mfp->ftype != 0 &&
		    (ret = __memp_page_convert(dbmfp, g->pgno, BH_BUF(g->bhp),
		    1)) != 0)
			return (ret);
		++mfp->stat.st_created;
	} else {
		BH_FLAG_SET(g->bhp, BH_TRASH);
		__memp_file_count(mfp, __memp_stripe(), MP_FCOUNT_MISSES);
		g->read_in = 1;
	}
	g->makecopy = mvcc && dirty && !g->extending;
	if (g->alloc_counted)
		g->alloc_counted = 0;
	else
		__memp_block_count_add(mfp);
	return (__memp_get_next(stepp, GET_FINISH));
}

/*
 * Finish: thaw a frozen version, read the page in, and make a
 * transaction's own copy of a multiversion page.
 */
static int
__memp_get_finish(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;
	DB_MPOOLFILE *dbmfp;
	TXN_RECORD *td;
	uint32_t mode;
	int mvcc, ret;
	BH *cp;

	env = g->env;
	dbmp = g->dbmp;
	mfp = g->mfp;
	dbmfp = g->dbmfp;
	td = g->td;
	mode = g->mode;
	mvcc = g->mvcc;
	ret = 0;

	if (BH_FLAG_ISSET(g->bhp, BH_FROZEN) && !BH_FLAG_ISSET(g->bhp,
	    BH_FREED)) {
		if (g->alloc_bhp == NULL)
			return (__memp_get_next(stepp, GET_REUSE));
		if (MUTEX_LOCK(env, g->hp->mtx_hash) != 0)
			return (DB_RUNRECOVERY);
		if (BH_FLAG_ISSET(g->bhp, BH_THAWED)) {
			if (MUTEX_UNLOCK(env, g->hp->mtx_hash) != 0)
				return (DB_RUNRECOVERY);
			ret = __memp_frozen_unpin_restart(dbmp, g->infop,
			    g->bhp);
			g->b_incr = g->b_lock = 0;
			g->bhp = NULL;
			if (ret != 0)
				return (ret);
			g->second = 1;
			return (__memp_get_next(stepp, GET_SEARCH));
		}
		/* The thaw releases the bucket, the header's pin and latch. */
		g->b_incr = g->b_lock = 0;
		ret = __memp_bh_thaw(dbmp, g->infop, g->hp, g->bhp,
		    g->alloc_bhp);
		g->bhp = NULL;
		if (ret != 0)
			return (ret);
		g->bhp = g->alloc_bhp;
		g->alloc_bhp = NULL;
		g->b_incr = g->b_lock = 1;
		BH_FLAG_SET(g->bhp, BH_EXCLUSIVE);
		/* The thawed buffer took the header's count. */
		if (g->alloc_counted) {
			g->alloc_counted = 0;
			if ((ret = __memp_block_count_put(dbmp, mfp)) != 0)
				return (ret);
		}
	}

	if (BH_FLAG_ISSET(g->bhp, BH_TRASH) && mode != DB_MPOOL_FREE &&
	    !BH_FLAG_ISSET(g->bhp, BH_FREED) &&
	    (ret = __memp_page_read(dbmfp, g->bhp,
	    mode == DB_MPOOL_CREATE)) != 0)
		return (ret);

	if (!g->makecopy) {
		if (mvcc && g->extending &&
		    (ret = __memp_bh_owner_set(dbmp, mfp, g->bhp, td)) != 0)
			return (ret);
		return (__memp_get_next(stepp, GET_DONE_COPY));
	}

	/* Copy-on-write: the transaction's own version of the page. */
	if (g->alloc_bhp == NULL)
		return (__memp_get_next(stepp, GET_REUSE));
	cp = g->alloc_bhp;
	g->alloc_bhp = NULL;
	__atomic_store_n(&cp->ref, 1, __ATOMIC_RELEASE);
	if (MUTEX_LOCK(env, cp->mtx_buf) != 0) {
		g->alloc_bhp = cp;
		return (DB_RUNRECOVERY);
	}
	cp->priority = g->bhp->priority;
	cp->pgno = g->bhp->pgno;
	cp->bucket = g->bhp->bucket;
	cp->region = g->bhp->region;
	cp->mfp_off = g->bhp->mfp_off;
	cp->td_off = INVALID_ROFF;
	cp->flags = BH_EXCLUSIVE;
	__sh_link_init(&cp->vc);
	__sh_link_init(&cp->bucket_link);
	if (td != NULL)
		ret = __memp_bh_owner_set(dbmp, mfp, cp, td);
	else if (g->bhp->td_off != INVALID_ROFF) {
		cp->td_off = g->bhp->td_off;
		ret = __txn_hold_buffer_ref(env,
		    __txn_record_addr(env, g->bhp->td_off));
	}
	if (ret != 0) {
		(void)MUTEX_UNLOCK(env, cp->mtx_buf);
		g->alloc_bhp = cp;
		return (ret);
	}
	if (g->extending || BH_FLAG_ISSET(g->bhp, BH_FREED) ||
	    mode == DB_MPOOL_FREE)
		__memp_page_init(mfp, BH_BUF(cp));
	else
		memcpy(BH_BUF(cp), BH_BUF(g->bhp), MFP_PAGESIZE(mfp));
	if (MUTEX_LOCK(env, g->hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	cp->flags = BH_EXCLUSIVE | (mode == DB_MPOOL_FREE ? BH_FREED :
	    (BH_FLAGS(g->bhp) & (BH_DIRTY | BH_DIRTY_CREATE)));
	BH_FLAG_CLR(g->bhp, BH_DIRTY | BH_DIRTY_CREATE);
	MP_BUCKET_CHANGE_BEGIN(g->hp);
	__sh_chain_insert_after(&g->bhp->vc, &cp->vc);
	__sh_insert_before(&g->hp->hash_bucket, &g->bhp->bucket_link,
	    &cp->bucket_link);
	__sh_remove(&g->hp->hash_bucket, &g->bhp->bucket_link);
	MP_BUCKET_CHANGE_END(g->hp);
	/* The source keeps its place in the version chain. */
	if (MUTEX_UNLOCK(env, g->hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	if (__atomic_sub_fetch(&g->bhp->ref, 1, __ATOMIC_ACQ_REL) == 0)
		g->bhp->priority = g->c_mp->lru_count;
	BH_FLAG_CLR(g->bhp, BH_EXCLUSIVE);
	g->b_incr = 0;
	g->b_lock = 0;
	if (MUTEX_UNLOCK(env, g->bhp->mtx_buf) != 0) {
		g->bhp = cp;
		g->b_incr = g->b_lock = 1;
		return (DB_RUNRECOVERY);
	}
	g->bhp = cp;
	g->b_incr = g->b_lock = 1;
	if (g->alloc_counted)
		g->alloc_counted = 0;
	else if (!g->reuse_obsolete)
		__memp_block_count_add(mfp);
	return (__memp_get_next(stepp, GET_DONE_COPY));
}

/*
 * The pinned page for the caller: dirty it or latch it shared, and
 * record the pin.
 */
static int
__memp_get_done_copy(MP_GET *g, mp_get_step *stepp)
{
	ENV *env;
	MPOOLFILE *mfp;
	DB_MPOOLFILE *dbmfp;
	DB_THREAD_INFO *ip;
	uint32_t mode;
	int dirty, snapshot, ret;
	db_pgno_t *pgnoaddr;
	void *addrp;

	env = g->env;
	mfp = g->mfp;
	dbmfp = g->dbmfp;
	ip = g->ip;
	mode = g->mode;
	dirty = g->dirty;
	snapshot = g->snapshot;
	pgnoaddr = g->pgnoaddr;
	addrp = g->addrp;
	ret = 0;

	if (mode == DB_MPOOL_FREE) {
		if (!BH_FLAG_ISSET(g->bhp, BH_FREED)) {
			g->makecopy = 0;
			return (__memp_get_next(stepp, GET_FREE));
		}
		return (__memp_get_next(stepp, GET_DONE));
	}
	if (g->alloc_bhp != NULL && (ret = __memp_get_alloc_free(g)) != 0)
		return (ret);

	if (dirty || g->extending || (BH_FLAG_ISSET(g->bhp, BH_FREED) &&
	    (mode == DB_MPOOL_CREATE || mode == DB_MPOOL_NEW))) {
		if (BH_FLAG_ISSET(g->bhp, BH_FREED)) {
			__memp_page_init(mfp, BH_BUF(g->bhp));
			BH_FLAG_CLR(g->bhp, BH_FREED);
		}
		if (!BH_FLAG_ISSET(g->bhp, BH_DIRTY)) {
			if (MUTEX_LOCK(env, g->hp->mtx_hash) != 0)
				return (DB_RUNRECOVERY);
			(void)__atomic_add_fetch(&g->hp->hash_page_dirty, 1,
			    __ATOMIC_ACQ_REL);
			BH_FLAG_SET(g->bhp, BH_DIRTY);
			if (MUTEX_UNLOCK(env, g->hp->mtx_hash) != 0)
				return (DB_RUNRECOVERY);
		}
	} else if (BH_FLAG_ISSET(g->bhp, BH_EXCLUSIVE)) {
		BH_FLAG_CLR(g->bhp, BH_EXCLUSIVE);
		if (MUTEX_UNLOCK(env, g->bhp->mtx_buf) != 0 ||
		    MUTEX_READLOCK(env, g->bhp->mtx_buf) != 0) {
			g->b_lock = 0;
			return (DB_RUNRECOVERY);
		}
		if (BH_NEWER(g->bhp) != NULL && !snapshot) {
			(void)__atomic_sub_fetch(&g->bhp->ref, 1,
			    __ATOMIC_ACQ_REL);
			g->b_incr = g->b_lock = 0;
			if (MUTEX_UNLOCK(env, g->bhp->mtx_buf) != 0) {
				ret = DB_RUNRECOVERY;
				g->bhp = NULL;
				return (ret);
			}
			g->bhp = NULL;
			g->second = 1;
			return (__memp_get_next(stepp, GET_SEARCH));
		}
	}

	if (ip != NULL &&
	    (ret = __memp_pin_record(env, ip, g->infop, g->bhp)) != 0)
		return (ret);
	/*
	 * The handle's pin count is process-local: an atomic add gives the
	 * same guarantee as region 0's mutex without making every hit in
	 * every thread queue on one lock.  A handle shared by threads counts
	 * in the calling thread's stripe, so readers write no common line.
	 */
	__memp_handle_pin(dbmfp);
	if (F_ISSET(env->dbenv, DB_ENV_YIELDCPU))
		__os_yield(env, 0, 0);
	__memp_latched_add(1);
	*pgnoaddr = g->pgno;
	*(void **)addrp = BH_BUF(g->bhp);
	return (__memp_get_next(stepp, GET_PINNED));
}

/*
 * __memp_get_release --
 *	The one exit of a get that does not return the page: give back the
 *	pin, the latches and the buffer it still holds; ret is the get's
 *	result, or the first error of giving them back.
 */
static int
__memp_get_release(MP_GET *g, int ret)
{
	ENV *env;

	env = g->env;
	if (g->bhp != NULL && g->b_incr) {
		if (g->b_lock)
			BH_FLAG_CLR(g->bhp, BH_EXCLUSIVE);
		(void)__atomic_sub_fetch(&g->bhp->ref, 1, __ATOMIC_ACQ_REL);
	}
	if (g->bhp != NULL && g->b_lock)
		DB_TRET(MUTEX_UNLOCK(env, g->bhp->mtx_buf));
	if (g->h_locked != HL_NONE && g->hp != NULL)
		DB_TRET(MUTEX_UNLOCK(env, g->hp->mtx_hash));
	if (g->alloc_bhp != NULL)
		(void)__memp_get_alloc_free(g);
	return (ret);
}

/*
 * __memp_page_get --
 *	Return a pinned, latched page of an open cache file: phase A, then
 *	the phases each one names, until the page is returned or the get
 *	ends and gives back what it holds.
 */
int
__memp_page_get(DB_MPOOLFILE *dbmfp, db_pgno_t *pgnoaddr,
    DB_THREAD_INFO *ip, DB_TXN *txn, uint32_t flags, void *addrp)
{
	return (__memp_page_get_reuse(dbmfp,
	    pgnoaddr, ip, txn, flags, PGNO_INVALID, NULL, addrp));
}

/*
 * __memp_page_get_reuse --
 *	__memp_page_get for a scan that read page reuse of the same file in
 *	before and no longer holds it: when the page asked for is not in the
 *	cache and the cache has no free room, page reuse's buffer is the
 *	first one the allocation takes (mp_alloc.cpp).  PGNO_INVALID names none.  *missedp,
 *	when missedp is not NULL, is 1 when the page was read from the file.
 */
int
__memp_page_get_reuse(DB_MPOOLFILE *dbmfp, db_pgno_t *pgnoaddr,
    DB_THREAD_INFO *ip, DB_TXN *txn, uint32_t flags, db_pgno_t reuse,
    int *missedp, void *addrp)
{
	MP_GET g;
	mp_get_step step;
	uint8_t *addr;
	int ret;

	/*
	 * A plain read of a page of a read-only mapping that needs no check
	 * is what phase A would return, without the get's state: a scan
	 * asks for its leaf at every step.
	 */
	if (dbmfp->addr != NULL && (flags & ~(uint32_t)DB_MPOOL_NOWAIT) == 0 &&
	    (txn == NULL || dbmfp->mfp->multiversion == 0) &&
	    (addr = __memp_mapped_page(dbmfp, *pgnoaddr)) != NULL &&
	    __memp_map_noted(dbmfp, *pgnoaddr)) {
		*(void **)addrp = addr;
		__memp_file_count(dbmfp->mfp, __memp_stripe(),
		    MP_FCOUNT_MAPPED);
		if (missedp != NULL)
			*missedp = 0;
		return (0);
	}

	memset(&g, 0, sizeof(g));
	g.reuse = reuse;
	g.dbmfp = dbmfp;
	g.ip = ip;
	g.env = dbmfp->env;
	g.dbmp = g.env->mp_handle;
	g.mfp = dbmfp->mfp;
	g.mf_offset = MP_MFP_OFF(g.dbmp, g.mfp);
	g.addrp = addrp;
	g.pgnoaddr = pgnoaddr;
	g.h_locked = HL_NONE;
	*(void **)addrp = NULL;
	step = GET_DONE;

	ret = __memp_get_setup(&g, txn, flags, &step);
	while (ret == 0 && step != GET_DONE && step != GET_PINNED) {
		switch (step) {
		case GET_SEARCH:
			ret = __memp_get_search(&g, &step);
			break;
		case GET_CLASSIFY:
			ret = __memp_get_classify(&g, &step);
			break;
		case GET_FREE:
			ret = __memp_get_free(&g, &step);
			break;
		case GET_REVIVE:
			ret = __memp_get_revive(&g, &step);
			break;
		case GET_REUSE:
			ret = __memp_get_reuse(&g, &step);
			break;
		case GET_MISS:
			ret = __memp_get_miss(&g, &step);
			break;
		case GET_MISS_PGNO:
			ret = __memp_get_pgno(&g, &step);
			break;
		case GET_ALLOC:
			ret = __memp_get_alloc(&g, &step);
			break;
		case GET_INSTANTIATE:
			ret = __memp_get_instantiate(&g, &step);
			break;
		case GET_FINISH:
			ret = __memp_get_finish(&g, &step);
			break;
		case GET_DONE_COPY:
			ret = __memp_get_done_copy(&g, &step);
			break;
		case GET_DONE:
		case GET_PINNED:
			break;
		}
	}
	if (ret == 0 && step == GET_PINNED) {
		if (missedp != NULL)
			*missedp = g.read_in;
		return (0);
	}
	if (missedp != NULL)
		*missedp = 0;
	return (__memp_get_release(&g, ret));
}
