/*
 * env/env_recover.cpp --
 *	The recovery driver: builds the recovery dispatch table for a log
 *	version, chooses where in the log recovery starts, runs the
 *	open-files, backward and forward passes through the dispatch
 *	(db/rec/db_dispatch.cpp), reports progress, then takes a checkpoint and
 *	leaves the file registry and the transaction-id space ready.
 *
 *	Recovery runs alone in the environment while it is opened.  For its
 *	whole run DBLOG_RECOVER is set on the log handle (records are not
 *	logged, locks are not taken) and TXN_IN_RECOVERY on the transaction
 *	region; both are cleared on every way out.
 *
 *	Passes (progress percentages in brackets):
 *	  open files [0-33]	first_lsn .. last_lsn, DB_TXN_OPENFILES:
 *				registrations reopen files, transactions
 *				get entries
 *	  backward [34-66]	last_lsn .. first_lsn, DB_TXN_BACKWARD:
 *				outcomes are learnt, uncommitted work undone
 *	  forward [67-100]	first_lsn .. last_lsn, DB_TXN_FORWARD:
 *				committed work redone
 */
#include "kdb_int.h"
#include "env/env_int.h"

static int
__rec_lsn_cmp(const DB_LSN *a, const DB_LSN *b)
{
	if (a->file != b->file)
		return (a->file < b->file ? -1 : 1);
	if (a->offset != b->offset)
		return (a->offset < b->offset ? -1 : 1);
	return (0);
}

/*
 * __env_recovery_table_init --
 *	Register the current handlers, then, for a log of an older format
 *	version, the handlers of that version's record forms over them.
 */
int
__env_recovery_table_init(ENV *env, uint32_t version)
{
	DB_RECOVERY_TABLE *t;
	int ret;

	t = &env->recover_table[0];
	if ((ret = __bam_register_recovery(env, t)) != 0 ||
	    (ret = __txn_register_recovery(env, t)) != 0 ||
	    (ret = __dbreg_register_recovery(env, t)) != 0 ||
	    (ret = __crdel_register_recovery(env, t)) != 0 ||
	    (ret = __db_register_recovery(env, t)) != 0 ||
	    (ret = __db_register_recovery_old(env, t, version)) != 0 ||
	    (ret = __ham_register_recovery(env, t)) != 0 ||
	    (ret = __qam_register_recovery(env, t)) != 0 ||
	    (ret = __bam_register_recovery_old(env, t, version)) != 0 ||
	    (ret = __ham_register_recovery_old(env, t, version)) != 0)
		return (ret);
	if ((ret = __fop_register_recovery(env, t)) != 0 ||
	    (ret = __fop_register_recovery_old(env, t, version)) != 0)
		return (ret);
	switch (version) {
	case 8:
		if ((ret = __db_add_recovery_int(env, t,
		    __txn_ckp_42_recover, DB___txn_ckp)) != 0)
			return (ret);
		/* FALLTHROUGH */
	case 10:
		return (__db_add_recovery_int(env, t,
		    __txn_regop_42_recover, DB___txn_regop));
	case 11: case 12: case 13: case 14: case 15: case 16:
		return (0);
	default:
		__db_errx(env, "Unknown version %lu", (unsigned long)version);
		return (EINVAL);
	}
}

int
__env_log_corrupt_error(ENV *env, const DB_LSN *lsnp)
{
	__db_errx(env, "Log file corrupt at LSN: [%lu][%lu]",
	    (unsigned long)lsnp->file, (unsigned long)lsnp->offset);
	return (EINVAL);
}

/*
 * __env_log_distance --
 *	How far cur lies from the start (forward) or from the end (backward)
 *	of the stretch low..high, in log files of max bytes.
 */
