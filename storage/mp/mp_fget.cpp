/*
 * mp/mp_fget.cpp --
 *	Page get: find a page's buffer in its hash bucket or bring the page
 *	in (read or create it), choose the version a snapshot reader may see,
 *	make a transaction's private copy of a multiversion page, allocate
 *	new page numbers, free pages, and record every pin in the calling
 *	thread's status block.
 *
 *	Phases of __memp_page_get:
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
static int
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
		if (MUTEX_UNLOCK(env, renv->mtx_regenv) != 0 && ret == 0)
			ret = DB_RUNRECOVERY;
		if (ret != 0)
			return (ret);
	}
	for (i = 0; i < ip->dbth_pinslots; ++i)
		if (list[i].pr_buffer == 0)
			break;
	DB_ASSERT(env, i < ip->dbth_pinslots);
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
 * __memp_page_get --
 *	Return a pinned, latched page of an open cache file.
 */
int
__memp_page_get(DB_MPOOLFILE *dbmfp, db_pgno_t *pgnoaddr,
    DB_THREAD_INFO *ip, DB_TXN *txn, uint32_t flags, void *addrp)
{
	BH *alloc_bhp, *bhp, *cp, *oldest, *newer;
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	DB_TXN *ancestor;
	ENV *env;
	MPOOL *c_mp;
	MPOOLFILE *mfp;
	REGINFO *infop, *t_infop;
	TXN_RECORD *td;
	roff_t mf_offset, td_off;
	uint32_t bucket, mode, st_hsearch, t_bucket, pagesize;
	db_pgno_t pgno;
	int b_incr, b_lock, dirty, excl, extending, h_locked, makecopy;
	int mvcc, nowait, reuse_obsolete, ret, second, snapshot;
	uint32_t nref;

	env = dbmfp->env;
	dbmp = env->mp_handle;
	mfp = dbmfp->mfp;
	mf_offset = MP_MFP_OFF(dbmp, mfp);
	*(void **)addrp = NULL;
	alloc_bhp = bhp = NULL;
	hp = NULL;
	infop = NULL;
	c_mp = NULL;
	bucket = 0;
	b_incr = b_lock = extending = makecopy = reuse_obsolete = second = 0;
	h_locked = HL_NONE;
	ret = 0;

	/* Phase A: checks and set-up. */
	if (LF_ISSET(DB_MPOOL_DIRTY) && F_ISSET(dbmfp, MP_READONLY)) {
		__db_errx(env, "%s: dirty flag set for readonly file page",
		    __memp_handle_name(dbmfp));
		return (EINVAL);
	}
	if ((ret = __db_flags_conflict_check(env, "DB_MPOOLFILE->get", flags,
	    DB_MPOOL_DIRTY, DB_MPOOL_EDIT)) != 0)
		return (ret);
	nowait = LF_ISSET(DB_MPOOL_NOWAIT) != 0;
	dirty = LF_ISSET(DB_MPOOL_DIRTY | DB_MPOOL_EDIT | DB_MPOOL_FREE) != 0;
	mode = flags & ~(DB_MPOOL_DIRTY | DB_MPOOL_EDIT | DB_MPOOL_NOWAIT);

	td = NULL;
	td_off = INVALID_ROFF;
	snapshot = 0;
	mvcc = mfp->multiversion != 0 && txn != NULL;
	if (mvcc) {
		for (ancestor = txn; ancestor->parent != NULL;
		    ancestor = ancestor->parent)
			;
		if ((td = ancestor->record) == NULL)
			mvcc = 0;
		else {
			td_off = __txn_record_off(env, td);
			snapshot = F_ISSET(ancestor, TXN_SNAPSHOT) != 0;
			if (snapshot && td->read_lsn.file == 0xFFFFFFFFU &&
			    td->read_lsn.offset == 0xFFFFFFFFU &&
			    (ret = __log_current_lsn(env, &td->read_lsn,
			    NULL, NULL)) != 0)
				return (ret);
			if ((dirty || mode == DB_MPOOL_CREATE ||
			    mode == DB_MPOOL_NEW) &&
			    td->mvcc_mutex == MUTEX_INVALID &&
			    (ret = __mutex_alloc(env, MUTEX_KIND_TXN_MVCC, 0,
			    &td->mvcc_mutex)) != 0)
				return (ret);
		}
	}

	if (mode == DB_MPOOL_LAST_PAGE) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		*pgnoaddr = mfp->last_pgno;
		if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
	}
	pgno = *pgnoaddr;
	if (mode == DB_MPOOL_NEW)
		goto miss_pgno;

	/*
	 * A page of a read-only mapped file: no pin, no latch.  The address
	 * is computed in 64 bits (mappings may pass 4GB) and must lie inside
	 * this handle's mapping; a page being changed never comes from it.
	 */
	pagesize = dbmfp->addr == NULL ? 0 : MFP_PAGESIZE(mfp);
	if (dbmfp->addr != NULL && F_ISSET(mfp, MP_CAN_MMAP) && !dirty &&
	    pgno <= mfp->orig_last_pgno &&
	    ((uint64_t)pgno + 1) * pagesize <= (uint64_t)dbmfp->len) {
		*(void **)addrp =
		    (uint8_t *)dbmfp->addr + (uint64_t)pgno * pagesize;
		++mfp->stat.st_mapped;
		return (0);
	}

