/*
 * mp/mp_fopen.cpp --
 *	Opening and closing files in the cache: binding a DB_MPOOLFILE to the
 *	one shared MPOOLFILE record of its file, creating the record on the
 *	first open anywhere in the environment, and dropping or discarding it
 *	with the last reference.
 *
 *	Life of an MPOOLFILE record:
 *	  prepared (__memp_mpoolfile_alloc, not yet visible)
 *	    --inserted in its file-table bucket--> live
 *	  live --truncating open, discard-close, last close of a temporary
 *	    or unlink-on-close file, remove, rename--> dead (deadfile)
 *	  live/dead with refcount 0 and no buffers
 *	    --__memp_mpoolfile_discard--> freed
 *	A dead record is never found again; it stays allocated while buffers
 *	of the file remain and is discarded with the last of them.
 *
 *	Files are identified by their 20-byte file id, or by name for named
 *	files without a backing file.  The file-table bucket of a file is
 *	__ham_func5 of that key modulo 17; a temporary file's record goes to
 *	bucket 0 and is never found by a lookup.
 *
 *	Lock order: file-table bucket latch, then the record's mutex (held
 *	only around its counters); region 0's mtx_region alone; the DB_MPOOL
 *	mutex alone.
 */
#include "kdb_int.h"
#include "mp/mp_int.h"

/* A clear length or LSN offset not set on a side. */
#define	MP_NOTSET	0xFFFFFFFFU

uint32_t
__memp_file_bucket(const void *key, uint32_t len)
{
	return (__ham_func5(NULL, key, len) % MPOOL_FILE_BUCKETS);
}

static int
__memp_ispow2(size_t n)
{
	return (n != 0 && (n & (n - 1)) == 0);
}

int
__memp_fopen_pp(DB_MPOOLFILE *dbmfp, const char *path, uint32_t flags,
    int mode, size_t pagesize)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep_check, ret;

	env = dbmfp->env;
	if ((ret = __db_flags_check(env, "DB_MPOOLFILE->open", flags,
	    MPOOL_OPEN_FLAGS)) != 0)
		return (ret);
	if (!__memp_ispow2(pagesize) || pagesize > UINT32_MAX) {
		__db_errx(env,
		    "DB_MPOOLFILE->open: page sizes must be a power-of-2");
		return (EINVAL);
	}
	if (dbmfp->clear_len > pagesize) {
		__db_errx(env,
		    "DB_MPOOLFILE->open: clear length larger than page size");
		return (EINVAL);
	}
	if (LF_ISSET(DB_RDONLY) && path == NULL) {
		__db_errx(env,
		    "DB_MPOOLFILE->open: temporary files can't be readonly");
		return (EINVAL);
	}
	if (LF_ISSET(DB_MULTIVERSION) && env->tx_handle == NULL) {
		__db_errx(env,
		    "DB_MPOOLFILE->open: DB_MULTIVERSION requires transactions");
		return (EINVAL);
	}

	DB_RET(__env_enter(env, &ip));
	rep_check = 0;
	if (__rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 1)) != 0)
			goto err;
		rep_check = 1;
	}
	ret = __memp_file_open(dbmfp, NULL, path, NULL, flags, mode, pagesize);
	if (rep_check)
		DB_TRET(__rep_api_leave(env));
err:	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * A found record must agree with the handle on clear length, page size and
 * LSN place; then the handle's file type, clear length and LSN offset, when
 * set, become the record's.
 */
static int
__memp_mpoolfile_check(ENV *env, DB_MPOOLFILE *dbmfp, MPOOLFILE *mfp,
    const char *path, uint32_t pagesize)
{
	if ((dbmfp->clear_len != MP_NOTSET && mfp->clear_len != MP_NOTSET &&
	    dbmfp->clear_len != mfp->clear_len) ||
	    (pagesize != 0 && pagesize != MFP_PAGESIZE(mfp)) ||
	    (dbmfp->lsn_offset != -1 && mfp->lsn_off != -1 &&
	    dbmfp->lsn_offset != mfp->lsn_off)) {
		__db_errx(env,
		    "%s: clear length, page size or LSN location changed",
		    path == NULL ? "unknown" : path);
		return (EINVAL);
	}
	if (dbmfp->ftype != 0)
		mfp->ftype = dbmfp->ftype;
	if (dbmfp->clear_len != MP_NOTSET)
		mfp->clear_len = dbmfp->clear_len;
	if (dbmfp->lsn_offset != -1)
		mfp->lsn_off = dbmfp->lsn_offset;
	return (0);
}

/* Drop a reference taken by a lookup. */
static int
__memp_mpoolfile_unref(ENV *env, MPOOLFILE *mfp)
{
	if (MUTEX_LOCK(env, mfp->mutex) != 0)
		return (DB_RUNRECOVERY);
	--mfp->refcount;
	return (MUTEX_UNLOCK(env, mfp->mutex) != 0 ? DB_RUNRECOVERY : 0);
}

/*
 * __memp_mpoolfile_find --
 *	Look up a live record of the handle's file in one bucket, which the
 *	caller holds latched.  A match takes a reference and is checked
 *	against the handle's geometry (pagesize in flags' place is passed
 *	through the handle's open); with DB_TRUNCATE every match is declared
 *	dead instead and none is returned.
 */
