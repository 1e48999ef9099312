/*
 * dbreg/dbreg_recover.cpp --
 *	The parts of the file registry that work on database handles: the
 *	recovery of the registration record (type 2) and its entry in the
 *	recovery dispatch table, the opening of a record's file under the id
 *	the log names, the handle-level release of ids, the closing of every
 *	handle the table holds, and ids taken on demand.  dbreg.cpp keeps the
 *	entries, ids and records; db/handle/db_handle.cpp the handles.
 *
 *	A registration record comes from the log, so nothing in it is
 *	trusted: the opcode, the DBTYPE, the uid length, the id's range and
 *	the name (a zero-terminated string, and a relative path inside the
 *	data directories when it names a file) are checked before any of it
 *	is used, and a bad record is an error naming its LSN.
 *
 *	What recovery does with a record (open its file under the id, or
 *	close the handle holding the id) depends on the opcode and the
 *	operation; see __dbreg_actions.  Undoing an open closes, undoing a
 *	close reopens; a checkpoint record only opens, never closes.
 */
#include "kdb_int.h"
#include "dbreg/dbreg_int.h"

#define	DBREG_ACT_NONE	0
#define	DBREG_ACT_OPEN	1
#define	DBREG_ACT_CLOSE	2

/*
 * The action of each opcode (row, opcode - 1) for each operation (column):
 * abort, apply, backward roll, forward roll, open files, populate.
 */
static const uint8_t __dbreg_actions[6][6] = {
	/* checkpoint */     { 1, 0, 1, 0, 1, 1 },
	/* close */	     { 1, 2, 1, 2, 2, 2 },
	/* open */	     { 2, 1, 2, 1, 1, 1 },
	/* pre-open */	     { 2, 1, 2, 1, 1, 1 },
	/* recovery close */ { 1, 2, 1, 2, 2, 1 },
	/* re-open */	     { 0, 1, 0, 1, 1, 1 },
};

static int
__dbreg_op_column(db_recops op)
{
	switch (op) {
	case DB_TXN_ABORT:		return (0);
	case DB_TXN_APPLY:		return (1);
	case DB_TXN_BACKWARD:	return (2);
	case DB_TXN_FORWARD:	return (3);
	case DB_TXN_OPENFILES:		return (4);
	case DB_TXN_POPENFILES:		return (5);
	default:			return (-1);
	}
}

/* -------------------------------------------------------------------------
 * Handle-level registry operations.
 */

/*
 * __dbreg_handle_fname_create --
 *	Give the handle its registry entry, from the handle's own fields.
 */
int
__dbreg_handle_fname_create(DB *dbp, const char *fname, const char *dname,
    uint32_t create_txn)
{
	FNAME *fnp;
	uint32_t am;
	int ret;

	am = 0;
	if (F_ISSET(dbp, DB_AM_INMEM))
		am |= DB_FNAME_IN_MEMORY;
	if (F_ISSET(dbp, DB_AM_RECOVER))
		am |= DB_FNAME_BY_RECOVERY;
	if (!F_ISSET(dbp, DB_AM_NOT_DURABLE))
		am |= DB_FNAME_DURABLE;
	if ((ret = __dbreg_fname_create(dbp->env, fname, dname, dbp->type,
	    dbp->meta_pgno, dbp->fileid, create_txn, am, &fnp)) != 0)
		return (ret);
	fnp->thread_mutex = dbp->thread_mutex;
	dbp->log_filename = fnp;
	return (0);
}

/*
 * __dbreg_release_id --
 *	Revoke the handle's id without logging.  The id is reused only when
 *	this process may: a recovery handle's id belongs to recovery, and a
 *	handle of an older replication generation names an id that the
 *	current master may have handed out again.
 */
