/*
 * rep/rep_dispatch.cpp --
 *	Incoming messages (the body of DB_ENV->rep_process_message): the
 *	control header in any accepted form, the version and generation
 *	rules, the message lockout, the dispatch table with the handling
 *	that lives here (ALIVE, ALIVE_REQ, DUPMASTER, FILE_FAIL, MASTER_REQ,
 *	NEWCLIENT, NEWMASTER, NEWSITE, REREQUEST, START_SYNC); adopting a new
 *	master; starting from an empty log; and the pacing of requests.
 *
 *	Everything a peer sends is outside input.  The control part is read
 *	into a private copy (a version-3 peer's INIT flag is translated
 *	there, never in the caller's buffer); a header whose version, log
 *	version or type is outside what this site speaks, a body too short
 *	for its structure, and a lease flag sent to a site without leases
 *	are refused with EINVAL for that message alone: nothing panics the
 *	environment.  Messages that remove data on the client (UPDATE,
 *	VERIFY_FAIL, FILE_FAIL) are taken only from the current master.
 *
 *	Each message is counted in msg_th for its whole run, except those
 *	refused for their header, which never are.  Lock order:
 *	bookkeeping_mtx before region_mtx; the log region's mutex alone;
 *	checkpoint_mtx with no other replication mutex; none across a send.
 *
 *	__rep_dispatch_message runs in five named phases (versions, the
 *	lockout, generations, the handler of the type, the end), listed at
 *	REP_MSG; each handler of more than a call is a function of its own.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"
#include "log/log_int.h"
#include "mp/mp_int.h"
#include "env/env_int.h"

#include <time.h>

#define	NS_PER_SEC	1000000000L

/* ---- Time helpers (monotonic seconds and nanoseconds). ---- */

void
__rep_timespec_add(db_timespec *t, const db_timespec *d)
{
	t->tv_sec += d->tv_sec;
	t->tv_nsec += d->tv_nsec;
	if (t->tv_nsec >= NS_PER_SEC) {
		t->tv_sec++;
		t->tv_nsec -= NS_PER_SEC;
	}
}

int
__rep_timespec_cmp(const db_timespec *a, const db_timespec *b)
{
	if (a->tv_sec != b->tv_sec)
		return (a->tv_sec < b->tv_sec ? -1 : 1);
	if (a->tv_nsec != b->tv_nsec)
		return (a->tv_nsec < b->tv_nsec ? -1 : 1);
	return (0);
}

/* ---- Pacing. ---- */

/* Caller holds bookkeeping_mtx. */
int
__rep_request_due(ENV *env, REP *rep)
{
	db_timespec now, due;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->bookkeeping_mtx));
	__os_gettime(env, &now, 1);
	due = rep->rcvd_ts;
	__rep_timespec_add(&due, &rep->wait_ts);
	if (__rep_timespec_cmp(&now, &due) < 0)
		return (0);
	__rep_timespec_add(&rep->wait_ts, &rep->wait_ts);
	if (__rep_timespec_cmp(&rep->wait_ts, &rep->request_max) > 0)
		rep->wait_ts = rep->request_max;
	rep->rcvd_ts = now;
	return (1);
}

int
__rep_skip_message(ENV *env, REP *rep, int eid, uint32_t rectype)
{
	int due;

	if (F_ISSET(rep, REP_F_CLIENT) && (rectype == REP_ALL_REQ ||
	    rectype == REP_LOG_REQ || rectype == REP_PAGE_REQ ||
	    rectype == REP_VERIFY_REQ))
		due = 1;
	else {
		DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
		due = __rep_request_due(env, rep);
		DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	}
	if (!due || rectype == REP_MASTER_REQ)
		return (0);
	if (rep->master_id == DB_EID_INVALID)
		(void)__rep_send_message(env, DB_EID_BROADCAST,
		    REP_MASTER_REQ, NULL, NULL, 0, 0);
	else if (eid == rep->master_id)
		return (__rep_resend_request(env, 0));
	else if (F_ISSET(rep, REP_F_CLIENT))
		(void)__rep_send_message(env, eid, REP_REREQUEST, NULL, NULL,
		    0, 0);
	return (0);
}

int
__rep_resend_request(ENV *env, int rereq)
{
	DB_LSN lsn;
	REP *rep;
	uint32_t gapflags, repflags, type;
	int master, ret;

	rep = env->rep_handle->region;
	ret = 0;
	type = REP_INVALID;
	repflags = 0;
	ZERO_LSN(lsn);
	gapflags = rereq ? REP_GAP_REREQUEST : 0;
	if (F_ISSET(rep, REP_F_DELAY))
		return (0);
	if (F_ISSET(rep, REP_F_RECOVER_VERIFY)) {
		DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
		lsn = rep->verify_lsn;
		DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
		if (!IS_ZERO_LSN(lsn)) {
			type = REP_VERIFY_REQ;
			repflags = DB_REP_REREQUEST;
		}
	} else if (F_ISSET(rep, REP_F_RECOVER_UPDATE))
		type = REP_UPDATE_REQ;
	else if (F_ISSET(rep, REP_F_RECOVER_PAGE)) {
		DB_RET(__rep_region_lock(env, rep));
		ret = __rep_page_gap_request(env, rep, NULL, gapflags);
		DB_TRET(__rep_region_unlock(env, rep));
		return (ret);
	} else {
		DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
		ret = __rep_request_log_gap(env, rep, NULL, gapflags);
		DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
		return (ret);
	}
	if (type != REP_INVALID) {
		master = rep->master_id;
		if (master == DB_EID_INVALID)
			(void)__rep_send_message(env, DB_EID_BROADCAST,
			    REP_MASTER_REQ, NULL, NULL, 0, 0);
		else
			(void)__rep_send_message(env, master, type,
			    IS_ZERO_LSN(lsn) ? NULL : &lsn, NULL, 0, repflags);
	}
	return (ret);
}

/* ---- Adopting a master. ---- */

int
__rep_init_from_empty_log(ENV *env, int master)
{
	REP *rep;

	rep = env->rep_handle->region;
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	DB_RET(__rep_region_lock(env, rep));
	rep->wait_ts = rep->request_min;
	F_CLR(rep, REP_F_RECOVER_VERIFY);
	F_SET(rep, REP_F_RECOVER_UPDATE);
	if (F_ISSET(rep, REP_F_DELAY)) {
		DB_RET(__rep_region_unlock(env, rep));
		return (MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	}
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_NOAUTOINIT)) {
		F_CLR(rep, REP_F_NOARCHIVE | REP_F_READY_API | REP_F_READY_OP |
		    REP_F_RECOVER_MASK);
		DB_RET(__rep_region_unlock(env, rep));
		DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
		return (DB_REP_JOIN_FAILURE);
	}
	DB_RET(__rep_region_unlock(env, rep));
	DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	(void)__rep_send_message(env, master, REP_UPDATE_REQ, NULL, NULL, 0,
	    0);
	return (0);
}

