/*
 * rep/rep_log.cpp --
 *	Log requests and log messages.  The answering side (master, or a
 *	client that has the records) serves LOG_REQ (a range) and ALL_REQ
 *	(everything from a point) from its log with a log cursor, announcing
 *	each change of log file with NEWFILE and stopping at the byte budget
 *	with LOG_MORE; the client side receives LOG, LOG_MORE and BULK_LOG,
 *	asks for gaps (__rep_request_log_gap) and ends the log phase of an
 *	internal initialisation (__rep_log_complete).
 *
 *	A bulk buffer from a peer is outside input: every record it holds is
 *	decoded by __rep_bulk_decode within the bytes received, and a record
 *	that would run past them ends the buffer with EINVAL; the records
 *	before it stay applied.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"
#include "log/log_int.h"

/* The end LSN of a LOG_REQ, in the form the group's version reads. */
static void
__rep_logreq_body(ENV *env, REP *rep, const DB_LSN *endp, uint8_t *buf,
    DBT *dbt)
{
	__rep_logreq_args lr;
	size_t len;

	// The DBT is emptied before encoding, so a failed encode leaves no data and size 0.
	// __rep_logreq_answer takes such a body for a request without an end and sends a single
	// record.
	memset(dbt, 0, sizeof(*dbt));
	lr.endlsn = *endp;
	if (rep->version >= DB_REPVERSION) {
		if (__rep_logreq_encode(env, &lr, buf, __REP_LOGREQ_SIZE,
		    &len) != 0)
			return;
	} else {
		// An older group reads the raw DB_LSN structure in the sender's host order, with no
		// marshalling.
		memcpy(buf, endp, sizeof(DB_LSN));
		len = sizeof(DB_LSN);
	}
	// The DBT borrows buf, so the caller must keep buf alive until the message has been sent.
	dbt->data = buf;
	dbt->size = (uint32_t)len;
}

// Tells eid that a log file is finished. lsnp is the end of that file, the LSN of its last record
// plus that record's length; the body holds the log version read through the cursor, so logc must
// stand on a record. A failed send is ignored; only failures to read the version or encode it are
// returned.
static int
__rep_send_newfile(ENV *env, REP *rep, DB_LOGC *logc, int eid,
    const DB_LSN *lsnp)
{
	DBT dbt;
	__rep_newfile_args nf;
	uint8_t buf[__REP_NEWFILE_SIZE];
	size_t len;

	DB_RET(__logc_record_version(logc, &nf.version));
	memset(&dbt, 0, sizeof(dbt));
	if (rep->version >= DB_REPVERSION)
		DB_RET(__rep_newfile_encode(env, &nf, buf, sizeof(buf), &len));
	else {
		memcpy(buf, &nf.version, sizeof(uint32_t));
		len = sizeof(uint32_t);
	}
	dbt.data = buf;
	dbt.size = (uint32_t)len;
	(void)__rep_send_message(env, eid, REP_NEWFILE, lsnp, &dbt,
	    REPCTL_RESEND, 0);
	return (0);
}

// Handles a request for an LSN at which no record starts, the usual case being the position just
// past a file's last record. It reads the first record of the next file and steps back one. With
// the last record of file 3 at [3][8900] and 100 bytes long, a request for [3][9000] is answered
// by a NEWFILE at [3][9000]. After that the cursor stays on the old file's last record, and the
// callers build on this.
int
__rep_newfile_check(ENV *env, DB_LOGC *logc, REP *rep,
    const __rep_control_args *rp, int eid)
{
	DB_LSN end, lsn;
	DBT dbt;
	LOG *lp;
	int ret;

	lp = LOG_PRIMARY(env->lg_handle);
	DB_RET(MUTEX_LOCK(env, lp->region_mutex));
	end = lp->lsn;
	DB_RET(MUTEX_UNLOCK(env, lp->region_mutex));
	// In the log's current file, or beyond it, there is no following file to step back from, so
	// the LSN is simply not there.
	if (rp->lsn.file >= end.file)
		return (DB_NOTFOUND);
	memset(&dbt, 0, sizeof(dbt));
	lsn.file = rp->lsn.file + 1;
	lsn.offset = 0;
	if ((ret = __logc_get_record(logc, &lsn, &dbt, DB_SET)) == 0)
		ret = __logc_get_record(logc, &lsn, &dbt, DB_PREV);
	if (ret != 0) {
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env, "Unable to get prev of [%lu][%lu]",
			    (unsigned long)lsn.file,
			    (unsigned long)lsn.offset);
		// A master speaks for the whole group and tells the requester that the records are gone. A
		// client may merely lack them, so it leaves the decision to its caller.
		if (F_ISSET(rep, REP_F_MASTER)) {
			(void)__rep_send_message(env, eid, REP_VERIFY_FAIL,
			    &rp->lsn, NULL, 0, 0);
			return (0);
		}
		return (DB_NOTFOUND);
	}
	lsn.offset += logc->len;
	return (__rep_send_newfile(env, rep, logc, eid, &lsn));
}

