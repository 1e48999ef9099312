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
 * The steps of __fop_file_setup, each a function below that returns the
 * step to take next, over one FOP_SETUP that holds the open's state:
 *
 *	FOP_SETUP_LOOK		(again after a wait) take the environment
 *				lock and see whether the name exists
 *	FOP_SETUP_CREATE	start a new file under a temporary name
 *	FOP_SETUP_BUILD		write its first pages and sync them
 *	FOP_SETUP_INSTALL	rename the new file into place, or give it
 *				up for another creator's
 *	FOP_SETUP_REOPEN	read an existing file's metadata under its
 *				handle lock, waiting for that lock if held
 *	FOP_SETUP_IN_PLACE	build an empty or truncated file in place
 *	FOP_SETUP_END		done, or failed with s->ret
 *
 * s->ret carries from step to step: a retry that exceeds the limit
 * reports the error of the attempt before it.
 */
typedef enum {
	FOP_SETUP_LOOK,
	FOP_SETUP_CREATE,
	FOP_SETUP_BUILD,
	FOP_SETUP_INSTALL,
	FOP_SETUP_REOPEN,
	FOP_SETUP_IN_PLACE,
	FOP_SETUP_END
} fop_setup_step_t;

typedef struct {
	DB *dbp;
	ENV *env;
	DB_THREAD_INFO *ip;
	DB_TXN *txn;			/* The caller's transaction. */
	DB_TXN *stxn;			/* The child that creates the file. */
	const char *name;
	int mode;
	uint32_t flags;			/* DB_CREATE set while creating. */
	uint32_t *retidp;
	DB_FH *fhp;
	DB_LOCK elock;			/* The environment lock. */
	DB_LOCKER *locker;
	DBTYPE otype;			/* The type the caller asked for. */
	uint8_t lfid[DB_FILE_ID_SIZE];	/* The id a waiter saw. */
	alignas(DB_META_HDR) uint8_t meta[FOP_META_SIZE];
	uint32_t attempts, dflags, oflags;
	char *real_name, *real_tmp, *tmpname;
	int created_locker;		/* dbp->locker is this call's. */
	int created_tmp;		/* The temporary file is this call's. */
	int do_create;			/* The caller gave DB_CREATE. */
	int inmem;			/* A named in-memory database. */
	int inmem_created;		/* Put in the cache by this call. */
	int mismatch;			/* Opened with other settings. */
	int renaming;			/* The rename into place has begun. */
	int ret;
} FOP_SETUP;

/*
 * Set up an open: the handle's locker (made here when it has none), the
 * file's path and open flags.
 */
static int
__fop_setup_start(FOP_SETUP *s)
{
	DB *dbp;
	ENV *env;
	uint32_t id;
	int &ret = s->ret;

	dbp = s->dbp;
	env = s->env;
	LOCK_INIT(s->elock);
	LOCK_INIT(dbp->handle_lock);
	s->dflags = (dbp->flags & DB_AM_NOT_DURABLE) ? LOG_PUT_NOT_DURABLE : 0;
	s->inmem = (dbp->flags & DB_AM_INMEM) != 0;
	s->otype = dbp->type;

	if (env->lk_handle != NULL && dbp->locker == NULL &&
	    !(dbp->flags & (DB_AM_COMPENSATE | DB_AM_RECOVER))) {
		if ((ret = __lock_allocate_id(env, &id, &dbp->locker)) != 0)
			goto err;
		s->created_locker = 1;
	}
	s->locker = s->txn != NULL ? s->txn->locker : dbp->locker;

	if (s->name == NULL) {
		ret = ENOENT;
		goto err;
	}
	if (!s->inmem) {
		if ((ret = __env_path_resolve(env, FILE_KIND_DATA, s->name,
		    &dbp->data_dir, &s->real_name)) != 0)
			goto err;
		if (s->mode == 0)
			s->mode = DB_OS_MODE_DEFAULT;
		if (s->flags & DB_RDONLY)
			s->oflags |= DB_OS_RDONLY;
		if (s->flags & DB_TRUNCATE)
			s->oflags |= DB_OS_TRUNC;
	}
	s->do_create = (s->flags & DB_CREATE) != 0;
	s->flags &= ~(uint32_t)DB_CREATE;
	return (FOP_SETUP_LOOK);

err:	return (FOP_SETUP_END);
}