/* The first record of the client's log; DB_NOTFOUND for an empty log. */
static int
__rep_first_lsn(ENV *env, DB_LSN *lsnp)
{
	DB_LOGC *logc;
	DBT dbt;
	int ret;

	DB_RET(__log_cursor_create(env, &logc));
	memset(&dbt, 0, sizeof(dbt));
	ret = __logc_get_record(logc, lsnp, &dbt, DB_FIRST);
	DB_TRET(__logc_destroy(logc));
	return (ret);
}

int
__rep_adopt_master(ENV *env, const __rep_control_args *rp, int eid)
{
	DB_LOGC *logc;
	DB_LSN first, lsn;
	DB_REP *db_rep;
	LOG *lp;
	REP *rep;
	int change, due, locked_out, ret;

	db_rep = env->rep_handle;
	rep = db_rep->region;
	lp = LOG_PRIMARY(env->lg_handle);
	locked_out = 0;
	ret = 0;

	DB_RET(__rep_region_lock(env, rep));
	change = rp->gen != rep->gen || eid != rep->master_id;
	F_CLR(rep, REP_F_EPHASE0);
	if (!change) {
		__rep_election_finished(env, rep, 1);
		DB_RET(__rep_region_unlock(env, rep));
		DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
		lsn = lp->ready_lsn;
		due = __rep_request_due(env, rep);
		DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
		if (due && (F_ISSET(rep, REP_F_SYNC_MASK) ||
		    log_compare(&lsn, &rp->lsn) < 0)) {
			ret = __rep_resend_request(env, 0);
			if (ret != 0 && __rep_verbose_on(env, DB_VERB_REP_MISC))
				__rep_verbose_msg(env, "resend_req ret is %lu",
				    (unsigned long)ret);
		}
		if (!F_ISSET(rep, REP_F_SYNC_MASK)) {
			DB_RET(__rep_region_lock(env, rep));
			F_CLR(rep, REP_F_NOARCHIVE);
			DB_RET(__rep_region_unlock(env, rep));
		}
		return (ret);
	}
	if (F_ISSET(rep, REP_F_READY_MSG))
		return (__rep_region_unlock(env, rep));
	if ((ret = __rep_lock_out_messages(env, rep, 1)) != 0) {
		__rep_lockout_abandon(env, rep, REP_F_READY_MSG);
		return (ret);
	}
	locked_out = 1;
	(void)env->dbenv->memp_set_config(env->dbenv, DB_MEMP_STOP_SYNC, 1);
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE)) {
		uint32_t usecs;

		if ((usecs = __rep_lease_wait_time(env)) != 0) {
			DB_RET(__rep_region_unlock(env, rep));
			__os_yield(env, usecs / 1000000, usecs % 1000000);
			DB_RET(__rep_region_lock(env, rep));
			F_SET(rep, REP_F_LEASE_EXPIRED);
		}
	}
	if ((ret = __env_recovery_table_init(env, rp->log_version)) != 0)
		goto errlocked;
	DB_RET(__rep_region_unlock(env, rep));

	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	__os_gettime(env, &rep->rcvd_ts, 1);
	rep->wait_ts = rep->request_min;
	ZERO_LSN(rep->verify_lsn);
	ZERO_LSN(rep->prev_ckp);
	ZERO_LSN(rep->waiting_lsn);
	ZERO_LSN(rep->max_wait_lsn);
	if (db_rep->bookkeeping_db == NULL &&
	    (ret = __rep_bookkeeping_open(env, 0, 0)) != 0) {
		(void)MUTEX_UNLOCK(env, rep->bookkeeping_mtx);
		goto err;
	}
	if ((ret = __rep_region_lock(env, rep)) != 0) {
		(void)MUTEX_UNLOCK(env, rep->bookkeeping_mtx);
		return (ret);
	}
	if (F_ISSET(rep, REP_F_READY_API | REP_F_READY_OP)) {
		ret = __rep_init_teardown(env, rep, 1);
		F_CLR(rep, REP_F_ABBREVIATED | REP_F_READY_API |
		    REP_F_READY_OP | REP_F_RECOVER_MASK);
	}
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	if (ret != 0)
		goto errlocked;
	DB_RET(__rep_region_unlock(env, rep));

	if ((ret = __db_truncate_records(db_rep->bookkeeping_db, NULL, NULL,
	    NULL)) != 0)
		goto err;

	DB_RET(__rep_region_lock(env, rep));
	rep->stat.queued_now = 0;
	__rep_election_finished(env, rep, 1);
	if (__rep_verbose_on(env, DB_VERB_REP_MISC))
		__rep_verbose_msg(env, "Updating gen from %lu to %lu from master %d",
		    (unsigned long)rep->gen, (unsigned long)rp->gen, eid);
	rep->gen = rp->gen;
	if ((ret = __rep_gen_file_write(env, rep, rep->gen)) != 0)
		goto errlocked;
	if (rep->egen <= rep->gen)
		rep->egen = rep->gen + 1;
	rep->master_id = eid;
	rep->stat.master_changes++;
	rep->stat.startup_complete = 0;
	__log_set_file_version(env, rp->log_version);
	rep->version = rp->rep_version;
	if (__rep_verbose_on(env, DB_VERB_REP_MISC))
		__rep_verbose_msg(env, "egen: %lu. rep version %lu",
		    (unsigned long)rep->egen, (unsigned long)rep->version);
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_DELAYCLIENT))
		F_SET(rep, REP_F_DELAY);
	F_SET(rep, REP_F_NOARCHIVE | REP_F_RECOVER_VERIFY);
	F_CLR(rep, REP_F_READY_MSG);
	locked_out = 0;
	(void)env->dbenv->memp_set_config(env->dbenv, DB_MEMP_STOP_SYNC, 0);
	DB_RET(__rep_region_unlock(env, rep));

	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	lsn = lp->ready_lsn;
	DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));

	if (IS_ZERO_LSN(lsn) || (lsn.file == 1 && lsn.offset == 0))
		goto empty;
	if (rp->lsn.file < lsn.file) {
		ret = __rep_first_lsn(env, &first);
		if (ret == DB_NOTFOUND || (ret == 0 &&
		    rp->lsn.file < first.file))
			goto notfound;
		if (ret != 0)
			goto err;
	}
	if ((ret = __log_cursor_create(env, &logc)) != 0)
		goto err;
	ret = __rep_log_backup(env, rep, logc, &lsn);
	DB_TRET(__logc_destroy(logc));
	if (ret == DB_NOTFOUND)
		goto notfound;
	if (ret != 0)
		goto err;
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	rep->verify_lsn = lsn;
	__os_gettime(env, &rep->rcvd_ts, 1);
	rep->wait_ts = rep->request_min;
	DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	if (!F_ISSET(rep, REP_F_DELAY))
		(void)__rep_send_message(env, eid, REP_VERIFY_REQ, &lsn, NULL,
		    0, DB_REP_ANYWHERE);
	return (DB_REP_ELECTED_MASTER);

