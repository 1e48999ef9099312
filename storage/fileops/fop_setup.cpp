/*
 * fileops/fop_setup.cpp --
 *	The file-level half of opening a database file by name: decide
 *	whether the file exists, create it when asked, and leave the handle
 *	holding its handle lock with its type, page size and unique id taken
 *	from the metadata page.
 *
 *	A new file is built under a temporary name (fileops/fop_util.cpp),
 *	in a child of the caller's transaction, and renamed into place only
 *	when complete, so that neither an abort nor a crash leaves a
 *	half-built file under the final name: the new file is synced before
 *	the rename, and the rename is followed by a sync of its directory
 *	(create, write, sync, rename, directory sync), so that a power cut
 *	leaves either no file or a whole one.  Decisions about names are
 *	taken under the environment lock (a write lock on the 4-byte value
 *	1); waits for a handle lock always give that lock up first and
 *	start the attempt again.
 *
 *	A named in-memory database (DB_AM_INMEM) goes through the same
 *	steps with the buffer pool in place of the file system: it exists
 *	when its cache file opens by name, is created in place (it needs no
 *	temporary name: nobody sees it before its handle lock is granted),
 *	and its metadata is page 0 of its cache file (fileops/fop_inmem.cpp).
 *
 *	Under file-lock based locking (DB_FCNTL_LOCKING) the open file
 *	handle is kept in the handle's kept_fh instead of being closed.
 *
 *	The metadata page written for a new file is the bare header (magic,
 *	unique id) until the access methods write their own.
 */
#include "kdb_int.h"
#include "fileops/fop_int.h"
#include "fileops/fop.h"

#define	FOP_RETRY_LIMIT		100

/* Metadata magic by database type. */
static const struct {
	DBTYPE type;
	uint32_t magic;
} __fop_type_magic[] = {
	{ DB_BTREE, DB_BTREEMAGIC },
	{ DB_RECNO, DB_BTREEMAGIC },
	{ DB_HASH, DB_HASHMAGIC },
	{ DB_QUEUE, DB_QAMMAGIC },
};

/*
 * __fop_acquire_handle_lock --
 *	Lock the handle's file in mode for locker; with *elockp set, give up
 *	the environment lock in the same step.
 */
int
__fop_acquire_handle_lock(ENV *env, DB *dbp, DB_LOCKER *locker,
    db_lockmode_t mode, DB_LOCK *elockp, uint32_t flags)
{
	DB_LOCK_ILOCK obj;
	DB_LOCKREQ reqs[2], *ereq;
	DBT fileobj;
	int ret;

	if (env->lk_handle == NULL ||
	    (dbp->flags & (DB_AM_COMPENSATE | DB_AM_RECOVER)))
		return (0);
	if (env->lg_handle != NULL && (env->lg_handle->flags & DBLOG_RECOVER)) {
		ret = 0;
		if (elockp != NULL && LOCK_ISSET(*elockp) &&
		    (ret = __lock_release(env, elockp)) == 0)
			LOCK_INIT(*elockp);
		return (ret);
	}
	memset(&obj, 0, sizeof(obj));
	obj.pgno = dbp->meta_pgno;
	memcpy(obj.fileid, dbp->fileid, DB_FILE_ID_SIZE);
	obj.type = DB_HANDLE_LOCK;
	memset(&fileobj, 0, sizeof(fileobj));
	fileobj.data = &obj;
	fileobj.size = sizeof(obj);

	if (elockp != NULL && LOCK_ISSET(*elockp)) {
		memset(reqs, 0, sizeof(reqs));
		reqs[0].op = DB_LOCK_OP_PUT;
		reqs[0].lock = *elockp;
		reqs[1].op = DB_LOCK_OP_GET;
		reqs[1].mode = mode;
		reqs[1].obj = &fileobj;
		ereq = NULL;
		if ((ret = __lock_vec_apply(env, locker, flags, reqs, 2,
		    &ereq)) == 0) {
			dbp->handle_lock = reqs[1].lock;
			LOCK_INIT(*elockp);
		} else if (ereq != reqs)
			LOCK_INIT(*elockp);
	} else
		ret = __lock_acquire(env, locker, flags, &fileobj, mode,
		    &dbp->handle_lock);
	dbp->handle_locker = locker;
	return (ret);
}

/*
 * __fop_env_lock_get --
 *	Take the environment lock (a write lock on the 4-byte value 1) for
 *	locker; nothing without locking or a locker.
 */