/*
 * One attempt: under the environment lock, whether the name exists
 * (for an in-memory database, whether its cache file opens by name).
 */
static int
__fop_setup_look(FOP_SETUP *s)
{
	ENV *env;
	int &ret = s->ret;

	env = s->env;
	if (++s->attempts > FOP_RETRY_LIMIT) {
		__db_errx(env, "__fop_file_setup:  Retry limit (%d) exceeded",
		    FOP_RETRY_LIMIT);
		if (ret == 0)
			ret = EBUSY;
		return (FOP_SETUP_END);
	}
	if ((ret = __fop_env_lock(env, s->dbp, s->locker, &s->elock)) != 0)
		return (FOP_SETUP_END);
	if (s->inmem)
		ret = __fop_inmem_open(s->dbp, s->name, s->flags, &s->mismatch);
	else
		ret = __os_exists(env, s->real_name, NULL);
	if (ret == 0)
		return (FOP_SETUP_REOPEN);
	if (ret != ENOENT || !s->do_create)
		return (FOP_SETUP_END);
	return (FOP_SETUP_CREATE);
}

/*
 * Start a new file: in a child of the caller's transaction, under a
 * temporary name, without the environment lock (an in-memory database
 * is made in the cache at once, under the lock).  A temporary file that
 * another process is building, outside transactions, is waited out.
 */
static int
__fop_setup_create(FOP_SETUP *s)
{
	DB *dbp;
	ENV *env;
	int &ret = s->ret;

	dbp = s->dbp;
	env = s->env;
	s->flags |= DB_CREATE;
	/* A new file is built without the lock; a database in place, not. */
	if (!s->inmem && (ret = __fop_lock_put(env, &s->elock)) != 0)
		goto err;
	if (s->txn != NULL && IS_REP_CLIENT(env) &&
	    !(dbp->flags & DB_AM_NOT_DURABLE)) {
		__db_errx(env,
		    "Transactional create on replication client disallowed");
		ret = EINVAL;
		goto err;
	}
	if (s->inmem) {
		if ((ret = __fop_memfile_create(dbp, s->name, s->txn,
		    s->flags)) != 0)
			goto err;
		s->inmem_created = 1;
		return (FOP_SETUP_BUILD);
	}
	if (env->tx_handle != NULL && s->txn != NULL &&
	    (ret = __txn_do_begin(env, s->ip, s->txn, &s->stxn, 0)) != 0)
		goto err;
	if ((ret = __db_make_backup_name(env, s->name, s->stxn,
	    &s->tmpname)) != 0)
		goto err;
	if ((ret = __fop_create_logged(env, s->stxn, &s->fhp, s->tmpname,
	    &dbp->data_dir, FILE_KIND_DATA, s->mode, s->dflags)) != 0) {
		if (ret == EEXIST && env->tx_handle == NULL) {
			/* Another process is building the same file. */
			__os_free(env, s->tmpname);
			s->tmpname = NULL;
			__os_yield(env, 1, 0);
			return (FOP_SETUP_LOOK);
		}
		goto err;
	}
	s->created_tmp = 1;
	return (FOP_SETUP_BUILD);

err:	return (FOP_SETUP_END);
}

/*
 * Write the new database's first pages (the access method's own, or the
 * bare metadata header), into the cache for an in-memory database; a
 * file is then synced, so that its pages reach the disk before its name.
 */
