/*
 * db/ops/db_remove.cpp --
 *	Removing a database: a file, a named in-memory database, or one
 *	subdatabase of a file.  DB->remove consumes a handle that was never
 *	opened; DB_ENV->dbremove makes a private handle, takes an optional
 *	transaction and commits automatically where asked.
 *
 *	Inside a transaction nothing is destroyed before the commit: the
 *	database is first renamed to a backup name under the transaction
 *	(db_rename.cpp), then the removal of the backup is logged and
 *	deferred to a commit-time event.  The exclusive handle lock of the
 *	name stays the transaction's, so an abort restores the old name.
 *	Outside a transaction the database goes at once.
 *
 *	The environment and handle entry protocol of rename is the same as
 *	remove's and lives here once (__db_env_name_op, __db_handle_name_op).
 */
#include "kdb_int.h"
#include "db/handle/db_handle.h"
#include "db/cursor/db_cursor.h"
#include "db/ops/db_ops.h"
#include "db/ops/partition.h"

/* A transaction that logs and locks: not absent, not a CDS group. */
int
__db_real_txn(const DB_TXN *txn)
{
	return (txn != NULL && !(txn->flags & TXN_CDSGROUP));
}

/*
 * __db_test_point --
 *	A fault-injection point of the operations that destroy: when the
 *	environment's abort setting names it, the setting is cleared and
 *	the operation stops there (EINVAL), running only its clean-up.
 */
int
__db_test_point(DB *dbp, int point)
{
	ENV *env;

	env = dbp->env;
	if (env->test_abort != point)
		return (0);
	env->test_abort = 0;
	return (EINVAL);
}

/*
 * __db_env_file_name --
 *	Whether the last component of path names a file of the environment
 *	itself: a region ("__db." and digits), the registry or a replication
 *	file.  The forced clean-up of a backup name never deletes one.
 */
int
__db_env_file_name(const char *path)
{
	const char *base, *p;

	base = strrchr(path, '/');
	base = base == NULL ? path : base + 1;
	if (strncmp(base, "__db.", 5) != 0)
		return (0);
	p = base + 5;
	if (strcmp(p, "register") == 0 || strncmp(p, "rep", 3) == 0)
		return (1);
	if (*p == '\0')
		return (0);
	for (; *p != '\0'; ++p)
		if (*p < '0' || *p > '9')
			return (0);
	return (1);
}

/*
 * __db_close_for_txn --
 *	A handle used inside the caller's transaction is closed when that
 *	transaction ends (it holds the transaction's locks until then);
 *	otherwise it is closed now without flushing.  A close that cannot
 *	be queued is done at once: nothing else would ever close it.
 */
int
__db_close_for_txn(DB *dbp, DB_TXN *txn, uint32_t flags)
{
	int ret;

	if (txn == NULL)
		return (__db_handle_close(dbp, NULL, flags));
	if ((ret = __txn_defer_close_event(dbp->env, txn, dbp)) != 0)
		(void)__db_handle_close(dbp, txn, DB_HANDLE_NOSYNC);
	return (ret);
}

/* -------------------------------------------------------------------------
 * The entry protocol of the name operations.
 */

/*
 * __db_env_name_op --
 *	DB_ENV->dbremove and DB_ENV->dbrename: the checks, the entry into
 *	the environment, the transaction (automatic where asked), a private
 *	handle for body, and the resolution and clean-up in the order that
 *	never closes a handle before its transaction is resolved.
 */