int
__fop_env_lock_get(ENV *env, DB_LOCKER *locker, DB_LOCK *elockp)
{
	uint32_t one;
	DBT obj;

	if (env->lk_handle == NULL || locker == NULL)
		return (0);
	one = 1;
	memset(&obj, 0, sizeof(obj));
	obj.data = &one;
	obj.size = sizeof(one);
	return (__lock_acquire(env, locker, 0, &obj, DB_LOCK_WRITE, elockp));
}

/* The environment lock of the file set-up: not for recovery handles. */
static int
__fop_env_lock(ENV *env, DB *dbp, DB_LOCKER *locker, DB_LOCK *elockp)
{
	if ((dbp->flags & (DB_AM_COMPENSATE | DB_AM_RECOVER)) ||
	    LOCK_ISSET(*elockp))
		return (0);
	return (__fop_env_lock_get(env, locker, elockp));
}

/* Release a lock if it is held; the lock is cleared either way. */
int
__fop_lock_put(ENV *env, DB_LOCK *lockp)
{
	int ret;

	if (!LOCK_ISSET(*lockp))
		return (0);
	ret = __lock_release(env, lockp);
	LOCK_INIT(*lockp);
	return (ret);
}

/* The metadata magic of a database type. */
static uint32_t
__fop_magic_of(DBTYPE type)
{
	size_t i;

	for (i = 0; i < sizeof(__fop_type_magic) /
	    sizeof(__fop_type_magic[0]); ++i)
		if (__fop_type_magic[i].type == type)
			return (__fop_type_magic[i].magic);
	return (__fop_type_magic[0].magic);
}

/*
 * __fop_meta_header --
 *	Fill the metadata header of a new database's first page: magic,
 *	page size, unique id and, for a recno database, the recno flag that
 *	tells it apart from a B-tree when the file is opened again.
 */
void
__fop_meta_header(const DB *dbp, uint32_t magic, void *page)
{
	DB_META_HDR *meta;

	meta = (DB_META_HDR *)page;
	meta->magic = magic;
	meta->pagesize = dbp->page_size;
	memcpy(meta->uid, dbp->fileid, DB_FILE_ID_SIZE);
	if (magic == DB_BTREEMAGIC && dbp->type == DB_RECNO)
		meta->flags |= BTM_RECNO;
}

/*
 * __fop_pagesize_from_fs --
 *	The file system's block size, clamped to 512..16384; 8192 when that
 *	is not a power of two.
 */
int
__fop_pagesize_from_fs(DB *dbp, DB_FH *fhp, const char *path)
{
	uint32_t io, mb, bytes;
	int ret;

	if ((ret = __os_ioinfo(dbp->env, path, fhp, &mb, &bytes, &io)) != 0) {
		__db_err(dbp->env, ret, "%s", path);
		return (ret);
	}
	if (io < 512)
		io = 512;
	if (io > 16384)
		io = 16384;
	if ((io & (io - 1)) != 0)
		io = 8192;
	dbp->page_size = io;
	dbp->flags |= DB_AM_PGDEF;
	return (0);
}

/* The first page of a new file: the metadata header, zeros after it. */
static int
__fop_write_first_page(ENV *env, DB *dbp, DB_TXN *txn, const char *name,
    DB_FH *fhp, uint32_t dflags)
{
	uint8_t *page;
	uint32_t magic;
	int ret;

	magic = __fop_magic_of(dbp->type);
	if ((ret = __os_calloc(env, 1, dbp->page_size, &page)) != 0)
		return (ret);
	__fop_meta_header(dbp, magic, page);
	ret = __fop_write_logged(env, txn, name, dbp->data_dir,
	    FILE_KIND_DATA, fhp, dbp->page_size, 0, 0, page, dbp->page_size,
	    1, dflags);
	__os_free(env, page);
	return (ret);
}

/*
 * Keep an open file handle in kept_fh under file-lock based locking,
 * else close it; *fhpp is cleared either way.
 */
static int
__fop_keep_or_close(ENV *env, DB *dbp, DB_FH **fhpp, uint32_t flags)
{
	DB_FH *fhp;
	int ret;

	if ((fhp = *fhpp) == NULL)
		return (0);
	*fhpp = NULL;
	if (!(flags & DB_FCNTL_LOCKING))
		return (__os_closehandle(env, fhp));
	ret = 0;
	if (dbp->kept_fh != NULL && dbp->kept_fh != fhp)
		ret = __os_closehandle(env, dbp->kept_fh);
	dbp->kept_fh = fhp;
	return (ret);
}