static int
__fop_setup_build(FOP_SETUP *s)
{
	DB *dbp;
	ENV *env;
	int &ret = s->ret;

	dbp = s->dbp;
	env = s->env;
	if (s->inmem) {
		if (dbp->type == DB_BTREE || dbp->type == DB_RECNO)
			ret = __bam_create_file_pages(dbp, s->ip, s->txn, NULL,
			    s->name);
		else if (dbp->type == DB_HASH)
			ret = __ham_create_file(dbp, s->ip, s->txn, NULL,
			    s->name);
		else if (dbp->type == DB_QUEUE)
			ret = __qam_create_file(dbp, s->ip, s->txn, NULL,
			    s->name);
		else
			ret = __fop_memfile_write_meta(dbp, s->txn,
			    __fop_magic_of(dbp->type));
		if (ret != 0)
			goto err;
		return (FOP_SETUP_INSTALL);
	}
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA, s->tmpname,
	    &dbp->data_dir, &s->real_tmp)) != 0)
		goto err;
	if (dbp->page_size == 0 &&
	    (ret = __fop_pagesize_from_fs(dbp, s->fhp, s->real_tmp)) != 0)
		goto err;
	if ((ret = __os_fileid(env, s->real_tmp, 1, dbp->fileid)) != 0) {
		__db_err(env, ret, "%s", s->name);
		goto err;
	}
	/* A B-tree's first pages are its own: metadata and root. */
	if (dbp->type == DB_BTREE || dbp->type == DB_RECNO)
		ret = __bam_create_file_pages(dbp, s->ip, s->stxn, s->fhp,
		    s->tmpname);
	else if (dbp->type == DB_HASH)
		ret = __ham_create_file(dbp, s->ip, s->stxn, s->fhp,
		    s->tmpname);
	else if (dbp->type == DB_QUEUE)
		ret = __qam_create_file(dbp, s->ip, s->stxn, s->fhp,
		    s->tmpname);
	else
		ret = __fop_write_first_page(env, dbp, s->stxn, s->tmpname,
		    s->fhp, s->dflags);
	if (ret != 0)
		goto err;
	/*
	 * The first pages reach the disk before the name does: the rename
	 * below is made durable by its directory sync, and a power cut must
	 * not leave the final name on a file whose metadata or root is still
	 * zeros.  One sync per created file; commits pay nothing.
	 */
	if ((ret = __os_fsync(env, s->fhp)) != 0)
		goto err;
	if ((ret = __fop_keep_or_close(env, dbp, &s->fhp, s->flags)) != 0)
		goto err;
	return (FOP_SETUP_INSTALL);

err:	return (FOP_SETUP_END);
}

/*
 * Put the new database in place, under the environment lock again: a
 * transactional rename's dummy that held the name gives it up; a file
 * another creator put under the name meanwhile wins, and this one's is
 * removed; else the handle's write lock is taken, the temporary file is
 * renamed into place and the child transaction commits.
 */
