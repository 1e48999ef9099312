/*
 * db/handle/db_mpool.cpp --
 *	A database handle's file in the buffer pool: the settings it is
 *	opened with, its open, and its reset for another open of the same
 *	handle.  A named in-memory database lives only in the buffer pool,
 *	as a file without backing store (DB_MPOOL_NOFILE) found by its
 *	database name; removing one by name is here too.
 */
#include "kdb_int.h"


/* The bits of the open flags the buffer-pool open is given. */
#define	DB_MPOOL_OPEN_MASK	0x44ad

/* The clear length of the page header of every access method's page. */
#define	DB_PAGE_HDR_CLEAR	32

/* Not set: the buffer pool takes the value of a file it finds. */
#define	DB_MPOOL_NOTSET		0xFFFFFFFFU

/* Give the handle a fresh cache file; an in-memory one has no backing. */
static int
__db_cache_file_make(DB *dbp)
{
	int ret;

	if (dbp->cache_file == NULL && (ret = __memp_file_handle_create(
	    dbp->env, &dbp->cache_file)) != 0)
		return (ret);
	/* The threads of a free-threaded handle count pins apart. */
	if (dbp->thread_mutex != MUTEX_INVALID)
		dbp->cache_file->flags |= MP_PIN_STRIPED;
	/* Also a cache file made before the handle became in-memory. */
	if (dbp->flags & DB_AM_INMEM)
		return (dbp->cache_file->set_flags(dbp->cache_file,
		    DB_MPOOL_NOFILE, 1));
	return (0);
}

/*
 * __db_mpool_file_reset --
 *	Close the handle's cache file (an in-memory database stays in the
 *	cache) and give it a fresh one, so that the handle can open the
 *	file again: used when an open must be retried with the same handle.
 */
int
__db_mpool_file_reset(DB *dbp)
{
	int ret;

	ret = 0;
	if (dbp->cache_file != NULL) {
		ret = __memp_file_close(dbp->cache_file, 0);
		dbp->cache_file = NULL;
	}
	dbp->flags &= ~(uint32_t)DB_AM_OPEN_CALLED;
	DB_TRET(__db_cache_file_make(dbp));
	return (ret);
}

static int
__db_fileid_is_zero(const uint8_t *fid)
{
	size_t i;

	for (i = 0; i < DB_FILE_ID_SIZE; ++i)
		if (fid[i] != 0)
			return (0);
	return (1);
}

/*
 * __db_mpool_file_setup --
 *	Open the handle's file in the cache under name (the database name
 *	of an in-memory database): page size, file id, type, clear length
 *	and LSN place as the handle has them.  A named in-memory database
 *	that exists with other settings is EINVAL; one that does not exist
 *	is ENOENT unless flags hold DB_CREATE.  On failure the handle gets
 *	a fresh cache file, so that it can try again.
 */