int
__db_env_name_op(DB_ENV *dbenv, DB_TXN *txn, uint32_t flags,
    const char *method, const char *flagname, uint32_t allowed,
    int (*body)(DB *, DB_THREAD_INFO *, DB_TXN *, uint32_t, void *),
    void *arg)
{
	DB *dbp;
	DB_THREAD_INFO *ip;
	ENV *env;
	int gate, local, ret;

	env = dbenv->env;
	DB_RET(__env_illegal_before_open(env, method));
	DB_RET(__db_flags_check(env, flagname, flags, allowed));
	DB_RET(__env_enter(env, &ip));
	gate = local = 0;
	dbp = NULL;
	if (__rep_is_replicated(env)) {
		if ((ret = __rep_api_enter_env(env, 1)) != 0)
			goto out;
		gate = 1;
	}

	if ((flags & DB_AUTO_COMMIT) || (txn == NULL &&
	    env->tx_handle != NULL && F_ISSET(dbenv, DB_ENV_AUTO_COMMIT))) {
		if ((ret = __db_txn_auto_begin(env, ip, &txn)) != 0)
			goto leave;
		local = 1;
	} else if (txn != NULL && env->tx_handle == NULL &&
	    !((txn->flags & TXN_CDSGROUP) && F_ISSET(env, ENV_CDB))) {
		ret = __db_no_txn_env_error(env);
		goto leave;
	}
	flags &= ~(uint32_t)DB_AUTO_COMMIT;

	if ((ret = __db_handle_create(&dbp, env, 0)) == 0) {
		if (flags & DB_NOT_DURABLE) {
			ret = dbp->set_flags(dbp, DB_NOT_DURABLE);
			flags &= ~(uint32_t)DB_NOT_DURABLE;
		}
		if (ret == 0)
			ret = body(dbp, ip, txn, flags, arg);
		/* The transaction owns the handle lock and its locker now. */
		if (local) {
			LOCK_INIT(dbp->handle_lock);
			dbp->locker = NULL;
		} else if (txn != NULL)
			dbp->locker = NULL;
	}
	if (local)
		DB_TRET(__db_txn_auto_resolve(env, txn, 0, ret));
	if (dbp != NULL)
		DB_TRET(__db_close_for_txn(dbp, local ? NULL : txn, DB_HANDLE_NOSYNC));

leave:	if (gate)
		DB_TRET(__rep_api_leave(env));
out:	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __db_handle_name_op --
 *	DB->remove and DB->rename: the handle must never have been opened
 *	and the flags must be 0.  Once the body runs the handle is gone,
 *	whatever the result; a refusal before leaves it to the caller.  The
 *	handle of a private environment opens that environment first and
 *	closes it with the handle.
 */
int
__db_handle_name_op(DB *dbp, uint32_t flags, const char *method,
    int (*body)(DB *, DB_THREAD_INFO *, DB_TXN *, uint32_t, void *),
    void *arg)
{
	DB_ENV *dbenv;
	DB_THREAD_INFO *ip;
	ENV *env;
	int local, ret;

	env = dbp->env;
	dbenv = dbp->dbenv;
	if (F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env, method, 1));
	DB_RET(__db_flags_check(env, method, flags, 0));
	DB_RET(__db_txn_arg_check(dbp, NULL, NULL, 0));
	local = F_ISSET(env, ENV_DBLOCAL) ? 1 : 0;
	if (local && !ENV_OPENED(env))
		DB_RET(dbenv->open(dbenv, NULL,
		    DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, 0));
	DB_RET(__env_enter(env, &ip));
	if (__rep_is_replicated(env) &&
	    (ret = __rep_api_enter_env(env, 1)) != 0) {
		ENV_LEAVE(env, ip);
		return (ret);
	}
	ret = body(dbp, ip, NULL, flags, arg);
	if (__rep_is_replicated(env))
		DB_TRET(__rep_api_leave(env));
	ENV_LEAVE(env, ip);
	if (local)
		DB_TRET(__env_handle_close(dbenv, 0));
	return (ret);
}

/* Free every page of a subdatabase but its root (hash: its meta page). */
static int
__db_free_subdb_pages(DB *sdbp, DB_THREAD_INFO *ip, DB_TXN *txn)
{
	switch (sdbp->type) {
	case DB_BTREE:
	case DB_RECNO:
		return (__bam_free_all_pages(sdbp, ip, txn));
	case DB_HASH:
		return (__ham_release_pages(sdbp, ip, txn));
	default:
		return (__db_type_unexpected(sdbp->env, "__db_subdb_remove",
		    sdbp->type));
	}
}

/* -------------------------------------------------------------------------
 * The bodies.
 */

/*
 * __db_subdb_remove --
 *	Free every page of subdatabase subdb of file name and remove its
 *	entry from the file's master database; the other subdatabases are
 *	untouched.
 */