search:
	/* Phase B (shared) or C (restart, exclusive). */
	if ((ret = __memp_fget_bucket(env, mfp, pgno, second || h_locked ==
	    HL_EXCL, &infop, &hp, &bucket)) != 0)
		goto err;
	h_locked = second ? HL_EXCL : HL_SHARED;
	c_mp = (MPOOL *)infop->primary;
	st_hsearch = 0;
	for (bhp = BH_FIRST(hp); bhp != NULL; bhp = BH_NEXT(bhp)) {
		++st_hsearch;
		if (bhp->pgno == pgno && bhp->mfp_off == mf_offset)
			break;
	}
	++c_mp->stat.st_searches;
	if (st_hsearch > c_mp->stat.st_longest_chain)
		c_mp->stat.st_longest_chain = st_hsearch;
	c_mp->stat.st_chain_examined += st_hsearch;

	if (bhp == NULL)
		goto classify;

	if (snapshot) {
		while (bhp != NULL &&
		    !__memp_version_visible(env, bhp, td, td_off))
			bhp = BH_OLDER(bhp);
		if (bhp == NULL) {
			ret = DB_PAGE_NOTFOUND;
			goto err;
		}
	}
	makecopy = mvcc && dirty && bhp->td_off != td_off;

	nref = __atomic_load_n(&bhp->ref, __ATOMIC_ACQUIRE);
	if (nref >= BH_REFCOUNT_MAX) {
		__db_errx(env, "%s: page %lu: reference count overflow",
		    __memp_handle_name(dbmfp), (unsigned long)bhp->pgno);
		ret = __env_panic(env, EINVAL);
		bhp = NULL;
		goto err;
	}
	(void)__atomic_add_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	b_incr = 1;
	if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0) {
		h_locked = HL_NONE;
		ret = DB_RUNRECOVERY;
		goto err;
	}
	h_locked = HL_NONE;

	excl = dirty || extending || makecopy || BH_FLAG_ISSET(bhp, BH_FROZEN);
