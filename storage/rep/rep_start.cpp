/*
 * rep/rep_start.cpp --
 *	Putting the local site into the master or the client role
 *	(DB_ENV->rep_start after its argument checks), and aborting the
 *	prepared transactions recovery restored when a site becomes client.
 *
 *	Both roles run under the message lockout; a role change also takes
 *	the API lockout, so no application operation and no message runs
 *	while the flags, the generation and the client state change.
 *	Becoming master starts a new generation (past every election
 *	generation seen), stores it in "__db.rep.gen" and announces it with
 *	NEWMASTER; becoming or staying client forgets the master and asks
 *	for one with NEWCLIENT.  A call that finds another thread inside
 *	rep_start, or a message lockout in progress, does nothing and says
 *	so with DB_REP_LOCKOUT.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"
#include "log/log_int.h"
#include "txn/txn_recover.h"
#include "env/env_int.h"
#include "txn/txn_int.h"

/* Flags kept through a role change. */
#define	REP_F_KEEP_CLIENT	(REP_F_APP_BASEAPI | REP_F_APP_REPMGR |	\
	REP_F_GROUP_ESTD | REP_F_INREPSTART | REP_F_NIMDBS_LOADED |	\
	REP_F_NOARCHIVE | REP_F_READY_API | REP_F_READY_MSG |		\
	REP_F_READY_OP | REP_F_RECOVER_MASK | REP_F_START_CALLED |	\
	REP_F_TALLY)
#define	REP_F_KEEP_MASTER	(REP_F_APP_BASEAPI | REP_F_APP_REPMGR |	\
	REP_F_GROUP_ESTD | REP_F_INREPSTART | REP_F_NIMDBS_LOADED |	\
	REP_F_READY_API | REP_F_READY_MSG | REP_F_READY_OP |		\
	REP_F_START_CALLED)

#define	REP_PREPARED_BATCH	50

int
__rep_discard_restored_prepared(ENV *env)
{
	DB_PREPLIST list[REP_PREPARED_BATCH];
	DB_TXNREGION *region;
	LOG *lp;
	REP *rep;
	uint32_t i, n, op;
	int ret;

	if (env->tx_handle == NULL)
		return (0);
	region = env->tx_handle->region;
	rep = env->rep_handle->region;
	lp = LOG_PRIMARY(env->lg_handle);
	ret = 0;
	for (op = DB_FIRST; region->stat.restored != 0; op = DB_NEXT) {
		DB_RET(__txn_collect_prepared(env, list, REP_PREPARED_BATCH,
		    &n, op));
		for (i = 0; i < n; ++i) {
			DB_RET(__txn_do_abort(list[i].txn));
			if (rep->op_cnt > 0)
				rep->op_cnt--;
			rep->max_prepare_lsn = lp->lsn;
			if (region->stat.restored > 0)
				region->stat.restored--;
		}
		if (n < REP_PREPARED_BATCH)
			break;
	}
	return (ret);
}

/* The transaction id of a log record, 0 outside a transaction. */
static uint32_t
__rep_rec_txnid(const DBT *rec)
{
	const uint8_t *p;

	if (rec->size < 8)
		return (0);
	p = (const uint8_t *)rec->data + 4;
	return ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
	    (uint32_t)p[3] << 24);
}

static uint32_t
__rep_rec_type(const DBT *rec)
{
	const uint8_t *p;

	if (rec->size < 4)
		return (0);
	p = (const uint8_t *)rec->data;
	return ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
	    (uint32_t)p[3] << 24);
}

/*
 * __rep_restore_prep --
 *	On a new master, re-create the prepared transactions of the log that
 *	no commit or abort resolved: walking back from the end of the log to
 *	the start of the last checkpoint's recovery, a commit record marks
 *	its transaction resolved; a prepare record of an unresolved one has
 *	its records replayed and becomes a prepared transaction again.
 */