notfound:
	if (__rep_verbose_on(env, DB_VERB_REP_MISC))
		__rep_verbose_msg(env, "No commit or ckp found.  Truncate log.");
	if (lp->db_log_inmemory) {
		ZERO_LSN(lsn);
		DB_RET(MUTEX_LOCK(env, lp->region_mutex));
		ret = __log_zero_from_lsn(env, &lsn);
		DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
	} else {
		lsn.file = 1;
		lsn.offset = 0;
		ret = __log_truncate_to_lsn(env, &lsn, NULL, NULL);
	}
	if (ret != 0 && ret != DB_NOTFOUND)
		return (ret);
	/* The emptied log is where the client's records begin again. */
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	lp->ready_lsn = lp->lsn;
	DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	DB_RET(__rep_region_lock(env, rep));
	__rep_set_timestamp(env);
	DB_RET(__rep_region_unlock(env, rep));
empty:
	if ((ret = __rep_init_from_empty_log(env, eid)) != 0)
		goto err;
	return (DB_REP_ELECTED_MASTER);

err:	DB_RET(__rep_region_lock(env, rep));
errlocked:
	if (locked_out) {
		F_CLR(rep, REP_F_READY_MSG);
		(void)env->dbenv->memp_set_config(env->dbenv,
		    DB_MEMP_STOP_SYNC, 0);
	}
	F_CLR(rep, REP_F_DELAY | REP_F_READY_API | REP_F_READY_OP |
	    REP_F_RECOVER_MASK);
	DB_TRET(__rep_region_unlock(env, rep));
	return (ret);
}

/* ---- The dispatcher. ---- */

/* The egen an ALIVE or MASTER_REQ answer carries. */
static void
__rep_egen_body(ENV *env, REP *rep, uint32_t egen, uint8_t *buf, DBT *dbt)
{
	__rep_egen_args ea;
	size_t len;

	memset(dbt, 0, sizeof(*dbt));
	ea.egen = egen;
	if (rep->version >= DB_REPVERSION) {
		if (__rep_egen_encode(env, &ea, buf, __REP_EGEN_SIZE,
		    &len) != 0)
			return;
	} else {
		memcpy(buf, &egen, sizeof(egen));
		len = sizeof(egen);
	}
	dbt->data = buf;
	dbt->size = (uint32_t)len;
}

static int
__rep_end_lsn(ENV *env, DB_LSN *lsnp)
{
	LOG *lp;

	lp = LOG_PRIMARY(env->lg_handle);
	DB_RET(MUTEX_LOCK(env, lp->region_mutex));
	*lsnp = lp->lsn;
	return (MUTEX_UNLOCK(env, lp->region_mutex));
}

/* A client record on a site that is not a client. */
static int
__rep_not_client(ENV *env, REP *rep, int eid, __rep_control_args *rp)
{
	if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
		__rep_verbose_msg(env, "Client record received on master");
	if (!FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE)) {
		__rep_message_print(env, eid, rp, "rep_process_message", 0);
		(void)__rep_send_message(env, DB_EID_BROADCAST, REP_DUPMASTER,
		    NULL, NULL, 0, 0);
	}
	return (DB_REP_DUPMASTER);
}

/* A message that removes data is taken only from the current master. */
static int
__rep_from_master(ENV *env, REP *rep, int eid, const char *what)
{
	if (eid == rep->master_id && eid != DB_EID_INVALID)
		return (1);
	if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
		__rep_verbose_msg(env,
		    "%s from site %d, not the master %d: ignored", what, eid,
		    rep->master_id);
	return (0);
}

/* The environment lockout stamp of a request of internal init. */
static int
__rep_lockout_stamp(ENV *env, REP *rep)
{
	REGENV *renv;

	renv = (REGENV *)env->reginfo->primary;
	DB_RET(__rep_region_lock(env, rep));
	F_SET(renv, DB_REGENV_REPLOCKED);
	renv->op_timestamp = (int64_t)time(NULL);
	return (__rep_region_unlock(env, rep));
}

/*
 * Master and clean-up part of FILE_FAIL and NEWCLIENT.  region_mtx is held
 * on entry and again on a 0 return; on an error it is released, the
 * message lockout given back when the mutex could still be taken, so the
 * caller unlocks nothing.
 */
static int
__rep_cleanup_init(ENV *env, REP *rep, const char *msg)
{
	int ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->region_mtx));
	if ((ret = __rep_lock_out_messages(env, rep, 1)) != 0)
		goto abandon;
	if ((ret = __rep_region_unlock(env, rep)) != 0 ||
	    (ret = MUTEX_LOCK(env, rep->bookkeeping_mtx)) != 0)
		goto abandon;
	if ((ret = __rep_region_lock(env, rep)) != 0) {
		(void)MUTEX_UNLOCK(env, rep->bookkeeping_mtx);
		goto abandon;
	}
	if (F_ISSET(rep, REP_F_READY_API | REP_F_READY_OP)) {
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env, "%s", msg);
		rep->stat.filefail_cleanups++;
		ret = __rep_init_teardown(env, rep, 1);
		F_CLR(rep, REP_F_ABBREVIATED | REP_F_READY_API |
		    REP_F_READY_OP | REP_F_RECOVER_MASK);
	}
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	if (ret != 0) {
		F_CLR(rep, REP_F_READY_MSG);
		(void)__rep_region_unlock(env, rep);
	}
	return (ret);

abandon:
	__rep_lockout_abandon(env, rep, REP_F_READY_MSG);
	return (ret);
}