// Raised while an answer reads the log and dropped on its common exit. A path that leaves an
// answer function after raising the flag must pass through that exit, or the flag stays set.
static void
__rep_noarchive(ENV *env, REP *rep, int on)
{
	if (__rep_region_lock(env, rep) != 0)
		return;
	if (on)
		F_SET(rep, REP_F_NOARCHIVE);
	else
		F_CLR(rep, REP_F_NOARCHIVE);
	(void)__rep_region_unlock(env, rep);
}

/* Send one record of an answer: through the bulk buffer or the throttle. */
static int
__rep_answer_record(ENV *env, REP_BULK_BUFFER *bulkp,
    REP_THROTTLE_STATE *repth, int eid, const DB_LSN *lsnp, DBT *dbt,
    uint32_t ctlflags)
{
	int ret;

	repth->lsn = *lsnp;
	repth->data_dbt = dbt;
	if (bulkp != NULL) {
		ret = __rep_bulk_msg(env, bulkp, repth, lsnp, dbt,
		    ctlflags | REPCTL_RESEND);
		// An overflow means that this record cannot travel in the bulk buffer, so it goes out by
		// itself below. Any other result, success or failure, is final.
		if (ret != DB_BULK_OVERFLOW)
			return (ret);
	}
	return (__rep_throttle_send(env, eid, repth, 0, ctlflags));
}