int
__dbreg_release_id(DB *dbp, int have_lock, int32_t force_id)
{
	DB_LOG *dblp;
	ENV *env;
	int push;

	env = dbp->env;
	if ((dblp = env->lg_handle) == NULL || dbp->log_filename == NULL)
		return (0);
	push = !F_ISSET(dbp, DB_AM_RECOVER) || F_ISSET(dblp, DBLOG_RECOVER);
	/*
	 * The replication generation is compared once replication keeps
	 * one; until then no handle is of an older generation.
	 */
	return (__dbreg_release_fname_id(env, dbp->log_filename, have_lock,
	    push, force_id));
}

/*
 * __dbreg_fname_destroy --
 *	Free the handle's entry; the handle no longer owns it or its mutex.
 */
int
__dbreg_fname_destroy(DB *dbp)
{
	int ret;

	ret = 0;
	if (dbp->log_filename != NULL)
		ret = __dbreg_fname_free(dbp->env, dbp->log_filename);
	dbp->log_filename = NULL;
	dbp->thread_mutex = MUTEX_INVALID;
	return (ret);
}

/*
 * __dbreg_assign_id_on_demand --
 *	At a replication master, a handle opened while this site was a
 *	client has no id yet: take one under a transaction of its own, so
 *	that the open record is committed before the change that needs it.
 */
int
__dbreg_assign_id_on_demand(DB *dbp)
{
	DB_TXN *txn;
	ENV *env;
	FNAME *fnp;
	LOG *lp;
	LOGREC_TXN lt;
	uint32_t opcode;
	int ret, t_ret;

	env = dbp->env;
	fnp = dbp->log_filename;
	lp = LOG_PRIMARY(env->lg_handle);
	txn = NULL;
	DB_ASSERT(env, __rep_configured(env));
	if (fnp == NULL)
		return (0);

	if ((ret = MUTEX_LOCK(env, lp->fname_list_mutex)) != 0)
		return (DB_RUNRECOVERY);
	if (fnp->id != DB_LOGFILEID_INVALID) {
		(void)MUTEX_UNLOCK(env, lp->fname_list_mutex);
		return (0);
	}
	if (fnp->saved_id != DB_LOGFILEID_INVALID)
		ret = __dbreg_release_id(dbp, 1, DB_LOGFILEID_INVALID);
	if ((t_ret = MUTEX_UNLOCK(env, lp->fname_list_mutex)) != 0)
		return (DB_RUNRECOVERY);
	if (ret != 0)
		return (ret);

	if (F_ISSET(dbp, DB_AM_OPEN_CALLED))
		opcode = F_ISSET(dbp, DB_AM_INMEM) ?
		    DBREG_OP_REOPEN : DBREG_OP_OPEN;
	else
		opcode = DBREG_OP_PREOPEN;
	if ((ret = __txn_do_begin(env, NULL, NULL, &txn, 0)) != 0)
		goto err;
	__txn_logrec_txn(txn, &lt);
	if ((ret = __dbreg_new_fileid(env, fnp, dbp, &lt, opcode)) != 0) {
		(void)__txn_do_abort(txn);
		goto err;
	}
	if ((ret = __txn_do_commit(txn, DB_TXN_NOSYNC)) != 0 &&
	    fnp->id != DB_LOGFILEID_INVALID)
		(void)__dbreg_release_id(dbp, 0, fnp->id);
err:	return (ret);
}

/*
 * __dbreg_close_all_files --
 *	Empty this process's table: recovery handles are closed, other
 *	handles only lose their ids.  With restored_only, only the handles
 *	of files registered when prepared transactions were restored.
 */