/*
 * The in-memory existence test: open the cache file by name.  EINVAL
 * (a database of that name with other settings) is tried once more as
 * DB_UNKNOWN, which takes any settings; when that opens, *mismatchp
 * marks the open as failing with EINVAL after its checks.
 */
static int
__fop_inmem_open(DB *dbp, const char *name, uint32_t flags, int *mismatchp)
{
	DBTYPE save;
	int ret;

	*mismatchp = 0;
	if ((ret = __db_mpool_file_setup(dbp, name, flags)) != EINVAL)
		return (ret);
	save = dbp->type;
	dbp->type = DB_UNKNOWN;
	ret = __db_mpool_file_setup(dbp, name, flags);
	dbp->type = save;
	if (ret == 0)
		*mismatchp = 1;
	return (ret);
}

/*
 * __fop_inmem_reset --
 *	An in-memory handle's cache file, closed and given a fresh one with
 *	no id (the database stays in the cache), and (__fop_inmem_reopen)
 *	opened afresh by name for another look at the database: its id
 *	comes from the cache again.
 */
int
__fop_inmem_reset(DB *dbp)
{
	int ret;

	if ((ret = __db_mpool_file_reset(dbp)) != 0)
		return (ret);
	memset(dbp->fileid, 0, DB_FILE_ID_SIZE);
	dbp->file_id_assigned = 0;
	return (0);
}

static int
__fop_inmem_reopen(DB *dbp, const char *name, uint32_t flags)
{
	int ret;

	if ((ret = __fop_inmem_reset(dbp)) != 0)
		return (ret);
	return (__db_mpool_file_setup(dbp, name, flags));
}

/*
 * __fop_file_setup --
 *	Find or create name for dbp (see the top of the file).  *retidp is
 *	the id of the child transaction that created the file, else 0.
 *
 *	A temporary file this call created and could not finish is removed
 *	by name on the way out: without a transaction nothing else would,
 *	and every later create of the name would find it and give up.  An
 *	in-memory database it created and could not finish leaves the cache
 *	the same way, in a transaction too.
 */
