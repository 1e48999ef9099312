/*
 * mp/mp_bh.cpp --
 *	Moving page images between buffers and files, and taking buffers out
 *	of the cache:
 *
 *	  __memp_page_read	fill a buffer from its file (the page-get path)
 *	  __memp_page_write	write a dirty buffer, forcing the log first
 *	  __memp_buffer_write	write any dirty buffer from any process,
 *				finding or opening a handle for its file
 *	  __memp_page_convert	run the page-in/page-out functions of the
 *				file's type
 *	  __memp_buffer_free	unlink a buffer and give back its memory
 *
 *	Buffer states seen here (BH flags):
 *
 *	  BH_TRASH		set from the start of a read until page-in
 *				succeeded; set while a write that converted
 *				the image in place (exclusive holder) has the
 *				image in file form.  __memp_page_write turns it
 *				back when the write failed or somebody else
 *				pins the buffer; otherwise the page-get path
 *				reads the page again before use.
 *	  BH_DIRTY		cleared only by a successful write, or when the
 *				file is dead (its pages are discarded).
 *
 *	Write-ahead rule: a dirty page of a file whose pages carry LSNs is
 *	written only after the log is on disk through the page's LSN.  The
 *	not-logged LSN (0/1) and a replication client receiving pages are
 *	exempt.
 *
 *	Latches: reads and writes run under the buffer latch only; the bucket
 *	latch is taken exclusively at the end of a write to change the dirty
 *	state (a buffer latch comes before its bucket latch).
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* The LSN of a page that was never logged. */
#define	MP_NOT_LOGGED(lsn)	((lsn).file == 0 && (lsn).offset == 1)

/*
 * __memp_page_read --
 *	Read page bhp->pgno into the buffer, which the caller holds
 *	exclusively.  A page past the end of the file is created when
 *	can_create is set, else DB_PAGE_NOTFOUND.
 */
int
__memp_page_read(DB_MPOOLFILE *dbmfp, BH *bhp, int can_create)
{
	ENV *env;
	MPOOLFILE *mfp;
	size_t len, nr;
	uint32_t pagesize;
	int ret;

	env = dbmfp->env;
	mfp = dbmfp->mfp;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, bhp->mtx_buf));
	pagesize = MFP_PAGESIZE(mfp);
	ret = 0;

	DB_ASSERT(env, !BH_FLAG_ISSET(bhp, BH_DIRTY_CREATE | BH_FROZEN));
	DB_ASSERT(env, can_create || !BH_FLAG_ISSET(bhp, BH_DIRTY));

	BH_FLAG_SET(bhp, BH_TRASH);

	nr = 0;
	if (dbmfp->fhp != NULL && (ret = __os_io(env, DB_IO_READ,
	    dbmfp->fhp, bhp->pgno, pagesize, 0, pagesize, BH_BUF(bhp), &nr)) != 0)
		goto err;

	if (nr < pagesize) {
		if (!can_create) {
			ret = DB_PAGE_NOTFOUND;
			goto err;
		}
		len = mfp->clear_len == (uint32_t)-1 ||
		    mfp->clear_len > pagesize ? pagesize : mfp->clear_len;
		memset(BH_BUF(bhp), 0, len);
		memset(BH_BUF(bhp) + len, DB_OS_GUARD_BYTE, pagesize - len);
		++mfp->stat.st_created;
	} else
		__memp_file_count(mfp, __memp_stripe(), MP_FCOUNT_READ_IN);

	if (mfp->ftype != 0 &&
	    (ret = __memp_page_convert(dbmfp, bhp->pgno, BH_BUF(bhp), 1)) != 0)
		goto err;
	BH_FLAG_CLR(bhp, BH_TRASH);

err:	return (ret);
}

/*
 * __memp_page_write --
 *	Write a dirty buffer and mark it clean.  dbmfp is NULL when the file
 *	is dead or no handle exists: the page is then only marked clean.
 *	The caller holds the buffer latch (shared or exclusive) and a pin.
 */