relatch:
	if (excl) {
		ret = nowait ? MUTEX_TRYLOCK(env, bhp->mtx_buf) :
		    MUTEX_LOCK(env, bhp->mtx_buf);
		if (ret != 0)
			goto err;
		b_lock = 1;
		BH_FLAG_SET(bhp, BH_EXCLUSIVE);
	} else {
		ret = nowait ? MUTEX_TRY_READLOCK(env, bhp->mtx_buf) :
		    MUTEX_READLOCK(env, bhp->mtx_buf);
		if (ret != 0)
			goto err;
		b_lock = 1;
		if (BH_FLAG_ISSET(bhp, BH_FREED | BH_TRASH)) {
			/* The page must be revived or read: exclusive. */
			b_lock = 0;
			if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0) {
				ret = DB_RUNRECOVERY;
				goto err;
			}
			excl = 1;
			goto relatch;
		}
	}

	if (BH_FLAG_ISSET(bhp, BH_THAWED)) {
		/* The frozen header was replaced while we waited. */
		if ((ret = __memp_frozen_unpin_restart(dbmp, infop, bhp)) != 0) {
			b_incr = b_lock = 0;
			bhp = NULL;
			goto err;
		}
		b_incr = b_lock = 0;
		bhp = NULL;
		second = 1;
		goto search;
	}

	if ((newer = BH_NEWER(bhp)) != NULL) {
		if (newer->td_off == bhp->td_off || (!dirty && !snapshot)) {
			BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
			(void)__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
			b_incr = 0;
			b_lock = 0;
			if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0) {
				ret = DB_RUNRECOVERY;
				bhp = NULL;
				goto err;
			}
			bhp = NULL;
			second = 1;
			goto search;
		}
		if (dirty) {
			ret = DB_LOCK_DEADLOCK;
			goto err;
		}
	}
	if (BH_FLAG_ISSET(bhp, BH_FREED) && mode != DB_MPOOL_CREATE &&
	    mode != DB_MPOOL_NEW && mode != DB_MPOOL_FREE) {
		ret = DB_PAGE_NOTFOUND;
		goto err;
	}
	++mfp->stat.st_hits;

classify:
	/* Phase D. */
	if (!second) {
		if (bhp == NULL)
			goto miss;
		if (mode == DB_MPOOL_FREE)
			goto free_page;
		if (BH_FLAG_ISSET(bhp, BH_FREED))
			goto revive;
		goto reuse;
	}
	if (bhp == NULL)
		goto instantiate;
	if (BH_FLAG_ISSET(bhp, BH_FREED) &&
	    (mode == DB_MPOOL_NEW || mode == DB_MPOOL_CREATE))
		goto revive;
	if (mode == DB_MPOOL_FREE)
		goto free_page;
	if (makecopy || BH_FLAG_ISSET(bhp, BH_FROZEN))
		goto finish;
	if (mode == DB_MPOOL_NEW) {
		/* The page appeared meanwhile: take the next number. */
		BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
		(void)__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
		b_incr = b_lock = 0;
		if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0) {
			ret = DB_RUNRECOVERY;
			bhp = NULL;
			goto err;
		}
		bhp = NULL;
		goto miss_pgno;
	}
	goto finish;

free_page:
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, bhp->mtx_buf));
	if (h_locked == HL_NONE) {
		if (MUTEX_LOCK(env, hp->mtx_hash) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
		h_locked = HL_EXCL;
	}
	if (BH_FLAG_ISSET(bhp, BH_DIRTY)) {
		BH_FLAG_CLR(bhp, BH_DIRTY | BH_DIRTY_CREATE);
		DB_ASSERT(env, hp->hash_page_dirty != 0);
		(void)__atomic_sub_fetch(&hp->hash_page_dirty, 1,
		    __ATOMIC_ACQ_REL);
	}
	if (BH_FLAG_ISSET(bhp, BH_FREED))
		goto done;
	if (BH_FLAG_ISSET(bhp, BH_FROZEN))
		makecopy = 1;
	if (makecopy) {
		if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0) {
			h_locked = HL_NONE;
			ret = DB_RUNRECOVERY;
			goto err;
		}
		h_locked = HL_NONE;
		goto finish;
	}
	if (BH_REFCOUNT(bhp) == 1 && SH_CHAIN_SINGLETON(&bhp->vc)) {
		/* Nobody else sees it: drop it with its memory. */
		BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
		h_locked = HL_NONE;
		b_incr = b_lock = 0;
		ret = __memp_buffer_free(dbmp, infop, mfp, hp, bhp,
		    BH_FREE_MEMORY);
		bhp = NULL;
		goto done;
	}
	BH_FLAG_SET(bhp, BH_FREED);
	BH_FLAG_CLR(bhp, BH_TRASH);
	goto done;