// Sends the record at rp->lsn by itself, then, if the request has a body, the records after it up
// to but excluding the end LSN. With records at [1][100], [1][250], [1][400] and [1][500], a
// request for [1][100] with end [1][500] sends 100 directly, 250 and 400 through the bulk buffer
// or the throttle, and stops at 500.
int
__rep_logreq_answer(ENV *env, const __rep_control_args *rp, const DBT *rec,
    int eid)
{
	DB_LOGC *logc;
	DB_LSN endlsn, firstlsn, lsn, oldfilelsn;
	DBT data_dbt;
	REP *rep;
	REP_BULK_BUFFER bulk, *bulkp;
	REP_THROTTLE_STATE repth;
	__rep_logreq_args lr;
	size_t bulkoff;
	uint32_t bulkflags;
	int count, ret, t_ret;

	rep = env->rep_handle->region;
	bulkp = NULL;
	ZERO_LSN(endlsn);
	ZERO_LSN(oldfilelsn);
	if (rec != NULL && rec->size != 0) {
		// The sender's version decides how the body is read; an older one is a bare DB_LSN, whose
		// length has to be checked before the copy.
		if (rp->rep_version >= DB_REPVERSION) {
			DB_RET(__rep_logreq_decode(env, &lr,
			    (const uint8_t *)rec->data, rec->size, NULL));
			endlsn = lr.endlsn;
		} else {
			if (rec->size < sizeof(DB_LSN)) {
				__db_errx(env,
			    "Not enough input bytes to fill a __rep_logreq message");
				return (EINVAL);
			}
			memcpy(&endlsn, rec->data, sizeof(DB_LSN));
		}
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env,
			    "[%lu][%lu]: LOG_REQ max lsn: [%lu][%lu]",
			    (unsigned long)rp->lsn.file,
			    (unsigned long)rp->lsn.offset,
			    (unsigned long)endlsn.file,
			    (unsigned long)endlsn.offset);
	}
	DB_RET(__log_cursor_create(env, &logc));
	__rep_noarchive(env, rep, 1);
	memset(&data_dbt, 0, sizeof(data_dbt));
	lsn = rp->lsn;
	ret = __logc_get_record(logc, &lsn, &data_dbt, DB_SET);
	if (ret == 0) {
		(void)__rep_send_message(env, eid, REP_LOG, &lsn, &data_dbt,
		    REPCTL_RESEND, 0);
		// From here on oldfilelsn is the end of the last record handled. It is the LSN a NEWFILE
		// must carry when the next record turns out to lie in another file.
		oldfilelsn = lsn;
		oldfilelsn.offset += logc->len;
	} else if (ret == DB_NOTFOUND) {
		// At most ten reads of the first record are tried; a log still empty after that ends the
		// request with DB_NOTFOUND.
		count = 0;
		do {
			ret = __logc_get_record(logc, &firstlsn, &data_dbt,
			    DB_FIRST);
		} while (ret == DB_NOTFOUND && ++count < 10);
		if (ret != 0)
			goto err;
		// The request lies before the start of this log, so no later step can find it.
		if (log_compare(&firstlsn, &rp->lsn) > 0) {
			if (F_ISSET(rep, REP_F_CLIENT))
				ret = DB_NOTFOUND;
			else {
				(void)__rep_send_message(env, eid,
				    REP_VERIFY_FAIL, &rp->lsn, NULL, 0, 0);
				ret = 0;
			}
			goto err;
		}
		// The LSN is within the log's range but no record starts there, which leaves the end of a
		// file as the case to try.
		ret = __rep_newfile_check(env, logc, rep, rp, eid);
		if (ret == DB_NOTFOUND) {
			if (F_ISSET(rep, REP_F_MASTER)) {
				__db_errx(env,
				    "Request for LSN [%lu][%lu] not found",
				    (unsigned long)rp->lsn.file,
				    (unsigned long)rp->lsn.offset);
				ret = 0;
			}
			goto err;
		}
		if (ret != 0)
			goto err;
		/* The cursor is on the last record of the requested file. */
		oldfilelsn = logc->lsn;
		oldfilelsn.offset += logc->len;
	} else
		goto err;

	if (rec == NULL || rec->size == 0 || ret != 0)
		goto err;
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_BULK)) {
		if ((ret = __rep_bulk_setup(env, &bulk, eid, &bulkoff,
		    &bulkflags, REP_BULK_LOG)) != 0)
			goto err;
		bulkp = &bulk;
	}
	memset(&repth, 0, sizeof(repth));
	if ((ret = __rep_region_lock(env, rep)) != 0)
		goto err;
	// The limits are copied under the region mutex and form the budget of this one answer.
	repth.gbytes = rep->limit_gbytes;
	repth.bytes = rep->limit_bytes;
	if ((ret = __rep_region_unlock(env, rep)) != 0)
		goto err;
	repth.type = REP_LOG;
	// The throttle ends the loop by changing the type from REP_LOG once the budget is spent.
	while (ret == 0 && repth.type == REP_LOG) {
		if ((ret = __logc_get_record(logc, &lsn, &data_dbt,
		    DB_NEXT)) != 0) {
			// Running off the end of the log is a normal finish for a master, which has nothing
			// further to give; a client reports that it could not reach the end LSN.
			if (ret == DB_NOTFOUND && F_ISSET(rep, REP_F_MASTER))
				ret = 0;
			break;
		}
		if (log_compare(&lsn, &endlsn) >= 0)
			break;
		if (lsn.file != oldfilelsn.file &&
		    (ret = __rep_send_newfile(env, rep, logc, eid,
		    &oldfilelsn)) != 0)
			break;
		ret = __rep_answer_record(env, bulkp, &repth, eid, &lsn,
		    &data_dbt, 0);
		// A peer that cannot be reached ends the answer without making the request fail.
		if (ret == DB_REP_UNAVAIL) {
			ret = 0;
			break;
		}
		oldfilelsn = lsn;
		oldfilelsn.offset += logc->len;
	}
	if (bulkp != NULL) {
		t_ret = __rep_bulk_release(env, bulkp, REPCTL_RESEND);
		if (ret == 0 && t_ret != DB_REP_UNAVAIL)
			ret = t_ret;
	}
