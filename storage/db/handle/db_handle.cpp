/*
 * db/handle/db_handle.cpp --
 *	The least of a database handle's life that recovery and the file
 *	registry need (db/handle/db_handle.h): a handle is created, opened on a file
 *	of a data directory (the open finds the file and takes its unique id
 *	from the metadata page), and closed or refreshed, which gives its
 *	registry entry back (dbreg/dbreg_recover.cpp).  Nothing here reads or
 *	writes pages.
 */
#include "kdb_int.h"

/* Count a handle in or out of the environment's handles. */
static int
__db_handle_count(ENV *env, int delta)
{
	if (env->mtx_dblist != MUTEX_INVALID &&
	    MUTEX_LOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	env->db_ref += delta;
	if (env->mtx_dblist != MUTEX_INVALID &&
	    MUTEX_UNLOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/*
 * __db_handle_create --
 *	A new handle on env, or, without one, on a private environment made
 *	for the handle and closed with it.  The operation table is filled,
 *	and the environment counts the handle.  The buffer-pool file is made
 *	by the open: until then cache_file is NULL, which the file layers
 *	read as "not open in the buffer pool".
 */
int
__db_handle_create(DB **dbpp, ENV *env, uint32_t flags)
{
	DB *dbp;
	DB_ENV *dbenv;
	int local, ret;

	*dbpp = NULL;
	if (flags != 0)
		return (EINVAL);
	dbp = NULL;
	local = env == NULL;
	if (local) {
		DB_RET(db_env_create(&dbenv, 0));
		env = dbenv->env;
		F_SET(env, ENV_DBLOCAL);
	} else
		dbenv = env->dbenv;
	DB_ERR(__os_calloc(env, 1, sizeof(DB), &dbp));
	dbp->dbenv = dbenv;
	dbp->env = env;
	DB_ERR(__db_handle_init(dbp, 0));
	DB_ERR(__db_handle_count(env, 1));
	dbp->type = DB_UNKNOWN;
	*dbpp = dbp;
	return (0);

err:	__os_free(env, dbp);
	if (local)
		(void)__env_handle_close(dbenv, 0);
	return (ret);
}

/*
 * __db_file_open --
 *	Learn the type, byte order and unique id of the file fname of the
 *	data directories from its metadata page, and open the file in the
 *	buffer pool with the page size the page names.  A file that is no
 *	database of this engine is the metadata set-up's error (ENOENT for
 *	a recovery handle).
 */
int
__db_file_open(DB *dbp, const char *fname, uint32_t flags)
{
	DB_FH *fhp;
	ENV *env;
	alignas(DB_META_HDR) uint8_t meta[DB_META_SIZE];
	uint32_t pgsize;
	size_t nr;
	char *path;
	const char *dir;
	int ret;

	env = dbp->env;
	fhp = NULL;
	path = NULL;
	dir = NULL;
	DB_ERR(__env_path_resolve(env, FILE_KIND_DATA, fname, &dir, &path));
	DB_ERR(__os_open(env, path, 0, DB_OS_RDONLY, 0, &fhp));
	DB_ERR(__os_read(env, fhp, meta, sizeof(meta), &nr));
	if (nr != sizeof(meta))
		memset(meta + nr, 0, sizeof(meta) - nr);
	DB_ERR(__db_meta_setup(env, dbp, fname, (DB_META_HDR *)meta, flags,
	    F_ISSET(dbp, DB_AM_RECOVER) ? META_CHECK_NO_LSN : META_CHECK_VERIFY));
	pgsize = ((DB_META_HDR *)meta)->pagesize;
	if (F_ISSET(dbp, DB_AM_SWAP))
		pgsize = DB_META_SWAP32(pgsize);
	if (pgsize < 512 || pgsize > 65536 || (pgsize & (pgsize - 1)) != 0) {
		ret = __db_meta_bad_format(dbp, fname);
		goto err;
	}
	dbp->page_size = pgsize;
	ret = __os_closehandle(env, fhp);
	fhp = NULL;
	DB_ERR(ret);
	DB_ERR(__db_mpool_file_setup(dbp, fname, flags & ~(uint32_t)DB_CREATE));
	if (dbp->fname == NULL)
		ret = __os_strdup(env, fname, &dbp->fname);

err:	if (fhp != NULL)
		(void)__os_closehandle(env, fhp);
	__os_free(env, path);
	if (ret == ENOENT || (ret == EINVAL && F_ISSET(dbp, DB_AM_RECOVER)))
		ret = ENOENT;
	return (ret);
}

/*
 * __db_dbopen --
 *	Open fname (or the in-memory database dname) for the handle.  The
 *	file's metadata page gives the handle its type, byte order and
 *	unique id, except for a subdatabase (meta_pgno not 0), whose id the
 *	caller set; the file is then open in the buffer pool.  ENOENT when
 *	the file does not exist; a file that is no database of this engine
 *	is EINVAL, or ENOENT for a recovery handle.  Without fname, dname is
 *	a named in-memory database, opened (or created) in the buffer pool
 *	(db/handle/db_mpool.cpp); ENOENT when it does not exist.  A temporary
 *	database (no name at all) needs the access method to build its
 *	pages.  An application's open ends in the access method's open.
 */
/*
 * __db_temporary_create --
 *	The pages of a temporary database (no file, no database name): a
 *	cache file without backing store that no other handle can find.
 *	Nothing of it is logged: it has no name a recovery could open, and
 *	it is gone when the handle closes.
 */
static int
__db_temporary_create(DB *dbp, DB_THREAD_INFO *ip, DBTYPE type,
    uint32_t flags)
{
	dbp->type = type;
	/*
	 * Unlogged, an abort could not take a change back: the database
	 * takes no transactions, even when opened in one.
	 */
	dbp->flags |= DB_AM_NOT_DURABLE;
	dbp->flags &= ~(uint32_t)DB_AM_TXN;
	DB_RET(__fop_memfile_create(dbp, NULL, NULL, flags));
	switch (type) {
	case DB_BTREE:
	case DB_RECNO:
		return (__bam_create_file_pages(dbp, ip, NULL, NULL, NULL));
	case DB_HASH:
		return (__ham_create_file(dbp, ip, NULL, NULL, NULL));
	case DB_QUEUE:
		return (__qam_create_file(dbp, ip, NULL, NULL, NULL));
	default:
		__db_errx(dbp->env, "%s: Invalid type %d specified",
		    "temporary", (int)type);
		return (EINVAL);
	}
}

int
__db_dbopen(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, const char *fname,
    const char *dname, DBTYPE type, uint32_t flags, int mode,
    uint32_t meta_pgno)
{
	ENV *env;
	char *path;
	const char *dir;
	uint8_t fid[DB_FILE_ID_SIZE];
	int logit, ret, subdb;

	env = dbp->env;
	path = NULL;
	logit = subdb = 0;
	/*
	 * A free-threaded handle's cursor queues are shared by its threads:
	 * its mutex guards them.  The registry entry takes it over when the
	 * handle is registered for logging.
	 */
	if (FLD_ISSET(flags, DB_THREAD) && !F_ISSET(dbp, DB_AM_RECOVER) &&
	    dbp->thread_mutex == MUTEX_INVALID &&
	    (ret = __mutex_alloc(env, MUTEX_KIND_DB_HANDLE,
	    DB_MUTEX_PROCESS_PRIVATE, &dbp->thread_mutex)) != 0)
		return (ret);
	if (FLD_ISSET(flags, DB_RDONLY))
		F_SET(dbp, DB_AM_RDONLY);
	if (FLD_ISSET(flags, DB_READ_UNCOMMITTED))
		F_SET(dbp, DB_AM_READ_UNCOMMITTED);
	if (txn != NULL && !(txn->flags & TXN_CDSGROUP))
		F_SET(dbp, DB_AM_TXN);
	if (fname == NULL && dbp->p_internal != NULL) {
		/* Partitions are files. */
		__db_errx(env, "Partitioned databases may not be in memory.");
		ret = ENOENT;
		goto err;
	}
	if (fname == NULL) {
		if (dname != NULL) {
			/* A named in-memory database: then its access method. */
			DB_ERR(__db_inmem_open(dbp, ip, txn,
			    dname, type, flags, mode, meta_pgno));
			dbp->flags |= DB_AM_OPEN_CALLED;
			if (!F_ISSET(dbp, DB_AM_RECOVER))
				ret = __db_am_open(dbp, ip, txn, dname,
				    dbp->meta_pgno, flags);
			goto err;
		}
		if (!FLD_ISSET(flags, DB_CREATE)) {
			__db_errx(env,
			    "DB_CREATE must be specified to create databases.");
			ret = ENOENT;
			goto err;
		}
		if (type == DB_UNKNOWN) {
			__db_errx(env,
			    "DBTYPE of unknown without existing file");
			ret = EINVAL;
			goto err;
		}
		DB_ERR(__db_temporary_create(dbp, ip, type, flags));
		dbp->flags |= DB_AM_OPEN_CALLED;
		ret = __db_am_open(dbp, ip, txn, NULL, meta_pgno, flags);
		goto err;
	}
	dbp->type = type;
	if (dname != NULL && meta_pgno == PGNO_BASE_MD &&
	    !F_ISSET(dbp, DB_AM_RECOVER)) {
		/* A subdatabase: its entry in the file's master database. */
		if (FLD_ISSET(flags, DB_RDONLY))
			F_SET(dbp, DB_AM_RDONLY);
		DB_ERR(__db_register_begin(dbp, txn, fname, dname, &logit));
		DB_ERR(__fop_prepare_subdb(dbp, ip, txn, fname, dname, mode,
		    flags));
		meta_pgno = dbp->meta_pgno;
		subdb = 1;
	}
	if (meta_pgno == 0) {
		/* An application's open finds or creates the file, logged. */
		if (F_ISSET(dbp, DB_AM_RECOVER))
			DB_ERR(__db_file_open(dbp, fname, flags));
		else
			DB_ERR(__db_registered_setup(dbp, ip, txn, fname,
			    flags, mode));
	} else {
		/* A subdatabase: the caller gave its id; find the file. */
		dir = NULL;
		DB_ERR(__env_path_resolve(env, FILE_KIND_DATA, fname,
		    &dir, &path));
		if ((ret = __fop_meta_fileid(env, path, fid, NULL)) != 0) {
			if (ret == EINVAL && F_ISSET(dbp, DB_AM_RECOVER))
				ret = ENOENT;
			goto err;
		}
	}
	DB_ERR(__db_mpool_file_setup(dbp, fname, flags & ~(uint32_t)DB_CREATE));
	if (dbp->fname == NULL)
		DB_ERR(__os_strdup(env, fname, &dbp->fname));
	if (dname != NULL)
		DB_ERR(__os_strdup(env, dname, &dbp->dname));
	dbp->meta_pgno = meta_pgno;
	dbp->flags |= DB_AM_OPEN_CALLED;
	if (!F_ISSET(dbp, DB_AM_RECOVER))
		DB_ERR(__db_am_open(dbp, ip, txn, fname, meta_pgno, flags));
	/* A partitioned master opens its partitions. */
	if (dbp->p_internal != NULL && !F_ISSET(dbp, DB_AM_RECOVER))
		DB_ERR(__part_open_all(dbp, ip, txn, fname, dbp->type, flags,
		    mode, 1));
	if (subdb)
		ret = __db_register_end(dbp, txn, logit);

err:	__os_free(env, path);
	/* Cursor adjustment finds the handle among those of its file. */
	if (ret == 0)
		ret = __db_dblist_join(dbp);
	return (ret);
}

/*
 * __db_am_open --
 *	The access method's open of an opened handle.
 */
int
__db_am_open(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, const char *name,
    uint32_t meta_pgno, uint32_t flags)
{
	switch (dbp->type) {
	case DB_BTREE:
		return (__bam_open_tree(dbp, ip, txn, name, meta_pgno, flags));
	case DB_RECNO:
		return (__ram_open_tree(dbp, ip, txn, name, meta_pgno, flags));
	case DB_HASH:
		return (__ham_open(dbp, ip, txn, name, meta_pgno, flags));
	case DB_QUEUE:
		return (__qam_open(dbp, ip, txn, name, meta_pgno, 0, flags));
	default:
		__db_errx(dbp->env, "%s: Unexpected database type: %s",
		    "__db_dbopen", __db_type_name(dbp->type));
		return (EINVAL);
	}
}

/*
 * __db_open_check --
 *	The flags, type and environment of DB->open.
 */
static int
__db_open_check(DB *dbp, DB_TXN *txn, const char *fname, const char *dname,
    DBTYPE type, uint32_t flags)
{
	ENV *env;
	uint32_t bit;

	env = dbp->env;
	DB_RET(__db_flags_check(env, "DB->open", flags, 0x7f5d));
	if ((LF_ISSET(DB_EXCL) && !LF_ISSET(DB_CREATE)) ||
	    (LF_ISSET(DB_RDONLY) && LF_ISSET(DB_CREATE)))
		return (__db_flags_error(env, "DB->open", 1));
	switch (type) {
	case DB_BTREE:
		bit = AM_ALLOW_BTREE;
		break;
	case DB_HASH:
		bit = AM_ALLOW_HASH;
		break;
	case DB_QUEUE:
		bit = AM_ALLOW_QUEUE;
		break;
	case DB_RECNO:
		bit = AM_ALLOW_RECNO;
		break;
	case DB_UNKNOWN:
		if (LF_ISSET(DB_CREATE | DB_TRUNCATE)) {
			__db_errx(env, "DB_UNKNOWN type specified with "
			    "DB_CREATE or DB_TRUNCATE");
			return (EINVAL);
		}
		bit = 0;
		break;
	default:
		__db_errx(env, "unknown type: %lu", (unsigned long)type);
		return (EINVAL);
	}
	if (bit != 0)
		DB_RET(__db_am_consistency_check(dbp, bit));
	if (!F_ISSET(env, ENV_DBLOCAL)) {
		if (!ENV_OPENED(env)) {
			__db_errx(env, "database environment not yet opened");
			return (EINVAL);
		}
		if (env->mp_handle == NULL) {
			__db_errx(env,
			    "environment did not include a memory pool");
			return (EINVAL);
		}
		if (LF_ISSET(DB_THREAD) && !F_ISSET(env, ENV_THREAD)) {
			__db_errx(env, "environment not created using DB_THREAD");
			return (EINVAL);
		}
	}
	if (LF_ISSET(DB_MULTIVERSION)) {
		if (txn == NULL || F_ISSET(txn, TXN_CDSGROUP)) {
			__db_errx(env, "DB_MULTIVERSION illegal without a "
			    "transaction specified");
			return (EINVAL);
		}
		if (type == DB_QUEUE) {
			__db_errx(env,
			    "DB_MULTIVERSION illegal with queue databases");
			return (EINVAL);
		}
	}
	if (LF_ISSET(DB_TRUNCATE) && (env->lk_handle != NULL || txn != NULL)) {
		__db_errx(env, "DB_TRUNCATE illegal with %s specified",
		    env->lk_handle != NULL ? "locking" : "transactions");
		return (EINVAL);
	}
	if (dname != NULL) {
		if (type == DB_QUEUE && fname != NULL) {
			__db_errx(env, "Queue databases must be one-per-file");
			return (EINVAL);
		}
		if (fname == NULL)
			F_CLR(dbp, DB_AM_CHKSUM | DB_AM_ENCRYPT);
	}
	return (0);
}

/*
 * __db_open_frame --
 *	DB->open (__db_open_pp) and its ungated form: a handle of a private environment opens that environment
 *	first; an open that fails leaves a handle that can only be closed.
 *	DB_AUTO_COMMIT, or an environment that commits automatically, opens
 *	in a transaction of its own, committed with a sync only when the open
 *	created the file.
 */
static int
__db_open_frame(DB *dbp, DB_TXN *txn, const char *fname, const char *dname,
    DBTYPE type, uint32_t flags, int mode, int gated)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int autotxn, gate, nosync, ret;

	env = dbp->env;
	if (F_ISSET(dbp, DB_AM_OPEN_CALLED)) {
		__db_errx(env, "%s: method not permitted %s handle's open method",
		    "DB->open", "after");
		return (EINVAL);
	}
	if (F_ISSET(env, ENV_DBLOCAL) && !ENV_OPENED(env))
		DB_RET(dbp->dbenv->open(dbp->dbenv, NULL,
		    DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, 0));
	DB_RET(__env_enter(env, &ip));
	dbp->open_flags = flags;
	dbp->initial_flags = dbp->flags;
	autotxn = gate = 0;
	nosync = 1;
	/*
	 * The handle gate of a replicated environment: while a client's
	 * roll-back or internal initialisation holds the application out,
	 * no open runs, nor begins a transaction of its own, beside the
	 * recovery that rewrites the log and the files.  A handle not yet
	 * open has no replication time stamp to check.
	 */
	if (gated && __rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_db(dbp, 0, 0, txn != NULL)) != 0)
			goto out;
		gate = 1;
	}
	if (LF_ISSET(DB_AUTO_COMMIT) || (txn == NULL &&
	    env->tx_handle != NULL &&
	    F_ISSET(env->dbenv, DB_ENV_AUTO_COMMIT) &&
	    !LF_ISSET(DB_NO_AUTO_COMMIT))) {
		if ((ret = __db_txn_auto_begin(env, ip, &txn)) != 0)
			goto out;
		autotxn = 1;
	} else if (txn != NULL && env->tx_handle == NULL &&
	    !(F_ISSET(txn, TXN_CDSGROUP) && F_ISSET(env, ENV_CDB))) {
		ret = __db_no_txn_env_error(env);
		goto out;
	}
	LF_CLR(DB_AUTO_COMMIT | DB_NO_AUTO_COMMIT);
	if ((ret = __db_open_check(dbp, txn, fname, dname, type, flags)) == 0)
		ret = __db_dbopen(dbp, ip, txn, fname, dname, type, flags,
		    mode, 0);
	if (ret == 0) {
		if (F_ISSET(dbp, DB_AM_SUBDB) && dname == NULL &&
		    !LF_ISSET(DB_RDONLY) && !LF_ISSET(0x2000) &&
		    !LOCK_IN_RECOVERY(env)) {
			__db_errx(env, "files containing multiple databases "
			    "may only be opened read-only");
			ret = EINVAL;
		}
		if (F_ISSET(dbp, DB_AM_CREATED | DB_AM_CREATED_MSTR))
			nosync = 0;
		F_CLR(dbp, DB_AM_CREATED | DB_AM_CREATED_MSTR | DB_AM_DISCARD);
		/* A roll-back after this moment makes the handle dead. */
		if (__rep_is_replicated(env))
			dbp->timestamp =
			    ((REGENV *)env->reginfo->primary)->rep_timestamp;
	}
	if (autotxn)
		ret = __db_txn_auto_resolve(env, txn, nosync, ret);
	/* A failed open takes back the file or database it made. */
	else if (ret != 0 && !__db_real_txn(txn))
		__db_open_failed_remove(dbp, ip, txn, fname, dname);
out:	if (gate)
		DB_TRET(__rep_api_leave(env));
	dbp->flags |= DB_AM_OPEN_CALLED;
	ENV_LEAVE(env, ip);
	return (ret);
}