int
__memp_mpoolfile_find(ENV *env, DB_MPOOLFILE *dbmfp, DB_MPOOL_BUCKET *hp,
    const char *path, uint32_t flags, MPOOLFILE **mfpp)
{
	DB_MPOOL *dbmp;
	MPOOLFILE *mfp;
	const char *name;
	uint32_t n;
	int bad, nofile;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, hp->mtx_hash));
	dbmp = env->mp_handle;
	*mfpp = NULL;
	nofile = FLD_ISSET(dbmfp->config_flags, DB_MPOOL_NOFILE) != 0;
	MP_FILE_FOREACH(dbmp, hp, mfp, n, bad) {
		if (mfp->deadfile || F_ISSET(mfp, MP_TEMP))
			continue;
		if (nofile) {
			if (!mfp->no_backing_file || path == NULL)
				continue;
			name = __memp_mpoolfile_name(dbmp, mfp);
			if (mfp->name_off == INVALID_ROFF ||
			    strcmp(name, path) != 0)
				continue;
			if (!F_ISSET(dbmfp, MP_FILEID_SET) &&
			    mfp->fileid_off != INVALID_ROFF) {
				memcpy(dbmfp->fileid, R_ADDR(MP_REG0(dbmp),
				    mfp->fileid_off), DB_FILE_ID_SIZE);
				F_SET(dbmfp, MP_FILEID_SET);
			}
		} else if (mfp->fileid_off == INVALID_ROFF ||
		    memcmp(dbmfp->fileid, R_ADDR(MP_REG0(dbmp),
		    mfp->fileid_off), DB_FILE_ID_SIZE) != 0)
			continue;

		if (MUTEX_LOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		if (LF_ISSET(DB_TRUNCATE)) {
			mfp->deadfile = 1;
			if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
				return (DB_RUNRECOVERY);
			continue;
		}
		if (mfp->deadfile) {
			if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
				return (DB_RUNRECOVERY);
			continue;
		}
		++mfp->refcount;
		if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		*mfpp = mfp;
		break;
	}
	return (bad ? DB_RUNRECOVERY : 0);
}

/* Copy bytes into a new chunk of region 0. */
static int
__memp_region0_copy(DB_MPOOL *dbmp, const void *p, size_t len, roff_t *offp)
{
	void *q;
	int ret;

	if ((ret = __memp_buffer_alloc(dbmp, MP_REG0(dbmp), NULL, len,
	    offp, &q)) != 0)
		return (ret);
	memcpy(q, p, len);
	return (0);
}

/*
 * __memp_mpoolfile_alloc --
 *	Build a new record for the handle's file in region 0; the caller sets
 *	its page numbers and bucket and makes it visible.
 */
int
__memp_mpoolfile_alloc(DB_MPOOL *dbmp, DB_MPOOLFILE *dbmfp, const char *path,
    uint32_t pagesize, uint32_t flags, MPOOLFILE **mfpp)
{
	ENV *env;
	MPOOLFILE *mfp;
	REGINFO *infop;
	int ret;

	env = dbmp->env;
	infop = MP_REG0(dbmp);
	*mfpp = NULL;
	if ((ret = __memp_buffer_alloc(dbmp, infop, NULL, sizeof(MPOOLFILE),
	    NULL, &mfp)) != 0)
		return (ret);
	memset(mfp, 0, sizeof(*mfp));
	__sh_link_init(&mfp->q);
	mfp->refcount = 1;
	mfp->ftype = dbmfp->ftype;
	mfp->lsn_off = dbmfp->lsn_offset;
	mfp->clear_len = dbmfp->clear_len;
	mfp->priority = dbmfp->priority;
	mfp->stat.st_page_size = pagesize;
	if (dbmfp->gbytes != 0 || dbmfp->bytes != 0)
		__memp_maxpgno_set(mfp, dbmfp->gbytes, dbmfp->bytes,
		    pagesize);
	if (FLD_ISSET(dbmfp->config_flags, DB_MPOOL_NOFILE))
		mfp->no_backing_file = 1;
	if (FLD_ISSET(dbmfp->config_flags, DB_MPOOL_UNLINK))
		mfp->unlink_on_close = 1;
	if (LF_ISSET(DB_RDONLY | DB_DURABILITY_UNKNOWN))
		F_SET(mfp, MP_DURABILITY_UNKNOWN);
	if (LF_ISSET(DB_DIRECT_IO))
		F_SET(mfp, MP_DIRECT);
	if (LF_ISSET(DB_EXTENT_FILE))
		F_SET(mfp, MP_EXTENT);
	if (LF_ISSET(DB_OPEN_NOT_DURABLE))
		F_SET(mfp, MP_NOT_DURABLE);
	F_SET(mfp, MP_CAN_MMAP);
	if (path == NULL)
		F_SET(mfp, MP_TEMP);
	else if (FLD_ISSET(dbmfp->config_flags, DB_MPOOL_NOFILE))
		++mfp->refcount;	/* Survives its last close. */

	if (F_ISSET(dbmfp, MP_FILEID_SET) && (ret = __memp_region0_copy(dbmp,
	    dbmfp->fileid, DB_FILE_ID_SIZE, &mfp->fileid_off)) != 0)
		goto err;
	if (path != NULL && (ret = __memp_region0_copy(dbmp,
	    path, strlen(path) + 1, &mfp->name_off)) != 0)
		goto err;
	if (dbmfp->pgcookie != NULL && dbmfp->pgcookie->size != 0) {
		if ((ret = __memp_region0_copy(dbmp, dbmfp->pgcookie->data,
		    dbmfp->pgcookie->size, &mfp->pgcookie_off)) != 0)
			goto err;
		mfp->pgcookie_len = dbmfp->pgcookie->size;
	}
	if ((ret = __mutex_alloc(env, MUTEX_KIND_MPOOLFILE_HANDLE, 0,
	    &mfp->mutex)) != 0)
		goto err;
	*mfpp = mfp;
	return (0);

err:	if (MUTEX_LOCK(env, MP_MPOOL0(dbmp)->mtx_region) == 0) {
		if (mfp->fileid_off != INVALID_ROFF)
			__memp_region_chunk_free(infop,
			    R_ADDR(infop, mfp->fileid_off));
		if (mfp->name_off != INVALID_ROFF)
			__memp_region_chunk_free(infop,
			    R_ADDR(infop, mfp->name_off));
		if (mfp->pgcookie_off != INVALID_ROFF)
			__memp_region_chunk_free(infop,
			    R_ADDR(infop, mfp->pgcookie_off));
		__memp_region_chunk_free(infop, mfp);
		(void)MUTEX_UNLOCK(env, MP_MPOOL0(dbmp)->mtx_region);
	}
	return (ret);
}