int
__memp_page_write(ENV *env, DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp,
    BH *bhp)
{
	DB_LSN lsn;
	MPOOLFILE *mfp;
	size_t nw;
	uint32_t pagesize;
	uint8_t *copy, *image;
	int ret, t_ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_HELD(env, bhp->mtx_buf));
	if (!BH_FLAG_ISSET(bhp, BH_DIRTY))
		return (0);

	mfp = dbmfp == NULL ? NULL : dbmfp->mfp;
	copy = NULL;
	ret = 0;
	DB_ASSERT(env, !BH_FLAG_ISSET(bhp, BH_FROZEN | BH_TRASH));

	/* A dead file's pages are discarded, never written. */
	if (mfp == NULL || mfp->deadfile)
		goto done;
	pagesize = MFP_PAGESIZE(mfp);

	if (env->lg_handle != NULL && mfp->lsn_off != -1 &&
	    !__rep_client_page_recovery(env)) {
		memcpy(&lsn, BH_BUF(bhp) + mfp->lsn_off, sizeof(lsn));
		if (!MP_NOT_LOGGED(lsn) &&
		    (ret = __log_flush_to_lsn(env, &lsn)) != 0)
			goto done;
	}

	/*
	 * Page-out.  The exclusive holder converts in place; otherwise
	 * readers may be using the page, so a private copy is converted.
	 */
	image = BH_BUF(bhp);
	if (mfp->ftype != 0) {
		if (BH_FLAG_ISSET(bhp, BH_EXCLUSIVE))
			BH_FLAG_SET(bhp, BH_TRASH);
		else {
			if ((ret = __os_malloc(env, pagesize, &copy)) != 0)
				goto done;
			memcpy(copy, BH_BUF(bhp), pagesize);
			image = copy;
		}
		if ((ret = __memp_page_convert(dbmfp,
		    bhp->pgno, image, 0)) != 0)
			goto done;
	}

	if ((ret = __os_io(env, DB_IO_WRITE, dbmfp->fhp,
	    bhp->pgno, pagesize, 0, pagesize, image, &nw)) != 0) {
		__db_err(env, ret, "%s: write failed for page %lu",
		    __memp_handle_name(dbmfp), (unsigned long)bhp->pgno);
		goto done;
	}
	++mfp->stat.st_written_out;

	if (bhp->pgno > mfp->last_flushed_pgno) {
		if ((ret = MUTEX_LOCK(env, mfp->mutex)) != 0)
			goto done;
		if (bhp->pgno > mfp->last_flushed_pgno)
			mfp->last_flushed_pgno = bhp->pgno;
		if ((ret = MUTEX_UNLOCK(env, mfp->mutex)) != 0)
			goto done;
	}

done:	if (copy != NULL)
		__os_free(env, copy);

	if (BH_FLAG_ISSET(bhp, BH_DIRTY | BH_TRASH)) {
		if ((t_ret = MUTEX_LOCK(env, hp->mtx_hash)) != 0)
			return (ret == 0 ? t_ret : ret);
		DB_ASSERT(env, !SH_CHAIN_HASNEXT(&bhp->vc));
		if (ret == 0 && BH_FLAG_ISSET(bhp, BH_DIRTY)) {
			BH_FLAG_CLR(bhp, BH_DIRTY | BH_DIRTY_CREATE);
			ret = __memp_bucket_dirty_drop(env, hp);
		}
		/*
		 * Turn an image converted in place back when the write
		 * failed (the page stays dirty and in use) or another thread
		 * pins it.  The write's error, if any, stays the result.
		 */
		if (BH_FLAG_ISSET(bhp, BH_TRASH) &&
		    (ret != 0 || BH_REFCOUNT(bhp) > 1)) {
			DB_TRET(__memp_page_convert(dbmfp,
			    bhp->pgno, BH_BUF(bhp), 1));
			BH_FLAG_CLR(bhp, BH_TRASH);
		}
		DB_TRET(MUTEX_UNLOCK(env, hp->mtx_hash));
	}
	return (ret);
}