int
__db_open_pp(DB *dbp, DB_TXN *txn, const char *fname, const char *dname,
    DBTYPE type, uint32_t flags, int mode)
{
	return (__db_open_frame(dbp, txn, fname, dname, type, flags, mode, 1));
}

int
__db_open_ungated(DB *dbp, DB_TXN *txn, const char *fname, const char *dname,
    DBTYPE type, uint32_t flags, int mode)
{
	return (__db_open_frame(dbp, txn, fname, dname, type, flags, mode, 0));
}

/*
 * __db_handle_refresh --
 *	Undo the open, in this order: flush the handle's pages (unless
 *	flags is DB_HANDLE_NOSYNC or the pages are to be discarded), give
 *	the registry entry back (an application handle logs its close, a
 *	recovery handle only gives its id back), close a kept file handle
 *	and the buffer-pool file, then release every lock of the handle's
 *	own locker (its handle lock among them) and free the locker, and
 *	the locker whose id an unnamed in-memory database uses as its file
 *	id.  In a transaction (the one given, else the one holding a
 *	pending trade of the handle lock, open_txn), trades still pending
 *	for the handle's lock or to its locker are dropped first: the lock
 *	stays the transaction's and goes when the transaction ends, and no
 *	trade is left naming a freed locker.  The first error is returned;
 *	the teardown goes on after one.  The handle stays allocated.
 */
