/*
 * mp/mp_fileops.cpp --
 *	The cache's side of renaming and removing a file, truncating a file
 *	in the cache, and the shared free-page list that database compaction
 *	keeps per file.
 *
 *	Rename and remove hold the file-table bucket latch (two, in index
 *	order, for an in-memory rename) for the whole operation, including
 *	the operating-system rename or unlink, and the record's mutex only
 *	around its reference count and deadfile.  Truncation holds the
 *	record's mutex around reading last_pgno and around the file
 *	truncation, not while discarding pages.  The free-page list
 *	functions take no latch: their callers serialise them per file.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* Entries of a new free-page list when none are asked for. */
#define	MP_FREE_LIST_DEFAULT	50
/* Extended free-page lists grow in steps of this many bytes. */
#define	MP_FREE_LIST_ROUND	512

/*
 * __memp_rename_or_remove --
 *	Rename (newname given) or remove a file in the cache and on disk.
 */
int
__memp_rename_or_remove(ENV *env, const uint8_t *fileid, const char *newname,
    const char *fullold, const char *fullnew, int inmem)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *ftab, *hp, *nhp;
	MPOOLFILE *mfp;
	REGINFO *infop;
	roff_t newname_off;
	uint32_t b, n, nb;
	void *p;
	int bad, h_locked, nh_locked, ret;

	dbmp = env->mp_handle;
	mfp = NULL;
	newname_off = INVALID_ROFF;
	h_locked = nh_locked = 0;
	hp = nhp = NULL;
	ret = 0;

	if (dbmp == NULL)
		goto fileop;
	infop = MP_REG0(dbmp);
	ftab = MP_FILE_TABLE(dbmp);

	if (newname != NULL) {
		if ((ret = __memp_buffer_alloc(dbmp, infop, NULL,
		    strlen(newname) + 1, &newname_off, &p)) != 0)
			return (ret);
		memcpy(p, newname, strlen(newname) + 1);
	}

	if (inmem) {
		b = __memp_file_bucket(fullold, (uint32_t)strlen(fullold));
		nb = newname == NULL ? b :
		    __memp_file_bucket(newname, (uint32_t)strlen(newname));
	} else
		b = nb = __memp_file_bucket(fileid, DB_FILE_ID_SIZE);
	hp = &ftab[b < nb ? b : nb];
	nhp = &ftab[b < nb ? nb : b];
	if (MUTEX_LOCK(env, hp->mtx_hash) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	h_locked = 1;
	if (nhp != hp) {
		if (MUTEX_LOCK(env, nhp->mtx_hash) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
		nh_locked = 1;
	}
	hp = &ftab[b];
	nhp = &ftab[nb];

	if (inmem && newname != NULL) {
		MP_FILE_FOREACH(dbmp, nhp, mfp, n, bad)
			if (!mfp->deadfile && mfp->no_backing_file &&
			    mfp->name_off != INVALID_ROFF &&
			    strcmp(newname,
			    __memp_mpoolfile_name(dbmp, mfp)) == 0) {
				ret = EEXIST;
				goto err;
			}
		if (bad) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
	}

	MP_FILE_FOREACH(dbmp, hp, mfp, n, bad)
		if (!mfp->deadfile && !F_ISSET(mfp, MP_TEMP) &&
		    mfp->fileid_off != INVALID_ROFF &&
		    memcmp(fileid, R_ADDR(infop, mfp->fileid_off),
		    DB_FILE_ID_SIZE) == 0)
			break;
	if (bad) {
		ret = DB_RUNRECOVERY;
		goto err;
	}

	if (mfp == NULL) {
		if (inmem) {
			ret = ENOENT;
			goto err;
		}
	} else if (newname == NULL) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
		if (mfp->no_backing_file)
			--mfp->refcount;
		mfp->deadfile = 1;
		if (MUTEX_UNLOCK(env, mfp->mutex) != 0) {
			ret = DB_RUNRECOVERY;
			goto err;
		}
	} else {
		/* The record takes the new name; the old one is freed. */
		roff_t old = mfp->name_off;
		mfp->name_off = newname_off;
		newname_off = old;
		if (inmem && hp != nhp) {
			__sh_remove(&hp->hash_bucket, &mfp->q);
			mfp->bucket = nb;
			__sh_insert_tail(&nhp->hash_bucket, &mfp->q);
		}
	}

fileop:
	if (mfp == NULL || !mfp->no_backing_file) {
		if (newname == NULL) {
			if ((ret = __os_unlink(env, fullold, 0)) == ENOENT)
				ret = 0;
		} else if (fullnew == NULL)
			ret = EINVAL;
		else
			ret = __os_rename(env, fullold, fullnew, 1);
	}

err:	if (dbmp != NULL && newname_off != INVALID_ROFF) {
		infop = MP_REG0(dbmp);
		if (MUTEX_LOCK(env, MP_MPOOL0(dbmp)->mtx_region) != 0) {
			if (ret == 0)
				ret = DB_RUNRECOVERY;
		} else {
			__memp_region_chunk_free(infop,
			    R_ADDR(infop, newname_off));
			DB_TRET(MUTEX_UNLOCK(env,
			    MP_MPOOL0(dbmp)->mtx_region));
		}
	}
	if (nh_locked)
		DB_TRET(MUTEX_UNLOCK(env,
		    MP_FILE_TABLE(dbmp)[b < nb ? nb : b].mtx_hash));
	if (h_locked)
		DB_TRET(MUTEX_UNLOCK(env,
		    MP_FILE_TABLE(dbmp)[b < nb ? b : nb].mtx_hash));
	return (ret);
}