static double
__env_log_distance(const DB_LSN *low, const DB_LSN *high, const DB_LSN *cur,
    uint32_t max, int forward)
{
	const DB_LSN *a, *b;

	if (forward) {
		a = low;
		b = cur;
	} else {
		a = cur;
		b = high;
	}
	if (max == 0)
		return (0);
	if (b->file == a->file)
		return ((double)((int64_t)b->offset - a->offset) / max);
	if (b->offset < a->offset)
		return ((double)(b->file - a->file - 1) +
		    (double)(max - a->offset + b->offset) / max);
	return ((double)(b->file - a->file) +
	    (double)(b->offset - a->offset) / max);
}

static uint32_t
__env_log_file_size(ENV *env)
{
	DB_LOG *dblp;

	dblp = env->lg_handle;
	return (dblp == NULL ? 0 : LOG_PRIMARY(dblp)->log_size);
}

static void
__env_recovery_progress(ENV *env, int pct)
{
	DB_ENV *dbenv;

	dbenv = env->dbenv;
	if (dbenv->feedback != NULL)
		dbenv->feedback(dbenv, DB_RECOVER, pct);
}

/*
 * __env_recovery_open_files --
 *	The open-files pass, from the record in rec at *lsnp: registration
 *	records reopen files under their ids and, in recovery, every
 *	transaction gets its entry in the table.
 */
int
__env_recovery_open_files(ENV *env, DB_LOGC *logc, void *txninfo, DBT *rec,
    DB_LSN *lsnp, const DB_LSN *last_lsn, double nfiles, int in_recovery)
{
	DB_LSN lsn, seen, start;
	double d;
	int ret;

	start = *lsnp;
	lsn = *lsnp;
	for (;;) {
		if (in_recovery && env->dbenv->feedback != NULL &&
		    last_lsn != NULL && nfiles > 0) {
			d = __env_log_distance(&start, last_lsn, &lsn,
			    __env_log_file_size(env), 1);
			/* A pass over a shorter stretch stays in its band. */
			__env_recovery_progress(env,
			    d >= nfiles ? 33 : (int)(33 * (d / nfiles)));
		}
		/* The handler may move its LSN argument: keep ours. */
		seen = lsn;
		ret = __db_dispatch(env, &env->recover_table[0], rec, &seen,
		    in_recovery ? DB_TXN_OPENFILES : DB_TXN_POPENFILES,
		    txninfo);
		if (ret != 0 && ret != DB_TXN_CKP_FOUND) {
			__db_err(env, ret,
			    "Recovery function for LSN %lu %lu failed",
			    (unsigned long)lsn.file, (unsigned long)lsn.offset);
			return (ret);
		}
		seen = lsn;
		if ((ret = __logc_get_record(logc, &lsn, rec, DB_NEXT)) != 0)
			break;
	}
	if (ret == DB_NOTFOUND) {
		ret = 0;
		if (last_lsn != NULL && __rec_lsn_cmp(&seen, last_lsn) != 0)
			ret = __env_log_corrupt_error(env, &seen);
	}
	*lsnp = seen;
	return (ret);
}

/*
 * __env_recovery_earliest --
 *	With a recovery timestamp, the checkpoint LSN of the first checkpoint
 *	record of the log and its time stamp; a timestamp before it cannot
 *	be honoured.
 */
