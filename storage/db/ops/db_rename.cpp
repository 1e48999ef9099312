/*
 * db/ops/db_rename.cpp --
 *	Renaming a database: a file, a named in-memory database, or one
 *	subdatabase of a file (its entry in the master database).  The
 *	handle form DB->rename consumes a handle that was never opened;
 *	DB_ENV->dbrename makes a private handle and takes an optional
 *	transaction (the entry protocol is shared with remove,
 *	db_remove.cpp).
 *
 *	In a transaction the rename goes through the dummy-file protocol of
 *	the file operations: both names stay locked and the rename is undone
 *	by an abort.  Outside one the file is renamed at once.  The remove
 *	of a transaction renames to the backup name through here too.
 */
#include "kdb_int.h"
#include "db/handle/db_handle.h"
#include "db/ops/db_ops.h"
#include "db/ops/partition.h"

/*
 * __db_subdb_rename --
 *	Rename the entry subdb of file name's master database to newname.
 *	The handle takes the subdatabase's unique id from its metadata page
 *	and its handle lock in write mode first.
 */
static int
__db_subdb_rename(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, const char *subdb, const char *newname)
{
	DB *mdbp;
	ENV *env;
	PAGE *meta;
	db_pgno_t pgno;
	int ret;

	env = dbp->env;
	meta = NULL;
	F_SET(dbp, DB_AM_SUBDB);
	DB_RET(__db_open_master_db(dbp, ip, txn, name, 0, 0, &mdbp));
	/* The look-up of the entry (no DB_CREATE): absent is ENOENT. */
	if ((ret = __db_update_master_entry(mdbp, dbp, ip, txn, subdb,
	    dbp->type, DB_MASTER_OPEN, NULL, 0)) != 0)
		goto err;
	pgno = dbp->meta_pgno;
	if ((ret = __memp_page_get(mdbp->cache_file, &pgno, ip, txn, 0,
	    &meta)) != 0)
		goto err;
	memcpy(dbp->fileid, ((DB_META_HDR *)meta)->uid, DB_FILE_ID_SIZE);
	/*
	 * In a transaction the lock is the transaction's: a subdatabase the
	 * same transaction renamed before is locked by it already.
	 */
	if ((ret = __fop_acquire_handle_lock(env, dbp, __db_real_txn(txn) ?
	    txn->locker : mdbp->locker, DB_LOCK_WRITE, NULL, txn != NULL && (txn->flags & TXN_NOWAIT) ?
	    DB_LOCK_NOWAIT : 0)) != 0)
		goto err;
	ret = __memp_fput(mdbp->cache_file, ip, meta, dbp->priority);
	meta = NULL;
	if (ret != 0)
		goto err;
	if ((ret = __db_update_master_entry(mdbp, dbp, ip, txn, subdb,
	    dbp->type, DB_MASTER_RENAME, newname, 0)) != 0)
		goto err;
	if ((ret = __env_panic_check(env)) == 0)
		ret = __db_test_point(dbp, DB_TEST_POSTDESTROY);

err:	if (meta != NULL)
		DB_TRET(__memp_fput(mdbp->cache_file, ip, meta, dbp->priority));
	DB_TRET(__db_close_for_txn(mdbp, txn, DB_HANDLE_NOSYNC));
	return (ret);
}

/*
 * __db_rename_file --
 *	Rename the database; the handle stays the caller's.  The files of a
 *	partitioned database follow when with_parts is set (a removal's
 *	backup rename moves the master alone).
 */
int
__db_rename_file(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, const char *subdb, const char *newname, int with_parts)
{
	ENV *env;
	const char *old;
	int ret;

	env = dbp->env;
	DB_RET(__env_panic_check(env));
	DB_RET(__db_test_point(dbp, DB_TEST_PREDESTROY));
	if (name == NULL && subdb == NULL) {
		__db_errx(env, "Rename on temporary files invalid");
		return (EINVAL);
	}
	if (name == NULL) {
		F_SET(dbp, DB_AM_INMEM);
		if (dbp->cache_file != NULL && (ret = dbp->cache_file->set_flags(
		    dbp->cache_file, DB_MPOOL_NOFILE, 1)) != 0)
			return (ret);
	} else if (subdb != NULL)
		return (__db_subdb_rename(dbp, ip, txn, name, subdb, newname));

	old = F_ISSET(dbp, DB_AM_INMEM) ? subdb : name;
	DB_ASSERT(env, old != NULL);
	DB_RET(__fop_prepare_remove(dbp, txn, old));
	if (with_parts && dbp->p_internal != NULL && name != NULL)
		DB_RET(__part_remove_or_rename(dbp, ip, txn, name, newname, 0));
	/* A queue's extent files take the new name with it. */
	if (!F_ISSET(dbp, DB_AM_INMEM) && dbp->type == DB_QUEUE)
		DB_RET(__qam_extent_name_op(dbp,
		    __db_real_txn(txn) ? txn : NULL, old, newname));
	if (__db_real_txn(txn))
		ret = __fop_rename_via_dummy(dbp, txn, old, newname);
	else
		ret = __fop_rename_db_file(dbp, old, newname);
	if (ret != 0)
		return (ret);
	DB_ASSERT(env, dbp->log_filename == NULL ||
	    dbp->log_filename->id == DB_LOGFILEID_INVALID);
	DB_RET(__env_panic_check(env));
	return (__db_test_point(dbp, DB_TEST_POSTDESTROY));
}

int
__db_rename_internal(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, const char *subdb, const char *newname)
{
	return (__db_rename_file(dbp, ip, txn, name, subdb, newname, 1));
}

/*
 * __db_rename_and_close --
 *	Rename, then close the handle, or leave its close to the end of the
 *	transaction.
 */
int
__db_rename_and_close(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, const char *subdb, const char *newname)
{
	int ret;

	ret = __db_rename_internal(dbp, ip, txn, name, subdb, newname);
	DB_TRET(__db_close_for_txn(dbp, txn, DB_HANDLE_NOSYNC));
	return (ret);
}

/* -------------------------------------------------------------------------
 * The public forms.
 */

typedef struct {
	const char *name;
	const char *subdb;
	const char *newname;
} DB_RENAME_ARGS;

static int
__db_rename_body(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, uint32_t flags,
    void *arg)
{
	DB_RENAME_ARGS *a;

	(void)flags;
	a = (DB_RENAME_ARGS *)arg;
	return (__db_rename_internal(dbp, ip, txn, a->name, a->subdb,
	    a->newname));
}

static int
__db_rename_close_body(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    uint32_t flags, void *arg)
{
	DB_RENAME_ARGS *a;

	(void)flags;
	a = (DB_RENAME_ARGS *)arg;
	return (__db_rename_and_close(dbp, ip, txn, a->name, a->subdb,
	    a->newname));
}

int
__db_rename_pp(DB *dbp, const char *name, const char *subdb,
    const char *newname, uint32_t flags)
{
	DB_RENAME_ARGS a = { name, subdb, newname };

	return (__db_handle_name_op(dbp, flags, "DB->rename",
	    __db_rename_close_body, &a));
}

int
__env_dbrename_pp(DB_ENV *dbenv, DB_TXN *txn, const char *name,
    const char *subdb, const char *newname, uint32_t flags)
{
	DB_RENAME_ARGS a = { name, subdb, newname };

	return (__db_env_name_op(dbenv, txn, flags, "DB_ENV->dbrename",
	    "DB->rename", DB_AUTO_COMMIT, __db_rename_body, &a));
}