/* Release a reference __memp_buffer_write took on a handle. */
static int
__memp_handle_release(DB_MPOOL *dbmp, DB_MPOOLFILE *dbmfp)
{
	ENV *env;
	int ret;

	env = dbmp->env;
	if ((ret = MUTEX_LOCK(env, dbmp->mutex)) != 0)
		return (ret);
	/* The handle opened here stays open for the sync code to close. */
	if (dbmfp->ref == 1)
		F_SET(dbmfp, MP_FOR_FLUSH);
	else
		--dbmfp->ref;
	return (MUTEX_UNLOCK(env, dbmp->mutex));
}

/*
 * __memp_buffer_write --
 *	Write a dirty buffer of file mfp, which this process may never have
 *	opened.  EPERM: this process cannot write the buffer (a queue extent
 *	without open_extents, a temporary or memory-only file of another
 *	process, a file type without page-in/page-out registration here).
 */
int
__memp_buffer_write(DB_MPOOL *dbmp, DB_MPOOL_BUCKET *hp, MPOOLFILE *mfp,
    BH *bhp, int open_extents)
{
	DB_MPOOLFILE *dbmfp;
	DB_MPOOL_PGIO *mpreg;
	ENV *env;
	int ret;

	env = dbmp->env;

	if (mfp->deadfile)
		return (__memp_page_write(env, NULL, hp, bhp));

	/* A handle of this process, not read-only. */
	if ((ret = MUTEX_LOCK(env, dbmp->mutex)) != 0)
		return (ret);
	for (dbmfp = dbmp->handles.tqh_first;
	    dbmfp != NULL; dbmfp = dbmfp->q.tqe_next)
		if (dbmfp->mfp == mfp && !F_ISSET(dbmfp, MP_READONLY)) {
			++dbmfp->ref;
			break;
		}
	if ((ret = MUTEX_UNLOCK(env, dbmp->mutex)) != 0)
		return (ret);

	if (dbmfp == NULL) {
		if ((F_ISSET(mfp, MP_EXTENT) && !open_extents) ||
		    F_ISSET(mfp, MP_TEMP) || mfp->no_backing_file)
			return (EPERM);
		if (mfp->ftype != 0 && mfp->ftype != -1) {
			if ((ret = MUTEX_LOCK(env, dbmp->mutex)) != 0)
				return (ret);
			for (mpreg = dbmp->pgio_list;
			    mpreg != NULL; mpreg = mpreg->next)
				if (mpreg->ftype == mfp->ftype)
					break;
			if ((ret = MUTEX_UNLOCK(env, dbmp->mutex)) != 0)
				return (ret);
			if (mpreg == NULL)
				return (EPERM);
		}
		if ((ret = __memp_file_handle_create(env, &dbmfp)) != 0)
			return (ret);
		if ((ret = __memp_file_open(dbmfp, mfp, NULL, NULL,
		    DB_DURABILITY_UNKNOWN, 0, MFP_PAGESIZE(mfp))) != 0) {
			(void)__memp_file_close(dbmfp, 0);
			/* Removed meanwhile: the page is simply discarded. */
			if (!mfp->deadfile)
				return (ret);
			dbmfp = NULL;
		}
	}

	/* A temporary file gets its backing file at its first write. */
	if (dbmfp != NULL && dbmfp->fhp == NULL) {
		if (mfp->no_backing_file) {
			if ((ret = MUTEX_LOCK(env, dbmp->mutex)) != 0)
				return (ret);
			--dbmfp->ref;
			if ((ret = MUTEX_UNLOCK(env, dbmp->mutex)) != 0)
				return (ret);
			return (EPERM);
		}
		if ((ret = MUTEX_LOCK(env, dbmp->mutex)) != 0)
			return (ret);
		if (dbmfp->fhp == NULL)
			ret = __env_temp_file_open(env,
			    F_ISSET(env->dbenv, DB_ENV_DIRECT_DB) ?
			    DB_OS_DIRECT : 0, &dbmfp->fhp);
		DB_TRET(MUTEX_UNLOCK(env, dbmp->mutex));
		if (ret != 0) {
			__db_err(env, ret,
			    "unable to create temporary backing file");
			(void)__memp_handle_release(dbmp, dbmfp);
			return (ret);
		}
	}

	ret = __memp_page_write(env, dbmfp, hp, bhp);

	if (dbmfp != NULL)
		DB_TRET(__memp_handle_release(dbmp, dbmfp));
	return (ret);
}

