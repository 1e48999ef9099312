/*
 * txn/txn_chkpt.cpp --
 *	Checkpoints: DB_ENV->txn_checkpoint and its body, the lowest begin
 *	LSN of the active transactions, and the last checkpoint LSN kept in
 *	the transaction region (last_ckp, time_ckp).
 *
 *	A checkpoint writes every dirty page of the cache, logs a
 *	registration record for every open file and then a checkpoint
 *	record whose checkpoint LSN is the end of the log at the start,
 *	moved back to the first record of the oldest active transaction:
 *	recovery reads forward from there.  ckp_mutex serialises whole
 *	checkpoints across processes; the region lock is taken only for short
 *	reads and writes of the region inside it.
 *
 *	Invariant: last_ckp only moves forward, and names a checkpoint
 *	record whose pages were all written before the record was logged.
 */
#include "kdb_int.h"
#include "txn/txn_int.h"

static int
__ckp_lsn_cmp(const DB_LSN *a, const DB_LSN *b)
{
	if (a->file != b->file)
		return (a->file < b->file ? -1 : 1);
	if (a->offset != b->offset)
		return (a->offset < b->offset ? -1 : 1);
	return (0);
}

static int __txn_ckp_decode(ENV *env, const DBT *rec, DB_LSN *ckp_lsnp,
    DB_LSN *last_ckpp);

/*
 * The log asks the transaction subsystem for its last checkpoint and the
 * oldest active transaction through hooks (it is built without it).
 */
static int
__txn_ckp_hooks_set(void)
{
	__log_txn_last_ckp_hook = __txn_last_ckp_lsn;
	__log_txn_ckp_decode_hook = __txn_ckp_decode;
	__log_txn_lowest_active_hook = __txn_lowest_active_lsn;
	return (0);
}
static int __txn_ckp_hooks = __txn_ckp_hooks_set();

static int
__txn_ckp_decode(ENV *env, const DBT *rec, DB_LSN *ckp_lsnp,
    DB_LSN *last_ckpp)
{
	TXN_CKP_ARGS *argp;
	int ret;

	(void)__txn_ckp_hooks;
	if ((ret = __txn_ckp_read(env, rec->data, rec->size, &argp)) != 0)
		return (ret);
	*ckp_lsnp = argp->ckp_lsn;
	*last_ckpp = argp->last_ckp;
	__os_free(env, argp);
	return (0);
}

