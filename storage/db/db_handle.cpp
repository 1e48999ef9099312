/*
 * db/db_handle.cpp --
 *	The least of a database handle's life that recovery and the file
 *	registry need (db/db_handle.h): a handle is created, opened on a file
 *	of a data directory (the open finds the file and takes its unique id
 *	from the metadata page), and closed or refreshed, which gives its
 *	registry entry back (dbreg/dbreg_recover.cpp).  Nothing here reads or
 *	writes pages.
 */
#include "kdb_int.h"

int
__db_handle_create(DB **dbpp, ENV *env, uint32_t flags)
{
	DB *dbp;
	int ret;

	*dbpp = NULL;
	if (flags != 0)
		return (EINVAL);
	if ((ret = __os_calloc(env, 1, sizeof(DB), &dbp)) != 0)
		return (ret);
	dbp->env = env;
	dbp->type = DB_UNKNOWN;
	LOCK_INIT(dbp->handle_lock);
	*dbpp = dbp;
	return (0);
}

/*
 * __db_dbopen --
 *	Open fname (or the in-memory database dname) for the handle.  The
 *	file's metadata page gives the handle its unique id, except for a
 *	subdatabase (meta_pgno not 0), whose id the caller set.  ENOENT when
 *	the file does not exist; a file that is no database of this engine is
 *	EINVAL, or ENOENT for a recovery handle.  Without fname, dname is a
 *	named in-memory database, opened (or created) in the buffer pool
 *	(db/db_mpool.cpp); ENOENT when it does not exist.  A temporary
 *	database (no name at all) needs the access methods to build its
 *	pages: ENOENT.
 */
int
__db_dbopen(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, const char *fname,
    const char *dname, DBTYPE type, uint32_t flags, int mode,
    uint32_t meta_pgno)
{
	ENV *env;
	char *path;
	const char *dir;
	uint8_t fid[DB_FILE_ID_SIZE];
	int ret;

	(void)ip;
	(void)txn;
	(void)flags;
	(void)mode;
	env = dbp->env;
	path = NULL;
	if (fname == NULL) {
		ret = dname == NULL ? ENOENT : __db_inmem_open(dbp, ip, txn,
		    dname, type, flags, mode, meta_pgno);
		goto err;
	}
	dir = NULL;
	if ((ret = __env_path_resolve(env,
	    FILE_KIND_DATA, fname, &dir, &path)) != 0)
		goto err;
	if ((ret = __fop_meta_fileid(env, path, fid, NULL)) != 0) {
		if (ret == EINVAL && F_ISSET(dbp, DB_AM_RECOVER))
			ret = ENOENT;
		goto err;
	}
	if (meta_pgno == 0)
		memcpy(dbp->fileid, fid, DB_FILE_ID_SIZE);
	if ((ret = __os_strdup(env, fname, &dbp->fname)) != 0)
		goto err;
	if (dname != NULL &&
	    (ret = __os_strdup(env, dname, &dbp->dname)) != 0)
		goto err;
	dbp->type = type;
	dbp->meta_pgno = meta_pgno;
	dbp->flags |= DB_AM_OPEN_CALLED;

err:	__os_free(env, path);
	return (ret);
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
	if (dbp->cache_file == NULL)
		flags = DB_HANDLE_NOSYNC;
	if (F_ISSET(dbp, DB_AM_OPEN_CALLED) && flags != DB_HANDLE_NOSYNC &&
	    !F_ISSET(dbp, DB_AM_DISCARD | DB_AM_RECOVER))
		ret = __memp_file_flush(dbp->cache_file);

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
	ret = __db_handle_refresh(dbp, txn, flags);
	memset(dbp, 0xdb, sizeof(*dbp));
	__os_free(env, dbp);
	return (ret);
}