static int
__rep_restore_prep(ENV *env, DB_THREAD_INFO *ip)
{
	DB_LOG *dblp;
	DB_LOGC *logc;
	DB_LSN ckp_lsn, first, lsn, start;
	DB_RECTXN_TABLE *table;
	DBT rec;
	REP *rep;
	TXN_CKP_ARGS *ckp;
	TXN_PREPARE_ARGS *pp;
	TXN_REGOP_ARGS *rp;
	uint32_t hi, lo, status, txnid;
	int ret;

	rep = env->rep_handle->region;
	dblp = env->lg_handle;
	table = NULL;
	if (IS_ZERO_LSN(rep->max_prepare_lsn)) {
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env, "restore_prep: No prepares. Skip.");
		return (0);
	}
	DB_RET(__log_cursor_create(env, &logc));
	memset(&rec, 0, sizeof(rec));
	if ((ret = __logc_get_record(logc, &first, &rec, DB_FIRST)) != 0) {
		__db_err(env, ret, "First record not found");
		goto err;
	}
	if (first.file > rep->max_prepare_lsn.file) {
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env,
			    "restore_prep: Prepare resolved. Skip");
		ZERO_LSN(rep->max_prepare_lsn);
		goto err;
	}
	if ((ret = __txn_last_ckp_lsn(env, &ckp_lsn)) == 0) {
		if ((ret = __logc_get_record(logc, &ckp_lsn, &rec,
		    DB_SET)) != 0) {
			__db_err(env, ret,
			    "Checkpoint record at LSN [%lu][%lu] not found",
			    (unsigned long)ckp_lsn.file,
			    (unsigned long)ckp_lsn.offset);
			goto err;
		}
		if ((ret = __txn_ckp_read(env, rec.data, rec.size,
		    &ckp)) != 0) {
			__db_err(env, ret,
			    "Invalid checkpoint record at [%lu][%lu]",
			    (unsigned long)ckp_lsn.file,
			    (unsigned long)ckp_lsn.offset);
			goto err;
		}
		start = ckp->ckp_lsn;
		__os_free(env, ckp);
		if ((ret = __logc_get_record(logc, &start, &rec,
		    DB_SET)) != 0) {
			__db_err(env, ret,
			    "Checkpoint LSN record [%lu][%lu] not found",
			    (unsigned long)start.file,
			    (unsigned long)start.offset);
			goto err;
		}
	} else if (ret == DB_NOTFOUND) {
		if ((ret = __logc_get_record(logc, &start, &rec,
		    DB_FIRST)) != 0) {
			if (ret == DB_NOTFOUND)
				ret = 0;
			else
				__db_err(env, ret,
				    "Attempt to get first log record failed");
			goto err;
		}
	} else
		goto err;

	/* The range of transaction ids the walk meets. */
	for (lsn = start; (lo = __rep_rec_txnid(&rec)) == 0;)
		if ((ret = __logc_get_record(logc, &lsn, &rec,
		    DB_NEXT)) != 0)
			goto notfound;
	if ((ret = __logc_get_record(logc, &lsn, &rec, DB_LAST)) != 0) {
		__db_err(env, ret, "Final log record not found");
		goto err;
	}
	while ((hi = __rep_rec_txnid(&rec)) == 0)
		if ((ret = __logc_get_record(logc, &lsn, &rec,
		    DB_PREV)) != 0)
			goto notfound;
	if ((ret = __db_rectxn_create(env, ip, lo < hi ? lo : hi,
	    lo < hi ? hi : lo, NULL, &table)) != 0)
		goto err;
	F_SET(dblp, DBLOG_RECOVER);
	for (ret = __logc_get_record(logc, &lsn, &rec, DB_LAST);
	    ret == 0 && log_compare(&lsn, &start) > 0;
	    ret = __logc_get_record(logc, &lsn, &rec, DB_PREV)) {
		txnid = __rep_rec_txnid(&rec);
		switch (__rep_rec_type(&rec)) {
		case DB___txn_regop:
			if ((ret = __txn_regop_read(env, rec.data, rec.size,
			    &rp)) != 0)
				break;
			if (__db_rectxn_find(env, table, txnid,
			    &status) == DB_NOTFOUND)
				ret = __db_rectxn_add(env, table, txnid,
				    rp->opcode, &lsn);
			__os_free(env, rp);
			break;
		case DB___txn_prepare:
			if ((ret = __txn_prepare_read(env, rec.data, rec.size,
			    &pp)) != 0)
				break;
			if (__db_rectxn_find(env, table, txnid,
			    &status) == DB_NOTFOUND) {
				if (pp->opcode == TXN_ABORT)
					ret = __db_rectxn_add(env, table,
					    txnid, pp->opcode, &lsn);
				else if ((ret = __rep_apply_txn_records(env,
				    ip, &pp->hdr.prev_lsn, &pp->locks)) == 0) {
					rep->op_cnt++;
					ret = __txn_restore_prepared(env,
					    &lsn, pp);
				}
			}
			__os_free(env, pp);
			break;
		default:
			break;
		}
		if (ret != 0)
			break;
	}