err:	if (ret == ENOENT)
		ret = 0;
	__rep_noarchive(env, rep, 0);
	DB_TRET(__logc_destroy(logc));
	return (ret);
}

// Sends everything from rp->lsn on, without an end LSN from the requester. A zero LSN or [1][0]
// means the very beginning of the log; any other LSN must be a record or the end of a file. The
// last record is marked REPCTL_LOGEND.
int
__rep_allreq_answer(ENV *env, const __rep_control_args *rp, int eid)
{
	DB_LOGC *logc;
	DB_LSN endlsn, lsn, oldfilelsn;
	DBT data_dbt;
	REP *rep;
	REP_BULK_BUFFER bulk, *bulkp;
	REP_THROTTLE_STATE repth;
	size_t bulkoff;
	uint32_t bulkflags, endflag;
	int from_first, ret, t_ret;

	rep = env->rep_handle->region;
	// The exit code at done tests bulkp and passes endflag on, so both need values before the
	// first jump there; bulkp is set only after the setup succeeded.
	bulkp = NULL;
	endflag = 0;
	DB_RET(__log_cursor_create(env, &logc));
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_BULK)) {
		if ((ret = __rep_bulk_setup(env, &bulk, eid, &bulkoff,
		    &bulkflags, REP_BULK_LOG)) != 0)
			goto done;
		bulkp = &bulk;
	}
	memset(&repth, 0, sizeof(repth));
	if ((ret = __rep_region_lock(env, rep)) != 0)
		goto done;
	F_SET(rep, REP_F_NOARCHIVE);
	repth.gbytes = rep->limit_gbytes;
	repth.bytes = rep->limit_bytes;
	if ((ret = __rep_region_unlock(env, rep)) != 0)
		goto done;
	repth.type = REP_LOG;
	oldfilelsn = lsn = rp->lsn;
	memset(&data_dbt, 0, sizeof(data_dbt));

	// The last record is noted before sending starts, so on a master records appended meanwhile do
	// not prolong the answer.
	if ((ret = __logc_get_record(logc, &endlsn, &data_dbt,
	    DB_LAST)) != 0) {
		if (ret == DB_NOTFOUND && F_ISSET(rep, REP_F_MASTER))
			ret = 0;
		goto done;
	}
	from_first = IS_ZERO_LSN(rp->lsn) ||
	    (rp->lsn.file == 1 && rp->lsn.offset == 0);
	ret = __logc_get_record(logc, &lsn, &data_dbt,
	    from_first ? DB_FIRST : DB_SET);
	// The whole log was asked for, but it no longer begins with file 1. With a first record in
	// file 4, files 1 to 3 cannot be supplied.
	if (from_first && ret == 0 && lsn.file != 1) {
		if (F_ISSET(rep, REP_F_CLIENT))
			ret = DB_NOTFOUND;
		else
			(void)__rep_send_message(env, eid, REP_VERIFY_FAIL,
			    &lsn, NULL, 0, 0);
		goto done;
	}
	if (ret == DB_NOTFOUND && !from_first) {
		ret = __rep_newfile_check(env, logc, rep, rp, eid);
		if (ret == 0) {
			// __rep_newfile_check read into a DBT of its own, so the record under the cursor is
			// read again to fill data_dbt. The answer therefore starts with the last record of the
			// requested file, one before the LSN asked for.
			lsn = logc->lsn;
			ret = __logc_get_record(logc, &lsn, &data_dbt,
			    DB_SET);
			oldfilelsn = lsn;
		}
		if (ret == DB_NOTFOUND && F_ISSET(rep, REP_F_MASTER)) {
			ret = 0;
			goto done;
		}
	}
	if (ret != 0)
		goto done;
	// rp->lsn may be [0][0] here. Left in oldfilelsn, its file number 0 would differ from file 1
	// and cause a NEWFILE for a file that does not exist.
	if (from_first)
		oldfilelsn = lsn;

	while (ret == 0 && repth.type != REP_LOG_MORE &&
	    endflag != REPCTL_LOGEND) {
		if (lsn.file != oldfilelsn.file &&
		    (ret = __rep_send_newfile(env, rep, logc, eid,
		    &oldfilelsn)) != 0)
			break;
		// A client whose own startup is not complete may hold a shorter log than the master, so it
		// does not claim that its last record is the end.
		endflag = (log_compare(&lsn, &endlsn) >= 0 &&
		    (F_ISSET(rep, REP_F_MASTER) ||
		    rep->stat.startup_complete)) ? REPCTL_LOGEND : 0;
		if ((ret = __rep_answer_record(env, bulkp, &repth, eid, &lsn,
		    &data_dbt, endflag)) != 0)
			break;
		oldfilelsn = lsn;
		oldfilelsn.offset += logc->len;
		ret = __logc_get_record(logc, &lsn, &data_dbt, DB_NEXT);
	}
	if (ret == DB_NOTFOUND || ret == DB_REP_UNAVAIL)
		ret = 0;