int
__db_handle_refresh(DB *dbp, DB_TXN *txn, uint32_t flags)
{
	ENV *env;
	DB_LOCKER *locker;
	DB_LOCKREQ req;
	DB_TXN *ltxn;
	LOGREC_TXN lt, *ltp;
	uint32_t id;
	int ret, t_ret;

	env = dbp->env;
	ret = 0;
	if (dbp->cache_file == NULL || dbp->cache_file->mfp == NULL)
		flags = DB_HANDLE_NOSYNC;
	if (F_ISSET(dbp, DB_AM_OPEN_CALLED))
		ret = __db_refresh_cursors(dbp, flags);

	/*
	 * Off the environment's list of handles before the registration
	 * goes: closing the file frees the handle's mutex, and a cursor
	 * adjustment walking the list from another thread would otherwise
	 * lock a freed (or already reused) mutex.
	 */
	DB_TRET(__db_dblist_leave(dbp));
	if (dbp->log_filename != NULL) {
		if (!F_ISSET(dbp, DB_AM_RECOVER)) {
			ltp = NULL;
			if (txn != NULL && txn->record != NULL) {
				__txn_logrec_txn(txn, &lt);
				ltp = &lt;
			}
			t_ret = __dbreg_close_file(env,
			    dbp->log_filename, ltp, DBREG_OP_CLOSE);
			dbp->log_filename = NULL;
			dbp->thread_mutex = MUTEX_INVALID;
		} else {
			t_ret = __dbreg_release_id(dbp, 0,
			    DB_LOGFILEID_INVALID);
			if (t_ret == 0)
				t_ret = __dbreg_fname_destroy(dbp);
			else
				(void)__dbreg_fname_destroy(dbp);
		}
		DB_TRET(t_ret);
	}

	/* A handle that was never registered still owns its mutex. */
	if (dbp->thread_mutex != MUTEX_INVALID)
		DB_TRET(__mutex_free(env, &dbp->thread_mutex));
	if (dbp->kept_fh != NULL) {
		DB_TRET(__os_closehandle(env, dbp->kept_fh));
		dbp->kept_fh = NULL;
	}
	if (dbp->cache_file != NULL) {
		DB_TRET(__memp_file_close(dbp->cache_file,
		    F_ISSET(dbp, DB_AM_DISCARD) ? MP_CLOSE_DISCARD : 0));
		dbp->cache_file = NULL;
	}

	if (dbp->locker != NULL) {
		ltxn = txn != NULL ? txn : dbp->open_txn;
		if (ltxn != NULL && !(ltxn->flags & TXN_CDSGROUP))
			__txn_drop_lock_events(env, ltxn,
			    &dbp->handle_lock, dbp->locker);
		memset(&req, 0, sizeof(req));
		req.op = DB_LOCK_OP_PUT_ALL;
		DB_TRET(__lock_vec_apply(env, dbp->locker, 0, &req, 1, NULL));
		DB_TRET(__lock_locker_discard(env, dbp->locker));
		dbp->locker = NULL;
		LOCK_INIT(dbp->handle_lock);
	}
	if (txn != NULL)
		LOCK_INIT(dbp->handle_lock);
	dbp->handle_locker = NULL;
	dbp->open_txn = NULL;

	/*
	 * An unnamed in-memory database has no file id of its own: its
	 * open put a locker id of its own there, which goes with it.
	 */
	if (env->lk_handle != NULL && F_ISSET(dbp, DB_AM_INMEM) &&
	    !dbp->file_id_assigned && dbp->dname == NULL) {
		memcpy(&id, dbp->fileid, sizeof(id));
		if (id != 0) {
			if ((t_ret = __lock_find_locker(env->lk_handle, id, 0,
			    &locker)) == 0 && locker != NULL)
				t_ret = __lock_locker_discard(env, locker);
			DB_TRET(t_ret);
			/* A second refresh must not free a later owner. */
			memset(dbp->fileid, 0, sizeof(id));
		}
	}

	__os_free(env, dbp->fname);
	__os_free(env, dbp->dname);
	dbp->fname = dbp->dname = NULL;
	dbp->flags &= ~(uint32_t)DB_AM_OPEN_CALLED;
	return (ret);
}