notfound:
	if (ret == DB_NOTFOUND)
		ret = 0;
err:	F_CLR(dblp, DBLOG_RECOVER);
	if (table != NULL)
		__db_rectxn_destroy(env, table);
	DB_TRET(__logc_destroy(logc));
	return (ret);
}

/*
 * Remove the bookkeeping database of the client role.  The start holds
 * the API lockout, so the ungated removal body is used.
 */
static int
__rep_bookkeeping_remove(ENV *env, DB_THREAD_INFO *ip)
{
	DB *dbp;
	DB_REP *db_rep;
	REP *rep;
	int ret;

	db_rep = env->rep_handle;
	rep = db_rep->region;
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	if (db_rep->bookkeeping_db != NULL) {
		(void)__db_handle_close(db_rep->bookkeeping_db, NULL,
		    DB_NOSYNC);
		db_rep->bookkeeping_db = NULL;
	}
	if ((ret = __db_handle_create(&dbp, env, 0)) == 0) {
		if (FLD_ISSET(rep->config_flags, DB_REP_CONF_IN_MEMORY))
			(void)__db_remove_and_close(dbp, ip, NULL, NULL,
			    REPDBNAME, 0);
		else
			(void)__db_remove_and_close(dbp, ip, NULL, REPDBNAME,
			    NULL, 0);
	}
	return (MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
}

/*
 * __rep_last_perm --
 *	A new master with leases: the log region's maximum permanent LSN
 *	becomes its last commit or checkpoint; a log without one owes a
 *	checkpoint and starts from [1][0].
 */
static int
__rep_last_perm(ENV *env, REP *rep, int *ckp_owedp)
{
	DB_LOGC *logc;
	DB_LSN lsn;
	LOG *lp;
	int ret;

	lp = LOG_PRIMARY(env->lg_handle);
	DB_RET(__log_cursor_create(env, &logc));
	ret = __rep_log_backup(env, rep, logc, &lsn);
	DB_TRET(__logc_destroy(logc));
	if (ret == 0)
		lp->max_perm_lsn = lsn;
	else if (ret == DB_NOTFOUND) {
		lp->max_perm_lsn.file = 1;
		lp->max_perm_lsn.offset = 0;
		*ckp_owedp = 1;
		ret = 0;
	}
	return (ret);
}

/*
 * REP_START --
 *	One call of DB_ENV->rep_start, handed from phase to phase of
 *	__rep_start_int.  ret is its result so far; the flags say what the
 *	exits must give back: region_mtx held (locked), the API lockout
 *	(api_locked), the cache's sync stopped (sync_intr), INREPSTART set
 *	(started), the caller's cdata copied (cdata_copied); event is the
 *	event to tell the application at the end.
 *
 *	Phases:
 *	  lock out  under region_mtx: one role change at a time, messages
 *	            locked out, and the API too when the role changes
 *	  client    become (or stay) a client and announce it
 *	  master    a new generation (on a role change), the leases, the
 *	            master's flags and versions, then NEWMASTER and the
 *	            handles of the new role
 *	The exits, each running into the next: errlock (messages and API
 *	let in again, region_mtx held), unlock_out, out, leave.
 */
typedef struct __rep_start {
	ENV *env;
	DB_REP *db_rep;
	REP *rep;
	LOG *lp;
	DB_THREAD_INFO *ip;
	DBT *cdata;
	uint32_t role, event;
	int api_locked, cdata_copied, ckp_owed, locked, role_chg, started;
	int sync_intr;
	int ret;
} REP_START;

/* What a phase ends in: the next phase, or the exit to take. */
typedef enum {
	RS_NEXT, RS_ERRLOCK, RS_UNLOCK_OUT, RS_OUT, RS_LEAVE
} rep_start_step;

/*
 * Lock out: flush the log, then under region_mtx refuse a second role
 * change or a lockout in progress, lock out messages, refuse to become
 * master during internal init, and lock out the API when the role
 * changes.  Returns with region_mtx held when it returns RS_NEXT.
 */
static rep_start_step
__rep_start_lock_out(REP_START *s)
{
	ENV *env;
	REP *rep;

	env = s->env;
	rep = s->rep;
	if ((s->ret = __log_flush_to_lsn(env, NULL)) != 0)
		return (RS_OUT);
	if ((s->ret = __rep_region_lock(env, rep)) != 0)
		return (RS_OUT);
	s->locked = 1;
	if (F_ISSET(rep, REP_F_INREPSTART)) {
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env, "Thread already in rep_start");
		__db_errx(env,
		    "DB_ENV->rep_start: another thread is changing the role");
		s->ret = DB_REP_LOCKOUT;
		return (RS_UNLOCK_OUT);
	}
	F_SET(rep, REP_F_INREPSTART);
	s->started = 1;
	if (F_ISSET(rep, REP_F_READY_MSG)) {
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env, "Thread already in msg lockout");
		__db_errx(env,
		    "DB_ENV->rep_start: a replication lockout is in progress");
		s->ret = DB_REP_LOCKOUT;
		return (RS_UNLOCK_OUT);
	}
	if ((s->ret = __rep_lock_out_messages(env, rep, 0)) != 0) {
		s->locked = 0;
		return (RS_OUT);
	}
	if (s->role == DB_REP_MASTER &&
	    F_ISSET(rep, REP_F_RECOVER_LOG | REP_F_RECOVER_PAGE)) {
		__db_errx(env,
		    "DB_ENV->rep_start: Cannot become master during internal init");
		s->ret = DB_REP_UNAVAIL;
		return (RS_ERRLOCK);
	}
	s->role_chg =
	    (s->role == DB_REP_MASTER && !F_ISSET(rep, REP_F_MASTER)) ||
	    (s->role == DB_REP_CLIENT && !F_ISSET(rep, REP_F_CLIENT));
	if (s->role_chg) {
		if ((s->ret = __rep_lock_out_api(env, rep)) != 0) {
			s->locked = 0;
			return (RS_OUT);
		}
		s->api_locked = 1;
	}
	return (RS_NEXT);
}