done:	if (ret == ENOENT)
		ret = 0;
	if (bulkp != NULL) {
		// The flags include endflag because the record marked as the end may still be sitting in
		// the buffer.
		t_ret = __rep_bulk_release(env, bulkp,
		    endflag | REPCTL_RESEND);
		if (ret == 0 && t_ret != DB_REP_UNAVAIL)
			ret = t_ret;
	}
	__rep_noarchive(env, rep, 0);
	DB_TRET(__logc_destroy(logc));
	return (ret);
}

/* Caller holds bookkeeping_mtx. */
int
__rep_request_log_gap(ENV *env, REP *rep, const DB_LSN *lsnp,
    uint32_t gapflags)
{
	DB_LSN next, endlsn;
	DBT dbt, *dbtp;
	LOG *lp;
	uint8_t buf[__REP_LOGREQ_SIZE];
	uint32_t ctlflags, flags, type;
	int master;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->bookkeeping_mtx));
	lp = LOG_PRIMARY(env->lg_handle);
	next = (gapflags & REP_GAP_FORCE) && lsnp != NULL ? *lsnp :
	    lp->ready_lsn;
	type = REP_LOG_REQ;
	dbtp = NULL;
	flags = 0;
	// A range is already outstanding, so only the record at next is asked for. dbtp stays NULL,
	// and a LOG_REQ without a body is answered with one record.
	if (!(gapflags & (REP_GAP_FORCE | REP_GAP_REREQUEST)) &&
	    !IS_ZERO_LSN(rep->max_wait_lsn) &&
	    (lsnp == NULL || log_compare(lsnp, &rep->max_wait_lsn) != 0)) {
		rep->max_wait_lsn = next;
		flags = DB_REP_REREQUEST;
	} else {
		// Otherwise the whole gap is requested. With ready_lsn at [2][100] and waiting_lsn at
		// [2][900], the request starts at [2][100] and the answer stops short of [2][900].
		rep->max_wait_lsn = rep->waiting_lsn;
		// A forced start at or past the waiting record would give an empty range. During the log
		// phase of an initialisation the range then runs to last_lsn; otherwise it is left open.
		if ((gapflags & REP_GAP_FORCE) && lsnp != NULL &&
		    log_compare(&rep->max_wait_lsn, lsnp) <= 0) {
			if (F_ISSET(rep, REP_F_RECOVER_LOG))
				rep->max_wait_lsn = rep->last_lsn;
			else
				ZERO_LSN(rep->max_wait_lsn);
		}
		// Without an end LSN the request becomes ALL_REQ, which runs to the end of the sender's
		// log.
		if (IS_ZERO_LSN(rep->max_wait_lsn))
			type = REP_ALL_REQ;
		endlsn = rep->max_wait_lsn;
		__rep_logreq_body(env, rep, &endlsn, buf, &dbt);
		dbtp = &dbt;
		flags = (gapflags & REP_GAP_REREQUEST) ? DB_REP_REREQUEST :
		    DB_REP_ANYWHERE;
	}
	master = rep->master_id;
	if (master == DB_EID_INVALID) {
		(void)__rep_send_message(env, DB_EID_BROADCAST,
		    REP_MASTER_REQ, NULL, NULL, 0, 0);
		return (0);
	}
	rep->stat.log_requested++;
	ctlflags = F_ISSET(rep, REP_F_RECOVER_LOG) ? REPCTL_INIT : 0;
	(void)__rep_send_message(env, master, type, &next, dbtp, ctlflags,
	    flags);
	return (0);
}