static int
__env_recovery_earliest(ENV *env, DB_LOGC *logc, DB_LSN *lowlsnp)
{
	DB_LSN first, lsn;
	DBT rec;
	TXN_CKP_ARGS *ckp;
	char t1[64], t2[64], *p;
	time_t tlow, tstamp;
	int32_t low;
	int found, ret;

	memset(&rec, 0, sizeof(rec));
	found = 0;
	low = 0;
	if ((ret = __logc_get_record(logc, &first, &rec, DB_FIRST)) != 0)
		return (ret);
	for (lsn = first; ret == 0;
	    ret = __logc_get_record(logc, &lsn, &rec, DB_NEXT)) {
		if (rec.size < 4 ||
		    __logrec_get32((uint8_t *)rec.data) != DB___txn_ckp)
			continue;
		if (__txn_ckp_read(env, rec.data, rec.size, &ckp) != 0)
			continue;
		*lowlsnp = ckp->ckp_lsn;
		low = ckp->timestamp;
		found = __rec_lsn_cmp(&ckp->ckp_lsn, &first) >= 0;
		__os_free(env, ckp);
		if (found)
			break;
	}
	if (!found)
		return (ret == 0 ? DB_NOTFOUND : ret);
	if ((int32_t)env->dbenv->tx_timestamp < low) {
		tstamp = (time_t)(int32_t)env->dbenv->tx_timestamp;
		tlow = (time_t)low;
		(void)ctime_r(&tstamp, t1);
		(void)ctime_r(&tlow, t2);
		if ((p = strchr(t1, '\n')) != NULL)
			*p = '\0';
		if ((p = strchr(t2, '\n')) != NULL)
			*p = '\0';
		__db_errx(env, "Invalid recovery timestamp %.25s; earliest time is %.25s",
		    t1, t2);
		return (EINVAL);
	}
	return (0);
}

/*
 * __env_recovery_backup --
 *	Recovery to max_lsn must start where the newest checkpoint not past
 *	max_lsn started: walk the chain of checkpoint records back from the
 *	last one to the first whose checkpoint LSN is at or before max_lsn.
 *	Without such a checkpoint recovery starts at the first record of the
 *	log; an empty log leaves *lowlsnp zero.
 */
static int
__env_recovery_backup(ENV *env, DB_LOGC *logc, const DB_LSN *max_lsn,
    DB_LSN *lowlsnp)
{
	DB_LSN lsn;
	DBT rec;
	TXN_CKP_ARGS *ckp;
	int ret;

	ZERO_LSN(*lowlsnp);
	memset(&rec, 0, sizeof(rec));
	if (__txn_last_ckp_lsn(env, &lsn) != 0)
		ZERO_LSN(lsn);
	while (!IS_ZERO_LSN(lsn)) {
		if ((ret = __logc_get_record(logc, &lsn, &rec, DB_SET)) != 0) {
			if (ret != DB_NOTFOUND)
				return (ret);
			break;
		}
		if ((ret = __txn_ckp_read(env,
		    rec.data, rec.size, &ckp)) != 0) {
			__db_err(env, ret,
			    "Invalid checkpoint record at [%ld][%ld]",
			    (long)lsn.file, (long)lsn.offset);
			return (ret);
		}
		if (__rec_lsn_cmp(&ckp->ckp_lsn, max_lsn) <= 0) {
			*lowlsnp = ckp->ckp_lsn;
			__os_free(env, ckp);
			return (0);
		}
		/* The chain runs backwards; a link that does not ends it. */
		if (__rec_lsn_cmp(&ckp->last_ckp, &lsn) >= 0)
			ZERO_LSN(lsn);
		else
			lsn = ckp->last_ckp;
		__os_free(env, ckp);
	}
	ret = __logc_get_record(logc, lowlsnp, &rec, DB_FIRST);
	if (ret == DB_NOTFOUND) {
		ZERO_LSN(*lowlsnp);
		ret = 0;
	}
	return (ret);
}

/* Whether rec holds a transactional record; its id in *idp. */
static uint32_t
__env_rec_txnid(const DBT *rec)
{
	return (rec->size < 8 ? 0 : __logrec_get32((uint8_t *)rec->data + 4));
}

/*
 * __env_recovery_ckp_start --
 *	When the transaction region knows a last checkpoint and its record
 *	can be read, *first_lsnp becomes that checkpoint's LSN; a record
 *	that cannot be decoded is an error.
 */