/*
 * __memp_file_truncate --
 *	Make page pgno - 1 the file's last page: discard the cached pages
 *	from pgno on and shorten the file.
 */
int
__memp_file_truncate(DB_MPOOLFILE *dbmfp, DB_THREAD_INFO *ip, DB_TXN *txn,
    db_pgno_t pgno, uint32_t flags)
{
	ENV *env;
	MPOOLFILE *mfp;
	db_pgno_t last_pgno, pg;
	void *pagep;
	int ret;

	env = dbmfp->env;
	mfp = dbmfp->mfp;
	ret = 0;

	if (MUTEX_LOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	last_pgno = mfp->last_pgno;
	if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (pgno == 0 || pgno > last_pgno) {
		if (LF_ISSET(MP_TRUNCATE_IN_RECOVERY))
			return (0);
		__db_errx(env, "Truncate beyond the end of file");
		return (EINVAL);
	}

	for (pg = pgno; pg <= last_pgno && __memp_block_count(mfp) != 0; ++pg) {
		db_pgno_t p = pg;
		if ((ret = __memp_page_get(dbmfp, &p, ip, txn,
		    DB_MPOOL_FREE, &pagep)) != 0)
			return (ret);
		if (pg == UINT32_MAX)
			break;
	}

	if (MUTEX_LOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (!mfp->no_backing_file && !F_ISSET(mfp, MP_TEMP) &&
	    pgno <= mfp->last_flushed_pgno && dbmfp->fhp != NULL)
		ret = __os_truncate(env, dbmfp->fhp, pgno, MFP_PAGESIZE(mfp));
	if (ret == 0) {
		__atomic_store_n(&mfp->last_pgno, pgno - 1, __ATOMIC_RELEASE);
		if (mfp->last_flushed_pgno > mfp->last_pgno)
			mfp->last_flushed_pgno = mfp->last_pgno;
	}
	DB_TRET(MUTEX_UNLOCK(env, mfp->mutex));
	return (ret);
}

/*
 * __memp_free_pages_alloc --
 *	Make the file's free-page list.  The caller becomes one of its users
 *	only when a list exists when the call returns: a list already there
 *	gives EBUSY with the reference counted (the caller shares it and must
 *	release it), and a failed allocation counts nothing, so a release
 *	never finds a reference without a list.
 */
int
__memp_free_pages_alloc(DB_MPOOLFILE *dbmfp, uint32_t count,
    db_pgno_t **listp)
{
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;
	size_t size;
	void *p;
	int ret;

	dbmp = dbmfp->env->mp_handle;
	mfp = dbmfp->mfp;
	*listp = NULL;
	if (mfp->free_size != 0) {
		++mfp->free_ref;
		return (EBUSY);
	}
	size = (size_t)(count == 0 ? MP_FREE_LIST_DEFAULT : count) *
	    sizeof(db_pgno_t);
	if ((ret = __memp_buffer_alloc(dbmp, MP_REG0(dbmp), NULL, size,
	    &mfp->free_list, &p)) != 0)
		return (ret);
	++mfp->free_ref;
	mfp->free_cnt = count;
	mfp->free_size = size;
	*listp = (db_pgno_t *)p;
	return (0);
}

/*
 * __memp_free_pages_release --
 *	One user fewer; the last frees the list.  A release without a
 *	counted user changes nothing.
 */
int
__memp_free_pages_release(DB_MPOOLFILE *dbmfp)
{
	DB_MPOOL *dbmp;
	ENV *env;
	MPOOLFILE *mfp;

	env = dbmfp->env;
	dbmp = env->mp_handle;
	mfp = dbmfp->mfp;
	if (mfp->free_ref <= 0)
		return (EINVAL);
	if (--mfp->free_ref > 0)
		return (0);
	if (mfp->free_list != INVALID_ROFF) {
		if (MUTEX_LOCK(env, MP_MPOOL0(dbmp)->mtx_region) != 0)
			return (DB_RUNRECOVERY);
		__memp_region_chunk_free(MP_REG0(dbmp),
		    R_ADDR(MP_REG0(dbmp), mfp->free_list));
		if (MUTEX_UNLOCK(env, MP_MPOOL0(dbmp)->mtx_region) != 0)
			return (DB_RUNRECOVERY);
	}
	mfp->free_cnt = 0;
	mfp->free_list = INVALID_ROFF;
	mfp->free_size = 0;
	return (0);
}

int
__memp_free_pages_get(DB_MPOOLFILE *dbmfp, uint32_t *countp,
    db_pgno_t **listp)
{
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;

	dbmp = dbmfp->env->mp_handle;
	mfp = dbmfp->mfp;
	if (mfp->free_size == 0) {
		*countp = 0;
		*listp = NULL;
		return (0);
	}
	*countp = mfp->free_cnt;
	*listp = (db_pgno_t *)R_ADDR(MP_REG0(dbmp), mfp->free_list);
	return (0);
}

/*
 * __memp_free_pages_extend --
 *	Make room for count entries (in steps of 512 bytes) and set the
 *	count; the entries in use are kept.
 */
int
__memp_free_pages_extend(DB_MPOOLFILE *dbmfp, uint32_t count,
    db_pgno_t **listp)
{
	DB_MPOOL *dbmp;
	ENV *env;
	MPOOLFILE *mfp;
	REGINFO *infop;
	roff_t new_off;
	size_t size;
	void *p;
	int ret;

	env = dbmfp->env;
	dbmp = env->mp_handle;
	mfp = dbmfp->mfp;
	infop = MP_REG0(dbmp);
	if (mfp->free_size == 0)
		return (EINVAL);
	if (mfp->free_size < (size_t)count * sizeof(db_pgno_t)) {
		size = ((size_t)count * sizeof(db_pgno_t) +
		    MP_FREE_LIST_ROUND - 1) &
		    ~(size_t)(MP_FREE_LIST_ROUND - 1);
		if ((ret = __memp_buffer_alloc(dbmp, infop, NULL, size,
		    &new_off, &p)) != 0)
			return (ret);
		memcpy(p, R_ADDR(infop, mfp->free_list),
		    (size_t)mfp->free_cnt * sizeof(db_pgno_t));
		if (MUTEX_LOCK(env, MP_MPOOL0(dbmp)->mtx_region) != 0)
			return (DB_RUNRECOVERY);
		__memp_region_chunk_free(infop, R_ADDR(infop, mfp->free_list));
		if (MUTEX_UNLOCK(env, MP_MPOOL0(dbmp)->mtx_region) != 0)
			return (DB_RUNRECOVERY);
		mfp->free_list = new_off;
		mfp->free_size = size;
	}
	mfp->free_cnt = count;
	*listp = (db_pgno_t *)R_ADDR(infop, mfp->free_list);
	return (0);
}

/* Set the file's last page (the page layer serialises its callers). */
void
__memp_last_pgno_set(DB_MPOOLFILE *dbmfp, db_pgno_t pgno)
{
	__atomic_store_n(&dbmfp->mfp->last_pgno, pgno, __ATOMIC_RELEASE);
}
