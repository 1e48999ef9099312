/*
 * rep/rep_verify.cpp --
 *	Client log verification: the walk back through the client's log to
 *	the newest record it shares with the master, the roll-back to it,
 *	and the answers to REP_VERIFY_REQ and REP_VERIFY_FAIL.
 *
 *	While REP_F_RECOVER_VERIFY is set the client compares its records at
 *	successive synchronisation points (commits and checkpoints), walking
 *	back, with the master's.  A match rolls the log and databases back
 *	to it (__rep_verify_match) and asks for everything after it; no
 *	usable earlier point, or REP_VERIFY_FAIL, turns to internal
 *	initialisation (__rep_init_request).
 *
 *	Mutex order: bookkeeping_mtx before region_mtx.  The roll-back runs
 *	under the message and API lockouts with both mutexes released.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"
#include "env/env_int.h"
#include "log/log_int.h"

/* Verbose output under DB_VERB_REP_SYNC. */
#define	__rep_sync_msg(env, ...)						\
	__rep_verbose_cat(env, DB_VERB_REP_SYNC, __VA_ARGS__)

/* The record type, the first u32 of a record, stored little-endian. */
static uint32_t
__rep_rectype(const DBT *rec)
{
	const uint8_t *p;

	if (rec->size < sizeof(uint32_t))
		return (0);
	p = (const uint8_t *)rec->data;
	return ((uint32_t)p[0] | (uint32_t)p[1] << 8 |
	    (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

/* A commit record's operation code, or TXN_ABORT when it cannot be read. */
static uint32_t
__rep_regop_opcode(const DBT *rec)
{
	const uint8_t *p;
	uint32_t off;

	off = __txn_regop_opcode_off();
	if (rec->size < off + sizeof(uint32_t))
		return (TXN_ABORT);
	p = (const uint8_t *)rec->data + off;
	return ((uint32_t)p[0] | (uint32_t)p[1] << 8 |
	    (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

/*
 * __rep_log_backup --
 *	Step the cursor back (from the end of the log when it is not yet
 *	positioned) to a commit or checkpoint record and return its LSN;
 *	DB_NOTFOUND at the start of the log.
 */
int
__rep_log_backup(ENV *env, REP *rep, DB_LOGC *logc, DB_LSN *lsnp)
{
	DB_LSN lsn;
	DBT rec;
	uint32_t flag, type;
	int ret;

	(void)env;
	(void)rep;
	memset(&rec, 0, sizeof(rec));
	flag = logc->lsn.file == 0 ? DB_LAST : DB_PREV;
	while ((ret = __logc_get_record(logc, &lsn, &rec, flag)) == 0) {
		flag = DB_PREV;
		type = __rep_rectype(&rec);
		if (type == DB___txn_regop || type == DB___txn_ckp) {
			*lsnp = lsn;
			break;
		}
	}
	return (ret);
}

/* Send REP_UPDATE_REQ to the master, when one is known. */
static void
__rep_send_update_req(ENV *env, REP *rep)
{
	if (rep->master_id != DB_EID_INVALID)
		(void)__rep_send_message(env, rep->master_id, REP_UPDATE_REQ,
		    NULL, NULL, 0, 0);
}

/*
 * __rep_init_request --
 *	Give up on the client's log: ask for the file list (full), or for the
 *	list only to refresh named in-memory databases (abbreviated).
 */
int
__rep_init_request(ENV *env, int abbreviated)
{
	REP *rep;
	int ret;

	rep = REP_REGION(env);
	if (__rep_region_lock(env, rep) != 0)
		return (DB_RUNRECOVERY);
	if (!abbreviated)
		rep->stat.outdated++;
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_NOAUTOINIT) &&
	    !abbreviated)
		ret = DB_REP_JOIN_FAILURE;
	else {
		ret = 0;
		F_CLR(rep, REP_F_RECOVER_VERIFY);
		F_SET(rep, REP_F_RECOVER_UPDATE);
		if (abbreviated) {
			__rep_sync_msg(env,
			    "send UPDATE_REQ, merely to check for NIMDB refresh");
			F_SET(rep, REP_F_ABBREVIATED);
		} else
			F_CLR(rep, REP_F_ABBREVIATED);
		ZERO_LSN(rep->first_lsn);
		ZERO_LSN(rep->ckp_lsn);
	}
	if (__rep_region_unlock(env, rep) != 0)
		return (DB_RUNRECOVERY);
	if (ret == 0)
		__rep_send_update_req(env, rep);
	return (ret);
}

/* The number of the first log file that still exists (0: none). */
static uint32_t
__rep_first_log_file(ENV *env)
{
	DB_LOG *dblp;
	LOG *lp;
	logfile_validity status;
	uint32_t n;
	int ret;

	/* An in-memory log's file list changes under its region mutex. */
	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if (lp->db_log_inmemory && MUTEX_LOCK(env, lp->region_mutex) != 0)
		return (0);
	ret = __log_find_file(dblp, 1, &n, &status);
	if (lp->db_log_inmemory && MUTEX_UNLOCK(env, lp->region_mutex) != 0)
		ret = DB_RUNRECOVERY;
	return (ret == 0 ? n : 0);
}

/*
 * __rep_verify --
 *	REP_VERIFY: compare the master's record at the control LSN with our
 *	own; on a match roll back to it, else ask about the previous
 *	synchronisation point.
 */
int
__rep_verify(ENV *env, __rep_control_args *rp, DBT *rec, int eid,
    int64_t savetime)
{
	DB_LOG *dblp;
	DB_LOGC *logc;
	DB_LSN lsn, prev_ckp;
	DBT mylog;
	LOG *lp;
	REP *rep;
	TXN_CKP_ARGS *ckp;
	int master, ret, t_ret;
	uint32_t first;

	rep = REP_REGION(env);
	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if (!F_ISSET(rep, REP_F_RECOVER_VERIFY))
		return (0);
	DB_RET(__log_cursor_create(env, &logc));
	F_SET(logc, DB_LOGC_QUIET);
	memset(&mylog, 0, sizeof(mylog));

	if ((ret = MUTEX_LOCK(env, rep->bookkeeping_mtx)) != 0)
		goto err;
	lsn = rp->lsn;
	prev_ckp = rep->prev_ckp;
	t_ret = IS_ZERO_LSN(rep->verify_lsn) ? DB_LAST : DB_SET;
	if ((ret = MUTEX_UNLOCK(env, rep->bookkeeping_mtx)) != 0)
		goto err;
	if ((ret = __logc_get_record(logc, &lsn, &mylog, (uint32_t)t_ret)) !=
	    0)
		goto err;

	if (mylog.size == rec->size &&
	    (rec->size == 0 || memcmp(mylog.data, rec->data, rec->size) == 0)) {
		/* A match: the checkpoint recovery would need must exist. */
		if (!lp->db_log_inmemory && !IS_ZERO_LSN(prev_ckp)) {
			DB_LSN c = prev_ckp;
			ret = __logc_get_record(logc, &c, &mylog, DB_SET);
			if (ret == DB_NOTFOUND) {
				ret = __rep_init_request(env, 0);
				goto err;
			}
			if (ret != 0)
				goto err;
		}
		if (rep->version == 3)
			F_SET(rep, REP_F_NIMDBS_LOADED);
		if (F_ISSET(rep, REP_F_NIMDBS_LOADED))
			ret = __rep_verify_match(env, &lsn, savetime);
		else
			ret = __rep_init_request(env, 1);
		goto err;
	}

	/* A mismatch: one synchronisation point further back. */
	master = rep->master_id;
	if (!lp->db_log_inmemory && __rep_rectype(&mylog) == DB___txn_ckp) {
		if ((ret = __txn_ckp_read(env, mylog.data, mylog.size,
		    &ckp)) != 0)
			goto err;
		if ((ret = MUTEX_LOCK(env, rep->bookkeeping_mtx)) == 0) {
			rep->prev_ckp = ckp->last_ckp;
			ret = MUTEX_UNLOCK(env, rep->bookkeeping_mtx);
		}
		prev_ckp = ckp->last_ckp;
		__os_free(env, ckp);
		if (ret != 0)
			goto err;
		if (IS_ZERO_LSN(prev_ckp)) {
			/* The first checkpoint: older files may be gone. */
			first = __rep_first_log_file(env);
			if (first != 1) {
				ret = __rep_init_request(env, 0);
				goto err;
			}
			if ((ret = __logc_get_record(logc, &lsn, &mylog,
			    DB_SET)) != 0)
				goto err;
		}
	}
	ret = __rep_log_backup(env, rep, logc, &lsn);
	if (ret == DB_NOTFOUND) {
		ret = __rep_init_request(env, 0);
		goto err;
	}
	if (ret != 0)
		goto err;
	if ((ret = MUTEX_LOCK(env, rep->bookkeeping_mtx)) != 0)
		goto err;
	rep->verify_lsn = lsn;
	__os_gettime(env, &rep->rcvd_ts, 1);
	rep->wait_ts = rep->request_min;
	if ((ret = MUTEX_UNLOCK(env, rep->bookkeeping_mtx)) != 0)
		goto err;
	(void)__rep_send_message(env, master == DB_EID_INVALID ? eid : master,
	    REP_VERIFY_REQ, &lsn, NULL, 0, DB_REP_ANYWHERE);

err:	DB_TRET(__logc_destroy(logc));
	return (ret);
}

/*
 * __rep_verify_req --
 *	REP_VERIFY_REQ: send our record at the LSN, or REP_VERIFY_FAIL from
 *	a site whose log no longer reaches back that far.  A client without
 *	the record stays silent.
 */
int
__rep_verify_req(ENV *env, __rep_control_args *rp, int eid)
{
	DB_LOGC *logc;
	DB_LSN lsn;
	DBT rec, *d;
	REP *rep;
	uint32_t type, first;
	int ret;

	rep = REP_REGION(env);
	DB_RET(__log_cursor_create(env, &logc));
	F_SET(logc, DB_LOGC_QUIET);
	memset(&rec, 0, sizeof(rec));
	type = REP_VERIFY;
	lsn = rp->lsn;
	d = &rec;
	ret = __logc_get_record(logc, &lsn, &rec, DB_SET);
	if (ret == DB_NOTFOUND) {
		if (F_ISSET(rep, REP_F_CLIENT))
			goto err;
		first = __rep_first_log_file(env);
		if (first != 0 && rp->lsn.file < first)
			type = REP_VERIFY_FAIL;
		d = NULL;
	} else if (ret != 0)
		d = NULL;
	/* The answer is the result; a failed read goes out empty. */
	(void)__rep_send_message(env, eid, type, &rp->lsn, d, 0, 0);
	ret = 0;

err:	DB_TRET(__logc_destroy(logc));
	return (ret);
}

#define	REP_F_SYNC_STATES						\
	(REP_F_RECOVER_VERIFY | REP_F_RECOVER_UPDATE | REP_F_RECOVER_PAGE | \
	REP_F_RECOVER_LOG | REP_F_READY_OP | REP_F_READY_API)

/*
 * __rep_verify_fail --
 *	REP_VERIFY_FAIL: the master lacks the log this client needs; start
 *	internal initialisation again when the message is about what the
 *	client is waiting for.
 */
int
__rep_verify_fail(ENV *env, __rep_control_args *rp)
{
	DB_LOG *dblp;
	LOG *lp;
	REP *rep;
	int restart, ret;

	rep = REP_REGION(env);
	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if (F_ISSET(rep, REP_F_SYNC_STATES) &&
	    !F_ISSET(rep, REP_F_RECOVER_VERIFY | REP_F_RECOVER_LOG))
		return (0);

	DB_RET(__rep_region_lock(env, rep));
	if (F_ISSET(rep, REP_F_RECOVER_LOG) &&
	    log_compare(&rp->lsn, &rep->first_lsn) >= 0 &&
	    log_compare(&rp->lsn, &rep->last_lsn) <= 0) {
		if (F_ISSET(rep, REP_F_READY_MSG)) {
			(void)__rep_region_unlock(env, rep);
			return (0);
		}
		if ((ret = __rep_lock_out_messages(env, rep, 1)) != 0) {
			__rep_lockout_abandon(env, rep, REP_F_READY_MSG);
			return (ret);
		}
		if (F_ISSET(rep, REP_F_READY_API | REP_F_READY_OP)) {
			__rep_sync_msg(env, "VERIFY_FAIL is cleaning up old "
			    "internal init for missing log");
			if ((ret = __rep_init_teardown(env, rep, 1)) != 0) {
				__db_err(env, ret, "VERIFY_FAIL error cleaning "
				    "up internal init for missing log: %d",
				    ret);
				F_CLR(rep, REP_F_READY_MSG);
				(void)__rep_region_unlock(env, rep);
				return (ret);
			}
			F_CLR(rep, REP_F_SYNC_STATES);
		}
		F_CLR(rep, REP_F_READY_MSG);
	}
	(void)__rep_region_unlock(env, rep);

	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	if ((ret = __rep_region_lock(env, rep)) != 0) {
		(void)MUTEX_UNLOCK(env, rep->bookkeeping_mtx);
		return (ret);
	}
	restart = (F_ISSET(rep, REP_F_RECOVER_VERIFY) &&
	    log_compare(&rp->lsn, &rep->verify_lsn) == 0) ||
	    (F_ISSET(rep, REP_F_RECOVER_LOG) &&
	    log_compare(&rp->lsn, &rep->first_lsn) >= 0 &&
	    log_compare(&rp->lsn, &rep->last_lsn) <= 0) ||
	    (!F_ISSET(rep, REP_F_SYNC_STATES) &&
	    log_compare(&rp->lsn, &lp->ready_lsn) >= 0);
	ret = 0;
	if (restart) {
		rep->stat.outdated++;
		if (FLD_ISSET(rep->config_flags, DB_REP_CONF_NOAUTOINIT))
			ret = DB_REP_JOIN_FAILURE;
		else {
			F_CLR(rep, REP_F_RECOVER_VERIFY);
			F_SET(rep, REP_F_RECOVER_UPDATE);
			ZERO_LSN(rep->first_lsn);
			ZERO_LSN(rep->ckp_lsn);
			rep->wait_ts = rep->request_min;
		}
	}
	DB_TRET(__rep_region_unlock(env, rep));
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	if (restart && ret == 0)
		__rep_send_update_req(env, rep);
	return (ret);
}

/*
 * __rep_verify_match --
 *	The logs agree at reclsn: roll back to it under the lockouts, reset
 *	the client's log bookkeeping and ask for everything after it.
 */
int
__rep_verify_match(ENV *env, DB_LSN *reclsnp, int64_t savetime)
{
	DB_LOG *dblp;
	DB_LSN trunclsn;
	LOG *lp;
	REGENV *renv;
	REP *rep;
	uint32_t count;
	int bk_ret, master, ret, t_ret;

	rep = REP_REGION(env);
	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	renv = (REGENV *)env->reginfo->primary;

	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	if (savetime != renv->rep_timestamp) {
		/* Another thread synchronised since the message arrived. */
		return (MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	}
	ZERO_LSN(rep->verify_lsn);
	DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));

	DB_RET(__rep_region_lock(env, rep));
	if (F_ISSET(rep, REP_F_READY_MSG) || (!F_ISSET(rep,
	    REP_F_RECOVER_LOG) && F_ISSET(rep, REP_F_READY_API |
	    REP_F_READY_OP))) {
		rep->stat.msgs_ignored_recovery++;
		(void)__rep_region_unlock(env, rep);
		return (0);
	}
	if ((ret = __rep_lock_out_messages(env, rep, 1)) != 0 ||
	    (ret = __rep_lock_out_api(env, rep)) != 0) {
		__rep_lockout_abandon(env, rep,
		    REP_F_READY_API | REP_F_READY_MSG | REP_F_READY_OP);
		return (ret);
	}
	(void)__rep_region_unlock(env, rep);

	if ((ret = __rep_sync_rollback(env, reclsnp, &trunclsn)) != 0 ||
	    (ret = __rep_remove_init_file(env)) != 0) {
		(void)__rep_region_lock(env, rep);
		F_CLR(rep, REP_F_READY_API | REP_F_READY_MSG | REP_F_READY_OP);
		(void)__rep_region_unlock(env, rep);
		return (ret);
	}

	if ((ret = MUTEX_LOCK(env, rep->bookkeeping_mtx)) != 0) {
		(void)__rep_region_lock(env, rep);
		F_CLR(rep, REP_F_READY_API | REP_F_READY_MSG | REP_F_READY_OP);
		(void)__rep_region_unlock(env, rep);
		return (ret);
	}
	lp->ready_lsn = trunclsn;
	ZERO_LSN(rep->waiting_lsn);
	ZERO_LSN(rep->max_wait_lsn);
	lp->max_perm_lsn = *reclsnp;
	rep->wait_ts = rep->request_min;
	__os_gettime(env, &rep->rcvd_ts, 1);
	ZERO_LSN(rep->verify_lsn);
	ZERO_LSN(rep->prev_ckp);
	ret = 0;
	if (env->rep_handle->bookkeeping_db == NULL)
		ret = __rep_bookkeeping_open(env, 0, 0);
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	if (ret == 0 && env->rep_handle->bookkeeping_db != NULL) {
		env->rep_handle->bookkeeping_db->flags |= DB_AM_RECOVER;
		ret = __db_truncate_records(env->rep_handle->bookkeeping_db,
		    NULL, NULL, &count);
		env->rep_handle->bookkeeping_db->flags &= ~DB_AM_RECOVER;
	}
	rep->stat.queued_now = 0;

	bk_ret = MUTEX_LOCK(env, rep->bookkeeping_mtx);
	t_ret = __rep_region_lock(env, rep);
	F_CLR(rep, REP_F_RECOVER_VERIFY | REP_F_RECOVER_UPDATE |
	    REP_F_RECOVER_PAGE | REP_F_RECOVER_LOG | REP_F_READY_OP |
	    REP_F_READY_MSG | REP_F_READY_API | REP_F_NOARCHIVE);
	master = rep->master_id;
	if (master != DB_EID_INVALID && ret == 0)
		rep->wait_ts = rep->request_max;
	if (t_ret == 0)
		(void)__rep_region_unlock(env, rep);
	if (bk_ret == 0)
		bk_ret = MUTEX_UNLOCK(env, rep->bookkeeping_mtx);
	if (ret == 0)
		ret = bk_ret;
	if (ret != 0)
		return (ret);
	if (master == DB_EID_INVALID)
		return (0);
	(void)__rep_send_message(env, master, REP_ALL_REQ, reclsnp, NULL, 0,
	    DB_REP_ANYWHERE);
	return (0);
}

/*
 * __rep_sync_rollback --
 *	Undo the log after lsn: truncate it when nothing beyond lsn needs
 *	recovery, else run recovery back to lsn.  Undoing a committed
 *	transaction stamps the environment's replication time, so that
 *	database handles opened before fail with DB_REP_HANDLE_DEAD.
 */
int
__rep_sync_rollback(ENV *env, DB_LSN *lsnp, DB_LSN *trunclsnp)
{
	DB_LOGC *logc;
	DB_LSN lsn, ckp;
	DBT rec;
	REP *rep;
	uint32_t type;
	int need_recovery, undo_commit, ret;

	rep = REP_REGION(env);
	DB_RET(__log_cursor_create(env, &logc));
	memset(&rec, 0, sizeof(rec));
	need_recovery = undo_commit = 0;
	ret = 0;
	if (F_ISSET(rep, REP_F_RECOVER_LOG)) {
		need_recovery = undo_commit = 1;
	} else {
		for (ret = __logc_get_record(logc, &lsn, &rec, DB_LAST);
		    ret == 0 && log_compare(&lsn, lsnp) > 0;
		    ret = __logc_get_record(logc, &lsn, &rec, DB_PREV)) {
			type = __rep_rectype(&rec);
			if (type == DB___txn_regop || type == DB___txn_ckp ||
			    type == DB___dbreg_register)
				need_recovery = 1;
			if (type == DB___txn_regop &&
			    __rep_regop_opcode(&rec) != TXN_ABORT) {
				undo_commit = 1;
				break;
			}
		}
		if (ret == DB_NOTFOUND)
			ret = 0;
		if (ret != 0)
			goto err;
	}

	if (!need_recovery) {
		if ((ret = __log_stable_lsn(env, &ckp)) == DB_NOTFOUND) {
			ZERO_LSN(ckp);
			ret = 0;
		}
		if (ret != 0)
			goto err;
		__rep_sync_msg(env, "Skip sync-up rec.  Truncate log to "
		    "[%lu][%lu], ckp [%lu][%lu]", (unsigned long)lsnp->file,
		    (unsigned long)lsnp->offset, (unsigned long)ckp.file,
		    (unsigned long)ckp.offset);
		ret = __log_truncate_to_lsn(env, lsnp, &ckp, trunclsnp);
	} else {
		ret = __env_recovery_run(env, NULL, lsnp, trunclsnp,
		    undo_commit, 0);
		if (ret == 0 && undo_commit)
			__rep_set_timestamp(env);
	}
	if (ret == 0)
		F_SET(env->rep_handle, DBREP_OPENFILES);

err:	DB_TRET(__logc_destroy(logc));
	return (ret);
}