/*
 * REP_MSG --
 *	One incoming message, handed from phase to phase of
 *	__rep_dispatch_message.  rp is the private copy of the control
 *	header (translated from an old version in phase 1); gen, is_sync
 *	and savetime are what the region said when the message was counted
 *	in msg_th (counted), and are only read after that; do_sync and
 *	sync_lsn carry a START_SYNC's cache flush to the last phase, which
 *	runs it under checkpoint_mtx alone.
 *
 *	Phases:
 *	  1  __rep_msg_check_versions: replication and log versions
 *	  2  __rep_msg_admit: the message lockout; count it in msg_th
 *	  3  __rep_msg_check_generation: leases, generations, the group
 *	  4  __rep_msg_handle: the dispatch table, one handler per type
 *	  5  __rep_msg_finish: uncount, run a delayed sync, mark PERM
 */
typedef struct __rep_msg {
	ENV *env;
	REP *rep;
	DB_THREAD_INFO *ip;
	LOG *lp;
	__rep_control_args rp;
	DBT *rec;
	DB_LSN *ret_lsnp;
	int eid;

	uint32_t gen;
	int is_sync;
	int64_t savetime;
	int counted, do_sync;
	DB_LSN sync_lsn;
} REP_MSG;

/*
 * Before anything is entered: a control part with bytes, a header this
 * site can read (into rp: the caller's bytes stay as sent), and a record
 * that has bytes if it has a size.
 */
static int
__rep_msg_read_header(ENV *env, DBT *control, DBT *rec,
    __rep_control_args *rp)
{
	if (control == NULL || control->data == NULL || control->size == 0) {
		__db_errx(env,
		    "DB_ENV->rep_process_message: empty control part");
		return (EINVAL);
	}
	DB_RET(__rep_control_read(env, rp, (const uint8_t *)control->data,
	    control->size));
	if (rec->size != 0 && rec->data == NULL) {
		__db_errx(env,
		    "DB_ENV->rep_process_message: record without bytes");
		return (EINVAL);
	}
	return (0);
}

/*
 * Phase 1: the replication version (an older one's type is translated)
 * and the log version must be ones this site speaks.
 */
static int
__rep_msg_check_versions(REP_MSG *m)
{
	ENV *env;
	__rep_control_args *rp;
	uint32_t type;

	env = m->env;
	rp = &m->rp;
	if (rp->rep_version < DB_REPVERSION_MIN) {
		__db_errx(env,
		    "unsupported old replication message version %lu, minimum version %d",
		    (unsigned long)rp->rep_version, DB_REPVERSION_MIN);
		return (EINVAL);
	}
	if (rp->rep_version > DB_REPVERSION) {
		__db_errx(env,
		    "unexpected replication message version %lu, expected %d",
		    (unsigned long)rp->rep_version, DB_REPVERSION);
		return (EINVAL);
	}
	if (rp->rep_version < DB_REPVERSION) {
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env,
			    "Received record %lu with old rep version %lu",
			    (unsigned long)rp->rectype,
			    (unsigned long)rp->rep_version);
		type = __rep_type_from_old(rp->rep_version, rp->rectype);
		if (type == REP_INVALID) {
			__db_errx(env,
	    "DB_ENV->rep_process_message: unknown replication message: type %lu",
			    (unsigned long)rp->rectype);
			return (EINVAL);
		}
		rp->rectype = type;
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env,
			    "Converted to record %lu with old rep version %lu",
			    (unsigned long)rp->rectype,
			    (unsigned long)rp->rep_version);
	}
	if (rp->log_version < DB_LOGVERSION_MIN) {
		__db_errx(env,
		    "unsupported old replication log version %lu, minimum version %d",
		    (unsigned long)rp->log_version, DB_LOGVERSION_MIN);
		return (EINVAL);
	}
	if (rp->log_version > DB_LOGVERSION) {
		__db_errx(env, "unexpected log record version %lu, expected %d",
		    (unsigned long)rp->log_version, DB_LOGVERSION);
		return (EINVAL);
	}
	if (rp->log_version < DB_LOGVERSION &&
	    __rep_verbose_on(env, DB_VERB_REP_MSGS))
		__rep_verbose_msg(env,
		    "Received record %lu with old log version %lu",
		    (unsigned long)rp->rectype, (unsigned long)rp->log_version);
	return (0);
}

/*
 * Phase 2: under region_mtx, a message that races the lockout is ignored
 * (a client asks the sender to repeat a request); any other is counted
 * in msg_th and sees the generation, sync state and timestamp of now.
 * m->counted says which; a message not counted goes to phase 5 at once.
 */
static int
__rep_msg_admit(REP_MSG *m)
{
	ENV *env;
	REGENV *renv;
	REP *rep;
	__rep_control_args *rp;
	int ret;

	env = m->env;
	rep = m->rep;
	rp = &m->rp;
	renv = (REGENV *)env->reginfo->primary;
	DB_RET(__rep_region_lock(env, rep));
	if (F_ISSET(rep, REP_F_READY_MSG)) {
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env,
			    "Racing replication msg lockout, ignore message.");
		ret = FLD_ISSET(rp->ctlflags, REPCTL_PERM) ? DB_REP_IGNORE : 0;
		DB_RET(__rep_region_unlock(env, rep));
		if (F_ISSET(rep, REP_F_CLIENT) &&
		    (rp->rectype == REP_ALL_REQ ||
		    rp->rectype == REP_LOG_REQ ||
		    rp->rectype == REP_PAGE_REQ ||
		    rp->rectype == REP_VERIFY_REQ)) {
			rep->stat.requests_received++;
			rep->stat.requests_missed++;
			(void)__rep_send_message(env, m->eid, REP_REREQUEST,
			    NULL, NULL, 0, 0);
		}
		return (ret);
	}
	rep->msg_th++;
	m->counted = 1;
	m->gen = rep->gen;
	m->is_sync = F_ISSET(rep, REP_F_SYNC_MASK) ? 1 : 0;
	m->savetime = renv->rep_timestamp;
	rep->stat.msgs_processed++;
	return (__rep_region_unlock(env, rep));
}

/*
 * Phase 3: a lease flag, or a grant, sent to a site without leases means
 * the group is configured inconsistently: the message is refused (the
 * peer cannot make this site panic).  Then the generation rules: an old
 * generation is ignored, a newer one makes a master a duplicate and a
 * client adopt it or ask for the master.  *go_onp says whether the
 * message goes on to its handler.
 */