/* A secondary leaves its primary: its own get and close come back. */
int
__db_secondary_detach(DB *sdbp)
{
	DBC *dbc;
	int ret;

	ret = 0;
	sdbp->secondary_callback = NULL;
	sdbp->primary = NULL;
	if (sdbp->saved_get != NULL) {
		sdbp->get = sdbp->saved_get;
		sdbp->saved_get = NULL;
	}
	if (sdbp->saved_close != NULL) {
		sdbp->close = sdbp->saved_close;
		sdbp->saved_close = NULL;
	}
	if (sdbp->s_refcnt != 1 || sdbp->active_queue.tqh_first != NULL ||
	    sdbp->join_queue.tqh_first != NULL) {
		__db_errx(sdbp->env, "Closing a primary DB while a secondary "
		    "DB has active cursors is unsafe");
		ret = EINVAL;
	}
	sdbp->s_refcnt = 0;
	DB_TRET(__db_opcache_drain(sdbp, 0));
	while ((dbc = sdbp->free_queue.tqh_first) != NULL)
		DB_TRET(__dbc_discard(dbc));
	F_CLR(sdbp, DB_AM_SECONDARY);
	return (ret);
}

/* Take this handle's entries out of its foreign database's list. */
int
__db_foreign_detach(DB *dbp)
{
	DB_FOREIGN_INFO **fpp, *f;
	DB *fdbp;

	fdbp = dbp->foreign_db;
	if (MUTEX_LOCK(fdbp->env, fdbp->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	for (fpp = &fdbp->foreign_users; (f = *fpp) != NULL;)
		if (f->dbp == dbp) {
			*fpp = f->next;
			__os_free(dbp->env, f);
		} else
			fpp = &f->next;
	if (MUTEX_UNLOCK(fdbp->env, fdbp->thread_mutex) != 0)
		return (DB_RUNRECOVERY);
	dbp->foreign_db = NULL;
	return (0);
}

/*
 * __db_refresh_cursors --
 *	The open handle's part of a refresh: detach its secondaries and
 *	foreign links, flush it, and close every cursor (active ones first,
 *	then the free queue, then join cursors); closing cursors can dirty
 *	pages, so a handle that had open ones is flushed again.
 */
int
__db_refresh_cursors(DB *dbp, uint32_t flags)
{
	DB *sdbp;
	DBC *dbc;
	DB_FOREIGN_INFO *f;
	int flush, had_cursors, ret;

	ret = 0;
	while ((sdbp = dbp->secondaries.lh_first) != NULL) {
		__db_secondary_unlink(sdbp);
		DB_TRET(__db_secondary_detach(sdbp));
	}
	while ((f = dbp->foreign_users) != NULL) {
		dbp->foreign_users = f->next;
		f->dbp->foreign_db = NULL;
		__os_free(dbp->env, f);
	}
	if (dbp->foreign_db != NULL)
		DB_TRET(__db_foreign_detach(dbp));

	flush = flags != DB_HANDLE_NOSYNC &&
	    !F_ISSET(dbp, DB_AM_DISCARD | DB_AM_RECOVER);
	if (flush)
		DB_TRET(__db_flush_handle(dbp));

	DB_TRET(__db_opcache_drain(dbp, 1));
	had_cursors = dbp->active_queue.tqh_first != NULL;
	while ((dbc = dbp->active_queue.tqh_first) != NULL)
		if (__dbc_release(dbc) != 0) {
			if (ret == 0)
				ret = EINVAL;
			break;
		}
	while ((dbc = dbp->free_queue.tqh_first) != NULL)
		if (__dbc_discard(dbc) != 0) {
			if (ret == 0)
				ret = EINVAL;
			break;
		}
	while ((dbc = dbp->join_queue.tqh_first) != NULL)
		if (dbc->close(dbc) != 0) {
			if (ret == 0)
				ret = EINVAL;
			break;
		}
	if (had_cursors && flush && dbp->cache_file != NULL)
		DB_TRET(__memp_file_flush(dbp->cache_file));
	return (ret);
}

/*
 * __db_handle_close --
 *	Refresh the handle and free it; the memory is overwritten first so
 *	that a use after close shows.
 */
int
__db_handle_close(DB *dbp, DB_TXN *txn, uint32_t flags)
{
	ENV *env;
	int ret;

	if (dbp == NULL)
		return (0);
	env = dbp->env;
	/* The partitions close before their master. */
	ret = __part_close_all(dbp, txn, flags);
	DB_TRET(__db_handle_refresh(dbp, txn, flags));
	DB_TRET(__bam_handle_close(dbp));
	DB_TRET(__ham_handle_free(dbp));
	DB_TRET(__qam_handle_free(dbp));
	DB_TRET(__db_handle_count(env, -1));
	__os_free(env, dbp->ret_buf);
	__os_free(env, dbp->ret_pkey.data);
	__os_free(env, dbp->ret_key.data);
	__os_free(env, dbp->ret_data.data);
	memset(dbp, 0xdb, sizeof(*dbp));
	__os_free(env, dbp);
	return (ret);
}