/*
 * Client (region_mtx held): a new client forgets its master and speaks
 * the version of its oldest log; leases start over; restored prepared
 * transactions go; the client expects the record after its log's end;
 * messages and the API are let in again and NEWCLIENT is broadcast.
 */
static rep_start_step
__rep_start_client(REP_START *s)
{
	ENV *env;
	LOG *lp;
	REP *rep;
	uint32_t oldvers;
	int t_ret;

	env = s->env;
	rep = s->rep;
	lp = s->lp;
	if (s->role_chg)
		rep->master_id = DB_EID_INVALID;
	if (s->role_chg && __log_oldest_version(env, &oldvers) == 0) {
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env,
			    "rep_start: Found old version log %d",
			    (int)oldvers);
		if (oldvers >= DB_LOGVERSION_MIN &&
		    __rep_log_to_rep_version(oldvers) != 0) {
			__log_set_file_version(env, oldvers);
			rep->version = __rep_log_to_rep_version(oldvers);
		}
	}
	rep->flags = (rep->flags & REP_F_KEEP_CLIENT) | REP_F_CLIENT;
	DB_DEBUG_ASSERT(env, REP_ROLE_SOUND(rep) &&
	    MUTEX_IS_OWNED(env, rep->region_mtx));
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE) &&
	    (s->role_chg || !F_ISSET(rep, REP_F_START_CALLED))) {
		(void)__rep_lease_expire(env);
		__rep_lease_duration(rep->lease_timeout,
		    rep->skew_fast, rep->skew_slow, 0,
		    &rep->elect.lease_duration);
		__rep_lease_table_free(env);
	}
	s->locked = 0;
	if ((s->ret = __rep_region_unlock(env, rep)) != 0)
		return (RS_OUT);
	if ((s->ret = __rep_discard_restored_prepared(env)) != 0) {
		if ((t_ret = __rep_region_lock(env, rep)) != 0) {
			s->ret = t_ret;
			return (RS_OUT);
		}
		s->locked = 1;
		return (RS_ERRLOCK);
	}
	if (s->role_chg) {
		(void)__rep_bookkeeping_remove(env, s->ip);
		/* The client expects the record after its log's end. */
		if ((s->ret = MUTEX_LOCK(env, rep->bookkeeping_mtx)) != 0)
			return (RS_OUT);
		lp->ready_lsn = lp->lsn;
		ZERO_LSN(rep->waiting_lsn);
		ZERO_LSN(rep->max_wait_lsn);
		rep->wait_ts = rep->request_min;
		if ((s->ret = MUTEX_UNLOCK(env, rep->bookkeeping_mtx)) != 0)
			return (RS_OUT);
		s->event = DB_EVENT_REP_CLIENT;
	}
	if ((s->ret = __rep_region_lock(env, rep)) != 0)
		return (RS_OUT);
	F_CLR(rep, REP_F_READY_MSG);
	if (s->api_locked)
		F_CLR(rep, REP_F_READY_API | REP_F_READY_OP);
	s->api_locked = 0;
	if ((s->role_chg || rep->master_id == DB_EID_INVALID) &&
	    F_ISSET(env, ENV_PRIVATE))
		rep->gen = 0;
	if ((s->ret = __rep_region_unlock(env, rep)) != 0)
		return (RS_OUT);
	if (s->cdata == NULL ||
	    (s->ret = __dbt_usercopy(env, s->cdata)) == 0) {
		s->cdata_copied = s->cdata != NULL;
		(void)__rep_send_message(env, DB_EID_BROADCAST,
		    REP_NEWCLIENT, NULL, s->cdata, 0, 0);
	}
	return (RS_OUT);
}

