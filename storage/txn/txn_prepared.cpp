/*
 * txn/txn_prepared.cpp --
 *	Prepared transactions after recovery: DB_ENV->txn_recover hands the
 *	prepared transactions of the region back to the application as
 *	DB_TXN handles with their global ids, in batches, and, in a process
 *	that did not run recovery itself, first opens the files they touched
 *	by replaying the registration records of the log from a checkpoint
 *	that precedes them.
 *
 *	TXN_RECORD_COLLECTED lives in the shared region: a first batch
 *	(DB_FIRST) restarts the enumeration, next batches (DB_NEXT) go on
 *	with the records not yet handed out, across processes.
 *	The region lock (every stripe) is held for the whole walk of the
 *	active records; the handles are then linked into txn_list one stripe
 *	mutex at a time; the file opening runs with none held.
 */
#include "kdb_int.h"
#include "txn/txn_int.h"

int
__txn_recover_pp(DB_ENV *dbenv, DB_PREPLIST *preplist,
    uint32_t count, uint32_t *retp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->tx_handle, "txn_recover",
	    DB_INIT_TXN));
	if (F_ISSET(env->tx_handle->region, TXN_IN_RECOVERY)) {
		__db_errx(env, "operation not permitted while in recovery");
		return (EINVAL);
	}
	if (flags != DB_FIRST && flags != DB_NEXT)
		return (__db_flags_error(env, "DB_ENV->txn_recover", 0));
	DB_RET(__env_enter(env, &ip));
	if (__rep_is_replicated(env) &&
	    (ret = __rep_api_enter_env(env, 0)) != 0)
		goto err;
	ret = __txn_collect_prepared(env, preplist, count, retp, flags);
	if (__rep_is_replicated(env))
		DB_TRET(__rep_api_leave(env));
err:	ENV_LEAVE(env, ip);
	return (ret);
}

int
__txn_collect_prepared(ENV *env, DB_PREPLIST *preplist,
    uint32_t count, uint32_t *retp, uint32_t flags)
{
	DB_ENV *dbenv;
	DB_LSN min;
	DB_TXN *txn;
	DB_PREPLIST *p;
	TXN_RECORD *td;
	uint32_t i, n;
	int restored, ret;

	dbenv = env->dbenv;
	*retp = 0;
	n = 0;
	MAX_LSN(min);
	restored = 0;
	ret = 0;

	if ((ret = __txn_region_lock(env)) != 0)
		return (ret);
	p = preplist;
	for (td = __txn_active_first(env);
	    td != NULL && n < count; td = __txn_active_next(env, td)) {
		if (td->status != TXN_PREPARED || (flags != DB_FIRST &&
		    F_ISSET(td, TXN_RECORD_COLLECTED)))
			continue;
		if (F_ISSET(td, TXN_RECORD_RESTORED))
			restored = 1;
		if ((ret = __os_calloc(env, 1, sizeof(DB_TXN), &txn)) != 0)
			goto unlock_err;
		if ((ret = __txn_continue_handle(env, txn, td)) != 0) {
			__os_free(env, txn);
			goto unlock_err;
		}
		F_SET(txn, TXN_LIBRARY_OWNED);
		if (F_ISSET(dbenv, DB_ENV_TXN_NOSYNC))
			F_SET(txn, TXN_NOSYNC);
		else if (F_ISSET(dbenv, DB_ENV_TXN_WRITE_NOSYNC))
			F_SET(txn, TXN_WRITE_NOSYNC);
		else
			F_SET(txn, TXN_SYNC);
		p->txn = txn;
		memcpy(p->gid, td->gid, sizeof(p->gid));
		p++;
		if (!IS_ZERO_LSN(td->begin_lsn) &&
		    (td->begin_lsn.file < min.file ||
		    (td->begin_lsn.file == min.file &&
		    td->begin_lsn.offset < min.offset)))
			min = td->begin_lsn;
		n++;
		F_SET(td, TXN_RECORD_COLLECTED);
	}
	/* A first batch leaves what it had no room for to later batches. */
	if (flags == DB_FIRST)
		for (; td != NULL; td = __txn_active_next(env, td))
			F_CLR(td, TXN_RECORD_COLLECTED);
	if ((ret = __txn_region_unlock(env)) != 0)
		return (ret);

	*retp = n;
	if (n > 0) {
		for (i = 0; i < n; i++)
			if ((ret = __txn_handle_link(env,
			    preplist[i].txn)) != 0)
				return (ret);
	}

	if (restored && flags == DB_FIRST && env->lg_handle != NULL &&
	    !F_ISSET(env->lg_handle, DBLOG_OPENFILES)) {
		DB_RET(__env_panic_check(env));
		return (__txn_find_prepared_in_log(env, NULL, &min, 0));
	}
	return (0);

unlock_err:
	/* The handles of a failed batch are not linked anywhere: free them. */
	for (i = 0; i < n; i++)
		__os_free(env, preplist[i].txn);
	(void)__txn_region_unlock(env);
	return (ret);
}