int
__db_mpool_file_setup(DB *dbp, const char *name, uint32_t flags)
{
	DB_MPOOLFILE *mpf;
	DB_PAGE_COOKIE pc;
	DBT cookie;
	ENV *env;
	uint32_t clear_len, oflags;
	int32_t lsn_off;
	int fidset, ftype, ret;

	env = dbp->env;
	if (dbp->flags & DB_AM_OPEN_CALLED)
		return (0);
	if (env->mp_handle == NULL) {
		__db_errx(env, "environment did not include a memory pool");
		return (EINVAL);
	}
	if ((ret = __db_cache_file_make(dbp)) != 0)
		return (ret);
	mpf = dbp->cache_file;

	lsn_off = (dbp->flags & DB_AM_NOT_DURABLE) ? -1 : 0;
	switch (dbp->type) {
	case DB_BTREE:
	case DB_RECNO:
	case DB_QUEUE:
		/* B-tree and recno pages are checked when read in. */
		ftype = dbp->type != DB_QUEUE || (dbp->flags &
		    (DB_AM_CHKSUM | DB_AM_ENCRYPT | DB_AM_SWAP)) ? -1 : 0;
		if (env->crypto_handle != NULL || dbp->type == DB_QUEUE)
			clear_len = dbp->page_size == 0 ?
			    DB_MPOOL_NOTSET : dbp->page_size;
		else
			clear_len = DB_PAGE_HDR_CLEAR;
		break;
	case DB_HASH:
		ftype = -1;
		clear_len = env->crypto_handle != NULL ? (dbp->page_size == 0 ?
		    DB_MPOOL_NOTSET : dbp->page_size) : DB_PAGE_HDR_CLEAR;
		break;
	case DB_UNKNOWN:
		if (dbp->flags & DB_AM_VERIFYING) {
			ftype = 0;
			clear_len = DB_PAGE_HDR_CLEAR;
			break;
		}
		if (dbp->flags & DB_AM_INMEM) {
			ftype = 0;
			clear_len = DB_MPOOL_NOTSET;
			lsn_off = -1;
			break;
		}
		/* FALLTHROUGH */
	default:
		__db_errx(env, "%s: Unexpected database type: %s", "DB->open",
		    __db_type_name(dbp->type));
		return (EINVAL);
	}

	fidset = !__db_fileid_is_zero(dbp->fileid);
	if (fidset && (ret = mpf->set_fileid(mpf, dbp->fileid)) != 0)
		goto err;
	/*
	 * Without checksums, encryption or byte swapping the page-in of a
	 * B-tree or recno page only checks it, which a page of a read-only
	 * mapping can have in place of being read in.
	 */
	if ((dbp->type == DB_BTREE || dbp->type == DB_RECNO) &&
	    !(dbp->flags & (DB_AM_CHKSUM | DB_AM_ENCRYPT | DB_AM_SWAP)) &&
	    env->crypto_handle == NULL)
		mpf->flags |= MP_PGIN_CHECKS;
	if ((ret = mpf->set_clear_len(mpf, clear_len)) != 0 ||
	    (ret = mpf->set_ftype(mpf, ftype)) != 0 ||
	    (ret = mpf->set_lsn_offset(mpf, lsn_off)) != 0)
		goto err;
	__db_page_cookie_init(dbp, &pc, &cookie);
	if ((ret = mpf->set_pgcookie(mpf, &cookie)) != 0)
		goto err;

	oflags = flags & DB_MPOOL_OPEN_MASK;
	/*
	 * The pages of an in-memory database are its only copy: truncation
	 * empties them (__db_inmem_truncate), the open must not drop them.
	 */
	if (dbp->flags & DB_AM_INMEM)
		oflags &= ~(uint32_t)DB_TRUNCATE;
	if ((env->dbenv->flags & DB_ENV_MULTIVERSION) &&
	    (dbp->flags & DB_AM_TXN) &&
	    dbp->type != DB_QUEUE && dbp->type != DB_UNKNOWN)
		oflags |= DB_MULTIVERSION;
	if (env->dbenv->flags & DB_ENV_DIRECT_DB)
		oflags |= DB_DIRECT_IO;
	if (dbp->flags & DB_AM_NOT_DURABLE)
		oflags |= DB_OPEN_NOT_DURABLE;
	if ((ret = __memp_file_open(mpf, NULL, name, &dbp->data_dir, oflags,
	    0, dbp->page_size)) != 0)
		goto err;

	dbp->flags |= DB_AM_OPEN_CALLED;
	if (dbp->page_size == 0 && mpf->mfp != NULL)
		dbp->page_size = MFP_PAGESIZE(mpf->mfp);
	if (!fidset && name != NULL) {
		(void)mpf->get_fileid(mpf, dbp->fileid);
		dbp->file_id_assigned = 1;
	}
	return (0);

err:	DB_TRET(__db_mpool_file_reset(dbp));
	return (ret);
}

/*
 * __db_remove_inmem --
 *	Remove the named in-memory database name.  In a transaction with
 *	logging the removal waits for the commit (a deferred event) and is
 *	logged; otherwise the database leaves the cache at once.  The
 *	handle holds the database's handle lock in write mode after.
 */