static int
__fop_setup_install(FOP_SETUP *s)
{
	DB *dbp;
	DB_TXN *txn;
	ENV *env;
	int &ret = s->ret;

	dbp = s->dbp;
	env = s->env;
	txn = s->txn;
	if ((ret = __fop_env_lock(env, dbp, s->locker, &s->elock)) != 0)
		goto err;

	if (dbp->flags & DB_AM_IN_RENAME) {
		dbp->flags &= ~(uint32_t)DB_AM_IN_RENAME;
		if (txn != NULL)
			__txn_drop_remove_events(env, txn,
			    s->inmem ? s->name : s->real_name);
	} else if (!s->inmem && strcmp(s->tmpname, s->name) != 0 &&
	    __os_exists(env, s->real_name, NULL) == 0) {
		/* Another creator finished first: use its file. */
		(void)__fop_remove_logged(env, NULL, dbp->fileid, s->tmpname,
		    &dbp->data_dir, FILE_KIND_DATA, s->dflags);
		s->created_tmp = 0;
		if (txn == NULL)
			(void)__fop_lock_put(env, &dbp->handle_lock);
		if (s->stxn != NULL) {
			(void)__txn_do_abort(s->stxn);
			s->stxn = NULL;
		}
		__os_free(env, s->real_tmp);
		s->real_tmp = NULL;
		return (FOP_SETUP_REOPEN);
	}

	if ((ret = __fop_acquire_handle_lock(env, dbp, s->locker,
	    DB_LOCK_WRITE, NULL, txn != NULL && (txn->flags & TXN_NOWAIT) ?
	    DB_LOCK_NOWAIT : 0)) != 0)
		goto err;
	s->renaming = 1;
	if (!s->inmem && strcmp(s->tmpname, s->name) != 0 &&
	    (ret = __fop_rename_logged(env, s->stxn, s->tmpname, s->name,
	    dbp->data_dir, dbp->fileid, FILE_KIND_DATA, 1, s->dflags)) != 0)
		goto err;
	s->created_tmp = 0;
	if ((ret = __fop_lock_put(env, &s->elock)) != 0)
		goto err;
	if (s->stxn != NULL) {
		*s->retidp = s->stxn->txnid;
		ret = __txn_do_commit(s->stxn, 0);
		s->stxn = NULL;
		if (ret != 0)
			goto err;
	}
	dbp->flags |= DB_AM_CREATED;

err:	return (FOP_SETUP_END);
}

/*
 * The handle lock of an existing database was refused (a creator,
 * remover or renamer holds it): wait for it with the environment lock
 * given up in the same step, then read the metadata again.  The file
 * gone meanwhile, or another file under the name, starts the open again
 * (FOP_SETUP_LOOK); else FOP_SETUP_REOPEN's checks go on (*goonp).
 */
static int
__fop_setup_wait_handle(FOP_SETUP *s, int *goonp)
{
	DB *dbp;
	ENV *env;
	int &ret = s->ret;

	dbp = s->dbp;
	env = s->env;
	*goonp = 0;
	if (s->fhp != NULL) {
		(void)__os_closehandle(env, s->fhp);
		s->fhp = NULL;
	}
	memcpy(s->lfid, dbp->fileid, DB_FILE_ID_SIZE);
	if ((ret = __fop_acquire_handle_lock(env, dbp, s->locker,
	    DB_LOCK_READ, &s->elock, 0)) != 0) {
		if (s->inmem)
			(void)__db_mpool_file_reset(dbp);
		goto err;
	}
	if (s->inmem ? __fop_inmem_reopen(dbp, s->name, s->flags) != 0 :
	    __os_open(env, s->real_name, 0, 0, 0, &s->fhp) != 0) {
		/* The file went meanwhile: start again. */
		(void)__fop_lock_put(env, &dbp->handle_lock);
		return (FOP_SETUP_LOOK);
	}
	dbp->type = s->otype;
	dbp->flags &= ~(uint32_t)DB_AM_IN_RENAME;
	if (s->inmem)
		ret = __fop_memfile_read_meta(dbp, s->txn, s->name, s->flags);
	else if ((ret = fop_read_meta(env, s->name, s->meta, sizeof(s->meta),
	    s->fhp, 0, NULL)) == 0)
		ret = __db_meta_setup(env, dbp, s->name,
		    (DB_META_HDR *)s->meta, s->flags, META_CHECK_VERIFY);
	if (ret != 0)
		goto err;
	if (memcmp(s->lfid, dbp->fileid, DB_FILE_ID_SIZE) != 0) {
		/*
		 * Another file took the name while this opener waited (a
		 * renamer's abort brought the old one back): the lock held
		 * is on the file that went.  Start again.
		 */
		if ((ret = __fop_lock_put(env, &dbp->handle_lock)) != 0)
			goto err;
		if (s->fhp != NULL) {
			(void)__os_closehandle(env, s->fhp);
			s->fhp = NULL;
		}
		if (s->inmem && (ret = __fop_inmem_reset(dbp)) != 0)
			goto err;
		return (FOP_SETUP_LOOK);
	}
	*goonp = 1;
	return (FOP_SETUP_REOPEN);

err:	return (FOP_SETUP_END);
}