static int
__env_recovery_ckp_start(ENV *env, DB_LOGC *logc, DB_LSN *first_lsnp)
{
	DB_LSN ckp_lsn;
	DBT rec;
	TXN_CKP_ARGS *ckp;
	int ret;

	memset(&rec, 0, sizeof(rec));
	if (__txn_last_ckp_lsn(env, &ckp_lsn) != 0 ||
	    __logc_get_record(logc, &ckp_lsn, &rec, DB_SET) != 0)
		return (0);
	if ((ret = __txn_ckp_read(env, rec.data, rec.size, &ckp)) != 0) {
		__db_err(env, ret, "Invalid checkpoint record at [%ld][%ld]",
		    (long)ckp_lsn.file, (long)ckp_lsn.offset);
		return (ret);
	}
	*first_lsnp = ckp->ckp_lsn;
	__os_free(env, ckp);
	return (0);
}

/*
 * One run of recovery, as __env_recovery_run's phases share it: the log
 * cursor, the transaction table, the bounds of the passes, and the
 * numbers the progress reports are worked out from.
 */
typedef struct {
	ENV *env;
	DB_LOGC *logc;			/* NULL once destroyed. */
	DB_RECTXN_TABLE *table;
	DB_TXNREGION *region;
	DB_LSN *max_lsn;		/* Recover to this record, or NULL. */
	DB_LSN *trunc_lsnp;		/* The log's new end, or NULL. */
	DBT rec;			/* The record read last. */
	DB_LSN first_lsn;		/* Where the passes start. */
	DB_LSN last_lsn;		/* The log's last record. */
	DB_LSN lowlsn;			/* Earliest start a bound asks for. */
	DB_LSN lsn;			/* The cursor's record. */
	DB_LSN seen;			/* The last record read well. */
	double nfiles;			/* Log files the passes cover. */
	uint32_t hi_txn;		/* The newest transaction id. */
	uint32_t low_txn;		/* The oldest the passes meet. */
	uint32_t log_size;
	int have_stamp;			/* Recover to a timestamp. */
} ENV_REC_RUN;

/*
 * The bounds of the passes: the log's last record and the newest
 * transaction id in it, then where the passes start (the log's first
 * record, the last checkpoint's LSN for normal recovery, or earlier
 * where recovering to an LSN or a time needs it), with the cursor on
 * that record.  *emptyp when the log has no record.
 */
static int
__env_recovery_bounds(ENV_REC_RUN *r, uint32_t flags, int *emptyp)
{
	DB_LOGC *logc;
	ENV *env;
	int ret;

	env = r->env;
	logc = r->logc;
	*emptyp = 0;
	if (r->max_lsn != NULL) {
		if ((ret = __env_recovery_backup(env,
		    logc, r->max_lsn, &r->lowlsn)) != 0)
			return (ret);
	} else if (r->have_stamp &&
	    (ret = __env_recovery_earliest(env, logc, &r->lowlsn)) != 0)
		return (ret);

	/* The last record, and the most recent transaction id. */
	if ((ret = __logc_get_record(logc, &r->last_lsn, &r->rec,
	    DB_LAST)) != 0) {
		if (ret == DB_NOTFOUND) {
			*emptyp = 1;
			return (0);
		}
		__db_err(env, ret, "Last log record not found");
		return (ret);
	}
	r->hi_txn = 0;
	for (r->lsn = r->last_lsn; ret == 0;
	    ret = __logc_get_record(logc, &r->lsn, &r->rec, DB_PREV))
		if ((r->hi_txn = __env_rec_txnid(&r->rec)) != 0)
			break;
	if (ret != 0 && ret != DB_NOTFOUND)
		return (ret);

	if ((ret = __logc_get_record(logc, &r->first_lsn, &r->rec,
	    DB_FIRST)) != 0) {
		if (ret == DB_NOTFOUND) {
			*emptyp = 1;
			return (0);
		}
		__db_err(env, ret, "First log record not found");
		return (ret);
	}

	/* Normal recovery starts at the last checkpoint's checkpoint LSN. */
	if (!(flags & DB_RECOVER_FATAL) &&
	    (ret = __env_recovery_ckp_start(env, logc, &r->first_lsn)) != 0)
		return (ret);
	if ((r->max_lsn != NULL || r->have_stamp) && !IS_ZERO_LSN(r->lowlsn) &&
	    __rec_lsn_cmp(&r->lowlsn, &r->first_lsn) < 0)
		r->first_lsn = r->lowlsn;
	if ((ret = __logc_get_record(logc, &r->first_lsn, &r->rec,
	    DB_SET)) != 0) {
		__db_err(env, ret, "Checkpoint LSN record [%ld][%ld] not found",
		    (long)r->first_lsn.file, (long)r->first_lsn.offset);
		return (ret);
	}
	return (0);
}