int
__fop_file_setup(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, const char *name,
    int mode, uint32_t flags, uint32_t *retidp)
{
	ENV *env;
	DB_FH *fhp;
	DB_LOCK elock;
	DB_LOCKER *locker;
	DB_TXN *stxn;
	DBTYPE otype;
	uint8_t lfid[DB_FILE_ID_SIZE];
	alignas(DB_META_HDR) uint8_t meta[FOP_META_SIZE];
	uint32_t attempts, dflags, id, oflags;
	size_t nr;
	char *real_name, *real_tmp, *tmpname;
	int created_locker, created_tmp, do_create, inmem, inmem_created;
	int mismatch, renaming, ret, t_ret;

	env = dbp->env;
	fhp = NULL;
	stxn = NULL;
	real_name = real_tmp = tmpname = NULL;
	created_locker = created_tmp = inmem_created = mismatch = 0;
	renaming = 0;
	attempts = 0;
	oflags = 0;
	ret = 0;
	*retidp = 0;
	LOCK_INIT(elock);
	LOCK_INIT(dbp->handle_lock);
	dflags = (dbp->flags & DB_AM_NOT_DURABLE) ? LOG_PUT_NOT_DURABLE : 0;
	inmem = (dbp->flags & DB_AM_INMEM) != 0;
	otype = dbp->type;

	if (env->lk_handle != NULL && dbp->locker == NULL &&
	    !(dbp->flags & (DB_AM_COMPENSATE | DB_AM_RECOVER))) {
		if ((ret = __lock_allocate_id(env, &id, &dbp->locker)) != 0)
			goto err;
		created_locker = 1;
	}
	locker = txn != NULL ? txn->locker : dbp->locker;

	if (name == NULL) {
		ret = ENOENT;
		goto err;
	}
	if (!inmem) {
		if ((ret = __env_path_resolve(env, FILE_KIND_DATA, name,
		    &dbp->data_dir, &real_name)) != 0)
			goto err;
		if (mode == 0)
			mode = DB_OS_MODE_DEFAULT;
		if (flags & DB_RDONLY)
			oflags |= DB_OS_RDONLY;
		if (flags & DB_TRUNCATE)
			oflags |= DB_OS_TRUNC;
	}
	do_create = (flags & DB_CREATE) != 0;
	flags &= ~(uint32_t)DB_CREATE;

retry:	if (++attempts > FOP_RETRY_LIMIT) {
		__db_errx(env, "__fop_file_setup:  Retry limit (%d) exceeded",
		    FOP_RETRY_LIMIT);
		if (ret == 0)
			ret = EBUSY;
		goto err;
	}
	if ((ret = __fop_env_lock(env, dbp, locker, &elock)) != 0)
		goto err;
	if (inmem)
		ret = __fop_inmem_open(dbp, name, flags, &mismatch);
	else
		ret = __os_exists(env, real_name, NULL);
	if (ret == 0)
		goto reopen;
	if (ret != ENOENT || !do_create)
		goto err;

create:	flags |= DB_CREATE;
	/* A new file is built without the lock; a database in place, not. */
	if (!inmem && (ret = __fop_lock_put(env, &elock)) != 0)
		goto err;
	if (txn != NULL && __rep_is_client(env) &&
	    !(dbp->flags & DB_AM_NOT_DURABLE)) {
		__db_errx(env,
		    "Transactional create on replication client disallowed");
		ret = EINVAL;
		goto err;
	}
	if (inmem) {
		if ((ret = __fop_memfile_create(dbp, name, txn, flags)) != 0)
			goto err;
		inmem_created = 1;
		goto build;
	}
	if (env->tx_handle != NULL && txn != NULL &&
	    (ret = __txn_do_begin(env, ip, txn, &stxn, 0)) != 0)
		goto err;
	if ((ret = __db_make_backup_name(env, name, stxn, &tmpname)) != 0)
		goto err;
	if ((ret = __fop_create_logged(env, stxn, &fhp, tmpname,
	    &dbp->data_dir, FILE_KIND_DATA, mode, dflags)) != 0) {
		if (ret == EEXIST && env->tx_handle == NULL) {
			/* Another process is building the same file. */
			__os_free(env, tmpname);
			tmpname = NULL;
			__os_yield(env, 1, 0);
			goto retry;
		}
		goto err;
	}
	created_tmp = 1;

build:	if (inmem) {
		if (dbp->type == DB_BTREE || dbp->type == DB_RECNO)
			ret = __bam_create_file_pages(dbp, ip, txn, NULL, name);
		else if (dbp->type == DB_HASH)
			ret = __ham_create_file(dbp, ip, txn, NULL, name);
		else if (dbp->type == DB_QUEUE)
			ret = __qam_create_file(dbp, ip, txn, NULL, name);
		else
			ret = __fop_memfile_write_meta(dbp, txn,
			    __fop_magic_of(dbp->type));
		if (ret != 0)
			goto err;
	} else {
		if ((ret = __env_path_resolve(env, FILE_KIND_DATA, tmpname,
		    &dbp->data_dir, &real_tmp)) != 0)
			goto err;
		if (dbp->page_size == 0 &&
		    (ret = __fop_pagesize_from_fs(dbp, fhp, real_tmp)) != 0)
			goto err;
		if ((ret = __os_fileid(env, real_tmp, 1, dbp->fileid)) != 0) {
			__db_err(env, ret, "%s", name);
			goto err;
		}
		/* A B-tree's first pages are its own: metadata and root. */
		if (dbp->type == DB_BTREE || dbp->type == DB_RECNO)
			ret = __bam_create_file_pages(dbp, ip, stxn, fhp,
			    tmpname);
		else if (dbp->type == DB_HASH)
			ret = __ham_create_file(dbp, ip, stxn, fhp, tmpname);
		else if (dbp->type == DB_QUEUE)
			ret = __qam_create_file(dbp, ip, stxn, fhp, tmpname);
		else
			ret = __fop_write_first_page(env, dbp, stxn, tmpname,
			    fhp, dflags);
		if (ret != 0)
			goto err;
		/*
		 * The first pages reach the disk before the name does: the
		 * rename below is made durable by its directory sync, and a
		 * power cut must not leave the final name on a file whose
		 * metadata or root is still zeros.  One sync per created
		 * file; commits pay nothing.
		 */
		if ((ret = __os_fsync(env, fhp)) != 0)
			goto err;
		if ((ret = __fop_keep_or_close(env, dbp, &fhp, flags)) != 0)
			goto err;
	}
	if ((ret = __fop_env_lock(env, dbp, locker, &elock)) != 0)
		goto err;

	if (dbp->flags & DB_AM_IN_RENAME) {
		dbp->flags &= ~(uint32_t)DB_AM_IN_RENAME;
		if (txn != NULL)
			__txn_drop_remove_events(env, txn,
			    inmem ? name : real_name);
	} else if (!inmem && strcmp(tmpname, name) != 0 &&
	    __os_exists(env, real_name, NULL) == 0) {
		/* Another creator finished first: use its file. */
		(void)__fop_remove_logged(env, NULL, dbp->fileid, tmpname,
		    &dbp->data_dir, FILE_KIND_DATA, dflags);
		created_tmp = 0;
		if (txn == NULL)
			(void)__fop_lock_put(env, &dbp->handle_lock);
		if (stxn != NULL) {
			(void)__txn_do_abort(stxn);
			stxn = NULL;
		}
		__os_free(env, real_tmp);
		real_tmp = NULL;
		goto reopen;
	}

	if ((ret = __fop_acquire_handle_lock(env, dbp, locker, DB_LOCK_WRITE,
	    NULL, txn != NULL && (txn->flags & TXN_NOWAIT) ?
	    DB_LOCK_NOWAIT : 0)) != 0)
		goto err;
	renaming = 1;
	if (!inmem && strcmp(tmpname, name) != 0 &&
	    (ret = __fop_rename_logged(env, stxn, tmpname, name,
	    dbp->data_dir, dbp->fileid, FILE_KIND_DATA, 1, dflags)) != 0)
		goto err;
	created_tmp = 0;
	if ((ret = __fop_lock_put(env, &elock)) != 0)
		goto err;
	if (stxn != NULL) {
		*retidp = stxn->txnid;
		ret = __txn_do_commit(stxn, 0);
		stxn = NULL;
		if (ret != 0)
			goto err;
	}
	dbp->flags |= DB_AM_CREATED;
	goto done;

reopen:	/*
	 * The exclusive flag refuses a file that exists before the open
	 * truncates it: a refused open must leave the data alone.
	 */
	if ((flags & (DB_TRUNCATE | DB_EXCL)) == (DB_TRUNCATE | DB_EXCL)) {
		ret = EEXIST;
		goto err;
	}
	if (!inmem &&
	    (ret = __os_open(env, real_name, 0, oflags, 0, &fhp)) != 0)
		goto err;
	if (flags & DB_TRUNCATE)
		goto build_in_place;
	/* What the metadata says now, not what an earlier look found. */
	dbp->flags &= ~(uint32_t)DB_AM_IN_RENAME;
	if (inmem) {
		if ((ret = __fop_memfile_read_meta(dbp, txn, name,
		    flags)) == DB_PAGE_NOTFOUND && txn == NULL) {
			/*
			 * A database without its metadata page is what the
			 * redo of its create leaves (its pages are not in the
			 * log): like an empty file, it is built in place.
			 */
			if (flags & DB_EXCL) {
				ret = EEXIST;
				goto err;
			}
			goto build_in_place;
		}
	} else if ((ret = fop_read_meta(env, name, meta, sizeof(meta), fhp,
	    (flags & DB_FCNTL_LOCKING) && txn == NULL, &nr)) != 0) {
		/*
		 * Empty: a creator died; build the file in place.  A
		 * read-only open cannot, and the file is no database.
		 */
		if (nr == 0 && txn == NULL && !(flags & DB_RDONLY)) {
			if (flags & DB_EXCL) {
				ret = EEXIST;
				goto err;
			}
			goto build_in_place;
		}
		goto err;
	} else
		ret = __db_meta_setup(env, dbp, name,
		    (DB_META_HDR *)meta, flags, META_CHECK_VERIFY);
	if (ret != 0)
		goto err;
	ret = __fop_acquire_handle_lock(env, dbp, locker, DB_LOCK_READ, NULL,
	    DB_LOCK_NOWAIT);
	if (ret == 0) {
		if ((ret = __fop_lock_put(env, &elock)) != 0)
			goto err;
	} else if (ret != DB_LOCK_NOTGRANTED ||
	    (txn != NULL && (txn->flags & TXN_NOWAIT)))
		goto err;
	else {
		/* A creator, remover or renamer holds it: wait, then retry. */
		if (fhp != NULL) {
			(void)__os_closehandle(env, fhp);
			fhp = NULL;
		}
		memcpy(lfid, dbp->fileid, DB_FILE_ID_SIZE);
		if ((ret = __fop_acquire_handle_lock(env, dbp, locker,
		    DB_LOCK_READ, &elock, 0)) != 0) {
			if (inmem)
				(void)__db_mpool_file_reset(dbp);
			goto err;
		}
		if (inmem ? __fop_inmem_reopen(dbp, name, flags) != 0 :
		    __os_open(env, real_name, 0, 0, 0, &fhp) != 0) {
			/* The file went meanwhile: start again. */
			(void)__fop_lock_put(env, &dbp->handle_lock);
			goto retry;
		}
		dbp->type = otype;
		dbp->flags &= ~(uint32_t)DB_AM_IN_RENAME;
		if (inmem)
			ret = __fop_memfile_read_meta(dbp, txn, name, flags);
		else if ((ret = fop_read_meta(env, name, meta, sizeof(meta),
		    fhp, 0, NULL)) == 0)
			ret = __db_meta_setup(env, dbp, name,
		    (DB_META_HDR *)meta, flags, META_CHECK_VERIFY);
		if (ret != 0)
			goto err;
		if (memcmp(lfid, dbp->fileid, DB_FILE_ID_SIZE) != 0) {
			/*
			 * Another file took the name while this opener waited
			 * (a renamer's abort brought the old one back): the
			 * lock held is on the file that went.  Start again.
			 */
			if ((ret = __fop_lock_put(env, &dbp->handle_lock)) != 0)
				goto err;
			if (fhp != NULL) {
				(void)__os_closehandle(env, fhp);
				fhp = NULL;
			}
			if (inmem && (ret = __fop_inmem_reset(dbp)) != 0)
				goto err;
			goto retry;
		}
	}

	if (dbp->flags & DB_AM_IN_RENAME) {
		/* A rename dummy holds the name: it counts as no file. */
		mismatch = 0;
		if (!do_create) {
			ret = ENOENT;
			goto err;
		}
		if (inmem) {
			/*
			 * Only the renaming transaction gets here (its write
			 * lock keeps others out): the dummy goes now, the new
			 * database takes its name.
			 */
			if ((ret = __memp_rename_or_remove(env, dbp->fileid,
			    NULL, name, NULL, 1)) != 0 ||
			    (ret = __db_mpool_file_reset(dbp)) != 0)
				goto err;
		} else {
			(void)__os_closehandle(env, fhp);
			fhp = NULL;
		}
		goto create;
	}
	if (mismatch) {
		ret = EINVAL;
		goto err;
	}
	if (flags & DB_EXCL) {
		ret = __fop_lock_put(env, &dbp->handle_lock);
		if (ret == 0)
			ret = EEXIST;
		goto err;
	}
	goto done;

build_in_place:
	if ((ret = __os_strdup(env, name, &tmpname)) != 0)
		goto err;
	goto build;

done:
err:	if (fhp != NULL) {
		t_ret = ret == 0 ? __fop_keep_or_close(env, dbp, &fhp, flags) :
		    __os_closehandle(env, fhp);
		DB_TRET(t_ret);
	}
	if (ret != 0) {
		if (stxn != NULL)
			(void)__txn_do_abort(stxn);
		else if (created_tmp && real_tmp != NULL) {
			(void)__os_unlink(env, real_tmp, 0);
			/*
			 * The rename into place may have been done before
			 * its directory sync failed: the new file goes from
			 * its final name too, when it is still this one.
			 */
			if (renaming && __fop_meta_fileid(env, real_name,
			    lfid, NULL) == 0 &&
			    memcmp(lfid, dbp->fileid, DB_FILE_ID_SIZE) == 0)
				(void)__memp_rename_or_remove(env, dbp->fileid,
				    NULL, real_name, NULL, 0);
		}
		else if (created_tmp && tmpname != NULL &&
		    __env_path_resolve(env, FILE_KIND_DATA, tmpname,
		    &dbp->data_dir, &real_tmp) == 0)
			(void)__os_unlink(env, real_tmp, 0);
		/*
		 * A database this call put in the cache and could not finish
		 * leaves it again: under its name nothing could be opened or
		 * created any more, and a transaction that commits after the
		 * failed open would keep it.
		 */
		if (inmem_created)
			(void)__memp_rename_or_remove(env, dbp->fileid, NULL,
			    name, NULL, 1);
		if (txn == NULL)
			(void)__fop_lock_put(env, &dbp->handle_lock);
		(void)__fop_lock_put(env, &elock);
		if (created_locker) {
			(void)__lock_locker_discard(env, dbp->locker);
			dbp->locker = NULL;
		}
	}
	if (tmpname != NULL)
		__os_free(env, tmpname);
	if (real_tmp != NULL)
		__os_free(env, real_tmp);
	if (real_name != NULL)
		__os_free(env, real_name);
	return (ret);
}