/*
 * __memp_unmap --
 *	Give back the handle's mapping and its bitmap of checked pages.
 */
static int
__memp_unmap(DB_MPOOLFILE *dbmfp)
{
	int ret;

	ret = 0;
	if (dbmfp->addr != NULL)
		ret = __os_unmapfile(dbmfp->env, dbmfp->addr, dbmfp->len);
	if (dbmfp->map_checked != NULL)
		__os_free(dbmfp->env, dbmfp->map_checked);
	dbmfp->addr = NULL;
	dbmfp->len = 0;
	dbmfp->map_checked = NULL;
	return (ret);
}

/*
 * MP_FOPEN --
 *	What one open of a cache file handle decides and holds, handed from
 *	phase to phase.  mfp is the file's record (referenced while refinc),
 *	alloc_mfp a new record not yet visible to anybody; the file's handle
 *	hangs off dbmfp.  __memp_fopen_release gives back whatever these say
 *	is held.
 */
typedef struct __mp_fopen {
	DB_MPOOLFILE *dbmfp;
	ENV *env;
	DB_ENV *dbenv;
	DB_MPOOL *dbmp;
	MPOOL *mp0;
	DB_MPOOL_BUCKET *ftab;
	const char *path;
	const char **dirp;
	uint32_t flags;
	int mode;
	uint32_t pagesize;
	int nofile;

	MPOOLFILE *mfp, *alloc_mfp;
	uint64_t fsize;
	uint32_t bucket;
	char *rpath;
	int have_size, refinc;
} MP_FOPEN;

/*
 * The phases of an open: FOPEN_DONE ends it with the handle open.  A
 * phase that fails returns its error and names no next phase.
 */
typedef enum {
	FOPEN_FILE, FOPEN_PREPARE, FOPEN_LOOKUP, FOPEN_HAVE_MFP,
	FOPEN_PUBLISH, FOPEN_DONE
} mp_fopen_step;

/* A phase's way on: the next phase, no error. */
static inline int
__memp_fopen_next(mp_fopen_step *stepp, mp_fopen_step next)
{
	*stepp = next;
	return (0);
}

/*
 * Start: a handle on a record takes a reference to it; a handle on a
 * path whose file id is known looks for the file's record first.  A
 * temporary file (no path) needs a record of its own.
 */
static int
__memp_fopen_start(MP_FOPEN *o, MPOOLFILE *mfp, mp_fopen_step *stepp)
{
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	int ret;

	env = o->env;
	ret = 0;
	if (mfp != NULL) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		if (mfp->deadfile)
			ret = EINVAL;
		else {
			++mfp->refcount;
			o->refinc = 1;
		}
		DB_TRET(MUTEX_UNLOCK(env, mfp->mutex));
		if (ret != 0)
			return (ret);
		o->mfp = mfp;
		o->bucket = mfp->bucket;
		return (__memp_fopen_next(stepp,
		    o->nofile ? FOPEN_HAVE_MFP : FOPEN_FILE));
	}
	if (o->path == NULL)
		return (__memp_fopen_next(stepp, FOPEN_PREPARE));

	if (o->nofile)
		o->bucket = __memp_file_bucket(o->path,
		    (uint32_t)strlen(o->path));
	else if (F_ISSET(o->dbmfp, MP_FILEID_SET))
		o->bucket = __memp_file_bucket(o->dbmfp->fileid,
		    DB_FILE_ID_SIZE);
	if (F_ISSET(o->dbmfp, MP_FILEID_SET)) {
		hp = &o->ftab[o->bucket];
		if (MUTEX_LOCK(env, hp->mtx_hash) != 0)
			return (DB_RUNRECOVERY);
		ret = __memp_mpoolfile_find(env, o->dbmfp, hp, o->path,
		    o->flags, &o->mfp);
		if (ret == 0 && o->mfp != NULL) {
			o->refinc = 1;
			ret = __memp_mpoolfile_check(env, o->dbmfp, o->mfp,
			    o->path, o->pagesize);
		}
		DB_TRET(MUTEX_UNLOCK(env, hp->mtx_hash));
		if (ret != 0)
			return (ret);
	}
	if (o->nofile)
		return (__memp_fopen_next(stepp,
		    o->mfp != NULL ? FOPEN_HAVE_MFP : FOPEN_LOOKUP));
	return (__memp_fopen_next(stepp, FOPEN_FILE));
}

/*
 * File: open the file (a record's by its stored name, under region 0's
 * mutex), give the handle its mutex, and take its size in whole pages.
 * A file without an id gets one, and with it its record's bucket.
 */