int
__dbreg_close_all_files(ENV *env, int restored_only)
{
	DB *dbp;
	DB_LOG *dblp;
	int32_t i;
	int ret, t_ret;

	if ((dblp = env->lg_handle) == NULL)
		return (0);
	ret = 0;
	if (MUTEX_LOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	for (i = 0; i < dblp->dbentry_count; ++i) {
		if ((dbp = dblp->dbentry[i].dbp) != NULL) {
			if (restored_only && (dbp->log_filename == NULL ||
			    !(dbp->log_filename->flags &
			    DB_FNAME_MARKED_RESTORED)))
				continue;
			if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
				return (DB_RUNRECOVERY);
			if (F_ISSET(dbp, DB_AM_RECOVER))
				t_ret = __db_handle_close(dbp, NULL,
				    dbp->cache_file == NULL ?
				    DB_HANDLE_NOSYNC : 0);
			else
				t_ret = __dbreg_release_id(dbp,
				    0, DB_LOGFILEID_INVALID);
			DB_TRET(t_ret);
			if (MUTEX_LOCK(env, dblp->mutex) != 0)
				return (DB_RUNRECOVERY);
		}
		if (i < dblp->dbentry_count) {
			dblp->dbentry[i].dbp = NULL;
			dblp->dbentry[i].is_deleted = 0;
		}
	}
	if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}

/*
 * __dbreg_close_recovery_handles --
 *	Close the recovery handles of this process's table, which undoing a
 *	dead process's transactions opened under the dead one's ids (those
 *	of restored transactions excepted), before the failure check frees
 *	those ids: a handle left under an id another registration is given
 *	next would stand in its place.
 */
int
__dbreg_close_recovery_handles(ENV *env)
{
	DB *dbp;
	DB_LOG *dblp;
	int32_t i;
	int ret;

	if ((dblp = env->lg_handle) == NULL || F_ISSET(dblp, DBLOG_RECOVER))
		return (0);
	ret = 0;
	if (MUTEX_LOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	for (i = 0; i < dblp->dbentry_count; ++i) {
		if ((dbp = dblp->dbentry[i].dbp) == NULL ||
		    !F_ISSET(dbp, DB_AM_RECOVER) ||
		    (dbp->log_filename != NULL && (dbp->log_filename->flags &
		    DB_FNAME_MARKED_RESTORED)))
			continue;
		dblp->dbentry[i].dbp = NULL;
		dblp->dbentry[i].is_deleted = 0;
		if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
			return (DB_RUNRECOVERY);
		DB_TRET(__db_handle_close(dbp, NULL,
		    dbp->cache_file == NULL ? DB_HANDLE_NOSYNC : 0));
		if (MUTEX_LOCK(env, dblp->mutex) != 0)
			return (DB_RUNRECOVERY);
	}
	if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}

/*
 * __dbreg_fileid_to_db --
 *	The handle registered under id in this process: ENOENT when there is
 *	none, DB_FILE_DELETED when recovery found the file removed.  With
 *	try_open, outside recovery, an id that another process registered is
 *	opened here from its entry (record readers and transaction abort).
 */
int
__dbreg_fileid_to_db(ENV *env, DB_TXN *txn, DB **dbpp, int32_t id,
    int try_open)
{
	DB_LOG *dblp;
	FNAME *fnp;
	int ret;

	dblp = env->lg_handle;
	*dbpp = NULL;
	if (MUTEX_LOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	ret = ENOENT;
	if (id >= 0 && id < dblp->dbentry_count) {
		if (dblp->dbentry[id].is_deleted)
			ret = DB_FILE_DELETED;
		else if (dblp->dbentry[id].dbp != NULL) {
			/* The cache file is marked written once it exists. */
			*dbpp = dblp->dbentry[id].dbp;
			ret = 0;
		}
	}
	if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (ret != ENOENT || !try_open || F_ISSET(dblp, DBLOG_RECOVER))
		return (ret);

	if ((ret = __dbreg_fileid_to_fname(dblp, id, 0, &fnp)) != 0)
		return (ret == -1 ? ENOENT : ret);
	if ((ret = __dbreg_open_for_recovery(env, txn, dblp, fnp->file_id,
	    __dbreg_fname_name(env, fnp), (DBTYPE)fnp->s_type, id,
	    fnp->meta_pgno, NULL, 0, (fnp->flags & DB_FNAME_IN_MEMORY) ?
	    DBREG_OP_REOPEN : DBREG_OP_OPEN)) != 0)
		return (ret);
	if (MUTEX_LOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (id < dblp->dbentry_count && dblp->dbentry[id].dbp != NULL)
		*dbpp = dblp->dbentry[id].dbp;
	else
		ret = DB_FILE_DELETED;
	if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}

/* -------------------------------------------------------------------------
 * Opening files for recovery.
 */

/*
 * __dbreg_master_uid_check --
 *	Whether the file name is the file whose unique id is uid: a
 *	subdatabase's record names the master's file.
 */
static int
__dbreg_master_uid_check(ENV *env, const uint8_t *uid, const char *name)
{
	DB *dbp;
	int ret;

	if ((ret = __db_handle_create(&dbp, env, 0)) != 0)
		return (ret);
	dbp->flags |= DB_AM_RECOVER;
	if ((ret = __db_dbopen(dbp, NULL, NULL, name, NULL, DB_BTREE, 0,
	    DB_OPEN_RECOVER_MODE, 0)) == 0 &&
	    memcmp(dbp->fileid, uid, DB_FILE_ID_SIZE) != 0)
		ret = EINVAL;
	DB_TRET(__db_handle_close(dbp, NULL, 0));
	return (ret);
}

static int
__dbreg_rectxn_note(ENV *env, void *rectable, uint32_t txnid,
    uint32_t status)
{
	uint32_t prev;

	if (rectable == NULL)
		return (0);
	return (__db_rectxn_update(env, (DB_RECTXN_TABLE *)rectable, txnid,
	    status, NULL, &prev, 1));
}

/*
 * __dbreg_open_for_recovery --
 *	Open the file of a registration under id with a recovery handle and
 *	register it under id without logging.  A file that is not found, or
 *	is another file than the uid says, leaves the id marked deleted, so
 *	that records naming it are skipped; a creating transaction is noted
 *	in the recovery table as finding its file expected (5) or not (6).
 */
int
__dbreg_open_for_recovery(ENV *env, DB_TXN *txn, DB_LOG *dblp,
    const uint8_t *uid, const char *name, DBTYPE ftype, int32_t id,
    uint32_t meta_pgno, void *rectable, uint32_t create_txn,
    uint32_t opcode)
{
	DB *dbp;
	uint32_t status;
	int inmem_try, ret, t_ret;

	status = TXN_EXPECTED;
	inmem_try = 0;
	dbp = NULL;

again:	if ((ret = __db_handle_create(&dbp, env, 0)) != 0)
		return (ret);
	dbp->flags |= DB_AM_RECOVER;
	if (meta_pgno != 0) {
		memcpy(dbp->fileid, uid, DB_FILE_ID_SIZE);
		dbp->meta_pgno = meta_pgno;
	}

	if (opcode == DBREG_OP_PREOPEN) {
		/* The file is being created: nothing to open. */
		dbp->type = ftype;
		dbp->flags |= DB_AM_INMEM;
		if ((ret = __dbreg_handle_fname_create(dbp, name, NULL,
		    create_txn)) != 0) {
			(void)__db_handle_close(dbp, NULL, DB_HANDLE_NOSYNC);
			return (ret);
		}
		goto reg;
	}
	if (opcode == DBREG_OP_REOPEN || inmem_try) {
		dbp->flags |= DB_AM_INMEM;
		ret = __db_dbopen(dbp, NULL, txn, NULL, name, ftype,
		    DB_OPEN_RECOVER_FLAGS, DB_OPEN_RECOVER_MODE, meta_pgno);
	} else
		ret = __db_dbopen(dbp, NULL, txn, name, NULL, ftype,
		    DB_OPEN_RECOVER_FLAGS, DB_OPEN_RECOVER_MODE, meta_pgno);
	if (ret == 0)
		goto reg;
	if (ret != ENOENT)
		goto discard;
	if (!inmem_try && opcode != DBREG_OP_REOPEN) {
		/* Not a file: perhaps an in-memory database of that name. */
		ret = __db_handle_close(dbp, NULL, DB_HANDLE_NOSYNC);
		dbp = NULL;
		if (ret != 0)
			return (ret);
		inmem_try = 1;
		goto again;
	}
	if (inmem_try)
		dbp->flags &= ~(uint32_t)DB_AM_INMEM;
	if (create_txn != 0) {
		if ((ret = __dbreg_rectxn_note(env, rectable, create_txn,
		    TXN_UNEXPECTED)) != 0)
			goto discard;
		ret = ENOENT;
		if (opcode == DBREG_OP_OPEN) {
			/*
			 * The creating transaction's file is missing: a
			 * placeholder handle holds the id, marked deleted.
			 */
			dbp->type = ftype;
			if ((ret = __dbreg_handle_fname_create(dbp, name,
			    NULL, create_txn)) == 0 &&
			    (ret = __dbreg_set_fileid(env,
			    dbp->log_filename, dbp, id, 1)) == 0)
				return (0);
		}
	}
	goto discard;

reg:	if ((meta_pgno != 0 &&
	    __dbreg_master_uid_check(env, uid, name) != 0) ||
	    memcmp(dbp->fileid, uid, DB_FILE_ID_SIZE) != 0)
		status = TXN_UNEXPECTED;
	if (dbp->log_filename == NULL && (ret =
	    __dbreg_handle_fname_create(dbp, name, NULL, create_txn)) != 0)
		goto discard;
	if ((ret = __dbreg_set_fileid(env,
	    dbp->log_filename, dbp, id, 0)) == 0 && create_txn != 0)
		ret = __dbreg_rectxn_note(env, rectable, create_txn, status);
	if (ret == 0 && status == TXN_EXPECTED)
		return (0);

discard:
	if ((t_ret = __db_handle_close(dbp, NULL, DB_HANDLE_NOSYNC)) == 0)
		t_ret = __dbreg_entry_set(env, dblp, NULL, id);
	if (t_ret != 0 && (ret == 0 || ret == ENOENT))
		ret = t_ret;
	return (ret);
}

/*
 * __dbreg_recover_open_file --
 *	Open the file of a record under its id, unless the id already
 *	holds that file; a handle of another file loses the id first.
 */
static int
__dbreg_recover_open_file(ENV *env, DB_TXN *txn, DBREG_REGISTER_ARGS *argp,
    void *rectable)
{
	DB *dbp;
	DB_ENTRY *dbe;
	DB_LOG *dblp;
	uint32_t txnid;
	int ret;

	dblp = env->lg_handle;
	if (MUTEX_LOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	dbp = NULL;
	if (argp->fileid < dblp->dbentry_count) {
		dbe = &dblp->dbentry[argp->fileid];
		if (dbe->is_deleted) {
			if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
				return (DB_RUNRECOVERY);
			return (ENOENT);
		}
		dbp = dbe->dbp;
	}
	if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);

	if (dbp != NULL) {
		if (argp->opcode != DBREG_OP_REOPEN &&
		    argp->meta_pgno == dbp->meta_pgno &&
		    argp->name.size != 0 &&
		    memcmp(argp->uid.data, dbp->fileid, DB_FILE_ID_SIZE) == 0)
			return (argp->create_txn == 0 ? 0 :
			    __dbreg_rectxn_note(env, rectable,
			    argp->create_txn, TXN_EXPECTED));
		if ((ret = __dbreg_release_id(dbp,
		    0, DB_LOGFILEID_INVALID)) != 0)
			return (ret);
		if (F_ISSET(dbp, DB_AM_RECOVER) && (ret =
		    __db_handle_close(dbp, NULL, DB_HANDLE_NOSYNC)) != 0)
			return (ret);
	}

	if (argp->name.size == 0) {
		if ((ret = __dbreg_entry_set(env,
		    dblp, NULL, argp->fileid)) != 0)
			return (ret);
		return (ENOENT);
	}

	if (txn != NULL) {
		txnid = txn->txnid;
		memset(txn, 0, sizeof(*txn));
		txn->txnid = txnid;
		txn->mgr = env->tx_handle;
	}
	return (__dbreg_open_for_recovery(env, txn, dblp,
	    (const uint8_t *)argp->uid.data, (const char *)argp->name.data,
	    (DBTYPE)argp->ftype, argp->fileid, argp->meta_pgno, rectable,
	    argp->create_txn, argp->opcode));
}

/* -------------------------------------------------------------------------
 * The recovery function.
 */

/*
 * __dbreg_clear_deleted --
 *	Clear the deleted mark of id's slot (keeping any handle in it): 0
 *	when there was a mark, else the caller's result, unchanged.
 */
static int
__dbreg_clear_deleted(ENV *env, int32_t id, int ret)
{
	DB_LOG *dblp;

	dblp = env->lg_handle;
	if (MUTEX_LOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (id < dblp->dbentry_count && dblp->dbentry[id].is_deleted) {
		dblp->dbentry[id].is_deleted = 0;
		ret = 0;
	}
	if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	return (ret);
}

/*
 * __dbreg_register_check --
 *	Refuse a record that no registry writes: an unknown opcode or file
 *	type, a uid that is not a file id, an id out of range, or a name that
 *	is not a string, or names a file outside the data directories.
 */
static int
__dbreg_register_check(ENV *env, const DBREG_REGISTER_ARGS *argp,
    const DB_LSN *lsnp)
{
	const char *what;
	const char *s;

	what = NULL;
	s = (const char *)argp->name.data;
	if (argp->opcode < DBREG_OP_CHECKPOINT ||
	    argp->opcode > DBREG_OP_REOPEN)
		what = "unknown opcode";
	else if (argp->ftype < DB_BTREE || argp->ftype > DB_UNKNOWN)
		what = "unknown database type";
	else if (argp->uid.size != DB_FILE_ID_SIZE)
		what = "file id of the wrong length";
	else if (argp->fileid < 0 || argp->fileid > DBREG_MAX_FILEID)
		what = "log file id out of range";
	else if (argp->name.size != 0 && (s[argp->name.size - 1] != '\0' ||
	    strlen(s) != argp->name.size - 1 || argp->name.size == 1))
		what = "name that is not a string";
	if (what != NULL) {
		__db_errx(env,
	    "__dbreg_register_recover: record at [%lu][%lu] has a %s",
		    (unsigned long)lsnp->file, (unsigned long)lsnp->offset,
		    what);
		return (EINVAL);
	}
	/* An in-memory database's name is no path; any other name is. */
	if (argp->name.size != 0 && argp->opcode != DBREG_OP_REOPEN)
		return (__fop_rec_name_check(env, &argp->name, NULL, NULL));
	return (0);
}

static int
__dbreg_recover_close(ENV *env, DBREG_REGISTER_ARGS *argp, db_recops op,
    void *rectable)
{
	DB *dbp;
	DB_ENTRY *dbe;
	DB_LOG *dblp;
	uint32_t status;
	int do_close, ret, t_ret;

	dblp = env->lg_handle;
	dbp = NULL;
	do_close = 0;
	ret = 0;
	if (MUTEX_LOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (argp->fileid < dblp->dbentry_count) {
		dbe = &dblp->dbentry[argp->fileid];
		if ((dbp = dbe->dbp) == NULL) {
			if (dbe->is_deleted) {
				if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
					return (DB_RUNRECOVERY);
				return (__dbreg_entry_clear(dblp,
				    argp->fileid));
			}
		} else
			do_close = F_ISSET(dbp, DB_AM_RECOVER) ?
			    op != DB_TXN_ABORT : op == DB_TXN_ABORT;
	}
	if (MUTEX_UNLOCK(env, dblp->mutex) != 0)
		return (DB_RUNRECOVERY);
	if (!do_close)
		return (0);

	/* A file its creator did not commit is thrown away, not written. */
	if (argp->create_txn != 0) {
		ret = rectable == NULL ? DB_NOTFOUND :
		    __db_rectxn_find(env, (DB_RECTXN_TABLE *)rectable,
		    argp->hdr.txnp->txnid, &status);
		if (ret == DB_NOTFOUND || (ret == 0 && status != TXN_COMMIT)) {
			dbp->flags |= DB_AM_DISCARD;
			ret = 0;
		}
	}
	/* At abort the handle is the application's: reset, not freed. */
	t_ret = op == DB_TXN_ABORT ?
	    __db_handle_refresh(dbp, NULL, DB_HANDLE_NOSYNC) :
	    __db_handle_close(dbp, NULL, DB_HANDLE_NOSYNC);
	DB_TRET(t_ret);
	return (ret);
}

/*
 * __dbreg_register_recover --
 *	Recovery of the registration record: rebuild, undo or redo the map
 *	from log file id to open file.  On success *lsnp becomes the
 *	record's previous LSN.
 */
int
__dbreg_register_recover(ENV *env, DBT *dbtp, DB_LSN *lsnp, db_recops op,
    void *info)
{
	DBREG_REGISTER_ARGS *argp;
	DB_LOG *dblp;
	DB_TXN *txn;
	int col, ret;

	argp = NULL;
	dblp = env->lg_handle;
	if ((ret = __dbreg_register_read(env,
	    dbtp->data, dbtp->size, &argp)) != 0) {
		__db_errx(env,
		    "__dbreg_register_recover: record at [%lu][%lu] is damaged",
		    (unsigned long)lsnp->file, (unsigned long)lsnp->offset);
		goto err;
	}
	if ((ret = __dbreg_register_check(env, argp, lsnp)) != 0)
		goto err;
	if (dblp == NULL) {
		ret = EINVAL;
		goto err;
	}

	col = __dbreg_op_column(op);
	switch (col < 0 ? DBREG_ACT_NONE :
	    __dbreg_actions[argp->opcode - 1][col]) {
	case DBREG_ACT_OPEN:
		if (op == DB_TXN_OPENFILES &&
		    argp->opcode != DBREG_OP_CHECKPOINT)
			dblp->flags |= DBLOG_FORCE_OPEN;
		txn = op == DB_TXN_ABORT || op == DB_TXN_POPENFILES ?
		    argp->hdr.txnp : NULL;
		ret = __dbreg_recover_open_file(env, txn, argp, info);
		if (ret == DB_PAGE_NOTFOUND && argp->meta_pgno != 0)
			ret = ENOENT;
		if ((ret == ENOENT || ret == EINVAL) &&
		    (op == DB_TXN_FORWARD || op == DB_TXN_APPLY) &&
		    (ret = __dbreg_clear_deleted(env,
		    argp->fileid, ret)) == 0) {
			/*
			 * Recreated since it was removed: open it again.  A
			 * placeholder handle still in the slot is another
			 * file's and is closed on the way.
			 */
			ret = __dbreg_recover_open_file(env, NULL, argp, info);
			if (ret == DB_PAGE_NOTFOUND && argp->meta_pgno != 0)
				ret = ENOENT;
		}
		if (ret == ENOENT)
			ret = 0;
		dblp->flags &= ~(uint32_t)DBLOG_FORCE_OPEN;
		break;
	case DBREG_ACT_CLOSE:
		ret = __dbreg_recover_close(env, argp, op, info);
		break;
	default:
		break;
	}
	if (ret == 0)
		*lsnp = argp->hdr.prev_lsn;

err:	__os_free(env, argp);
	return (ret);
}

int
__dbreg_register_recovery(ENV *env, DB_RECOVERY_TABLE *table)
{
	return (__db_add_recovery_int(env, table,
	    __dbreg_register_recover, DB___dbreg_register));
}
