/*
 * fileops/fop_subdb.cpp --
 *	The file-level half of opening a subdatabase: open the file's master
 *	database, find or create the subdatabase's entry in it, and leave the
 *	subdatabase handle holding its own handle lock (on its metadata page
 *	number) and, through the master's locker it takes over, the master's
 *	handle lock, which keeps the file from being removed or renamed while
 *	the subdatabase is open.  The master handle itself is closed here, at
 *	once or, inside a transaction, when the transaction ends.
 */
#include "kdb_int.h"
#include "fileops/fop_int.h"
#include "fileops/fop.h"

/*
 * __fop_prepare_subdb --
 *	Open or create the subdatabase dname of file name for dbp.  On
 *	success dbp has its meta_pgno, file id, page size, byte order,
 *	DB_AM_SUBDB, the master's locker and its own handle lock; with a new
 *	master file also DB_AM_CREATED_MSTR.
 */
int
__fop_prepare_subdb(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, const char *dname, int mode, uint32_t flags)
{
	DB *mdbp;
	ENV *env;
	db_lockmode_t lkmode;
	int real_txn, ret, t_ret;

	env = dbp->env;
	mdbp = NULL;
	real_txn = txn != NULL && !(txn->flags & TXN_CDSGROUP);

	if ((ret = __db_open_master_db(dbp, ip, txn, name, flags, mode,
	    &mdbp)) != 0)
		return (ret);
	/* Until the subdatabase is set up, a new master's pages are void. */
	if (F_ISSET(mdbp, DB_AM_CREATED))
		F_SET(mdbp, DB_AM_DISCARD);
	if (LF_ISSET(DB_FCNTL_LOCKING)) {
		dbp->kept_fh = mdbp->kept_fh;
		mdbp->kept_fh = NULL;
	}

	dbp->page_size = mdbp->page_size;
	F_SET(dbp, DB_AM_SUBDB);

	if (dname != NULL && (ret = __db_update_master_entry(mdbp, dbp, ip,
	    txn, dname, dbp->type, DB_MASTER_OPEN, NULL, flags)) != 0)
		goto err;

	/*
	 * The master is about to close: its locker, and with it the
	 * master's handle lock, become the subdatabase's.  The subdatabase
	 * opens the master's file in the cache (same file id) and locks its
	 * own metadata page number.
	 */
	dbp->locker = mdbp->locker;
	mdbp->locker = NULL;
	memcpy(dbp->fileid, mdbp->fileid, DB_FILE_ID_SIZE);
	lkmode = F_ISSET(dbp, DB_AM_CREATED) || LF_ISSET(DB_WRITEOPEN) ?
	    DB_LOCK_WRITE : DB_LOCK_READ;
	if ((ret = __fop_acquire_handle_lock(env, dbp,
	    txn != NULL ? txn->locker : dbp->locker, lkmode, NULL,
	    txn != NULL && (txn->flags & TXN_NOWAIT) ?
	    DB_LOCK_NOWAIT : 0)) != 0)
		goto err;

	if ((ret = __db_init_new_subdb(mdbp, dbp, dname, ip, txn)) != 0) {
		/* Without a transaction nothing else takes the entry out. */
		if (F_ISSET(dbp, DB_AM_CREATED) && txn == NULL)
			(void)__db_update_master_entry(mdbp, dbp, ip, txn,
			    dname, dbp->type, DB_MASTER_REMOVE, NULL, 0);
		F_CLR(dbp, DB_AM_CREATED);
		goto err;
	}

	/*
	 * The set-up read the subdatabase's page through the master's
	 * cache file, whose pages are already in host order: the byte
	 * order is the master's.
	 */
	F_CLR(dbp, DB_AM_SWAP);
	F_SET(dbp, F_ISSET(mdbp, DB_AM_SWAP));
	if (F_ISSET(mdbp, DB_AM_CREATED)) {
		F_SET(dbp, DB_AM_CREATED_MSTR);
		F_CLR(mdbp, DB_AM_DISCARD);
	}

err:	if (ret != 0 && txn == NULL && LOCK_ISSET(dbp->handle_lock))
		(void)__lock_release(env, &dbp->handle_lock);

	/*
	 * The master's handle lock stays held for as long as the
	 * subdatabase is open.  In a transaction it is the transaction's
	 * until the end, then traded to the subdatabase's locker; outside
	 * one it is already held by that locker.  Either way the master's
	 * close must not release it.
	 */
	if (!F_ISSET(mdbp, DB_AM_RECOVER) && real_txn) {
		__txn_drop_lock_events(env, txn, &mdbp->handle_lock, NULL);
		if (LOCK_ISSET(mdbp->handle_lock))
			DB_TRET(__txn_defer_lock_event(env, txn, dbp,
		    &mdbp->handle_lock, dbp->locker != NULL ?
		    dbp->locker : mdbp->locker));
	}
	LOCK_INIT(mdbp->handle_lock);

	if (!real_txn || F_ISSET(mdbp, DB_AM_RECOVER)) {
		DB_TRET(__db_handle_close(mdbp, txn,
		    F_ISSET(dbp, DB_AM_CREATED_MSTR) ? 0 :
		    DB_HANDLE_NOSYNC));
	} else {
		/* A new master's metadata must be on disk for recovery. */
		if (F_ISSET(dbp, DB_AM_CREATED_MSTR) &&
		    mdbp->cache_file != NULL)
			DB_TRET(__memp_file_sync_entry(mdbp->cache_file));
		if ((t_ret = __txn_defer_close_event(env, txn, mdbp)) != 0) {
			/* Not queued: nothing would ever close it. */
			DB_TRET(t_ret);
			(void)__db_handle_close(mdbp, txn, DB_HANDLE_NOSYNC);
		}
	}
	return (ret);
}