/*
 * Open an existing database: read its metadata (an empty file, or an
 * in-memory database without its metadata page, is built in place),
 * take its handle lock, and check what was found against the flags: a
 * rename's dummy counts as no file, and DB_EXCL refuses a file that
 * exists.
 */
static int
__fop_setup_reopen(FOP_SETUP *s)
{
	DB *dbp;
	DB_TXN *txn;
	ENV *env;
	size_t nr;
	uint32_t flags;
	int goon, step;
	int &ret = s->ret;

	dbp = s->dbp;
	env = s->env;
	txn = s->txn;
	flags = s->flags;
	/*
	 * The exclusive flag refuses a file that exists before the open
	 * truncates it: a refused open must leave the data alone.
	 */
	if ((flags & (DB_TRUNCATE | DB_EXCL)) == (DB_TRUNCATE | DB_EXCL)) {
		ret = EEXIST;
		goto err;
	}
	if (!s->inmem &&
	    (ret = __os_open(env, s->real_name, 0, s->oflags, 0,
	    &s->fhp)) != 0)
		goto err;
	if (flags & DB_TRUNCATE)
		return (FOP_SETUP_IN_PLACE);
	/* What the metadata says now, not what an earlier look found. */
	dbp->flags &= ~(uint32_t)DB_AM_IN_RENAME;
	if (s->inmem) {
		if ((ret = __fop_memfile_read_meta(dbp, txn, s->name,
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
			return (FOP_SETUP_IN_PLACE);
		}
	} else if ((ret = fop_read_meta(env, s->name, s->meta,
	    sizeof(s->meta), s->fhp,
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
			return (FOP_SETUP_IN_PLACE);
		}
		goto err;
	} else
		ret = __db_meta_setup(env, dbp, s->name,
		    (DB_META_HDR *)s->meta, flags, META_CHECK_VERIFY);
	if (ret != 0)
		goto err;
	ret = __fop_acquire_handle_lock(env, dbp, s->locker, DB_LOCK_READ,
	    NULL, DB_LOCK_NOWAIT);
	if (ret == 0) {
		if ((ret = __fop_lock_put(env, &s->elock)) != 0)
			goto err;
	} else if (ret != DB_LOCK_NOTGRANTED ||
	    (txn != NULL && (txn->flags & TXN_NOWAIT)))
		goto err;
	else {
		step = __fop_setup_wait_handle(s, &goon);
		if (!goon)
			return (step);
	}

	if (dbp->flags & DB_AM_IN_RENAME) {
		/* A rename dummy holds the name: it counts as no file. */
		s->mismatch = 0;
		if (!s->do_create) {
			ret = ENOENT;
			goto err;
		}
		if (s->inmem) {
			/*
			 * Only the renaming transaction gets here (its write
			 * lock keeps others out): the dummy goes now, the new
			 * database takes its name.
			 */
			if ((ret = __memp_rename_or_remove(env, dbp->fileid,
			    NULL, s->name, NULL, 1)) != 0 ||
			    (ret = __db_mpool_file_reset(dbp)) != 0)
				goto err;
		} else {
			(void)__os_closehandle(env, s->fhp);
			s->fhp = NULL;
		}
		return (FOP_SETUP_CREATE);
	}
	if (s->mismatch) {
		ret = EINVAL;
		goto err;
	}
	if (flags & DB_EXCL) {
		ret = __fop_lock_put(env, &dbp->handle_lock);
		if (ret == 0)
			ret = EEXIST;
		goto err;
	}

err:	return (FOP_SETUP_END);
}

/*
 * The way out.  On failure, what this call made goes again: the child
 * transaction is aborted, or the temporary file (and the final name, when
 * the rename was done and it still holds this file) removed; a database
 * put in the cache leaves it; the locks and the locker made are given up.
 */
static int
__fop_setup_end(FOP_SETUP *s)
{
	DB *dbp;
	ENV *env;
	int t_ret;
	int &ret = s->ret;

	dbp = s->dbp;
	env = s->env;
	if (s->fhp != NULL) {
		t_ret = ret == 0 ?
		    __fop_keep_or_close(env, dbp, &s->fhp, s->flags) :
		    __os_closehandle(env, s->fhp);
		DB_TRET(t_ret);
	}
	if (ret != 0) {
		if (s->stxn != NULL)
			(void)__txn_do_abort(s->stxn);
		else if (s->created_tmp && s->real_tmp != NULL) {
			(void)__os_unlink(env, s->real_tmp, 0);
			/*
			 * The rename into place may have been done before
			 * its directory sync failed: the new file goes from
			 * its final name too, when it is still this one.
			 */
			if (s->renaming && __fop_meta_fileid(env, s->real_name,
			    s->lfid, NULL) == 0 &&
			    memcmp(s->lfid, dbp->fileid, DB_FILE_ID_SIZE) == 0)
				(void)__memp_rename_or_remove(env, dbp->fileid,
				    NULL, s->real_name, NULL, 0);
		}
		else if (s->created_tmp && s->tmpname != NULL &&
		    __env_path_resolve(env, FILE_KIND_DATA, s->tmpname,
		    &dbp->data_dir, &s->real_tmp) == 0)
			(void)__os_unlink(env, s->real_tmp, 0);
		/*
		 * A database this call put in the cache and could not finish
		 * leaves it again: under its name nothing could be opened or
		 * created any more, and a transaction that commits after the
		 * failed open would keep it.
		 */
		if (s->inmem_created)
			(void)__memp_rename_or_remove(env, dbp->fileid, NULL,
			    s->name, NULL, 1);
		if (s->txn == NULL)
			(void)__fop_lock_put(env, &dbp->handle_lock);
		(void)__fop_lock_put(env, &s->elock);
		if (s->created_locker) {
			(void)__lock_locker_discard(env, dbp->locker);
			dbp->locker = NULL;
		}
	}
	if (s->tmpname != NULL)
		__os_free(env, s->tmpname);
	if (s->real_tmp != NULL)
		__os_free(env, s->real_tmp);
	if (s->real_name != NULL)
		__os_free(env, s->real_name);
	return (ret);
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
	FOP_SETUP s;
	int step;

	memset(&s, 0, sizeof(s));
	s.dbp = dbp;
	s.env = dbp->env;
	s.ip = ip;
	s.txn = txn;
	s.name = name;
	s.mode = mode;
	s.flags = flags;
	s.retidp = retidp;
	*retidp = 0;
	for (step = __fop_setup_start(&s); step != FOP_SETUP_END;)
		switch (step) {
		case FOP_SETUP_LOOK:
			step = __fop_setup_look(&s);
			break;
		case FOP_SETUP_CREATE:
			step = __fop_setup_create(&s);
			break;
		case FOP_SETUP_BUILD:
			step = __fop_setup_build(&s);
			break;
		case FOP_SETUP_INSTALL:
			step = __fop_setup_install(&s);
			break;
		case FOP_SETUP_REOPEN:
			step = __fop_setup_reopen(&s);
			break;
		case FOP_SETUP_IN_PLACE:
			/* The file is built under its own name. */
			step = (s.ret = __os_strdup(s.env, name,
			    &s.tmpname)) != 0 ? FOP_SETUP_END : FOP_SETUP_BUILD;
			break;
		default:
			step = FOP_SETUP_END;
			break;
		}
	return (__fop_setup_end(&s));
}