static int
__memp_fopen_file(MP_FOPEN *o, mp_fopen_step *stepp)
{
	DB_FH *fhp;
	DB_MPOOLFILE *dbmfp;
	ENV *env;
	uint32_t bytes, mbytes, oflags;
	int locked_region, ret;

	env = o->env;
	dbmfp = o->dbmfp;
	fhp = NULL;
	locked_region = 0;
	oflags = 0;
	if (FLD_ISSET(o->flags, DB_CREATE))
		oflags |= DB_OS_CREATE;
	if (FLD_ISSET(o->flags, DB_DIRECT_IO))
		oflags |= DB_OS_DIRECT;
	if (FLD_ISSET(o->flags, DB_RDONLY)) {
		oflags |= DB_OS_RDONLY;
		F_SET(dbmfp, MP_READONLY);
	}
	if (F_ISSET(o->dbenv, DB_ENV_DSYNC_DB))
		oflags |= DB_OS_DSYNC;
	if (o->mfp != NULL) {
		if (MUTEX_LOCK(env, o->mp0->mtx_region) != 0)
			return (DB_RUNRECOVERY);
		locked_region = 1;
		o->path = __memp_mpoolfile_name(o->dbmp, o->mfp);
	}
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA, o->path, o->dirp,
	    &o->rpath)) == 0)
		ret = __os_open(env, o->rpath, o->pagesize, oflags, o->mode,
		    &fhp);
	if (locked_region)
		DB_TRET(MUTEX_UNLOCK(env, o->mp0->mtx_region));
	if (ret != 0)
		return (ret);
	fhp->ref = 1;
	dbmfp->fhp = fhp;
	if ((ret = __mutex_alloc(env, MUTEX_KIND_MPOOL_FH,
	    DB_MUTEX_PROCESS_PRIVATE, &fhp->mtx_fh)) != 0)
		return (ret);
	if ((ret = __os_ioinfo(env, o->rpath, fhp, &mbytes, &bytes,
	    NULL)) != 0) {
		__db_err(env, ret, "%s", o->rpath);
		return (ret);
	}
	/* A file whose metadata gave no page size cannot be paged. */
	if (o->pagesize == 0) {
		__db_errx(env, "%s: no page size", o->rpath);
		return (EINVAL);
	}
	o->fsize = (uint64_t)mbytes * (1ULL << 20) + bytes;
	if (o->fsize % o->pagesize != 0) {
		if (!FLD_ISSET(o->flags, DB_ODD_FILE_SIZE)) {
			__db_errx(env,
			    "%s: file size not a multiple of the pagesize",
			    o->rpath);
			return (EINVAL);
		}
		o->fsize -= o->fsize % o->pagesize;
	}
	o->have_size = 1;
	if (o->mfp != NULL)
		return (__memp_fopen_next(stepp, FOPEN_HAVE_MFP));
	if (!F_ISSET(dbmfp, MP_FILEID_SET)) {
		if ((ret = __os_fileid(env, o->rpath, 0, dbmfp->fileid)) != 0)
			return (ret);
		F_SET(dbmfp, MP_FILEID_SET);
		o->bucket = __memp_file_bucket(dbmfp->fileid, DB_FILE_ID_SIZE);
		return (__memp_fopen_next(stepp, FOPEN_PREPARE));
	}
	return (__memp_fopen_next(stepp, FOPEN_LOOKUP));
}

/*
 * Prepare: a new record, made before the bucket is latched, with the
 * file's last page.  A temporary file's record goes straight into bucket
 * 0, where no lookup finds it.
 */