int
__db_remove_inmem(DB *dbp, DB_TXN *txn, const char *name)
{
	DB_LOCKER *locker;
	DB_LSN lsn;
	DBT fid_dbt, name_dbt;
	ENV *env;
	uint32_t id;
	int ret;

	env = dbp->env;
	DB_ASSERT(env, name != NULL);

	dbp->flags |= DB_AM_INMEM;
	if ((ret = __db_cache_file_make(dbp)) != 0)
		return (ret);
	if (!(dbp->flags & DB_AM_OPEN_CALLED)) {
		if ((ret = __memp_file_open(dbp->cache_file, NULL, name, NULL,
		    0, 0, 0)) != 0)
			return (ret);
		dbp->flags |= DB_AM_OPEN_CALLED;
	}
	if ((ret = dbp->cache_file->get_fileid(dbp->cache_file,
	    dbp->fileid)) != 0)
		return (ret);
	dbp->keep_fileid = 1;

	if (env->lk_handle != NULL && dbp->locker == NULL &&
	    (ret = __lock_allocate_id(env, &id, &dbp->locker)) != 0)
		return (ret);
	locker = txn != NULL ? txn->locker : dbp->locker;
	if ((ret = __fop_acquire_handle_lock(env, dbp, locker, DB_LOCK_WRITE,
	    NULL, 0)) != 0)
		return (ret);

	/*
	 * Only a removal that is logged waits for the commit; without
	 * logging (no transaction, a group handle, a replication client)
	 * the database leaves the cache now.
	 */
	if (txn == NULL || (txn->flags & TXN_CDSGROUP) || !__fop_logging(env))
		return (__memp_rename_or_remove(env, dbp->fileid, NULL, name,
		    NULL, 1));
	if ((ret = __txn_defer_remove_event(env, txn, name, dbp->fileid,
	    1)) != 0)
		return (ret);
	__fop_name_dbt(&name_dbt, name);
	__fop_fid_dbt(&fid_dbt, dbp->fileid);
	return (__crdel_inmem_remove_write(env, txn, &lsn, 0, &name_dbt,
	    &fid_dbt));
}

/*
 * __db_inmem_truncate --
 *	DB_TRUNCATE of a named in-memory database: a scratch handle opens it
 *	as it is and drops every page after the metadata page, which the
 *	open that follows writes anew.  A database that does not exist yet
 *	(ENOENT) needs nothing.
 */
static int
__db_inmem_truncate(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *dname, uint32_t flags, int mode, uint32_t meta_pgno)
{
	DB *sdbp;
	db_pgno_t last;
	int ret;

	if ((ret = __db_handle_create(&sdbp, dbp->env, 0)) != 0)
		return (ret);
	sdbp->flags |= dbp->flags & DB_AM_NOT_DURABLE;
	sdbp->page_size = dbp->page_size;
	if ((ret = __db_inmem_open(sdbp, ip, txn, dname, DB_UNKNOWN,
	    flags & ~(uint32_t)(DB_TRUNCATE | DB_CREATE), mode,
	    meta_pgno)) == 0 && (ret = sdbp->cache_file->get_last_pgno(
	    sdbp->cache_file, &last)) == 0 && last > 0)
		ret = __memp_file_truncate(sdbp->cache_file, ip, txn, 1, 0);
	DB_TRET(__db_handle_close(sdbp, NULL, DB_HANDLE_NOSYNC));
	return (ret == ENOENT ? 0 : ret);
}

/* The transaction detail of the registry records, when there is one. */
static LOGREC_TXN *
__db_register_txn(DB_TXN *txn, LOGREC_TXN *lt)
{
	if (txn == NULL || txn->record == NULL)
		return (NULL);
	__txn_logrec_txn(txn, lt);
	return (lt);
}

/*
 * __db_register_begin --
 *	Before the open: register dbp for logging under fname (and dname),
 *	so that records written against the handle can name its database
 *	and an abort or recovery can open it again by that name.  A
 *	recovery handle is registered by its opener instead; a read-only
 *	handle, which writes nothing, is not registered.  *logitp says
 *	whether the handle was.
 */
int
__db_register_begin(DB *dbp, DB_TXN *txn, const char *fname,
    const char *dname, int *logitp)
{
	ENV *env;
	LOGREC_TXN lt;

	env = dbp->env;
	*logitp = __fop_logging(env) &&
	    !(dbp->flags & (DB_AM_RECOVER | DB_AM_RDONLY));
	if (!*logitp || dbp->log_filename != NULL)
		return (0);
	DB_RET(__dbreg_handle_fname_create(dbp, fname, dname, 0));
	return (__dbreg_new_fileid(env, dbp->log_filename, dbp,
	    __db_register_txn(txn, &lt), DBREG_OP_PREOPEN));
}

