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
 *	half-built file under the final name.  Decisions about names are
 *	taken under the environment lock (a write lock on the 4-byte value
 *	1); waits for a handle lock always give that lock up first and
 *	start the attempt again.
 *
 *	Not here yet: in-memory databases, file-lock based locking and
 *	subdatabases, which need the rest of the database layer.  The
 *	metadata page written for a new file is the bare header (magic,
 *	unique id) until the access methods write their own.
 */
#include "kdb_int.h"
#include "fileops/fop.h"

#define	FOP_RETRY_LIMIT		100

/* Metadata magic by database type. */
static const struct {
	DBTYPE type;
	uint32_t magic;
} __fop_type_magic[] = {
	{ DB_BTREE, 0x053162U },
	{ DB_RECNO, 0x053162U },
	{ DB_HASH, 0x061561U },
	{ DB_QUEUE, 0x042253U },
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

/* Take the environment lock for locker. */
static int
__fop_env_lock(ENV *env, DB *dbp, DB_LOCKER *locker, DB_LOCK *elockp)
{
	uint32_t one;
	DBT obj;

	if (env->lk_handle == NULL ||
	    (dbp->flags & (DB_AM_COMPENSATE | DB_AM_RECOVER)) ||
	    LOCK_ISSET(*elockp))
		return (0);
	one = 1;
	memset(&obj, 0, sizeof(obj));
	obj.data = &one;
	obj.size = sizeof(one);
	return (__lock_acquire(env, locker, 0, &obj, DB_LOCK_WRITE, elockp));
}

static int
__fop_lock_put(ENV *env, DB_LOCK *lockp)
{
	int ret;

	if (!LOCK_ISSET(*lockp))
		return (0);
	ret = __lock_release(env, lockp);
	LOCK_INIT(*lockp);
	return (ret);
}

/*
 * Set the handle's type and unique id from a metadata page; a rename
 * dummy marks the handle DB_AM_IN_RENAME.
 */
static int
__fop_meta_set(ENV *env, DB *dbp, const char *name, const uint8_t *meta)
{
	uint32_t magic;
	size_t i;

	memcpy(&magic, meta + FOP_META_MAGIC_OFF, sizeof(magic));
	memcpy(dbp->fileid, meta + FOP_META_UID_OFF, DB_FILE_ID_SIZE);
	if (magic == FOP_RENAME_MAGIC) {
		dbp->flags |= DB_AM_IN_RENAME;
		return (0);
	}
	for (i = 0; i < sizeof(__fop_type_magic) /
	    sizeof(__fop_type_magic[0]); ++i)
		if (__fop_type_magic[i].magic == magic) {
			if (dbp->type == DB_UNKNOWN)
				dbp->type = __fop_type_magic[i].type;
			return (0);
		}
	__db_errx(env, "__db_meta_setup: %s: unexpected file type or format",
	    name);
	return (EINVAL);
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
	size_t i;
	int ret;

	magic = __fop_type_magic[0].magic;
	for (i = 0; i < sizeof(__fop_type_magic) /
	    sizeof(__fop_type_magic[0]); ++i)
		if (__fop_type_magic[i].type == dbp->type)
			magic = __fop_type_magic[i].magic;
	if ((ret = __os_calloc(env, 1, dbp->page_size, &page)) != 0)
		return (ret);
	memcpy(page + FOP_META_MAGIC_OFF, &magic, sizeof(magic));
	memcpy(page + FOP_META_UID_OFF, dbp->fileid, DB_FILE_ID_SIZE);
	ret = __fop_write_logged(env, txn, name, dbp->data_dir,
	    FILE_KIND_DATA, fhp, dbp->page_size, 0, 0, page, dbp->page_size,
	    1, dflags);
	__os_free(env, page);
	return (ret);
}

/*
 * __fop_file_setup --
 *	Find or create name for dbp (see the top of the file).  *retidp is
 *	the id of the child transaction that created the file, else 0.
 *
 *	A temporary file this call created and could not finish is removed
 *	by name on the way out: without a transaction nothing else would,
 *	and every later create of the name would find it and give up.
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
	uint8_t meta[FOP_META_SIZE];
	uint32_t attempts, dflags, id, oflags;
	size_t nr;
	char *real_name, *real_tmp, *tmpname;
	int created_locker, created_tmp, do_create, ret, t_ret;

	env = dbp->env;
	fhp = NULL;
	stxn = NULL;
	real_name = real_tmp = tmpname = NULL;
	created_locker = created_tmp = 0;
	attempts = 0;
	ret = 0;
	*retidp = 0;
	LOCK_INIT(elock);
	LOCK_INIT(dbp->handle_lock);
	dflags = (dbp->flags & DB_AM_NOT_DURABLE) ? LOG_PUT_NOT_DURABLE : 0;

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
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA, name,
	    &dbp->data_dir, &real_name)) != 0)
		goto err;
	if (mode == 0)
		mode = DB_OS_MODE_DEFAULT;
	oflags = 0;
	if (flags & DB_RDONLY)
		oflags |= DB_OS_RDONLY;
	if (flags & DB_TRUNCATE)
		oflags |= DB_OS_TRUNC;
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
	if ((ret = __os_exists(env, real_name, NULL)) == 0)
		goto reopen;
	if (ret != ENOENT || !do_create)
		goto err;

create:	flags |= DB_CREATE;
	if ((ret = __fop_lock_put(env, &elock)) != 0)
		goto err;
	if (txn != NULL && __rep_is_replicated(env) &&
	    !(dbp->flags & DB_AM_NOT_DURABLE)) {
		__db_errx(env,
		    "Transactional create on replication client disallowed");
		ret = EINVAL;
		goto err;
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

build:	if ((ret = __env_path_resolve(env, FILE_KIND_DATA, tmpname,
	    &dbp->data_dir, &real_tmp)) != 0)
		goto err;
	if (dbp->page_size == 0 &&
	    (ret = __fop_pagesize_from_fs(dbp, fhp, real_tmp)) != 0)
		goto err;
	if ((ret = __os_fileid(env, real_tmp, 1, dbp->fileid)) != 0) {
		__db_err(env, ret, "%s", name);
		goto err;
	}
	if ((ret = __fop_write_first_page(env, dbp, stxn, tmpname, fhp,
	    dflags)) != 0)
		goto err;
	ret = __os_closehandle(env, fhp);
	fhp = NULL;
	if (ret != 0 ||
	    (ret = __fop_env_lock(env, dbp, locker, &elock)) != 0)
		goto err;

	if (dbp->flags & DB_AM_IN_RENAME) {
		dbp->flags &= ~(uint32_t)DB_AM_IN_RENAME;
		if (txn != NULL)
			__txn_drop_remove_events(env, txn, real_name);
	} else if (strcmp(tmpname, name) != 0 &&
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
	if (strcmp(tmpname, name) != 0 &&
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

reopen:	if ((ret = __os_open(env, real_name, 0, oflags, 0, &fhp)) != 0)
		goto err;
	if (flags & DB_TRUNCATE) {
		if (flags & DB_EXCL) {
			ret = EEXIST;
			goto err;
		}
		goto build_in_place;
	}
	if ((ret = fop_read_meta(env, name, meta, sizeof(meta), fhp, 0,
	    &nr)) != 0) {
		if (nr == 0 && txn == NULL) {
			/* Empty: a creator died; build the file in place. */
			if (flags & DB_EXCL) {
				ret = EEXIST;
				goto err;
			}
			goto build_in_place;
		}
		goto err;
	}
	if ((ret = __fop_meta_set(env, dbp, name, meta)) != 0)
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
		(void)__os_closehandle(env, fhp);
		fhp = NULL;
		if ((ret = __fop_acquire_handle_lock(env, dbp, locker,
		    DB_LOCK_READ, &elock, 0)) != 0)
			goto err;
		if (__os_open(env, real_name, 0, 0, 0, &fhp) != 0) {
			(void)__fop_lock_put(env, &dbp->handle_lock);
			goto retry;
		}
		if ((ret = fop_read_meta(env, name, meta, sizeof(meta), fhp,
		    0, NULL)) != 0 ||
		    (ret = __fop_meta_set(env, dbp, name, meta)) != 0)
			goto err;
	}

	if (dbp->flags & DB_AM_IN_RENAME) {
		/* A rename dummy holds the name: it counts as no file. */
		if (!do_create) {
			ret = ENOENT;
			goto err;
		}
		(void)__os_closehandle(env, fhp);
		fhp = NULL;
		goto create;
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
err:	if (fhp != NULL && (t_ret = __os_closehandle(env, fhp)) != 0 &&
	    ret == 0)
		ret = t_ret;
	if (ret != 0) {
		if (stxn != NULL)
			(void)__txn_do_abort(stxn);
		else if (created_tmp && real_tmp != NULL)
			(void)__os_unlink(env, real_tmp, 0);
		else if (created_tmp && tmpname != NULL &&
		    __env_path_resolve(env, FILE_KIND_DATA, tmpname,
		    &dbp->data_dir, &real_tmp) == 0)
			(void)__os_unlink(env, real_tmp, 0);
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