/*
 * __txn_find_prepared_in_log --
 *	Open the files the log registers, replaying its registration records
 *	from the newest checkpoint before min_lsn (or, forced, from where
 *	recovery of the last checkpoint begins).  Without a checkpoint the
 *	replay starts at the first record.
 */
int
__txn_find_prepared_in_log(ENV *env, DB_THREAD_INFO *ip,
    const DB_LSN *min_lsn, int force)
{
	DB_LOGC *logc;
	DB_LSN lsn;
	DB_RECTXN_TABLE *table;
	DBT rec;
	TXN_CKP_ARGS *ckp;
	int ret;

	if ((ret = __log_cursor_create(env, &logc)) != 0)
		return (ret);
	memset(&rec, 0, sizeof(rec));
	table = NULL;

	ret = __txn_last_ckp_lsn(env, &lsn);
	if (ret == DB_NOTFOUND)
		ZERO_LSN(lsn);
	else if (ret != 0)
		goto err;
	while (!IS_ZERO_LSN(lsn)) {
		if ((ret = __logc_get_record(logc, &lsn, &rec, DB_SET)) != 0)
			break;
		if (!force && (min_lsn == NULL ||
		    min_lsn->file > lsn.file || (min_lsn->file == lsn.file &&
		    min_lsn->offset >= lsn.offset)))
			break;
		if ((ret = __txn_ckp_read(env,
		    rec.data, rec.size, &ckp)) != 0) {
			__db_err(env, ret, "Invalid checkpoint record at [%lu][%lu]",
			    (unsigned long)lsn.file, (unsigned long)lsn.offset);
			goto err;
		}
		if (!force) {
			lsn = ckp->last_ckp;
			__os_free(env, ckp);
			continue;
		}
		lsn = ckp->ckp_lsn;
		__os_free(env, ckp);
		if ((ret = __logc_get_record(logc, &lsn, &rec, DB_SET)) != 0)
			goto err;
		break;
	}
	if (ret == DB_NOTFOUND || IS_ZERO_LSN(lsn)) {
		if ((ret = __logc_get_record(logc,
		    &lsn, &rec, DB_FIRST)) != 0) {
			__db_err(env, ret, "No log records");
			goto err;
		}
	}
	/*
	 * Another read error stops the walk where it is: the replay starts
	 * from the LSN reached so far, which is read again.
	 */
	if (ret != 0 &&
	    (ret = __logc_get_record(logc, &lsn, &rec, DB_SET)) != 0)
		goto err;

	if ((ret = __db_rectxn_create(env, ip, 0, 0, NULL, &table)) != 0)
		goto err;
	ret = __env_recovery_open_files(env,
	    logc, table, &rec, &lsn, NULL, 0, 0);
	__db_rectxn_destroy(env, table);

err:	DB_TRET(__logc_destroy(logc));
	return (ret);
}