static int
__rep_msg_check_generation(REP_MSG *m, int *go_onp)
{
	ENV *env;
	REP *rep;
	__rep_control_args *rp;
	int due;

	env = m->env;
	rep = m->rep;
	rp = &m->rp;
	*go_onp = 0;
	DB_RET(__rep_lease_msg_check(env, rp));

	if (rp->gen < m->gen && rp->rectype != REP_ALIVE_REQ &&
	    rp->rectype != REP_NEWCLIENT && rp->rectype != REP_MASTER_REQ &&
	    rp->rectype != REP_DUPMASTER && rp->rectype != REP_VOTE1) {
		rep->stat.bad_gen_msgs++;
		return (FLD_ISSET(rp->ctlflags, REPCTL_PERM) ?
		    DB_REP_IGNORE : 0);
	}
	if (rp->gen > m->gen) {
		if (F_ISSET(rep, REP_F_MASTER)) {
			rep->stat.dupmaster_count++;
			if (!FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE) &&
			    rp->rectype != REP_DUPMASTER)
				(void)__rep_send_message(env, DB_EID_BROADCAST,
				    REP_DUPMASTER, NULL, NULL, 0, 0);
			return (DB_REP_DUPMASTER);
		}
		if (rp->rectype == REP_ALIVE || rp->rectype == REP_VOTE1 ||
		    rp->rectype == REP_VOTE2) {
			DB_RET(__rep_region_lock(env, rep));
			if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
				__rep_verbose_msg(env,
				    "Updating gen from %lu to %lu",
				    (unsigned long)m->gen,
				    (unsigned long)rp->gen);
			rep->master_id = DB_EID_INVALID;
			rep->gen = rp->gen;
			DB_RET(__rep_region_unlock(env, rep));
			if (rp->rectype == REP_ALIVE)
				(void)__rep_send_message(env, DB_EID_BROADCAST,
				    REP_MASTER_REQ, NULL, NULL, 0, 0);
		} else if (rp->rectype != REP_NEWMASTER) {
			DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
			due = __rep_request_due(env, rep);
			DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
			if (due)
				(void)__rep_send_message(env, DB_EID_BROADCAST,
				    REP_MASTER_REQ, NULL, NULL, 0, 0);
			return (0);
		}
	}
	if (FLD_ISSET(rp->ctlflags, REPCTL_GROUP_ESTD) &&
	    !F_ISSET(rep, REP_F_GROUP_ESTD)) {
		DB_RET(__rep_region_lock(env, rep));
		if (!F_ISSET(rep, REP_F_GROUP_ESTD) &&
		    __rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env,
			    "I am now part of an established group");
		F_SET(rep, REP_F_GROUP_ESTD);
		DB_RET(__rep_region_unlock(env, rep));
	}
	*go_onp = 1;
	return (0);
}

/* ---- Phase 4: the guards a handler starts with. ---- */

/*
 * A request that a client in sync does not answer: skipped, with *retp
 * the skip's result.  Returns 1 when the message stops here.
 */
static int
__rep_msg_skip_while_sync(REP_MSG *m, int *retp)
{
	if (!F_ISSET(m->rep, REP_F_CLIENT) || !m->is_sync)
		return (0);
	m->rep->stat.msgs_ignored_recovery++;
	*retp = __rep_skip_message(m->env, m->rep, m->eid, m->rp.rectype);
	return (1);
}

/*
 * Log a client cannot take now (delayed, no master, or in sync and not
 * yet at the log phase or past its end): skipped, with *retp the
 * skip's result.  Returns 1 when the message stops here.
 */
static int
__rep_msg_log_skip(REP_MSG *m, int *retp)
{
	REP *rep;

	rep = m->rep;
	if (!F_ISSET(rep, REP_F_DELAY) &&
	    rep->master_id != DB_EID_INVALID &&
	    (!m->is_sync || (F_ISSET(rep, REP_F_RECOVER_LOG) &&
	    log_compare(&m->rp.lsn, &rep->last_lsn) <= 0)))
		return (0);
	rep->stat.msgs_ignored_recovery++;
	*retp = __rep_skip_message(m->env, rep, m->eid, m->rp.rectype);
	return (1);
}

/*
 * A client message on a site that is not a client: *retp is
 * DB_REP_DUPMASTER.  Returns 1 when the message stops here.
 */
static int
__rep_msg_client_only(REP_MSG *m, int *retp)
{
	if (F_ISSET(m->rep, REP_F_CLIENT))
		return (0);
	*retp = __rep_not_client(m->env, m->rep, m->eid, &m->rp);
	return (1);
}

/*
 * A master message on a site that is not the master: printed and
 * ignored (*retp is 0).  Returns 1 when the message stops here.
 */
static int
__rep_msg_master_only(REP_MSG *m, int *retp)
{
	if (F_ISSET(m->rep, REP_F_MASTER))
		return (0);
	if (__rep_verbose_on(m->env, DB_VERB_REP_MSGS))
		__rep_verbose_msg(m->env, "Master record received on client");
	__rep_message_print(m->env, m->eid, &m->rp, "rep_process_message", 0);
	*retp = 0;
	return (1);
}

/*
 * After a request is answered: a client counts it, and one it could not
 * answer (DB_NOTFOUND) is counted as missed and skipped.
 */
static int
__rep_msg_request_kept(REP_MSG *m, int ret)
{
	REP *rep;

	rep = m->rep;
	if (F_ISSET(rep, REP_F_CLIENT)) {
		rep->stat.requests_received++;
		if (ret == DB_NOTFOUND) {
			rep->stat.requests_missed++;
			ret = __rep_skip_message(m->env, rep, m->eid,
			    m->rp.rectype);
		}
	}
	return (ret);
}

/* ---- Phase 4: the handlers that are more than a call. ---- */

/* ALIVE: a newer election generation ends ours and is taken. */
static int
__rep_msg_alive(REP_MSG *m)
{
	ENV *env;
	REP *rep;
	DBT *rec;
	__rep_egen_args ea;
	uint32_t egen;

	env = m->env;
	rep = m->rep;
	rec = m->rec;
	if (m->rp.rep_version >= DB_REPVERSION) {
		DB_RET(__rep_egen_decode(env, &ea, (const uint8_t *)rec->data,
		    rec->size, NULL));
		egen = ea.egen;
	} else {
		if (rec->size < sizeof(egen)) {
			__db_errx(env,
			    "Not enough input bytes to fill a __rep_egen message");
			return (EINVAL);
		}
		memcpy(&egen, rec->data, sizeof(egen));
	}
	DB_RET(__rep_region_lock(env, rep));
	if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
		__rep_verbose_msg(env, "Received ALIVE egen of %lu, mine %lu",
		    (unsigned long)egen, (unsigned long)rep->egen);
	if (egen > rep->egen) {
		__rep_election_finished(env, rep, 0);
		rep->egen = egen;
		F_SET(rep, REP_F_EGENUPDATE);
	}
	return (__rep_region_unlock(env, rep));
}