static int
__db_subdb_remove(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, const char *subdb)
{
	DB *mdbp, *sdbp;
	ENV *env;
	int ret;

	env = dbp->env;
	mdbp = NULL;
	DB_RET(__db_handle_create(&sdbp, env, 0));
	ret = 0;
	if (F_ISSET(dbp, DB_AM_NOT_DURABLE))
		ret = sdbp->set_flags(sdbp, DB_NOT_DURABLE);
	if (ret == 0)
		ret = __db_dbopen(sdbp, ip, txn, name, subdb, DB_UNKNOWN,
		    DB_OPEN_WRITE, 0, 0);
	if (ret == 0)
		ret = __db_test_point(sdbp, DB_TEST_PREDESTROY);
	if (ret == 0)
		ret = __db_free_subdb_pages(sdbp, ip, txn);
	if (ret == 0 && (ret = __db_open_master_db(sdbp, ip, txn, name, 0, 0,
	    &mdbp)) == 0)
		ret = __db_update_master_entry(mdbp, sdbp, ip, txn, subdb,
		    sdbp->type, DB_MASTER_REMOVE, NULL, 0);
	if (ret == 0)
		ret = __db_test_point(sdbp, DB_TEST_POSTDESTROY);

	DB_TRET(__db_close_for_txn(sdbp, txn, 0));
	if (mdbp != NULL)
		DB_TRET(__db_close_for_txn(mdbp, txn, DB_HANDLE_NOSYNC));
	return (ret);
}

/*
 * __db_remove_in_txn --
 *	Inside a real transaction: rename the database to its backup name,
 *	then log the removal of the backup and leave the deletion to the
 *	commit.
 */
static int
__db_remove_in_txn(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, const char *subdb)
{
	ENV *env;
	char *backup;
	int inmem, ret;

	env = dbp->env;
	inmem = F_ISSET(dbp, DB_AM_INMEM) ? 1 : 0;
	backup = NULL;
	if ((ret = __db_make_backup_name(env, inmem ? subdb : name, txn,
	    &backup)) != 0)
		return (ret);
	if ((ret = __db_test_point(dbp, DB_TEST_PREDESTROY)) != 0)
		goto err;
	/*
	 * The partitions are found, and removed, under the real name,
	 * before the master gives it up.
	 */
	if (!inmem && ((ret = __fop_prepare_remove(dbp, txn, name)) != 0 ||
	    (dbp->p_internal != NULL && (ret = __part_remove_or_rename(dbp,
	    ip, txn, name, NULL, 0)) != 0)))
		goto err;
	if ((ret = __db_rename_file(dbp, txn->thread_info, txn, name,
	    subdb, backup, 0)) != 0)
		goto err;
	/* A queue's extent files, renamed with it, go at the commit too. */
	if (!inmem && dbp->type == DB_QUEUE &&
	    (ret = __qam_extent_name_op(dbp, txn, backup, NULL)) != 0)
		goto err;
	if (inmem)
		ret = __db_remove_inmem(dbp, txn, backup);
	else
		ret = __fop_remove_logged(env, txn, dbp->fileid, backup,
		    &dbp->data_dir, FILE_KIND_DATA,
		    F_ISSET(dbp, DB_AM_NOT_DURABLE) ? LOG_PUT_NOT_DURABLE : 0);
	if (ret == 0)
		ret = __db_test_point(dbp, DB_TEST_POSTDESTROY);
err:	__os_free(env, backup);
	return (ret);
}

/*
 * __db_remove_internal --
 *	Remove the database; the handle stays the caller's.
 */