/* The file's page cookie for its page filters, in *dbt, or NULL. */
static DBT *
__memp_pgcookie(DB_MPOOL *dbmp, MPOOLFILE *mfp, DBT *dbt)
{
	if (mfp->pgcookie_len == 0)
		return (NULL);
	memset(dbt, 0, sizeof(*dbt));
	dbt->data = R_ADDR(MP_REG0(dbmp), mfp->pgcookie_off);
	dbt->size = mfp->pgcookie_len;
	return (dbt);
}

static void
__memp_pgin_failed(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, int is_pgin,
    int ret)
{
	__db_err(dbmfp->env, ret, "%s: %s failed for page %lu",
	    __memp_handle_name(dbmfp), is_pgin ? "pgin" : "pgout",
	    (unsigned long)pgno);
}

/*
 * __memp_page_convert --
 *	Run the page-in (is_pgin) or page-out function registered for the
 *	file's type on an image.  No registration: no conversion.
 */
int
__memp_page_convert(DB_MPOOLFILE *dbmfp, db_pgno_t pgno, void *buf,
    int is_pgin)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_PGIO *mpreg;
	DBT dbt, *dbtp;
	ENV *env;
	MPOOLFILE *mfp;
	int (*fn)(DB_ENV *, db_pgno_t, void *, DBT *);
	int ret;

	env = dbmfp->env;
	dbmp = env->mp_handle;
	mfp = dbmfp->mfp;
	fn = NULL;

	if (mfp->ftype == -1) {
		if ((mpreg = dbmp->pgio_default) != NULL)
			fn = is_pgin ? mpreg->pgin : mpreg->pgout;
	} else {
		if ((ret = MUTEX_LOCK(env, dbmp->mutex)) != 0)
			return (ret);
		for (mpreg = dbmp->pgio_list; mpreg != NULL; mpreg = mpreg->next)
			if (mpreg->ftype == mfp->ftype) {
				fn = is_pgin ? mpreg->pgin : mpreg->pgout;
				break;
			}
		if ((ret = MUTEX_UNLOCK(env, dbmp->mutex)) != 0)
			return (ret);
	}
	if (fn == NULL)
		return (0);

	dbtp = __memp_pgcookie(dbmp, mfp, &dbt);
	if ((ret = fn(env->dbenv, pgno, buf, dbtp)) != 0)
		__memp_pgin_failed(dbmfp, pgno, is_pgin, ret);
	return (ret);
}

/*
 * __memp_page_check_mapped --
 *	Page pgno of dbmfp's read-only mapping, at buf, about to be handed
 *	out in place of a copy read in: the file type's check of it (see
 *	DB_MPOOL_PGIO).  *asisp 0: it must be read in, as page-in would
 *	change it; an error is the one page-in would give.
 */
int
__memp_page_check_mapped(DB_MPOOLFILE *dbmfp, db_pgno_t pgno,
    const void *buf, int *asisp)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_PGIO *mpreg;
	DBT dbt;
	ENV *env;
	int ret;

	env = dbmfp->env;
	dbmp = env->mp_handle;
	*asisp = 0;
	if (dbmfp->mfp->ftype != -1 || (mpreg = dbmp->pgio_default) == NULL ||
	    mpreg->pgcheck == NULL)
		return (0);
	if ((ret = mpreg->pgcheck(env->dbenv, pgno, buf,
	    __memp_pgcookie(dbmp, dbmfp->mfp, &dbt), asisp)) != 0)
		__memp_pgin_failed(dbmfp, pgno, 1, ret);
	return (ret);
}

/*
 * __memp_buffer_free --
 *	Take a buffer out of the cache.  The caller holds the only pin and,
 *	unless BH_FREE_UNLOCKED, the bucket latch and the buffer latch; the
 *	buffer is neither dirty nor frozen.  Both latches are released here
 *	(the buffer latch is kept with BH_FREE_KEEP_LATCH).
 */