// The order matters: the log is flushed and matched first, and only then is the initialisation
// state cleared under the region mutex. Clearing REP_F_RECOVER_LOG also stops
// __rep_request_log_gap from using last_lsn and marking its requests REPCTL_INIT.
int
__rep_log_complete(ENV *env, REP *rep, int64_t savetime,
    const DB_LSN *last_lsnp)
{
	DB_LSN last;
	int ret;

	last = *last_lsnp;
	if ((ret = __log_flush_to_lsn(env, NULL)) == 0)
		ret = __rep_verify_match(env, &last, savetime);
	if (ret == 0) {
		DB_RET(__rep_region_lock(env, rep));
		ZERO_LSN(rep->first_lsn);
		if (rep->originfo != NULL) {
			__os_free(env, rep->originfo);
			rep->originfo = NULL;
			rep->nextinfo = NULL;
		}
		F_CLR(rep, REP_F_RECOVER_LOG);
		F_SET(rep, REP_F_NIMDBS_LOADED);
		return (__rep_region_unlock(env, rep));
	}
	// The log phase cannot be resumed from here, so a failure of the flush or the match panics the
	// environment.
	__db_errx(env,
	    "Client initialization failed.  Need to manually restore client");
	return (__env_panic(env, ret));
}

int
__rep_log_receive(ENV *env, DB_THREAD_INFO *ip, const __rep_control_args *rp,
    DBT *rec, int64_t savetime, DB_LSN *ret_lsnp)
{
	DB_LSN last, lsn;
	LOG *lp;
	REP *rep;
	int is_dup, master, ret;

	rep = env->rep_handle->region;
	lp = LOG_PRIMARY(env->lg_handle);
	is_dup = 0;
	ZERO_LSN(last);
	ret = __rep_apply(env, ip, rp, rec, ret_lsnp, &is_dup, &last);
	switch (ret) {
	case 0:
	case DB_REP_ISPERM:
	case DB_REP_NOTPERM:
		// A duplicate stops here even if it is a LOG_MORE, so a repeated message does not start a
		// second stream of records.
		if (is_dup)
			return (ret);
		break;
	case DB_REP_INIT_LOG_DONE:
		DB_RET(__rep_log_complete(env, rep, savetime, &last));
		ret = 0;
		break;
	default:
		return (ret);
	}
	// LOG_MORE says that the sender stopped at its budget, so this side has to ask for the rest.
	if (rp->rectype != REP_LOG_MORE)
		return (ret);
	master = rep->master_id;
	// __rep_request_log_gap requires this mutex, and ready_lsn is read under it as well.
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	lsn = lp->ready_lsn;
	// The request continues from the later of the two positions: with ready_lsn [1][300] and this
	// message at [1][700], it starts at [1][700].
	if (log_compare(&rp->lsn, &lsn) > 0)
		lsn = rp->lsn;
	if (master == DB_EID_INVALID)
		ret = 0;
	else {
		if (IS_ZERO_LSN(rep->waiting_lsn))
			rep->wait_ts = rep->request_max;
		ret = __rep_request_log_gap(env, rep, &lsn, REP_GAP_FORCE);
	}
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	return (ret);
}

/*
 * __rep_bulk_log_receive --
 *	Apply each record of a BULK_LOG buffer in turn.  A version-5 buffer
 *	holds __rep_bulk records; an older peer's holds u32 length, LSN and
 *	bytes in its host order.  Every record lies within the bytes
 *	received or the buffer is refused from it on.
 */