int
__db_remove_internal(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, const char *subdb, uint32_t flags)
{
	ENV *env;
	char *backup, *path;
	const char *target;
	int ret;

	env = dbp->env;
	backup = path = NULL;
	if (name == NULL && subdb == NULL) {
		__db_errx(env, "Remove on temporary files invalid");
		return (EINVAL);
	}
	if (name == NULL) {
		F_SET(dbp, DB_AM_INMEM);
		if (dbp->cache_file != NULL && (ret = dbp->cache_file->set_flags(
		    dbp->cache_file, DB_MPOOL_NOFILE, 1)) != 0)
			return (ret);
	} else if (subdb != NULL)
		return (__db_subdb_remove(dbp, ip, txn, name, subdb));

	if (__db_real_txn(txn))
		return (__db_remove_in_txn(dbp, ip, txn, name, subdb));

	target = F_ISSET(dbp, DB_AM_INMEM) ? subdb : name;
	if (!F_ISSET(dbp, DB_AM_INMEM)) {
		if ((ret = __env_path_resolve(env, FILE_KIND_DATA, name,
		    &dbp->data_dir, &path)) != 0)
			goto err;
		/*
		 * A leftover backup of an interrupted removal goes too, but
		 * never a file the environment itself lives in.
		 */
		if ((flags & DB_REMOVE_FORCE) &&
		    __db_make_backup_name(env, path, NULL, &backup) == 0 &&
		    !__db_env_file_name(backup))
			(void)__os_unlink(env, backup, 0);
	}
	if ((ret = __fop_prepare_remove(dbp, NULL, target)) != 0)
		goto err;
	if (!F_ISSET(dbp, DB_AM_INMEM) && dbp->p_internal != NULL &&
	    (ret = __part_remove_or_rename(dbp, ip, NULL, name, NULL,
	    flags)) != 0)
		goto err;
	/* A queue's extent files go before its own file. */
	if (!F_ISSET(dbp, DB_AM_INMEM) && dbp->type == DB_QUEUE &&
	    (ret = __qam_extent_name_op(dbp, NULL, name, NULL)) != 0)
		goto err;
	if (F_ISSET(dbp, DB_AM_INMEM))
		ret = __db_remove_inmem(dbp, NULL, subdb);
	else
		ret = __fop_remove_logged(env, NULL, dbp->fileid, name,
		    &dbp->data_dir, FILE_KIND_DATA,
		    F_ISSET(dbp, DB_AM_NOT_DURABLE) ? LOG_PUT_NOT_DURABLE : 0);

err:	if (path != NULL)
		__os_free(env, path);
	if (backup != NULL)
		__os_free(env, backup);
	return (ret);
}

/*
 * __db_open_failed_remove --
 *	After a DB->open outside a transaction failed: remove what it
 *	created, the whole file when it made the file (or its master
 *	database), else the one database it added.  Nothing else would
 *	take it away, and a later create of the name would find it.
 */
void
__db_open_failed_remove(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *fname, const char *dname)
{
	if (fname == NULL && dname == NULL)
		return;
	if ((dbp->flags & DB_AM_CREATED_MSTR) ||
	    (dname == NULL && (dbp->flags & DB_AM_CREATED)))
		(void)__db_remove_internal(dbp, ip, txn, fname, NULL,
		    DB_REMOVE_FORCE);
	else if (dbp->flags & DB_AM_CREATED)
		(void)__db_remove_internal(dbp, ip, txn, fname, dname,
		    DB_REMOVE_FORCE);
}

/*
 * __db_remove_and_close --
 *	Remove, then close the handle, or leave its close to the end of the
 *	transaction.
 */
int
__db_remove_and_close(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, const char *subdb, uint32_t flags)
{
	int ret;

	ret = __db_remove_internal(dbp, ip, txn, name, subdb, flags);
	DB_TRET(__db_close_for_txn(dbp, txn, DB_HANDLE_NOSYNC));
	return (ret);
}

/* -------------------------------------------------------------------------
 * The public forms.
 */

typedef struct {
	const char *name;
	const char *subdb;
} DB_REMOVE_ARGS;

static int
__db_remove_body(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, uint32_t flags,
    void *arg)
{
	DB_REMOVE_ARGS *a;

	a = (DB_REMOVE_ARGS *)arg;
	return (__db_remove_internal(dbp, ip, txn, a->name, a->subdb, flags));
}

static int
__db_remove_close_body(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    uint32_t flags, void *arg)
{
	DB_REMOVE_ARGS *a;

	a = (DB_REMOVE_ARGS *)arg;
	return (__db_remove_and_close(dbp, ip, txn, a->name, a->subdb, flags));
}

int
__db_remove_pp(DB *dbp, const char *name, const char *subdb, uint32_t flags)
{
	DB_REMOVE_ARGS a = { name, subdb };

	return (__db_handle_name_op(dbp, flags, "DB->remove",
	    __db_remove_close_body, &a));
}

int
__env_dbremove_pp(DB_ENV *dbenv, DB_TXN *txn, const char *name,
    const char *subdb, uint32_t flags)
{
	DB_REMOVE_ARGS a = { name, subdb };

	return (__db_env_name_op(dbenv, txn, flags, "DB_ENV->dbremove",
	    "DB->remove", DB_AUTO_COMMIT | DB_NOT_DURABLE,
	    __db_remove_body, &a));
}