/* ALIVE_REQ: a master announces itself; every site answers ALIVE. */
static int
__rep_msg_alive_req(REP_MSG *m)
{
	DB_LSN lsn;
	DBT egen_dbt;
	uint8_t egen_buf[__REP_EGEN_SIZE];

	DB_RET(__rep_end_lsn(m->env, &lsn));
	if (F_ISSET(m->rep, REP_F_MASTER))
		(void)__rep_send_message(m->env, DB_EID_BROADCAST,
		    REP_NEWMASTER, &lsn, NULL, 0, 0);
	__rep_egen_body(m->env, m->rep, m->rep->egen, egen_buf, &egen_dbt);
	(void)__rep_send_message(m->env, m->eid, REP_ALIVE, &lsn, &egen_dbt,
	    0, 0);
	return (0);
}

/*
 * FILE_FAIL (from the master only): the master lost a file of our
 * internal init; clean it up and ask for an update again.
 */
static int
__rep_msg_file_fail(REP_MSG *m)
{
	ENV *env;
	REP *rep;
	int master, ret;

	env = m->env;
	rep = m->rep;
	if (!__rep_from_master(env, rep, m->eid, "FILE_FAIL"))
		return (0);
	DB_RET(__rep_region_lock(env, rep));
	if (F_ISSET(rep, REP_F_READY_MSG))
		return (__rep_region_unlock(env, rep));
	if ((ret = __rep_cleanup_init(env, rep,
	    "FILE_FAIL is cleaning up old internal init")) != 0) {
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env,
			    "FILE_FAIL error cleaning up internal init: %d",
			    ret);
		return (ret);
	}
	F_CLR(rep, REP_F_READY_MSG);
	F_SET(rep, REP_F_RECOVER_UPDATE);
	ZERO_LSN(rep->first_lsn);
	ZERO_LSN(rep->ckp_lsn);
	master = rep->master_id;
	DB_RET(__rep_region_unlock(env, rep));
	(void)__rep_send_message(env, master, REP_UPDATE_REQ, NULL, NULL,
	    0, 0);
	return (0);
}

/*
 * LOG_REQ: answer with log records; a request of internal init stamps
 * the environment's lockout first.
 */
static int
__rep_msg_log_req(REP_MSG *m)
{
	if (FLD_ISSET(m->rp.ctlflags, REPCTL_INIT))
		DB_RET(__rep_lockout_stamp(m->env, m->rep));
	return (__rep_msg_request_kept(m,
	    __rep_logreq_answer(m->env, &m->rp, m->rec, m->eid)));
}

/* PAGE_REQ: stamp the environment's lockout, then answer with pages. */
static int
__rep_msg_page_req(REP_MSG *m)
{
	DB_RET(__rep_lockout_stamp(m->env, m->rep));
	return (__rep_msg_request_kept(m,
	    page_req(m->env, m->ip, m->eid, &m->rp, m->rec)));
}

/* NEWSITE: the application learns of a site; a master announces itself. */
static int
__rep_msg_newsite(REP_MSG *m)
{
	DB_LSN lsn;
	int ret;

	ret = 0;
	m->rep->stat.newsite_msgs++;
	if (F_ISSET(m->rep, REP_F_MASTER) &&
	    (ret = __rep_end_lsn(m->env, &lsn)) == 0)
		(void)__rep_send_message(m->env, m->eid, REP_NEWMASTER,
		    &lsn, NULL, 0, 0);
	if (ret == 0)
		ret = DB_REP_NEWSITE;
	return (ret);
}

/*
 * NEWCLIENT: pass the news on; a master announces itself, a client
 * forgets a master that restarted as a client (cleaning up an internal
 * init from it) and answers ALIVE with its egen.
 */
static int
__rep_msg_newclient(REP_MSG *m)
{
	DB_LSN lsn;
	DBT egen_dbt;
	ENV *env;
	REP *rep;
	uint8_t egen_buf[__REP_EGEN_SIZE];
	uint32_t egen;
	int ret, t_ret;

	env = m->env;
	rep = m->rep;
	(void)__rep_send_message(env, DB_EID_BROADCAST, REP_NEWSITE,
	    &m->rp.lsn, m->rec, 0, 0);
	ret = DB_REP_NEWSITE;
	if (!F_ISSET(rep, REP_F_CLIENT)) {
		if (F_ISSET(rep, REP_F_MASTER) &&
		    (t_ret = __rep_end_lsn(env, &lsn)) == 0) {
			(void)__rep_send_message(env, DB_EID_BROADCAST,
			    REP_NEWMASTER, &lsn, NULL, 0, 0);
			if (FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE))
				(void)__rep_lease_refresh(env);
		}
		return (ret);
	}
	if ((t_ret = __rep_region_lock(env, rep)) != 0)
		return (t_ret);
	egen = rep->egen;
	if (m->eid == rep->master_id) {
		rep->master_id = DB_EID_INVALID;
		if (F_ISSET(rep, REP_F_READY_MSG)) {
			(void)__rep_region_unlock(env, rep);
			return (ret);
		}
		if ((t_ret = __rep_cleanup_init(env, rep,
	    "NEWCLIENT is cleaning up old internal init for invalid master")) != 0) {
			if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
				__rep_verbose_msg(env,
	    "NEWCLIENT error cleaning up internal init for invalid master: %d",
				    t_ret);
			return (t_ret);
		}
		F_CLR(rep, REP_F_READY_MSG);
	}
	if ((t_ret = __rep_region_unlock(env, rep)) != 0)
		return (t_ret);
	__rep_egen_body(env, rep, egen, egen_buf, &egen_dbt);
	(void)__rep_send_message(env, DB_EID_BROADCAST, REP_ALIVE,
	    &m->rp.lsn, &egen_dbt, 0, 0);
	return (ret);
}

/*
 * MASTER_REQ: a master announces itself (and refreshes its leases); a
 * client asked by a site of an older generation forgets it as master
 * and answers ALIVE.
 */