/*
 * __db_register_end --
 *	After the open: the registry entry learns the database's id and
 *	type, and the handle lock goes to the handle: a transaction hands it
 *	over when it ends; outside one a creator's write lock becomes a read
 *	lock.
 */
int
__db_register_end(DB *dbp, DB_TXN *txn, int logit)
{
	ENV *env;
	FNAME *fnp;
	LOGREC_TXN lt;
	int ret;

	env = dbp->env;
	ret = 0;
	if ((fnp = dbp->log_filename) != NULL &&
	    !(dbp->flags & DB_AM_RECOVER)) {
		memcpy(fnp->file_id, dbp->fileid, DB_FILE_ID_SIZE);
		fnp->s_type = (uint32_t)dbp->type;
		/*
		 * The pre-open record could not name the database's uid.
		 * This one does, and says what recovery opens: a file, or
		 * a named in-memory database (which alone is reopened).
		 */
		if (logit)
			DB_RET(__dbreg_log_file_id(env, fnp,
			    __db_register_txn(txn, &lt), fnp->id,
			    (dbp->flags & DB_AM_INMEM) ?
			    DBREG_OP_REOPEN : DBREG_OP_OPEN, 1));
	}
	if (!(dbp->flags & DB_AM_RECOVER) && LOCK_ISSET(dbp->handle_lock)) {
		if (txn != NULL && !(txn->flags & TXN_CDSGROUP))
			ret = __txn_defer_lock_event(env, txn, dbp,
			    &dbp->handle_lock, dbp->locker != NULL ?
			    dbp->locker : txn->locker);
		else if (env->lk_handle != NULL &&
		    dbp->handle_lock.mode == DB_LOCK_WRITE)
			ret = __lock_downgrade(env, &dbp->handle_lock,
			    DB_LOCK_READ, 0);
	}
	return (ret);
}

/*
 * __db_registered_setup --
 *	Find or create name (a file, or with DB_AM_INMEM a named in-memory
 *	database) for dbp through the file operations, registered for
 *	logging under name.
 */
int
__db_registered_setup(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, uint32_t flags, int mode)
{
	ENV *env;
	uint32_t id;
	int logit, ret;

	env = dbp->env;
	/* Internal opens come here without DB->open's checks. */
	if (env->mp_handle == NULL) {
		__db_errx(env, "environment did not include a memory pool");
		return (EINVAL);
	}
	if (flags & DB_RDONLY)
		dbp->flags |= DB_AM_RDONLY;
	DB_RET(__db_register_begin(dbp, txn, name, NULL, &logit));
	if ((ret = __fop_file_setup(dbp, ip, txn, name, mode, flags,
	    &id)) != 0)
		return (ret);
	/* A file is opened in the cache now; a named database already is. */
	if (!(dbp->flags & DB_AM_INMEM) && (ret = __db_mpool_file_setup(dbp,
	    name, flags & ~(uint32_t)(DB_CREATE | DB_TRUNCATE))) != 0)
		return (ret);
	return (__db_register_end(dbp, txn, logit));
}

/*
 * __db_inmem_open --
 *	Open (or with DB_CREATE create) the named in-memory database dname
 *	for dbp: the way into a database that has no file.
 */
int
__db_inmem_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *dname, DBTYPE type, uint32_t flags, int mode,
    uint32_t meta_pgno)
{
	int ret;

	/* An exclusive open of a database that exists fails: keep it. */
	if ((flags & DB_TRUNCATE) && !(flags & DB_EXCL) &&
	    (ret = __db_inmem_truncate(dbp, ip, txn, dname, flags, mode,
	    meta_pgno)) != 0)
		return (ret);
	dbp->flags |= DB_AM_INMEM;
	if (txn != NULL && !(txn->flags & TXN_CDSGROUP))
		dbp->flags |= DB_AM_TXN;
	dbp->type = type;
	dbp->meta_pgno = meta_pgno;
	if ((ret = __db_cache_file_make(dbp)) != 0)
		return (ret);
	if ((ret = __db_registered_setup(dbp, ip, txn, dname, flags,
	    mode)) != 0)
		return (ret);
	if (dbp->dname == NULL &&
	    (ret = __os_strdup(dbp->env, dname, &dbp->dname)) != 0)
		return (ret);
	return (0);
}