/*
 * Master, new generation (a role change, region_mtx held): stop the
 * cache's sync, close the client's bookkeeping, and take a generation
 * past every one seen (with leases, only an elected site may); it is
 * written to the generation file unless replication is in memory.
 */
static rep_start_step
__rep_start_master_gen(REP_START *s)
{
	ENV *env;
	REP *rep;

	env = s->env;
	rep = s->rep;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	(void)env->dbenv->memp_set_config(env->dbenv, DB_MEMP_STOP_SYNC, 1);
	s->sync_intr = 1;
	s->locked = 0;
	if ((s->ret = __rep_region_unlock(env, rep)) != 0)
		return (RS_OUT);
	(void)__rep_close_bookkeeping(env);
	if ((s->ret = __rep_region_lock(env, rep)) != 0)
		return (RS_OUT);
	s->locked = 1;
	rep->gen++;
	if (rep->gen < rep->egen)
		rep->gen = rep->egen;
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE) &&
	    !F_ISSET(rep, REP_F_MASTERELECT)) {
		__db_errx(env,
	    "rep_start: Cannot become master without being elected when using leases.");
		s->ret = EINVAL;
		return (RS_ERRLOCK);
	}
	if (F_ISSET(rep, REP_F_MASTERELECT)) {
		__rep_election_finished(env, rep, 0);
		F_CLR(rep, REP_F_MASTERELECT);
	}
	if (rep->egen <= rep->gen)
		rep->egen = rep->gen + 1;
	if (__rep_verbose_on(env, DB_VERB_REP_MISC))
		__rep_verbose_msg(env, "New master gen %lu, egen %lu",
		    (unsigned long)rep->gen, (unsigned long)rep->egen);
	if (!FLD_ISSET(rep->config_flags, DB_REP_CONF_IN_MEMORY)) {
		if ((s->ret = __rep_gen_file_write(env, rep, rep->gen)) != 0)
			return (RS_ERRLOCK);
	} else if (__rep_verbose_on(env, DB_VERB_REP_MISC))
		__rep_verbose_msg(env,
	    "Appointed new master while running in-memory replication.");
	return (RS_NEXT);
}

/*
 * Master, established (region_mtx held, given up at the end): with
 * leases, no grant of ours may be outstanding, and the lease table is
 * made for the group; then the site is the master of an established
 * group at the current versions, and messages are let in again.
 */