static int
__rep_msg_master_req(REP_MSG *m)
{
	DB_LSN lsn;
	DBT egen_dbt;
	ENV *env;
	REP *rep;
	uint8_t egen_buf[__REP_EGEN_SIZE];
	uint32_t egen;
	int ret;

	env = m->env;
	rep = m->rep;
	if (F_ISSET(rep, REP_F_MASTER)) {
		DB_RET(__rep_end_lsn(env, &lsn));
		(void)__rep_send_message(env, DB_EID_BROADCAST,
		    REP_NEWMASTER, &lsn, NULL, 0, 0);
		ret = 0;
		if (FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE))
			ret = __rep_lease_refresh(env);
		return (ret);
	}
	if (F_ISSET(rep, REP_F_CLIENT) && m->rp.gen < m->gen) {
		DB_RET(__rep_region_lock(env, rep));
		egen = rep->egen;
		if (m->eid == rep->master_id)
			rep->master_id = DB_EID_INVALID;
		DB_RET(__rep_region_unlock(env, rep));
		__rep_egen_body(env, rep, egen, egen_buf, &egen_dbt);
		(void)__rep_send_message(env, m->eid, REP_ALIVE, &m->rp.lsn,
		    &egen_dbt, 0, 0);
	}
	return (0);
}

/* NEWFILE: apply it; the end of an internal init's log completes it. */
static int
__rep_msg_newfile(REP_MSG *m)
{
	DB_LSN lsn;
	int ret;

	ZERO_LSN(lsn);
	ret = __rep_apply(m->env, m->ip, &m->rp, m->rec, m->ret_lsnp, NULL,
	    &lsn);
	if (ret == DB_REP_INIT_LOG_DONE)
		ret = __rep_log_complete(m->env, m->rep, m->savetime, &lsn);
	return (ret);
}

/*
 * NEWMASTER: another master is a duplicate of this one; a client adopts
 * the sender and tells the application when it is elected.
 */
static int
__rep_msg_newmaster(REP_MSG *m)
{
	REP *rep;
	int ret;

	rep = m->rep;
	if (F_ISSET(rep, REP_F_MASTER) && m->eid != rep->eid) {
		rep->stat.dupmaster_count++;
		if (!FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE))
			(void)__rep_send_message(m->env, DB_EID_BROADCAST,
			    REP_DUPMASTER, NULL, NULL, 0, 0);
		return (DB_REP_DUPMASTER);
	}
	if (!F_ISSET(rep, REP_F_CLIENT))
		return (0);
	ret = __rep_adopt_master(m->env, &m->rp, m->eid);
	if (ret == DB_REP_ELECTED_MASTER)
		ret = __rep_notify_new_master(m->env, m->rp.gen, m->eid);
	return (ret);
}

/*
 * START_SYNC: flush the cache up to the master's checkpoint, in phase 5;
 * with records still missing, remember the LSN for later instead.
 */
static int
__rep_msg_start_sync(REP_MSG *m)
{
	ENV *env;
	LOG *lp;
	REP *rep;

	env = m->env;
	rep = m->rep;
	lp = m->lp;
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	if (log_compare(&m->rp.lsn, &lp->ready_lsn) > 0) {
		rep->stat.startsync_delayed++;
		if (log_compare(&m->rp.lsn, &rep->ckp_lsn) > 0)
			rep->ckp_lsn = m->rp.lsn;
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS)) {
			__rep_verbose_msg(env,
			    "Delayed START_SYNC memp_sync due to missing records.");
			__rep_verbose_msg(env,
			    "ready LSN [%lu][%lu], ckp_lsn [%lu][%lu]",
			    (unsigned long)lp->ready_lsn.file,
			    (unsigned long)lp->ready_lsn.offset,
			    (unsigned long)rep->ckp_lsn.file,
			    (unsigned long)rep->ckp_lsn.offset);
		}
	} else {
		m->do_sync = 1;
		m->sync_lsn = m->rp.lsn;
	}
	return (MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
}

/*
 * VERIFY: in sync, only the answer to the verify request outstanding is
 * taken; a client checks it against its log.
 */
static int
__rep_msg_verify(REP_MSG *m)
{
	DB_LSN lsn;
	REP *rep;
	int ret;

	rep = m->rep;
	if (m->is_sync) {
		DB_RET(MUTEX_LOCK(m->env, rep->bookkeeping_mtx));
		lsn = rep->verify_lsn;
		DB_RET(MUTEX_UNLOCK(m->env, rep->bookkeeping_mtx));
		if (log_compare(&m->rp.lsn, &lsn) != 0)
			return (__rep_skip_message(m->env, rep, m->eid,
			    m->rp.rectype));
	}
	if (__rep_msg_client_only(m, &ret))
		return (ret);
	return (__rep_verify(m->env, &m->rp, m->rec, m->eid, m->savetime));
}