/*
 * The size of the stretch of log the passes cover, in log files, for
 * the progress reports; and the lowest transaction id the passes meet,
 * the table's lower bound (the cursor is put back on first_lsn).
 */
static int
__env_recovery_span(ENV_REC_RUN *r)
{
	DB_LSN *first, *last;
	int ret;

	first = &r->first_lsn;
	last = &r->last_lsn;
	if (r->env->dbenv->feedback != NULL && r->log_size != 0) {
		if (last->file == first->file)
			r->nfiles = (double)((int64_t)last->offset -
			    first->offset) / r->log_size;
		else
			r->nfiles = (double)(last->file - first->file) +
			    (double)(r->log_size - first->offset +
			    last->offset) / r->log_size;
		if (r->nfiles < 0.001)
			r->nfiles = 0.001;
	}

	/* The lowest transaction id the passes meet. */
	r->low_txn = 0;
	if (r->hi_txn == 0)
		return (0);
	for (r->lsn = *first, ret = 0; ret == 0;
	    ret = __logc_get_record(r->logc, &r->lsn, &r->rec, DB_NEXT)) {
		r->seen = r->lsn;
		if ((r->low_txn = __env_rec_txnid(&r->rec)) != 0)
			break;
	}
	if (ret == DB_NOTFOUND) {
		if (__rec_lsn_cmp(&r->seen, last) != 0)
			return (__env_log_corrupt_error(r->env, &r->seen));
		ret = 0;
	} else if (ret != 0)
		return (ret);
	return (__logc_get_record(r->logc, first, &r->rec, DB_SET));
}

/*
 * The backward pass: from the log's last record back to first_lsn, each
 * record to its recovery function, which learns the outcomes and undoes
 * what did not commit.  The cursor is left on the first record the
 * forward pass redoes.
 */
static int
__env_recovery_backward(ENV_REC_RUN *r)
{
	DB_ENV *dbenv;
	DB_LSN l;
	ENV *env;
	double d;
	int ret;

	env = r->env;
	dbenv = env->dbenv;
	for (ret = __logc_get_record(r->logc, &r->lsn, &r->rec, DB_LAST);
	    ret == 0 && __rec_lsn_cmp(&r->lsn, &r->first_lsn) >= 0;
	    ret = __logc_get_record(r->logc, &r->lsn, &r->rec, DB_PREV)) {
		r->seen = r->lsn;
		if (dbenv->feedback != NULL) {
			d = __env_log_distance(&r->first_lsn, &r->last_lsn,
			    &r->lsn, r->log_size, 0);
			__env_recovery_progress(env,
			    34 + (int)(33 * (d / r->nfiles)));
		}
		l = r->lsn;
		ret = __db_dispatch(env, &env->recover_table[0],
		    &r->rec, &l, DB_TXN_BACKWARD, r->table);
		if (ret != 0 && ret != DB_TXN_CKP_FOUND) {
			__db_err(env, ret,
			    "Recovery function for LSN %lu %lu failed on %s pass",
			    (unsigned long)r->lsn.file,
			    (unsigned long)r->lsn.offset, "backward");
			return (ret);
		}
		ret = 0;
	}
	if (ret == DB_NOTFOUND) {
		if (__rec_lsn_cmp(&r->seen, &r->first_lsn) > 0)
			return (__env_log_corrupt_error(env, &r->seen));
		/* Reached the log's start: read forward from it. */
		return (__logc_get_record(r->logc, &r->lsn, &r->rec,
		    DB_FIRST));
	}
	if (ret != 0)
		return (ret);
	return (__logc_get_record(r->logc, &r->lsn, &r->rec, DB_NEXT));
}