revive:
	if ((mvcc && bhp->td_off != td_off) || BH_FLAG_ISSET(bhp, BH_FROZEN))
		makecopy = 1;
	if (mode == DB_MPOOL_CREATE) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
		if (mfp->last_pgno < pgno)
			mfp->last_pgno = pgno;
		if (MUTEX_UNLOCK(env, mfp->mutex) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
	}
	/* FALLTHROUGH */

reuse:
	if (mvcc && (makecopy || BH_FLAG_ISSET(bhp, BH_FROZEN)) &&
	    alloc_bhp == NULL) {
		/* Take the oldest version for the copy if nobody can see it. */
		if (h_locked == HL_NONE) {
			if (MUTEX_LOCK(env, hp->mtx_hash) != 0) {
				ret = DB_RUNRECOVERY;
				goto err;
			}
			h_locked = HL_EXCL;
		}
		for (oldest = bhp; BH_OLDER(oldest) != NULL;
		    oldest = BH_OLDER(oldest))
			;
		if (oldest != bhp && BH_REFCOUNT(oldest) == 0 &&
		    !__memp_bh_obsolete(dbmp, hp, oldest) &&
		    (ret = __txn_oldest_snapshot_lsn(env,
		    &hp->old_reader)) != 0)
			goto err;
		if (oldest != bhp && BH_REFCOUNT(oldest) == 0 &&
		    __memp_bh_obsolete(dbmp, hp, oldest)) {
			DB_ASSERT(env, !BH_FLAG_ISSET(oldest, BH_DIRTY));
			(void)__atomic_add_fetch(&oldest->ref, 1,
			    __ATOMIC_ACQ_REL);
			h_locked = HL_NONE;
			if (BH_FLAG_ISSET(oldest, BH_FROZEN)) {
				if ((ret = __memp_bh_thaw(dbmp, infop, hp,
				    oldest, NULL)) != 0)
					goto err;
				goto reuse;
			}
			if ((ret = __memp_buffer_free(dbmp, infop, mfp, hp,
			    oldest, BH_FREE_KEEP_LATCH)) != 0) {
				(void)__atomic_sub_fetch(&oldest->ref, 1,
				    __ATOMIC_ACQ_REL);
				goto err;
			}
			alloc_bhp = oldest;
			reuse_obsolete = 1;
		} else {
			if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0) {
				h_locked = HL_NONE;
				ret = DB_RUNRECOVERY;
				goto err;
			}
			h_locked = HL_NONE;
		}
	}
	if ((!makecopy && !BH_FLAG_ISSET(bhp, BH_FROZEN)) || alloc_bhp != NULL)
		goto finish;
	/* FALLTHROUGH */

miss:
	if (h_locked != HL_NONE) {
		h_locked = HL_NONE;
		if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
	}
	if (mode == DB_MPOOL_FREE && (bhp == NULL ||
	    BH_FLAG_ISSET(bhp, BH_FREED) || !makecopy))
		goto done;
	if (bhp != NULL)
		goto alloc;