/* Phase 4: hand the message to the handler of its type. */
static int
__rep_msg_handle(REP_MSG *m)
{
	DB_THREAD_INFO *ip;
	DBT *rec;
	ENV *env;
	REP *rep;
	__rep_control_args *rp;
	int eid, ret;

	env = m->env;
	rep = m->rep;
	ip = m->ip;
	rp = &m->rp;
	rec = m->rec;
	eid = m->eid;
	ret = 0;
	switch (rp->rectype) {
	case REP_ALIVE:
		ret = __rep_msg_alive(m);
		break;
	case REP_ALIVE_REQ:
		ret = __rep_msg_alive_req(m);
		break;
	case REP_ALL_REQ:
		if (__rep_msg_skip_while_sync(m, &ret))
			break;
		ret = __rep_msg_request_kept(m,
		    __rep_allreq_answer(env, rp, eid));
		break;
	case REP_BULK_LOG:
		if (__rep_msg_log_skip(m, &ret) ||
		    __rep_msg_client_only(m, &ret))
			break;
		ret = __rep_bulk_log_receive(env, ip, rp, rec, m->savetime,
		    m->ret_lsnp);
		break;
	case REP_BULK_PAGE:
		if (__rep_msg_client_only(m, &ret))
			break;
		ret = rep_bulk_page(env, ip, eid, rp, rec);
		break;
	case REP_DUPMASTER:
		if (F_ISSET(rep, REP_F_MASTER))
			ret = DB_REP_DUPMASTER;
		break;
	case REP_FILE_FAIL:
		if (__rep_msg_client_only(m, &ret))
			break;
		ret = __rep_msg_file_fail(m);
		break;
	case REP_LEASE_GRANT:
		if (__rep_msg_master_only(m, &ret))
			break;
		ret = __rep_lease_grant(env, rp, rec, eid);
		break;
	case REP_LOG:
	case REP_LOG_MORE:
		if (__rep_msg_log_skip(m, &ret) ||
		    __rep_msg_client_only(m, &ret))
			break;
		ret = __rep_log_receive(env, ip, rp, rec, m->savetime,
		    m->ret_lsnp);
		break;
	case REP_LOG_REQ:
		if (__rep_msg_skip_while_sync(m, &ret))
			break;
		ret = __rep_msg_log_req(m);
		break;
	case REP_NEWSITE:
		ret = __rep_msg_newsite(m);
		break;
	case REP_NEWCLIENT:
		ret = __rep_msg_newclient(m);
		break;
	case REP_MASTER_REQ:
		if (__rep_msg_skip_while_sync(m, &ret))
			break;
		ret = __rep_msg_master_req(m);
		break;
	case REP_NEWFILE:
		if (__rep_msg_log_skip(m, &ret) ||
		    __rep_msg_client_only(m, &ret))
			break;
		ret = __rep_msg_newfile(m);
		break;
	case REP_NEWMASTER:
		ret = __rep_msg_newmaster(m);
		break;
	case REP_PAGE:
	case REP_PAGE_MORE:
		if (__rep_msg_client_only(m, &ret))
			break;
		ret = __rep_page_receive(env, ip, eid, rp, rec);
		if (ret == REP_PAGE_UNWANTED)
			ret = 0;
		break;
	case REP_PAGE_FAIL:
		if (__rep_msg_client_only(m, &ret))
			break;
		ret = page_fail(env, ip, eid, rp, rec);
		break;
	case REP_PAGE_REQ:
		if (__rep_msg_skip_while_sync(m, &ret))
			break;
		ret = __rep_msg_page_req(m);
		break;
	case REP_REREQUEST:
		if (__rep_msg_client_only(m, &ret))
			break;
		rep->stat.rerequests_received++;
		ret = __rep_resend_request(env, 1);
		break;
	case REP_START_SYNC:
		if (__rep_msg_skip_while_sync(m, &ret))
			break;
		ret = __rep_msg_start_sync(m);
		break;
	case REP_UPDATE:
		if (__rep_msg_client_only(m, &ret) ||
		    !__rep_from_master(env, rep, eid, "UPDATE"))
			break;
		ret = Update_setup(env, eid, rp, rec, m->savetime);
		break;
	case REP_UPDATE_REQ:
		if (__rep_msg_master_only(m, &ret))
			break;
		if ((ret = __rep_lockout_stamp(env, rep)) != 0)
			break;
		ret = __rep_update_req(env, rp, eid);
		break;
	case REP_VERIFY:
		ret = __rep_msg_verify(m);
		break;
	case REP_VERIFY_FAIL:
		if (__rep_msg_client_only(m, &ret) ||
		    !__rep_from_master(env, rep, eid, "VERIFY_FAIL"))
			break;
		ret = __rep_verify_fail(env, rp);
		break;
	case REP_VERIFY_REQ:
		if (__rep_msg_skip_while_sync(m, &ret))
			break;
		ret = __rep_msg_request_kept(m,
		    __rep_verify_req(env, rp, eid));
		break;
	case REP_VOTE1:
		ret = __rep_vote1_receive(env, rp, rec, eid);
		break;
	case REP_VOTE2:
		ret = __rep_vote2_receive(env, rp, rec, eid);
		break;
	default:
		__db_errx(env,
	    "DB_ENV->rep_process_message: unknown replication message: type %lu",
		    (unsigned long)rp->rectype);
		ret = EINVAL;
		break;
	}
	return (ret);
}

/*
 * Phase 5: a counted message leaves msg_th; a START_SYNC's flush runs
 * under checkpoint_mtx alone; a PERM message that succeeded tells the
 * caller its LSN through DB_REP_NOTPERM.  ret is the message's result
 * so far; an error of this phase is kept only when ret is 0.
 */
static int
__rep_msg_finish(REP_MSG *m, int ret)
{
	ENV *env;
	REP *rep;
	int t_ret;

	env = m->env;
	rep = m->rep;
	if (m->counted) {
		if ((t_ret = __rep_region_lock(env, rep)) == 0) {
			rep->msg_th--;
			t_ret = __rep_region_unlock(env, rep);
		}
		DB_TRET(t_ret);
	}
	if (m->do_sync) {
		if ((t_ret = MUTEX_LOCK(env, rep->checkpoint_mtx)) == 0) {
			t_ret = __memp_sync(env,
			    MPSYNC_CHECKPOINT | MPSYNC_INTERRUPTIBLE,
			    &m->sync_lsn);
			DB_TRET(MUTEX_UNLOCK(env, rep->checkpoint_mtx));
		}
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env, "ALIVE: Completed sync [%lu][%lu]",
			    (unsigned long)m->sync_lsn.file,
			    (unsigned long)m->sync_lsn.offset);
		DB_TRET(t_ret);
	}
	if (ret == 0 && FLD_ISSET(m->rp.ctlflags, REPCTL_PERM)) {
		if (m->ret_lsnp != NULL)
			*m->ret_lsnp = m->rp.lsn;
		ret = DB_REP_NOTPERM;
	}
	return (ret);
}

/*
 * __rep_dispatch_message --
 *	Process one message from site eid: read its header, then run the
 *	phases listed at REP_MSG; phase 5 runs whatever the others did.
 */
int
__rep_dispatch_message(ENV *env, DBT *control, DBT *rec, int eid,
    DB_LSN *ret_lsnp)
{
	DBT empty;
	REP_MSG m;
	int go_on, ret;

	memset(&m, 0, sizeof(m));
	m.env = env;
	m.rep = env->rep_handle->region;
	m.eid = eid;
	m.ret_lsnp = ret_lsnp;
	ZERO_LSN(m.sync_lsn);
	if (ret_lsnp != NULL)
		ZERO_LSN(*ret_lsnp);
	if (rec == NULL) {
		memset(&empty, 0, sizeof(empty));
		rec = &empty;
	}
	m.rec = rec;
	DB_RET(__rep_msg_read_header(env, control, rec, &m.rp));
	DB_RET(__env_enter(env, &m.ip));
	m.lp = LOG_PRIMARY(env->lg_handle);
	__rep_message_print(env, eid, &m.rp, "rep_process_message", 0);

	go_on = 0;
	if ((ret = __rep_msg_check_versions(&m)) == 0 &&
	    (ret = __rep_msg_admit(&m)) == 0 && m.counted &&
	    (ret = __rep_msg_check_generation(&m, &go_on)) == 0 && go_on)
		ret = __rep_msg_handle(&m);
	ret = __rep_msg_finish(&m, ret);
	__dbt_userfree(env, control, rec == &empty ? NULL : rec, NULL);
	ENV_LEAVE(env, m.ip);
	return (ret);
}