/*
 * The forward pass: from the cursor's record to the log's last (or to
 * the last commit kept, recovering to an LSN or a time), each record to
 * its recovery function, which redoes what committed.
 */
static int
__env_recovery_forward(ENV_REC_RUN *r)
{
	DB_ENV *dbenv;
	DB_LSN l, stop_lsn;
	ENV *env;
	double d;
	int ret;

	env = r->env;
	dbenv = env->dbenv;
	stop_lsn = r->last_lsn;
	if ((r->max_lsn != NULL || r->have_stamp) &&
	    !IS_ZERO_LSN(r->table->maxlsn))
		stop_lsn = r->table->maxlsn;
	for (ret = 0; ret == 0;
	    ret = __logc_get_record(r->logc, &r->lsn, &r->rec, DB_NEXT)) {
		r->seen = r->lsn;
		if (dbenv->feedback != NULL) {
			d = __env_log_distance(&r->first_lsn, &r->last_lsn,
			    &r->lsn, r->log_size, 1);
			__env_recovery_progress(env,
			    67 + (int)(33 * (d / r->nfiles)));
		}
		l = r->lsn;
		ret = __db_dispatch(env, &env->recover_table[0],
		    &r->rec, &l, DB_TXN_FORWARD, r->table);
		if (ret != 0 && ret != DB_TXN_CKP_FOUND) {
			__db_err(env, ret,
			    "Recovery function for LSN %lu %lu failed on %s pass",
			    (unsigned long)r->lsn.file,
			    (unsigned long)r->lsn.offset, "forward");
			return (ret);
		}
		ret = 0;
		if (__rec_lsn_cmp(&r->lsn, &stop_lsn) >= 0)
			break;
	}
	if (ret == DB_NOTFOUND)
		return (__env_log_corrupt_error(env, &r->seen));
	return (ret);
}

/*
 * Recovered to a point in time: the pages are written, and the log after
 * the last commit kept is cut off, so that what was undone is never
 * redone by a later recovery.
 */
static int
__env_recovery_cut_to_time(ENV_REC_RUN *r)
{
	DB_LSN ckp_lsn;
	ENV *env;
	int ret;

	env = r->env;
	ret = __logc_destroy(r->logc);
	r->logc = NULL;
	if (ret != 0)
		return (ret);
	if (env->mp_handle != NULL && (ret = __memp_sync_pages(env,
	    NULL, 0, MPSYNC_CACHE | MPSYNC_NO_THROTTLE, NULL, NULL)) != 0)
		return (ret);
	DB_RET(__txn_region_lock(env));
	r->region->last_ckp = r->table->ckplsn;
	DB_RET(__txn_region_unlock(env));
	ckp_lsn = r->table->ckplsn;
	return (__log_truncate_to_lsn(env, &r->table->maxlsn, &ckp_lsn,
	    r->trunc_lsnp != NULL ? r->trunc_lsnp : &r->lsn));
}

/*
 * Recovered to max_lsn: the log after it goes, with the checkpoint
 * recovery took past it, and the file registry is read again from the
 * new end's last checkpoint (*emptyp when no record is left).
 */