static int
__memp_fopen_prepare(MP_FOPEN *o, mp_fopen_step *stepp)
{
	DB_MPOOLFILE *dbmfp;
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	db_pgno_t last_pgno;
	int ret;

	env = o->env;
	dbmfp = o->dbmfp;
	if (o->path != NULL && !o->nofile && !F_ISSET(dbmfp, MP_FILEID_SET)) {
		if ((ret = __os_fileid(env, o->rpath, 0, dbmfp->fileid)) != 0)
			return (ret);
		F_SET(dbmfp, MP_FILEID_SET);
	}
	last_pgno = 0;
	if (o->have_size && o->fsize != 0)
		last_pgno = (db_pgno_t)(o->fsize / o->pagesize - 1);
	if ((ret = __memp_mpoolfile_alloc(o->dbmp, dbmfp, o->path,
	    o->pagesize, o->flags, &o->alloc_mfp)) != 0)
		return (ret);
	o->alloc_mfp->last_pgno = o->alloc_mfp->orig_last_pgno =
	    o->alloc_mfp->last_flushed_pgno = last_pgno;
	o->alloc_mfp->bucket = o->bucket;
	if (o->path != NULL)
		return (__memp_fopen_next(stepp, FOPEN_LOOKUP));
	hp = &o->ftab[0];
	if (MUTEX_LOCK(env, hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	__sh_insert_tail(&hp->hash_bucket, &o->alloc_mfp->q);
	if (MUTEX_UNLOCK(env, hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	o->mfp = o->alloc_mfp;
	o->alloc_mfp = NULL;
	o->refinc = 1;
	return (__memp_fopen_next(stepp, FOPEN_HAVE_MFP));
}

/*
 * Lookup, the file's bucket latched: take the file's live record, or
 * make the prepared one visible.  A record prepared while another thread
 * inserted the file first is discarded; with no record yet, one is
 * prepared (a file without a backing file only when created).
 */
static int
__memp_fopen_lookup(MP_FOPEN *o, mp_fopen_step *stepp)
{
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	int ret, t_ret;

	env = o->env;
	hp = &o->ftab[o->bucket];
	if (MUTEX_LOCK(env, hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	ret = __memp_mpoolfile_find(env, o->dbmfp, hp, o->path, o->flags,
	    &o->mfp);
	if (ret == 0 && o->mfp != NULL) {
		o->refinc = 1;
		ret = __memp_mpoolfile_check(env, o->dbmfp, o->mfp, o->path,
		    o->pagesize);
	} else if (ret == 0 && o->alloc_mfp != NULL) {
		__sh_insert_head(&hp->hash_bucket, &o->alloc_mfp->q);
		o->mfp = o->alloc_mfp;
		o->alloc_mfp = NULL;
		o->refinc = 1;
	}
	DB_TRET(MUTEX_UNLOCK(env, hp->mtx_hash));
	if (ret != 0)
		return (ret);
	if (o->alloc_mfp != NULL) {
		/* Another thread inserted the file first. */
		if (MUTEX_LOCK(env, o->alloc_mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		o->alloc_mfp->refcount = 0;
		t_ret = __memp_mpoolfile_discard(o->dbmp, o->alloc_mfp);
		o->alloc_mfp = NULL;
		if (t_ret != 0)
			return (t_ret);
	}
	if (o->mfp == NULL) {
		if (!o->nofile || FLD_ISSET(o->flags, DB_CREATE))
			return (__memp_fopen_next(stepp, FOPEN_PREPARE));
		return (ENOENT);
	}
	return (__memp_fopen_next(stepp, FOPEN_HAVE_MFP));
}

/*
 * Have the record: agree on its durability, count a multiversion
 * handle, and map a small read-only file of type 0, or one whose page-in
 * only checks pages (MP_PGIN_CHECKS; once any handle cannot map the file,
 * none maps it afterwards).  A mapped page of such a file is checked
 * before the first get hands it out; map_checked, a bit a page, notes the
 * pages that passed.  Such a file is mapped only under a mapping limit
 * the application set: a tree that the cache holds reads faster through
 * the cache's unlatched search than through a mapping, so the mapping is
 * for trees the application knows to be larger than its cache.
 */
static int
__memp_fopen_have_mfp(MP_FOPEN *o, mp_fopen_step *stepp)
{
	DB_MPOOLFILE *dbmfp;
	ENV *env;
	MPOOLFILE *mfp;
	size_t maxmap, words;
	int checked, limit_set, ret;

	env = o->env;
	dbmfp = o->dbmfp;
	mfp = o->mfp;
	ret = 0;
	if (!FLD_ISSET(o->flags, DB_RDONLY | DB_DURABILITY_UNKNOWN)) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		if (F_ISSET(mfp, MP_DURABILITY_UNKNOWN)) {
			F_CLR(mfp, MP_DURABILITY_UNKNOWN | MP_NOT_DURABLE);
			if (FLD_ISSET(o->flags, DB_OPEN_NOT_DURABLE))
				F_SET(mfp, MP_NOT_DURABLE);
		} else if (!F_ISSET(mfp, MP_NOT_DURABLE) !=
		    !FLD_ISSET(o->flags, DB_OPEN_NOT_DURABLE)) {
			__db_errx(env,
	     "Cannot open DURABLE and NOT DURABLE handles in the same file");
			ret = EINVAL;
		}
		DB_TRET(MUTEX_UNLOCK(env, mfp->mutex));
		if (ret != 0)
			return (ret);
	}

	if (FLD_ISSET(o->flags, DB_MULTIVERSION)) {
		if (MUTEX_LOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		++mfp->multiversion;
		if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
			return (DB_RUNRECOVERY);
		F_SET(dbmfp, MP_MULTIVERSION);
	}
	dbmfp->mfp = mfp;

	if (F_ISSET(mfp, MP_CAN_MMAP)) {
		if (MUTEX_LOCK(env, o->mp0->mtx_region) != 0)
			return (DB_RUNRECOVERY);
		maxmap = o->mp0->mmapsize == 0 ? DB_MMAP_DEFAULT_MAX :
		    o->mp0->mmapsize;
		limit_set = o->mp0->mmapsize != 0;
		if (MUTEX_UNLOCK(env, o->mp0->mtx_region) != 0)
			return (DB_RUNRECOVERY);
		checked = limit_set && dbmfp->ftype == -1 &&
		    F_ISSET(dbmfp, MP_PGIN_CHECKS) &&
		    o->dbmp->pgio_default != NULL &&
		    o->dbmp->pgio_default->pgcheck != NULL;
		if (o->path != NULL && !o->nofile && dbmfp->fhp != NULL &&
		    o->have_size && F_ISSET(dbmfp, MP_READONLY) &&
		    (dbmfp->ftype == 0 || checked) &&
		    !FLD_ISSET(o->flags, DB_NOMMAP) &&
		    !F_ISSET(o->dbenv, DB_ENV_NOMMAP) && o->fsize < maxmap) {
			dbmfp->len = (size_t)o->fsize;
			words = (dbmfp->len / MFP_PAGESIZE(mfp) + 63) / 64;
			if ((checked && __os_calloc(env, words == 0 ? 1 : words,
			    sizeof(uint64_t), &dbmfp->map_checked) != 0) ||
			    __os_mapfile(env, o->rpath, dbmfp->fhp, dbmfp->len,
			    1, &dbmfp->addr) != 0) {
				__memp_unmap(dbmfp);
				F_CLR(mfp, MP_CAN_MMAP);
			}
		} else
			F_CLR(mfp, MP_CAN_MMAP);
	}
	return (__memp_fopen_next(stepp, FOPEN_PUBLISH));
}

/*
 * Publish: the handle is open.  It shares the file handle of another of
 * this process's handles on the record (a writable one for a writer)
 * and joins the process's list of handles.
 */
static int
__memp_fopen_publish(MP_FOPEN *o, mp_fopen_step *stepp)
{
	DB_MPOOL *dbmp;
	DB_MPOOLFILE *dbmfp, *tmp;
	ENV *env;

	env = o->env;
	dbmp = o->dbmp;
	dbmfp = o->dbmfp;
	F_SET(dbmfp, MP_OPEN_CALLED);
	if (MUTEX_LOCK(env, dbmp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (dbmfp->fhp != NULL)
		for (tmp = dbmp->handles.tqh_first; tmp != NULL;
		    tmp = tmp->q.tqe_next) {
			if (tmp->mfp != o->mfp || tmp->fhp == NULL)
				continue;
			if (!F_ISSET(dbmfp, MP_READONLY) &&
			    F_ISSET(tmp, MP_READONLY))
				continue;
			(void)__mutex_free(env, &dbmfp->fhp->mtx_fh);
			(void)__os_closehandle(env, dbmfp->fhp);
			dbmfp->fhp = tmp->fhp;
			++dbmfp->fhp->ref;
			break;
		}
	dbmfp->q.tqe_next = NULL;
	dbmfp->q.tqe_prev = dbmp->handles.tqh_last;
	*dbmp->handles.tqh_last = dbmfp;
	dbmp->handles.tqh_last = &dbmfp->q.tqe_next;
	*stepp = FOPEN_DONE;
	/* The handle is on the list: a failed unlock does not undo it. */
	return (MUTEX_UNLOCK(env, dbmp->mutex) != 0 ? DB_RUNRECOVERY : 0);
}

/*
 * __memp_fopen_release --
 *	The exit of an open that failed: unmap, close the file, give back the
 *	multiversion count, the record's reference and a record prepared but
 *	never made visible.
 */
static int
__memp_fopen_release(MP_FOPEN *o, int ret)
{
	DB_MPOOLFILE *dbmfp;
	ENV *env;
	MPOOLFILE *mfp;

	env = o->env;
	dbmfp = o->dbmfp;
	mfp = o->mfp;
	(void)__memp_unmap(dbmfp);
	if (dbmfp->fhp != NULL) {
		(void)__mutex_free(env, &dbmfp->fhp->mtx_fh);
		(void)__os_closehandle(env, dbmfp->fhp);
		dbmfp->fhp = NULL;
	}
	if (F_ISSET(dbmfp, MP_MULTIVERSION) && mfp != NULL &&
	    MUTEX_LOCK(env, mfp->mutex) == 0) {
		--mfp->multiversion;
		(void)MUTEX_UNLOCK(env, mfp->mutex);
	}
	F_CLR(dbmfp, MP_MULTIVERSION | MP_READONLY | MP_OPEN_CALLED);
	dbmfp->mfp = NULL;
	if (o->refinc && mfp != NULL)
		(void)__memp_mpoolfile_unref(env, mfp);
	if (o->alloc_mfp != NULL &&
	    MUTEX_LOCK(env, o->alloc_mfp->mutex) == 0) {
		o->alloc_mfp->refcount = 0;
		(void)__memp_mpoolfile_discard(o->dbmp, o->alloc_mfp);
	}
	return (ret);
}

/*
 * __memp_file_open --
 *	Open a handle on a record (mfp, used by the cache itself to write a
 *	file this process has not opened) or on a path (NULL: a temporary
 *	file).  The open runs its phases, each a function that names the
 *	next: start, file, prepare, lookup, have the record, publish.
 */
int
__memp_file_open(DB_MPOOLFILE *dbmfp, MPOOLFILE *mfp, const char *path,
    const char **dirp, uint32_t flags, int mode, size_t arg_pagesize)
{
	MP_FOPEN o;
	mp_fopen_step step;
	int ret;

	if (F_ISSET(dbmfp, MP_OPEN_CALLED))
		return (0);
	DB_ASSERT(dbmfp->env, mfp == NULL || path == NULL);

	memset(&o, 0, sizeof(o));
	o.dbmfp = dbmfp;
	o.env = dbmfp->env;
	o.dbenv = o.env->dbenv;
	o.dbmp = o.env->mp_handle;
	o.mp0 = MP_MPOOL0(o.dbmp);
	o.ftab = MP_FILE_TABLE(o.dbmp);
	o.path = path;
	o.dirp = dirp;
	o.flags = flags;
	o.mode = mode;
	o.pagesize = (uint32_t)arg_pagesize;
	o.nofile = FLD_ISSET(dbmfp->config_flags, DB_MPOOL_NOFILE) != 0;

	/* A failed start holds nothing to give back. */
	step = FOPEN_DONE;
	if ((ret = __memp_fopen_start(&o, mfp, &step)) != 0) {
		if (o.refinc || o.mfp != NULL)
			return (__memp_fopen_release(&o, ret));
		return (ret);
	}
	while (ret == 0 && step != FOPEN_DONE) {
		switch (step) {
		case FOPEN_FILE:
			ret = __memp_fopen_file(&o, &step);
			break;
		case FOPEN_PREPARE:
			ret = __memp_fopen_prepare(&o, &step);
			break;
		case FOPEN_LOOKUP:
			ret = __memp_fopen_lookup(&o, &step);
			break;
		case FOPEN_HAVE_MFP:
			ret = __memp_fopen_have_mfp(&o, &step);
			break;
		case FOPEN_PUBLISH:
			ret = __memp_fopen_publish(&o, &step);
			break;
		case FOPEN_DONE:
			break;
		}
	}
	if (ret != 0 && step != FOPEN_DONE)
		(void)__memp_fopen_release(&o, ret);
	if (o.rpath != NULL)
		__os_free(o.env, o.rpath);
	return (ret);
}

int
__memp_fclose_pp(DB_MPOOLFILE *dbmfp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep_check, ret;

	env = dbmfp->env;
	/* A bad flag is reported, but the handle is closed all the same. */
	if (flags != 0)
		(void)__db_flags_error(env, "DB_MPOOLFILE->close", 0);

	if ((ret = __env_enter(env, &ip)) != 0) {
		(void)__memp_file_close(dbmfp, 0);
		return (ret);
	}
	rep_check = 0;
	if (__rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 1)) != 0)
			goto err;
		rep_check = 1;
	}
	ret = __memp_file_close(dbmfp, 0);
	if (rep_check)
		DB_TRET(__rep_api_leave(env));
err:	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __memp_file_close --
 *	Drop a handle reference; with the last one close the handle's file
 *	and release its record, discarding the record when nothing else
 *	holds it.  The handle is freed whatever the result.
 */
int
__memp_file_close(DB_MPOOLFILE *dbmfp, uint32_t flags)
{
	DB_MPOOL *dbmp;
	DB_FH *fhp;
	ENV *env;
	MPOOLFILE *mfp;
	const char *name;
	int64_t pins;
	int discarded, ret, t_ret;

	env = dbmfp->env;
	dbmp = env->mp_handle;
	ret = 0;
	if (dbmp == NULL)
		goto done;

	if (MUTEX_LOCK(env, dbmp->mutex) != 0)
		return (DB_RUNRECOVERY);
	DB_ASSERT(env, dbmfp->ref >= 1);
	if (--dbmfp->ref == 0) {
		if (F_ISSET(dbmfp, MP_OPEN_CALLED)) {
			if (dbmfp->q.tqe_next != NULL)
				dbmfp->q.tqe_next->q.tqe_prev =
				    dbmfp->q.tqe_prev;
			else
				dbmp->handles.tqh_last = dbmfp->q.tqe_prev;
			*dbmfp->q.tqe_prev = dbmfp->q.tqe_next;
		}
		if ((fhp = dbmfp->fhp) != NULL && --fhp->ref > 0)
			dbmfp->fhp = NULL;
	}
	if (MUTEX_UNLOCK(env, dbmp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (dbmfp->ref > 0)
		return (0);
	/* The pages kept for searches are among the handle's pins. */
	ret = __memp_opt_kept_drop(dbmfp);

	name = __memp_handle_name(dbmfp);
	pins = __memp_handle_pins(dbmfp);
	if (pins > 0) {
		__db_errx(env, "%s: close: %lu blocks left pinned",
		    name, (unsigned long)pins);
		ret = __env_panic(env, DB_RUNRECOVERY);
	} else if (pins < 0)
		/* Only a striped handle's count can fall below zero. */
		ret = __memp_over_returned(dbmfp);

	if ((t_ret = __memp_unmap(dbmfp)) != 0) {
		__db_err(env, t_ret, "%s", name);
		DB_TRET(t_ret);
	}
	if ((fhp = dbmfp->fhp) != NULL) {
		DB_TRET(__mutex_free(env, &fhp->mtx_fh));
		if ((t_ret = __os_closehandle(env, fhp)) != 0) {
			__db_err(env, t_ret, "%s", name);
			DB_TRET(t_ret);
		}
		dbmfp->fhp = NULL;
	}

	mfp = dbmfp->mfp;
	DB_ASSERT(env, (F_ISSET(dbmfp, MP_OPEN_CALLED) && mfp != NULL) ||
	    (!F_ISSET(dbmfp, MP_OPEN_CALLED) && mfp == NULL));
	if (mfp == NULL)
		goto done;
	if (!LF_ISSET(DB_MPOOL_NOLOCK) && MUTEX_LOCK(env, mfp->mutex) != 0) {
		ret = DB_RUNRECOVERY;
		goto done;
	}
	if (F_ISSET(dbmfp, MP_MULTIVERSION))
		--mfp->multiversion;
	discarded = 0;
	if (--mfp->refcount == 0 || LF_ISSET(MP_CLOSE_DISCARD)) {
		if (LF_ISSET(MP_CLOSE_DISCARD) || F_ISSET(mfp, MP_TEMP) ||
		    mfp->unlink_on_close)
			mfp->deadfile = 1;
		if (mfp->unlink_on_close)
			DB_TRET(__memp_mpoolfile_unlink(dbmp, mfp));
		if (mfp->refcount == 0) {
			F_CLR(mfp, MP_NOT_DURABLE);
			F_SET(mfp, MP_DURABILITY_UNKNOWN);
		}
		if (__memp_block_count(mfp) == 0 && mfp->refcount == 0) {
			DB_ASSERT(env, !LF_ISSET(DB_MPOOL_NOLOCK));
			DB_TRET(__memp_mpoolfile_discard(dbmp, mfp));
			discarded = 1;
		}
	}
	if (!discarded && !LF_ISSET(DB_MPOOL_NOLOCK))
		DB_TRET(MUTEX_UNLOCK(env, mfp->mutex));

done:	if (dbmfp->pgcookie != NULL) {
		__os_free(env, dbmfp->pgcookie->data);
		__os_free(env, dbmfp->pgcookie);
	}
	__os_free(env, dbmfp);
	return (ret);
}

/*
 * __memp_mpoolfile_unlink --
 *	Remove the file of a record marked to go at its last close; a file
 *	already gone is no error.
 */
int
__memp_mpoolfile_unlink(DB_MPOOL *dbmp, MPOOLFILE *mfp)
{
	ENV *env;
	char *rpath;
	int ret;

	env = dbmp->env;
	if (mfp->no_backing_file || mfp->name_off == INVALID_ROFF)
		return (0);
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA,
	    __memp_mpoolfile_name(dbmp, mfp), NULL, &rpath)) != 0)
		return (ret);
	ret = __os_unlink(env, rpath, 0);
	__os_free(env, rpath);
	return (ret == ENOENT ? 0 : ret);
}

static int __memp_mpoolfile_free(DB_MPOOL *, MPOOLFILE *, int);

/*
 * __memp_mpoolfile_discard --
 *	Free a record: called with its mutex held, which it releases.
 */
int
__memp_mpoolfile_discard(DB_MPOOL *dbmp, MPOOLFILE *mfp)
{
	return (__memp_mpoolfile_free(dbmp, mfp, 0));
}

/*
 * __memp_mpoolfile_discard_in_bucket --
 *	The same for a caller that holds the record's file-table bucket
 *	latch (a file-table walk): the latch stays held.
 */
int
__memp_mpoolfile_discard_in_bucket(DB_MPOOL *dbmp, MPOOLFILE *mfp)
{
	return (__memp_mpoolfile_free(dbmp, mfp, 1));
}

static int
__memp_mpoolfile_free(DB_MPOOL *dbmp, MPOOLFILE *mfp, int bucket_locked)
{
	DB_MPOOL_BUCKET *hp;
	ENV *env;
	MPOOL *mp0;
	REGINFO *infop;
	int need_sync, ret;

	env = dbmp->env;
	infop = MP_REG0(dbmp);
	mp0 = MP_MPOOL0(dbmp);
	ret = 0;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, mfp->mutex));

	need_sync = mfp->file_written && !mfp->deadfile &&
	    !F_ISSET(mfp, MP_TEMP);
	mfp->deadfile = 1;
	if (MUTEX_UNLOCK(env, mfp->mutex) != 0)
		ret = DB_RUNRECOVERY;
	DB_TRET(__mutex_free(env, &mfp->mutex));

	/* Only a record that was made visible is on a bucket chain. */
	hp = &MP_FILE_TABLE(dbmp)[mfp->bucket];
	DB_DEBUG_ASSERT(env, !bucket_locked || MUTEX_IS_HELD(env, hp->mtx_hash));
	if (!bucket_locked && MUTEX_LOCK(env, hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);
	if (mfp->q.next != SH_NONE || mfp->q.prev != SH_NONE ||
	    __sh_first(&hp->hash_bucket) == &mfp->q)
		__sh_remove(&hp->hash_bucket, &mfp->q);
	if (!bucket_locked && MUTEX_UNLOCK(env, hp->mtx_hash) != 0)
		return (DB_RUNRECOVERY);

	/* The flush opens the file by name and takes the bucket latch. */
	if (need_sync)
		DB_TRET(__memp_file_sync_by_name(dbmp, mfp, bucket_locked));

	if (MUTEX_LOCK(env, mp0->mtx_region) != 0)
		return (DB_RUNRECOVERY);
	/* The file's counts stay in the cache's totals. */
	__memp_file_stat_add(&mp0->stat, mfp);
	if (mfp->name_off != INVALID_ROFF)
		__memp_region_chunk_free(infop, R_ADDR(infop, mfp->name_off));
	if (mfp->fileid_off != INVALID_ROFF)
		__memp_region_chunk_free(infop,
		    R_ADDR(infop, mfp->fileid_off));
	if (mfp->pgcookie_off != INVALID_ROFF)
		__memp_region_chunk_free(infop,
		    R_ADDR(infop, mfp->pgcookie_off));
	if (mfp->free_list != INVALID_ROFF)
		__memp_region_chunk_free(infop, R_ADDR(infop, mfp->free_list));
	__memp_region_chunk_free(infop, mfp);
	DB_TRET(MUTEX_UNLOCK(env, mp0->mtx_region));
	return (ret);
}

/*
 * __memp_inmem_names_list --
 *	Copies of the names of the live named files without a backing file.
 */
int
__memp_inmem_names_list(ENV *env, char ***namesp, int *cntp)
{
	DB_MPOOL *dbmp;
	DB_MPOOL_BUCKET *hp;
	MPOOLFILE *mfp;
	char **names;
	int arraysz, bad, cnt, ret;
	uint32_t i, n;

	dbmp = env->mp_handle;
	names = NULL;
	arraysz = cnt = 0;
	ret = 0;
	*namesp = NULL;
	*cntp = 0;
	for (i = 0; i < MPOOL_FILE_BUCKETS && ret == 0; ++i) {
		hp = &MP_FILE_TABLE(dbmp)[i];
		if (MUTEX_LOCK(env, hp->mtx_hash) != 0) {
			ret = DB_RUNRECOVERY;
			break;
		}
		MP_FILE_FOREACH(dbmp, hp, mfp, n, bad) {
			if (mfp->deadfile || F_ISSET(mfp, MP_TEMP) ||
			    !mfp->no_backing_file ||
			    mfp->name_off == INVALID_ROFF)
				continue;
			if (cnt == arraysz) {
				arraysz += 100;
				if ((ret = __os_realloc(env,
				    (size_t)arraysz * sizeof(char *),
				    &names)) != 0)
					break;
			}
			if ((ret = __os_strdup(env,
			    __memp_mpoolfile_name(dbmp, mfp),
			    &names[cnt])) != 0)
				break;
			++cnt;
		}
		if (bad && ret == 0)
			ret = DB_RUNRECOVERY;
		DB_TRET(MUTEX_UNLOCK(env, hp->mtx_hash));
	}
	if (ret != 0) {
		while (cnt > 0)
			__os_free(env, names[--cnt]);
		if (names != NULL)
			__os_free(env, names);
		return (ret);
	}
	*namesp = names;
	*cntp = cnt;
	return (0);
}