int
__txn_checkpoint_pp(DB_ENV *dbenv, uint32_t kbytes, uint32_t minutes,
    uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbenv->env;
	DB_RET(__env_requires_config(env, env->tx_handle, "txn_checkpoint",
	    DB_INIT_TXN));
	DB_RET(__env_enter(env, &ip));
	if (__rep_is_replicated(env) &&
	    (ret = __rep_api_enter_env(env, 0)) != 0)
		goto err;
	/* Flag bits other than DB_FORCE are accepted and ignored. */
	ret = __txn_take_checkpoint(env, kbytes, minutes, flags);
	if (__rep_is_replicated(env))
		DB_TRET(__rep_api_leave(env));
err:	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __txn_ckp_due --
 *	Whether the thresholds call for a checkpoint: some log was written
 *	since the last one, and it reached kbytes, or the time since the last
 *	one reached minutes, or both thresholds are 0.
 */
static int
__txn_ckp_due(ENV *env, uint32_t kbytes, uint32_t minutes, uint32_t mbytes,
    uint32_t bytes, int *duep)
{
	DB_TXNREGION *region;
	db_timespec now;
	int64_t last;
	int ret;

	*duep = 0;
	if (mbytes == 0 && bytes == 0)
		return (0);
	if (kbytes != 0 &&
	    (uint64_t)mbytes * 1024 + bytes / 1024 >= (uint64_t)kbytes) {
		*duep = 1;
		return (0);
	}
	if (minutes != 0) {
		region = env->tx_handle->region;
		if ((ret = __txn_region_lock(env)) != 0)
			return (ret);
		last = region->time_ckp;
		if ((ret = __txn_region_unlock(env)) != 0)
			return (ret);
		__os_gettime(env, &now, 0);
		if ((int64_t)now.tv_sec - last >= (int64_t)minutes * 60) {
			*duep = 1;
			return (0);
		}
	}
	if (minutes == 0 && kbytes == 0)
		*duep = 1;
	return (0);
}

int
__txn_take_checkpoint(ENV *env, uint32_t kbytes, uint32_t minutes,
    uint32_t flags)
{
	DB_LOG *dblp;
	DB_LSN ckp_lsn, last_ckp, rec_lsn;
	DB_TXNREGION *region;
	REGENV *renv;
	db_timespec now;
	uint32_t bytes, logflags, mbytes, opcode;
	int due, locked, ret;

	region = env->tx_handle->region;
	dblp = env->lg_handle;
	locked = 0;

	if (dblp != NULL) {
		if ((ret = __log_current_lsn(env,
		    &ckp_lsn, &mbytes, &bytes)) != 0)
			return (ret);
	} else {
		ZERO_LSN(ckp_lsn);
		mbytes = 0;
		bytes = 1;	/* Without a log, only the pages count. */
	}
	if (!(flags & DB_FORCE)) {
		if ((ret = __txn_ckp_due(env,
		    kbytes, minutes, mbytes, bytes, &due)) != 0 || !due)
			return (ret);
	}

	if (MUTEX_LOCK(env, region->ckp_mutex) != 0)
		return (DB_RUNRECOVERY);
	locked = 1;

	/* Transactions keep running: the oldest one still needs its log. */
	if (dblp != NULL && (ret = __txn_lowest_active_lsn(env, &ckp_lsn)) != 0)
		goto err;

	if (env->mp_handle != NULL && (ret = __memp_sync_pages(env,
	    NULL, 0, MPSYNC_CHECKPOINT, NULL, NULL)) != 0) {
		__db_err(env, ret,
		    "txn_checkpoint: failed to flush the buffer cache");
		goto err;
	}

	if (dblp != NULL) {
		if ((ret = __txn_region_lock(env)) != 0)
			goto err;
		last_ckp = region->last_ckp;
		if ((ret = __txn_region_unlock(env)) != 0)
			goto err;

		if (F_ISSET(dblp, DBLOG_RECOVER)) {
			logflags = LOG_PUT_CHECKPOINT;
			opcode = region->stat.restored == 0 ?
			    DBREG_OP_RECOVERY_CLOSE : DBREG_OP_CHECKPOINT;
		} else {
			logflags = LOG_PUT_FLUSH | LOG_PUT_CHECKPOINT;
			opcode = DBREG_OP_CHECKPOINT;
		}
		__os_gettime(env, &now, 0);
		renv = ENV_REGENV(env);
		if ((ret = __dbreg_log_open_files(env, opcode)) != 0 ||
		    (ret = __txn_ckp_write(env, NULL, &rec_lsn, logflags,
		    &ckp_lsn, &last_ckp, (int32_t)now.tv_sec,
		    renv == NULL ? 0 : renv->envid, 0)) != 0) {
			__db_err(env, ret,
			    "txn_checkpoint: log failed at LSN [%ld %ld]",
			    (long)ckp_lsn.file, (long)ckp_lsn.offset);
			goto err;
		}
		ret = __txn_record_ckp_lsn(env, &rec_lsn);
	}

err:	if (locked)
		DB_TRET(MUTEX_UNLOCK(env, region->ckp_mutex));
	return (ret);
}

/*
 * __txn_lowest_active_lsn --
 *	Lower *lsnp to the oldest begin LSN of the active transactions.
 */
int
__txn_lowest_active_lsn(ENV *env, DB_LSN *lsnp)
{
	TXN_RECORD *td;
	int ret;

	if (env->tx_handle == NULL)
		return (0);
	if ((ret = __txn_region_lock(env)) != 0)
		return (ret);
	for (td = __txn_active_first(env); td != NULL;
	    td = __txn_active_next(env, td)) {
		if (td->begin_lsn.file != 0 && td->begin_lsn.offset != 0 &&
		    __ckp_lsn_cmp(&td->begin_lsn, lsnp) < 0)
			*lsnp = td->begin_lsn;
	}
	return (__txn_region_unlock(env));
}

int
__txn_last_ckp_lsn(ENV *env, DB_LSN *lsnp)
{
	DB_LSN lsn;
	int ret;

	if (env->tx_handle == NULL)
		return (DB_NOTFOUND);
	if ((ret = __txn_region_lock(env)) != 0)
		return (ret);
	lsn = env->tx_handle->region->last_ckp;
	if ((ret = __txn_region_unlock(env)) != 0)
		return (ret);
	if (IS_ZERO_LSN(lsn))
		return (DB_NOTFOUND);
	*lsnp = lsn;
	return (0);
}

int
__txn_record_ckp_lsn(ENV *env, const DB_LSN *lsnp)
{
	DB_TXNREGION *region;
	db_timespec now;
	int ret;

	region = env->tx_handle->region;
	if ((ret = __txn_region_lock(env)) != 0)
		return (ret);
	if (__ckp_lsn_cmp(lsnp, &region->last_ckp) > 0) {
		region->last_ckp = *lsnp;
		__os_gettime(env, &now, 0);
		region->time_ckp = (int64_t)now.tv_sec;
	}
	return (__txn_region_unlock(env));
}