int
__rep_bulk_log_receive(ENV *env, DB_THREAD_INFO *ip,
    const __rep_control_args *rp, DBT *rec, int64_t savetime,
    DB_LSN *ret_lsnp)
{
	DB_LSN last, save_lsn, tmp_lsn;
	DBT r;
	REP *rep;
	__rep_bulk_args b;
	__rep_control_args tmp;
	const uint8_t *p, *ep, *next;
	int is_dup, ret, save_ret;

	rep = env->rep_handle->region;
	p = (const uint8_t *)rec->data;
	ep = p + rec->size;
	save_ret = 0;
	ZERO_LSN(save_lsn);
	ZERO_LSN(last);
	ret = 0;
	while (p < ep) {
		if (rp->rep_version >= DB_REPVERSION) {
			if ((ret = __rep_bulk_decode(env, &b, p,
			    (size_t)(ep - p), &next)) != 0)
				break;
			// The length is carried twice in this format, and a record whose two lengths disagree
			// is refused before it is applied.
			if (b.len != b.bulkdata.size) {
				__db_errx(env,
	    "bulk record at [%lu][%lu]: length %lu differs from its data (%lu)",
				    (unsigned long)b.lsn.file,
				    (unsigned long)b.lsn.offset,
				    (unsigned long)b.len,
				    (unsigned long)b.bulkdata.size);
				ret = EINVAL;
				break;
			}
		} else {
			if ((size_t)(ep - p) < sizeof(uint32_t) +
			    sizeof(DB_LSN)) {
				__db_errx(env,
			    "Not enough input bytes to fill a __rep_bulk message");
				ret = EINVAL;
				break;
			}
			memcpy(&b.len, p, sizeof(uint32_t));
			memcpy(&b.lsn, p + sizeof(uint32_t), sizeof(DB_LSN));
			p += sizeof(uint32_t) + sizeof(DB_LSN);
			// The length is compared with the bytes left rather than added to p, which a huge
			// value could push past the address range. With 40 bytes left, 40 is accepted and 41
			// refused.
			if (b.len > (size_t)(ep - p)) {
				__db_errx(env,
			    "Not enough input bytes to fill a __rep_bulk message");
				ret = EINVAL;
				break;
			}
			memset(&b.bulkdata, 0, sizeof(b.bulkdata));
			// The data is not copied; it points into rec, which must stay in place while the
			// record is applied.
			b.bulkdata.data = (void *)p;
			b.bulkdata.size = b.len;
			next = p + b.len;
		}
		// The control structure is copied afresh for each record, so a permanent mark cleared for
		// one record is back when the last one is reached.
		tmp = *rp;
		tmp.rectype = REP_LOG;
		tmp.lsn = b.lsn;
		/* Only the buffer's last record keeps the permanent mark. */
		if (next != ep)
			tmp.ctlflags &= ~(uint32_t)REPCTL_PERM;
		memset(&r, 0, sizeof(r));
		r.data = b.bulkdata.data;
		r.size = b.bulkdata.size;
		is_dup = 0;
		ZERO_LSN(tmp_lsn);
		ret = __rep_apply(env, ip, &tmp, &r, &tmp_lsn, &is_dup, &last);
		p = next;
		// Both codes mean that the record was handled. They are set aside so that the loop goes
		// on, and a later one replaces an earlier one.
		if (ret == DB_REP_ISPERM || ret == DB_REP_NOTPERM) {
			save_ret = ret;
			save_lsn = tmp_lsn;
			ret = 0;
		} else if (ret == DB_REP_INIT_LOG_DONE) {
			// The log phase is over, so any records left in the buffer are not applied.
			ret = __rep_log_complete(env, rep, savetime, &last);
			break;
		} else if (ret != 0)
			break;
	}
	// An error takes precedence over a saved permanent result, and in that case *ret_lsnp is left
	// as it was.
	if (ret == 0 && save_ret != 0) {
		ret = save_ret;
		if (ret_lsnp != NULL)
			*ret_lsnp = save_lsn;
	}
	return (ret);
}