static int
__env_recovery_cut_to_lsn(ENV_REC_RUN *r, int *emptyp)
{
	DB_LSN ckp_lsn;
	ENV *env;
	int ret;

	env = r->env;
	*emptyp = 0;
	/*
	 * The checkpoint just taken lies past max_lsn and goes with the rest
	 * of the log: the last checkpoint becomes the newest one not past
	 * max_lsn.  The backward pass noted it when it met one; otherwise it
	 * lies before where recovery started: look for it from max_lsn back.
	 */
	ckp_lsn = r->table->ckplsn;
	if (IS_ZERO_LSN(ckp_lsn) &&
	    (ret = __txn_last_checkpoint_scan(env, &ckp_lsn, r->max_lsn)) != 0)
		return (ret);
	DB_RET(__txn_region_lock(env));
	r->region->last_ckp = ckp_lsn;
	DB_RET(__txn_region_unlock(env));

	if (r->logc != NULL) {
		ret = __logc_destroy(r->logc);
		r->logc = NULL;
		if (ret != 0)
			return (ret);
	}
	DB_RET(__log_truncate_to_lsn(env, r->max_lsn, &ckp_lsn,
	    r->trunc_lsnp != NULL ? r->trunc_lsnp : &r->lsn));

	/*
	 * Closing the files forgot the file registry: read the
	 * registrations again from the last checkpoint (or the first
	 * record) to the new end of the log.
	 */
	DB_RET(__log_cursor_create(env, &r->logc));
	if ((ret = __logc_get_record(r->logc, &r->first_lsn, &r->rec,
	    DB_FIRST)) != 0) {
		if (ret == DB_NOTFOUND) {
			*emptyp = 1;
			return (0);
		}
		__db_err(env, ret, "First log record not found");
		return (ret);
	}
	DB_RET(__env_recovery_ckp_start(env, r->logc, &r->first_lsn));
	if ((ret = __logc_get_record(r->logc, &r->first_lsn, &r->rec,
	    DB_SET)) != 0) {
		__db_err(env, ret, "Checkpoint LSN record [%ld][%ld] not found",
		    (long)r->first_lsn.file, (long)r->first_lsn.offset);
		return (ret);
	}
	r->lsn = r->first_lsn;
	return (__env_recovery_open_files(env, r->logc, r->table, &r->rec,
	    &r->lsn, r->max_lsn, r->nfiles, 1));
}

/*
 * Recovered to the log's end: transaction ids go on above the log's (or
 * the id space of restored transactions is reclaimed), and whatever lies
 * past the last good record (a record torn by the crash, later files)
 * is removed, so that it is never read as log.
 */
static int
__env_recovery_continue(ENV_REC_RUN *r)
{
	DB_LSN ckp_lsn;
	ENV *env;
	int ret;

	env = r->env;
	DB_RET(__txn_region_lock(env));
	ret = r->region->stat.restored == 0 ?
	    __txn_continue_ids(env) : __txn_reclaim_id_space(env);
	DB_TRET(__txn_region_unlock(env));
	if (ret != 0)
		return (ret);
	if (r->have_stamp)
		return (0);
	ret = __logc_destroy(r->logc);
	r->logc = NULL;
	if (ret != 0)
		return (ret);
	DB_RET(__log_current_lsn(env, &r->lsn, NULL, NULL));
	ckp_lsn = r->region->last_ckp;
	return (__log_truncate_to_lsn(env, &r->lsn, &ckp_lsn, NULL));
}

/* The verbose report of a recovery's end. */
static void
__env_recovery_report(ENV_REC_RUN *r)
{
	db_timespec now;
	time_t tnow;
	char tbuf[64];

	__os_gettime(r->env, &now, 0);
	tnow = (time_t)now.tv_sec;
	(void)ctime_r(&tnow, tbuf);
	__db_msg(r->env, "Recovery complete at %.24s", tbuf);
	__db_msg(r->env, "%s %lx %s [%lu][%lu]", "Maximum transaction ID",
	    (unsigned long)(r->table == NULL ? TXN_MINIMUM : r->table->maxid),
	    "Recovery checkpoint",
	    (unsigned long)r->region->last_ckp.file,
	    (unsigned long)r->region->last_ckp.offset);
}

/*
 * __env_recovery_run --
 *	Recover the environment from its log.  With max_lsn, recover only to
 *	that record: what committed after it is undone, and the log after it
 *	is removed; the new end of the log is returned in *trunc_lsnp.
 */