static rep_start_step
__rep_start_master_establish(REP_START *s)
{
	ENV *env;
	REP *rep;

	env = s->env;
	rep = s->rep;
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE) &&
	    (s->role_chg || !F_ISSET(rep, REP_F_START_CALLED))) {
		if (__rep_islease_granted(env)) {
			__db_errx(env,
		    "rep_start: Cannot become master with outstanding lease granted.");
			s->ret = EINVAL;
			return (RS_ERRLOCK);
		}
		/* The last permanent record is what leases must cover. */
		if ((s->ret = __rep_last_perm(env, rep, &s->ckp_owed)) != 0)
			return (RS_ERRLOCK);
		__rep_lease_duration(rep->lease_timeout, rep->skew_fast,
		    rep->skew_slow, 1, &rep->elect.lease_duration);
		/*
		 * One entry per site the application says the group has: a
		 * peer's vote can name any group size, and must not choose
		 * how much of the region the table takes.
		 */
		if ((s->ret = __rep_lease_table_alloc(env,
		    rep->config_nsites > 0 ? (uint32_t)rep->config_nsites :
		    1)) != 0)
			return (RS_ERRLOCK);
	}
	rep->master_id = rep->eid;
	rep->stat.master_changes++;
	if (!F_ISSET(rep, REP_F_GROUP_ESTD) &&
	    __rep_verbose_on(env, DB_VERB_REP_MISC))
		__rep_verbose_msg(env, "Establishing group as master.");
	rep->flags = (rep->flags & REP_F_KEEP_MASTER) |
	    REP_F_MASTER | REP_F_GROUP_ESTD | REP_F_NIMDBS_LOADED;
	DB_DEBUG_ASSERT(env, REP_ROLE_SOUND(rep) &&
	    MUTEX_IS_OWNED(env, rep->region_mtx));
	if (__rep_verbose_on(env, DB_VERB_REP_MISC))
		__rep_verbose_msg(env, "rep_start: Old log version was %lu",
		    (unsigned long)s->lp->persist.version);
	if (s->lp->persist.version != DB_LOGVERSION &&
	    (s->ret = __env_recovery_table_init(env, DB_LOGVERSION)) != 0)
		return (RS_ERRLOCK);
	rep->version = DB_REPVERSION;
	F_CLR(rep, REP_F_READY_MSG);
	s->locked = 0;
	if ((s->ret = __rep_region_unlock(env, rep)) != 0)
		return (RS_OUT);
	return (RS_NEXT);
}

/*
 * Master, announced: broadcast NEWMASTER at the log's end; a new master
 * restores prepared transactions, marks or closes the client's handles,
 * reclaims transaction ids, lets the API in again, restarts the cache's
 * sync and takes a checkpoint the leases are owed.
 */
static rep_start_step
__rep_start_master_announce(REP_START *s)
{
	DB_LSN end;
	ENV *env;
	LOG *lp;
	REP *rep;
	int t_ret, u_ret;

	env = s->env;
	rep = s->rep;
	lp = s->lp;
	if ((s->ret = MUTEX_LOCK(env, lp->region_mutex)) != 0)
		return (RS_OUT);
	end = lp->lsn;
	if ((s->ret = MUTEX_UNLOCK(env, lp->region_mutex)) != 0)
		return (RS_OUT);
	(void)__rep_send_message(env, DB_EID_BROADCAST, REP_NEWMASTER, &end,
	    NULL, 0, 0);
	if (!s->role_chg)
		return (RS_OUT);

	s->event = DB_EVENT_REP_MASTER;
	if (env->tx_handle != NULL &&
	    env->tx_handle->region->stat.restored == 0 &&
	    (t_ret = __rep_restore_prep(env, s->ip)) != 0 && s->ret == 0)
		s->ret = t_ret;
	if (env->tx_handle != NULL &&
	    env->tx_handle->region->stat.restored != 0)
		t_ret = __dbreg_mark_all_restored(env);
	else {
		t_ret = __dbreg_revoke_all_ids(env, 0);
		if (t_ret == 0 &&
		    (t_ret = __dbreg_close_all_files(env, 0)) == 0)
			F_CLR(s->db_rep, DBREP_OPENFILES);
	}
	if (t_ret != 0 && s->ret == 0)
		s->ret = t_ret;
	if ((t_ret = __txn_region_lock(env)) == 0) {
		t_ret = __txn_reclaim_id_space(env);
		if ((u_ret = __txn_region_unlock(env)) != 0 && t_ret == 0)
			t_ret = u_ret;
	}
	if (t_ret != 0 && s->ret == 0)
		s->ret = t_ret;
	if ((t_ret = __rep_region_lock(env, rep)) != 0) {
		s->ret = t_ret;
		return (RS_OUT);
	}
	F_CLR(rep, REP_F_READY_API | REP_F_READY_OP);
	s->api_locked = 0;
	if ((t_ret = __rep_region_unlock(env, rep)) != 0) {
		s->ret = t_ret;
		return (RS_OUT);
	}
	(void)env->dbenv->memp_set_config(env->dbenv, DB_MEMP_STOP_SYNC, 0);
	s->sync_intr = 0;
	if (s->ret == 0 && s->ckp_owed)
		s->ret = __txn_take_checkpoint(env, 0, 0, DB_FORCE);
	return (RS_OUT);
}