int
__memp_buffer_free(DB_MPOOL *dbmp, REGINFO *infop, MPOOLFILE *mfp,
    DB_MPOOL_BUCKET *hp, BH *bhp, uint32_t flags)
{
	BH *older;
	ENV *env;
	MPOOL *c_mp;
	int ret, t_ret;

	env = dbmp->env;
	ret = 0;
	DB_DEBUG_ASSERT(env, LF_ISSET(BH_FREE_UNLOCKED) || hp == NULL ||
	    (MUTEX_IS_OWNED(env, hp->mtx_hash) &&
	    MUTEX_IS_OWNED(env, bhp->mtx_buf)));
	DB_ASSERT(env, BH_REFCOUNT(bhp) == 1 &&
	    !BH_FLAG_ISSET(bhp, BH_DIRTY | BH_FROZEN));

	if (hp != NULL && __memp_bh_links_bad(infop, bhp)) {
		/* Neither unlinked nor freed: the environment panics. */
		ret = __memp_chain_damaged(env, infop, "buffer's chain link");
		if (!LF_ISSET(BH_FREE_UNLOCKED)) {
			(void)MUTEX_UNLOCK(env, hp->mtx_hash);
			if (!LF_ISSET(BH_FREE_KEEP_LATCH)) {
				BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
				(void)MUTEX_UNLOCK(env, bhp->mtx_buf);
			}
		}
		return (ret);
	}
	if (hp != NULL) {
		/* The newest version is the bucket's entry. */
		MP_BUCKET_CHANGE_BEGIN(hp);
		if (!SH_CHAIN_HASNEXT(&bhp->vc)) {
			if ((older = BH_OLDER(bhp)) != NULL)
				__sh_insert_after(&hp->hash_bucket,
				    &bhp->bucket_link, &older->bucket_link);
			__sh_remove(&hp->hash_bucket, &bhp->bucket_link);
		}
		__sh_chain_remove(&bhp->vc);
		MP_BUCKET_CHANGE_END(hp);
	}

	if (!LF_ISSET(BH_FREE_UNLOCKED)) {
		if (bhp->td_off != INVALID_ROFF) {
			ret = __txn_drop_buffer_ref(env,
			    __txn_record_addr(env, bhp->td_off), hp->mtx_hash);
			bhp->td_off = INVALID_ROFF;
		}
		DB_TRET(MUTEX_UNLOCK(env, hp->mtx_hash));
	}

	if (LF_ISSET(BH_FREE_KEEP_LATCH))
		return (ret);

	if (!LF_ISSET(BH_FREE_UNLOCKED)) {
		BH_FLAG_CLR(bhp, BH_EXCLUSIVE);
		DB_TRET(MUTEX_UNLOCK(env, bhp->mtx_buf));
	}

	if (LF_ISSET(BH_FREE_MEMORY)) {
		if ((t_ret = __mutex_free(env, &bhp->mtx_buf)) != 0)
			return (ret == 0 ? t_ret : ret);
		c_mp = (MPOOL *)infop->primary;
		if ((t_ret = MUTEX_LOCK(env, c_mp->mtx_region)) != 0)
			return (ret == 0 ? t_ret : ret);
		__memp_region_chunk_free(infop, bhp);
		--c_mp->stat.st_page_count;
		DB_TRET(MUTEX_UNLOCK(env, c_mp->mtx_region));
	}

	if (mfp != NULL)
		DB_TRET(__memp_block_count_put(dbmp, mfp));
	return (ret);
}

/*
 * __memp_block_count_put --
 *	One buffer fewer counts in file mfp.  The count drops without the
 *	file's mutex while other buffers remain; the last one drops it under
 *	the mutex, where every test of a record's count for its discard is
 *	made, and decides whether the file's record goes with it.
 */
int
__memp_block_count_put(DB_MPOOL *dbmp, MPOOLFILE *mfp)
{
	ENV *env;

	env = dbmp->env;
	if (__memp_block_count_drop(mfp))
		return (0);
	if (MUTEX_LOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (__atomic_sub_fetch(&mfp->block_count, 1, __ATOMIC_ACQ_REL) == 0 &&
	    mfp->refcount == 0)
		return (__memp_mpoolfile_discard(dbmp, mfp));
	return (MUTEX_UNLOCK(env, mfp->mutex) != 0 ? DB_RUNRECOVERY : 0);
}