miss_pgno:
	if (MUTEX_LOCK(env, mfp->mutex) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	if (mode == DB_MPOOL_NEW) {
		extending = 1;
		if (mfp->maxpgno != 0 && mfp->last_pgno >= mfp->maxpgno) {
			__db_errx(env, "%s: file limited to %lu pages",
			    __memp_handle_name(dbmfp),
			    (unsigned long)mfp->maxpgno);
			ret = ENOSPC;
		} else
			pgno = mfp->last_pgno + 1;
	} else if (mode == DB_MPOOL_CREATE) {
		if (mfp->maxpgno != 0 && pgno > mfp->maxpgno) {
			__db_errx(env, "%s: file limited to %lu pages",
			    __memp_handle_name(dbmfp),
			    (unsigned long)mfp->maxpgno);
			ret = ENOSPC;
		} else
			extending = pgno > mfp->last_pgno;
	} else if (pgno > mfp->last_pgno)
		ret = DB_PAGE_NOTFOUND;
	if (MUTEX_UNLOCK(env, mfp->mutex) != 0 && ret == 0)
		ret = DB_RUNRECOVERY;
	if (ret != 0)
		goto err;
	if (mode == DB_MPOOL_NEW && (ret = __memp_bucket_lookup(env, mfp,
	    pgno, &infop, NULL, &bucket)) != 0)
		goto err;

alloc:
	if (alloc_bhp == NULL) {
		if ((ret = __memp_buffer_alloc(dbmp, infop, mfp, 0, NULL,
		    &alloc_bhp)) != 0)
			goto err;
		alloc_bhp->flags = 0;
		__atomic_store_n(&alloc_bhp->ref, 1, __ATOMIC_RELEASE);
		if (((uintptr_t)BH_BUF(alloc_bhp) & (sizeof(size_t) - 1)) !=
		    0) {
			__db_errx(env,
		    "DB_MPOOLFILE->get: buffer data is NOT size_t aligned");
			ret = __env_panic(env, EINVAL);
			goto err;
		}
	}
	if (bhp != NULL)
		goto finish;

	if (extending) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
		if (mode == DB_MPOOL_NEW && pgno != mfp->last_pgno + 1) {
			/* Another thread extended the file meanwhile. */
			pgno = mfp->last_pgno + 1;
			if ((ret = __memp_bucket_lookup(env, mfp, pgno,
			    &t_infop, NULL, &t_bucket)) != 0) {
				(void)MUTEX_UNLOCK(env, mfp->mutex);
				goto err;
			}
			if (t_infop != infop || t_bucket != bucket) {
				if (MUTEX_UNLOCK(env, mfp->mutex) != 0) {
					ret = DB_RUNRECOVERY;
					goto err;
				}
				if (t_infop != infop) {
					ret = __memp_buffer_free(dbmp, infop,
					    NULL, NULL, alloc_bhp,
					    BH_FREE_MEMORY | BH_FREE_UNLOCKED);
					alloc_bhp = NULL;
					if (ret != 0)
						goto err;
				}
				goto miss_pgno;
			}
		}
		if (mfp->last_pgno < pgno)
			mfp->last_pgno = pgno;
		if (MUTEX_UNLOCK(env, mfp->mutex) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
	}
	second = 1;
	goto search;

instantiate:
	/* Second search, not found; the bucket is latched exclusively. */
	bhp = alloc_bhp;
	alloc_bhp = NULL;
	bhp->priority = MPOOL_LRU_MAX;
	bhp->pgno = pgno;
	bhp->mfp_off = mf_offset;
	bhp->bucket = bucket;
	bhp->region = (uint32_t)(infop - dbmp->reginfo);
	bhp->td_off = INVALID_ROFF;
	__sh_link_init(&bhp->vc);
	bhp->flags = 0;
	if (MUTEX_LOCK(env, bhp->mtx_buf) != 0) {
		ret = DB_RUNRECOVERY;
		alloc_bhp = bhp;
		bhp = NULL;
		goto err;
	}
	BH_FLAG_SET(bhp, BH_EXCLUSIVE);
	b_incr = b_lock = 1;
	if (extending) {
		(void)__atomic_add_fetch(&hp->hash_page_dirty, 1,
		    __ATOMIC_ACQ_REL);
		BH_FLAG_SET(bhp, BH_DIRTY | BH_DIRTY_CREATE);
	}
	__sh_insert_tail(&hp->hash_bucket, &bhp->bucket_link);
	h_locked = HL_NONE;
	if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	if (extending) {
		__memp_page_init(mfp, BH_BUF(bhp));
		if (mode == DB_MPOOL_CREATE && mfp->ftype != 0 &&
		    (ret = __memp_page_convert(dbmfp, pgno, BH_BUF(bhp),
		    1)) != 0)
			goto err;
		++mfp->stat.st_created;
	} else {
		BH_FLAG_SET(bhp, BH_TRASH);
		++mfp->stat.st_misses;
	}
	makecopy = mvcc && dirty && !extending;
	if (MUTEX_LOCK(env, mfp->mutex) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	++mfp->block_count;
	if (MUTEX_UNLOCK(env, mfp->mutex) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	/* FALLTHROUGH */

finish:
	if (BH_FLAG_ISSET(bhp, BH_FROZEN) && !BH_FLAG_ISSET(bhp, BH_FREED)) {
		if (alloc_bhp == NULL)
			goto reuse;
		if (MUTEX_LOCK(env, hp->mtx_hash) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
		if (BH_FLAG_ISSET(bhp, BH_THAWED)) {
			if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0) {
				ret = DB_RUNRECOVERY;
				goto err;
			}
			ret = __memp_frozen_unpin_restart(dbmp, infop, bhp);
			b_incr = b_lock = 0;
			bhp = NULL;
			if (ret != 0)
				goto err;
			second = 1;
			goto search;
		}
		/* The thaw releases the bucket, the header's pin and latch. */
		b_incr = b_lock = 0;
		ret = __memp_bh_thaw(dbmp, infop, hp, bhp, alloc_bhp);
		bhp = NULL;
		if (ret != 0)
			goto err;
		bhp = alloc_bhp;
		alloc_bhp = NULL;
		b_incr = b_lock = 1;
		BH_FLAG_SET(bhp, BH_EXCLUSIVE);
	}

	if (BH_FLAG_ISSET(bhp, BH_TRASH) && mode != DB_MPOOL_FREE &&
	    !BH_FLAG_ISSET(bhp, BH_FREED) &&
	    (ret = __memp_page_read(dbmfp, bhp,
	    mode == DB_MPOOL_CREATE)) != 0)
		goto err;

	if (!makecopy) {
		if (mvcc && extending &&
		    (ret = __memp_bh_owner_set(dbmp, mfp, bhp, td)) != 0)
			goto err;
		goto done_copy;
	}

	/* Copy-on-write: the transaction's own version of the page. */
	if (alloc_bhp == NULL)
		goto reuse;
	cp = alloc_bhp;
	alloc_bhp = NULL;
	__atomic_store_n(&cp->ref, 1, __ATOMIC_RELEASE);
	if (MUTEX_LOCK(env, cp->mtx_buf) != 0) {
		alloc_bhp = cp;
		ret = DB_RUNRECOVERY;
		goto err;
	}
	cp->priority = bhp->priority;
	cp->pgno = bhp->pgno;
	cp->bucket = bhp->bucket;
	cp->region = bhp->region;
	cp->mfp_off = bhp->mfp_off;
	cp->td_off = INVALID_ROFF;
	cp->flags = BH_EXCLUSIVE;
	__sh_link_init(&cp->vc);
	__sh_link_init(&cp->bucket_link);
	if (td != NULL)
		ret = __memp_bh_owner_set(dbmp, mfp, cp, td);
	else if (bhp->td_off != INVALID_ROFF) {
		cp->td_off = bhp->td_off;
		ret = __txn_hold_buffer_ref(env,
		    __txn_record_addr(env, bhp->td_off));
	}
	if (ret != 0) {
		(void)MUTEX_UNLOCK(env, cp->mtx_buf);
		alloc_bhp = cp;
		goto err;
	}
	if (extending || BH_FLAG_ISSET(bhp, BH_FREED) ||
	    mode == DB_MPOOL_FREE)
		__memp_page_init(mfp, BH_BUF(cp));
	else
		memcpy(BH_BUF(cp), BH_BUF(bhp), MFP_PAGESIZE(mfp));
	if (MUTEX_LOCK(env, hp->mtx_hash) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	cp->flags = BH_EXCLUSIVE | (mode == DB_MPOOL_FREE ? BH_FREED :
	    (BH_FLAGS(bhp) & (BH_DIRTY | BH_DIRTY_CREATE)));
	BH_FLAG_CLR(bhp, BH_DIRTY | BH_DIRTY_CREATE);
	__sh_chain_insert_after(&bhp->vc, &cp->vc);
	__sh_insert_before(&hp->hash_bucket, &bhp->bucket_link,
	    &cp->bucket_link);
	__sh_remove(&hp->hash_bucket, &bhp->bucket_link);
	/* The source keeps its place in the version chain. */
	if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	if (__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL) == 0)
		bhp->priority = c_mp->lru_count;
	BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
	b_incr = 0;
	b_lock = 0;
	if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0) {
		bhp = cp;
		b_incr = b_lock = 1;
		ret = DB_RUNRECOVERY;
		goto err;
	}
	bhp = cp;
	b_incr = b_lock = 1;
	if (!reuse_obsolete) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
		++mfp->block_count;
		if (MUTEX_UNLOCK(env, mfp->mutex) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
	}

done_copy:
	if (mode == DB_MPOOL_FREE) {
		if (!BH_FLAG_ISSET(bhp, BH_FREED)) {
			makecopy = 0;
			goto free_page;
		}
		goto done;
	}
	if (alloc_bhp != NULL) {
		ret = __memp_buffer_free(dbmp, infop, NULL, NULL, alloc_bhp,
		    BH_FREE_MEMORY | BH_FREE_UNLOCKED);
		alloc_bhp = NULL;
		if (ret != 0)
			goto err;
	}

	if (dirty || extending || (BH_FLAG_ISSET(bhp, BH_FREED) &&
	    (mode == DB_MPOOL_CREATE || mode == DB_MPOOL_NEW))) {
		if (BH_FLAG_ISSET(bhp, BH_FREED)) {
			__memp_page_init(mfp, BH_BUF(bhp));
			BH_FLAG_CLR(bhp, BH_FREED);
		}
		if (!BH_FLAG_ISSET(bhp, BH_DIRTY)) {
			if (MUTEX_LOCK(env, hp->mtx_hash) != 0) {
				ret = DB_RUNRECOVERY;
				goto err;
			}
			(void)__atomic_add_fetch(&hp->hash_page_dirty, 1,
			    __ATOMIC_ACQ_REL);
			BH_FLAG_SET(bhp, BH_DIRTY);
			if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0) {
				ret = DB_RUNRECOVERY;
				goto err;
			}
		}
	} else if (BH_FLAG_ISSET(bhp, BH_EXCLUSIVE)) {
		BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
		if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0 ||
		    MUTEX_READLOCK(env, bhp->mtx_buf) != 0) {
			b_lock = 0;
			ret = DB_RUNRECOVERY;
			goto err;
		}
		if (BH_NEWER(bhp) != NULL && !snapshot) {
			(void)__atomic_sub_fetch(&bhp->ref, 1,
			    __ATOMIC_ACQ_REL);
			b_incr = b_lock = 0;
			if (MUTEX_UNLOCK(env, bhp->mtx_buf) != 0) {
				ret = DB_RUNRECOVERY;
				bhp = NULL;
				goto err;
			}
			bhp = NULL;
			second = 1;
			goto search;
		}
	}

	if (ip != NULL &&
	    (ret = __memp_pin_record(env, ip, infop, bhp)) != 0)
		goto err;
	/*
	 * The handle's pin count is process-local: an atomic add gives the
	 * same guarantee as region 0's mutex without making every hit in
	 * every thread queue on one lock.
	 */
	(void)__atomic_add_fetch(&dbmfp->pin_count, 1, __ATOMIC_ACQ_REL);
	if (F_ISSET(env->dbenv, DB_ENV_YIELDCPU))
		__os_yield(env, 0, 0);
	*pgnoaddr = pgno;
	*(void **)addrp = BH_BUF(bhp);
	return (0);

done:
	ret = 0;
err:
	if (bhp != NULL && b_incr) {
		if (b_lock)
			BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
		(void)__atomic_sub_fetch(&bhp->ref, 1, __ATOMIC_ACQ_REL);
	}
	if (bhp != NULL && b_lock &&
	    MUTEX_UNLOCK(env, bhp->mtx_buf) != 0 && ret == 0)
		ret = DB_RUNRECOVERY;
	if (h_locked != HL_NONE && hp != NULL &&
	    MUTEX_UNLOCK(env, hp->mtx_hash) != 0 && ret == 0)
		ret = DB_RUNRECOVERY;
	if (alloc_bhp != NULL) {
		(void)__memp_buffer_free(dbmp, infop, NULL, NULL, alloc_bhp,
		    BH_FREE_MEMORY | BH_FREE_UNLOCKED);
	}
	return (ret);
}