/*
 * The exits, from the one step names on: errlock lets messages and the
 * API in again and restarts the cache's sync (region_mtx held);
 * unlock_out gives up region_mtx; out marks the start called (on
 * success) and INREPSTART cleared, and tells the application its new
 * role; leave frees the copied cdata and leaves the environment.
 */
static int
__rep_start_exit(REP_START *s, rep_start_step step)
{
	ENV *env;
	REP *rep;
	int t_ret;

	env = s->env;
	rep = s->rep;
	DB_DEBUG_ASSERT(env, (step != RS_ERRLOCK && step != RS_UNLOCK_OUT) ||
	    MUTEX_IS_OWNED(env, rep->region_mtx));
	if (step == RS_ERRLOCK) {
		F_CLR(rep, REP_F_READY_MSG);
		if (s->api_locked)
			F_CLR(rep, REP_F_READY_API | REP_F_READY_OP);
		s->api_locked = 0;
		if (s->sync_intr)
			(void)env->dbenv->memp_set_config(env->dbenv,
			    DB_MEMP_STOP_SYNC, 0);
		step = RS_UNLOCK_OUT;
	}
	if (step == RS_UNLOCK_OUT) {
		s->locked = 0;
		if ((t_ret = __rep_region_unlock(env, rep)) != 0) {
			s->ret = t_ret;
			step = RS_LEAVE;
		} else
			step = RS_OUT;
	}
	if (step == RS_OUT) {
		if (s->locked)
			(void)__rep_region_unlock(env, rep);
		if (__rep_region_lock(env, rep) == 0) {
			if (s->ret == 0)
				F_SET(rep, REP_F_START_CALLED);
			if (s->started)
				F_CLR(rep, REP_F_INREPSTART);
			(void)__rep_region_unlock(env, rep);
		}
		if (s->event != 0)
			__rep_event_notify(env, s->event, NULL);
	}
	if (s->cdata_copied)
		__dbt_userfree(env, s->cdata, NULL, NULL);
	ENV_LEAVE(env, s->ip);
	return (s->ret);
}

/*
 * __rep_start_int --
 *	Start (or restart) replication in the role flags names: the phases
 *	and exits listed at REP_START.
 */
int
__rep_start_int(ENV *env, DBT *cdata, uint32_t flags)
{
	REP_START s;
	rep_start_step step;

	memset(&s, 0, sizeof(s));
	s.env = env;
	s.db_rep = env->rep_handle;
	s.rep = s.db_rep->region;
	s.cdata = cdata;
	s.role = flags & (DB_REP_CLIENT | DB_REP_MASTER);

	if (FLD_ISSET(s.rep->config_flags, DB_REP_CONF_LEASE) &&
	    s.rep->lease_timeout == 0) {
		__db_errx(env,
		"DB_ENV->rep_start: must call DB_ENV->rep_set_timeout for leases first");
		return (EINVAL);
	}
	DB_RET(__env_enter(env, &s.ip));
	s.lp = LOG_PRIMARY(env->lg_handle);

	step = __rep_start_lock_out(&s);
	if (step == RS_NEXT && s.role == DB_REP_CLIENT)
		step = __rep_start_client(&s);
	if (step == RS_NEXT && s.role_chg)
		step = __rep_start_master_gen(&s);
	if (step == RS_NEXT)
		step = __rep_start_master_establish(&s);
	if (step == RS_NEXT)
		step = __rep_start_master_announce(&s);
	return (__rep_start_exit(&s, step));
}