int
__env_recovery_run(ENV *env, DB_THREAD_INFO *ip, DB_LSN *max_lsn,
    DB_LSN *trunc_lsnp, int update, uint32_t flags)
{
	DB_ENV *dbenv;
	DB_LOG *dblp;
	ENV_REC_RUN r;
	int empty, ret;

	(void)update;
	dbenv = env->dbenv;
	dblp = env->lg_handle;
	if (dblp == NULL || env->tx_handle == NULL) {
		dbenv->tx_timestamp = 0;
		return (0);
	}
	memset(&r, 0, sizeof(r));
	r.env = env;
	r.region = env->tx_handle->region;
	r.max_lsn = max_lsn;
	r.trunc_lsnp = trunc_lsnp;
	r.have_stamp = dbenv->tx_timestamp != 0;
	if (trunc_lsnp != NULL)
		ZERO_LSN(*trunc_lsnp);
	r.nfiles = 1;
	r.log_size = __env_log_file_size(env);

	F_SET(dblp, DBLOG_RECOVER);
	F_SET(r.region, TXN_IN_RECOVERY);
	DB_ERR(__log_cursor_create(env, &r.logc));
	DB_ERR(__env_recovery_bounds(&r, flags, &empty));
	if (empty)
		goto err;
	DB_ERR(__env_recovery_span(&r));
	DB_ERR(__db_rectxn_create(env, ip,
	    r.low_txn, r.hi_txn, max_lsn, &r.table));

	r.lsn = r.first_lsn;
	DB_ERR(__env_recovery_open_files(env, r.logc, r.table, &r.rec, &r.lsn,
	    &r.last_lsn, r.nfiles, 1));
	if (r.hi_txn != 0 || max_lsn != NULL) {
		if (FLD_ISSET(dbenv->verbose, DB_VERB_RECOVERY))
			__db_msg(env, "Recovery starting from [%lu][%lu]",
			    (unsigned long)r.first_lsn.file,
			    (unsigned long)r.first_lsn.offset);
		DB_ERR(__env_recovery_backward(&r));
		DB_ERR(__env_recovery_forward(&r));
	}

	/* The ids the log used stay taken. */
	if (max_lsn == NULL && r.table != NULL) {
		DB_ERR(__txn_region_lock(env));
		if (r.table->maxid > r.region->last_txnid)
			r.region->last_txnid = r.table->maxid;
		DB_ERR(__txn_region_unlock(env));
	}
	if (r.have_stamp && r.table != NULL && !IS_ZERO_LSN(r.table->maxlsn))
		DB_ERR(__env_recovery_cut_to_time(&r));

	if ((ret = __txn_take_checkpoint(env, 0, 0, DB_FORCE)) != 0 &&
	    !(ret == ENOSPC && max_lsn == NULL))
		goto err;
	/*
	 * The checkpoint of recovery is written without a sync, and the
	 * transaction ids go on below: were the record lost with
	 * the log buffer, a later recovery would read the old log again and
	 * take new transactions for old ones with the same ids.  Make it
	 * durable before any id is handed out again.
	 */
	DB_ERR(__log_flush_to_lsn(env, NULL));

	if (r.region->stat.restored != 0) {
		DB_ERR(__dbreg_mark_all_restored(env));
		F_SET(dblp, DBLOG_OPENFILES);
	} else
		DB_ERR(__dbreg_close_all_files(env, 0));

	if (max_lsn != NULL) {
		DB_ERR(__env_recovery_cut_to_lsn(&r, &empty));
		if (empty)
			goto err;
	} else
		DB_ERR(__env_recovery_continue(&r));

	if (FLD_ISSET(dbenv->verbose, DB_VERB_RECOVERY))
		__env_recovery_report(&r);

err:	if (r.logc != NULL)
		DB_TRET(__logc_destroy(r.logc));
	__db_rectxn_destroy(env, r.table);
	dbenv->tx_timestamp = 0;
	F_CLR(dblp, DBLOG_RECOVER);
	F_CLR(r.region, TXN_IN_RECOVERY);
	return (ret);
}
