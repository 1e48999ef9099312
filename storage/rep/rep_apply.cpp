/*
 * rep/rep_apply.cpp --
 *	Applying the master's log records on a client, strictly in LSN order:
 *	the expected record is written into the log at its LSN and processed
 *	(a commit replays its transaction, a checkpoint syncs the cache, a
 *	NEWFILE starts the next log file), then every record that was queued
 *	waiting for it; a later record is queued in the bookkeeping database
 *	"__db.rep.db" and the gap before it requested; an earlier one is a
 *	duplicate.  The result says whether a permanent record is durable.
 *
 *	Phases of one call (bookkeeping_mtx held throughout, except while a
 *	checkpoint's cache sync or a NEWFILE runs):
 *	  compare	the record's LSN with ready_lsn (cmp)
 *	  write		cmp = 0: process it, drain the queue, ask for a gap
 *	  queue		cmp > 0: store it, ask for the gap before it
 *	  duplicate	cmp < 0: report max_perm_lsn for a permanent record
 *	  close		ISPERM/NOTPERM/INIT_LOG_DONE, delayed sync, start-up
 *	Invariants: (1) a record is in the log only when every record before
 *	it is; (2) waiting_lsn is the first queued record's LSN, or 0/0 when
 *	nothing is queued; (3) max_perm_lsn never moves back.
 *
 *	The bookkeeping database is the library's own: its records are read
 *	and written through the ungated bodies, so neither a lockout nor a
 *	roll-back's new replication time stamp holds replication up.
 *
 *	Records come from the master: their lengths and fields are read only
 *	through the checked readers, and the walk of a transaction's records
 *	follows previous-LSNs that must move back in the log, so a damaged
 *	chain ends with an error instead of a loop.
 */
#include "kdb_int.h"
#include "rep/rep_int.h"
#include "log/log_int.h"
#include "lock/lock.h"
#include "mp/mp_int.h"
#include "txn/txn_int.h"
#include "txn/txn_recover.h"

#define	REP_LSN_LIST_START	20

int
__rep_bookkeeping_open(ENV *env, int startup, int which)
{
	DB *dbp, **slotp;
	DB_REP *db_rep;
	REP *rep;
	const char *name;
	int inmem, ret;

	db_rep = env->rep_handle;
	rep = db_rep->region;
	slotp = which == 0 ? &db_rep->bookkeeping_db : &rep->file_dbp;
	name = which == 0 ? REPDBNAME : REPPGNAME;
	if (*slotp != NULL)
		return (0);
	inmem = FLD_ISSET(rep->config_flags, DB_REP_CONF_IN_MEMORY);
	if (startup && __db_handle_create(&dbp, env, 0) == 0) {
		if (inmem)
			(void)dbp->set_flags(dbp, DB_NOT_DURABLE);
		(void)dbp->remove(dbp, inmem ? NULL : name,
		    inmem ? name : NULL, 0);
	}
	DB_RET(__db_handle_create(&dbp, env, 0));
	if ((which == 0 &&
	    (ret = dbp->set_bt_compare(dbp, __rep_lsn_key_compare)) != 0) ||
	    (ret = dbp->set_flags(dbp, DB_NOT_DURABLE)) != 0)
		goto err;
	if ((ret = __db_open_ungated(dbp, NULL, inmem ? NULL : name,
	    inmem ? name : NULL, which == 0 ? DB_BTREE : DB_RECNO,
	    DB_CREATE | (F_ISSET(env, ENV_THREAD) ? DB_THREAD : 0), 0)) != 0)
		goto err;
	*slotp = dbp;
	return (0);
err:	(void)__db_close_ungated(dbp, DB_NOSYNC);
	*slotp = NULL;
	return (ret);
}

/* The record's type, the first u32 (little-endian in the log). */
static int
__rep_rectype(const DBT *rec, uint32_t *typep)
{
	const uint8_t *p;

	if (rec->size < sizeof(uint32_t))
		return (EINVAL);
	p = (const uint8_t *)rec->data;
	*typep = (uint32_t)p[0] | (uint32_t)p[1] << 8 |
	    (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
	return (0);
}

static uint32_t
__rep_get32(const uint8_t *p)
{
	return ((uint32_t)p[0] | (uint32_t)p[1] << 8 |
	    (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static int
__rep_lsn_sort_cmp(const void *a, const void *b)
{
	return (log_compare((const DB_LSN *)a, (const DB_LSN *)b));
}

/* An LSN list of one transaction's records. */
typedef struct {
	DB_LSN	*array;
	uint32_t n;
	uint32_t cap;
} REP_LSN_LIST;

static int
__rep_lsn_push(ENV *env, REP_LSN_LIST *l, const DB_LSN *lsnp)
{
	if (l->n == l->cap) {
		if (l->cap > UINT32_MAX / 2)
			return (ENOMEM);
		l->cap = l->cap == 0 ? REP_LSN_LIST_START : l->cap * 2;
		DB_RET(__os_realloc(env, l->cap * sizeof(DB_LSN), &l->array));
	}
	l->array[l->n++] = *lsnp;
	return (0);
}

/*
 * __rep_collect_txn --
 *	Every LSN of a transaction's records from its last one back: a child
 *	commit adds the child's records.  Children are followed through a
 *	list of chains still to walk, not by recursion; each step must move
 *	back in the log.
 */
static int
__rep_collect_txn(ENV *env, DB_LOGC *logc, const DB_LSN *startp,
    REP_LSN_LIST *lsns)
{
	REP_LSN_LIST todo;
	DB_LSN lsn, prev;
	DBT dbt;
	TXN_CHILD_ARGS *cp;
	uint32_t type;
	int ret;

	memset(&todo, 0, sizeof(todo));
	memset(&dbt, 0, sizeof(dbt));
	ret = 0;
	if (!IS_ZERO_LSN(*startp))
		DB_ERR(__rep_lsn_push(env, &todo, startp));
	while (todo.n > 0) {
		lsn = todo.array[--todo.n];
		while (!IS_ZERO_LSN(lsn)) {
			if ((ret = __logc_get_record(logc, &lsn, &dbt,
			    DB_SET)) != 0) {
				__db_err(env, ret, "collect failed at: [%lu][%lu]",
				    (unsigned long)lsn.file,
				    (unsigned long)lsn.offset);
				goto err;
			}
			if (dbt.size < 16) {
				ret = EINVAL;
				goto bad;
			}
			type = __rep_get32((const uint8_t *)dbt.data);
			prev.file = __rep_get32((const uint8_t *)dbt.data + 8);
			prev.offset =
			    __rep_get32((const uint8_t *)dbt.data + 12);
			if (!IS_ZERO_LSN(prev) && log_compare(&prev, &lsn) >= 0)
				goto bad;
			if (type == DB___txn_child) {
				DB_ERR(__txn_child_read(env, dbt.data,
				    dbt.size, &cp));
				if (!IS_ZERO_LSN(cp->c_lsn) &&
				    log_compare(&cp->c_lsn, &lsn) >= 0) {
					__os_free(env, cp);
					goto bad;
				}
				if (!IS_ZERO_LSN(cp->c_lsn))
					ret = __rep_lsn_push(env, &todo,
					    &cp->c_lsn);
				__os_free(env, cp);
				if (ret != 0)
					goto err;
			} else
				DB_ERR(__rep_lsn_push(env, lsns, &lsn));
			lsn = prev;
		}
	}
	goto err;
bad:	__db_errx(env,
	    "collect failed at: [%lu][%lu]: its previous record does not lie before it",
	    (unsigned long)lsn.file, (unsigned long)lsn.offset);
	ret = EINVAL;
err:	__os_free(env, todo.array);
	return (ret);
}

/*
 * __rep_apply_txn_records --
 *	Replay the records of one transaction, whose last record before its
 *	commit or prepare is prev, holding the locks of its lock list.
 */
int
__rep_apply_txn_records(ENV *env, DB_THREAD_INFO *ip, const DB_LSN *prevp,
    const DBT *locks)
{
	DB_LOCKER *locker;
	DB_LOCKREQ req;
	DB_LOGC *logc;
	DB_RECTXN_TABLE *table;
	DBT dbt;
	REP_LSN_LIST lsns;
	uint32_t i, lockid;
	int ret;

	locker = NULL;
	logc = NULL;
	table = NULL;
	memset(&lsns, 0, sizeof(lsns));
	DB_RET(__env_panic_check(env));
	DB_ERR(__lock_allocate_id(env, &lockid, &locker));
	DB_ERR(__lock_acquire_list(env, locker, 0, DB_LOCK_WRITE, locks));
	DB_ERR(__log_cursor_create(env, &logc));
	DB_ERR(__rep_collect_txn(env, logc, prevp, &lsns));
	if (lsns.n > 1)
		qsort(lsns.array, lsns.n, sizeof(DB_LSN), __rep_lsn_sort_cmp);
	DB_ERR(__db_rectxn_create(env, ip, TXN_MINIMUM, TXN_MAXIMUM, NULL,
	    &table));
	memset(&dbt, 0, sizeof(dbt));
	for (i = 0; i < lsns.n; ++i) {
		if ((ret = __logc_get_record(logc, &lsns.array[i], &dbt,
		    DB_SET)) != 0) {
			__db_err(env, ret, "failed to read the log at [%lu][%lu]",
			    (unsigned long)lsns.array[i].file,
			    (unsigned long)lsns.array[i].offset);
			goto err;
		}
		if ((ret = __db_dispatch(env, &env->recover_table[0], &dbt,
		    &lsns.array[i], DB_TXN_APPLY, table)) != 0) {
			__db_err(env, ret, "transaction failed at [%lu][%lu]",
			    (unsigned long)lsns.array[i].file,
			    (unsigned long)lsns.array[i].offset);
			goto err;
		}
	}
err:	if (locker != NULL) {
		memset(&req, 0, sizeof(req));
		req.op = DB_LOCK_OP_PUT_ALL;
		DB_TRET(__lock_vec_apply(env, locker, 0, &req, 1,
		    NULL));
		DB_TRET(__lock_locker_discard(env, locker));
	}
	if (table != NULL)
		__db_rectxn_destroy(env, table);
	if (logc != NULL)
		DB_TRET(__logc_destroy(logc));
	__os_free(env, lsns.array);
	return (ret);
}

/* Replay one committed transaction from its commit record. */
static int
__rep_apply_txn(ENV *env, DB_THREAD_INFO *ip, DBT *rec)
{
	TXN_REGOP_ARGS *argp;
	int ret;

	DB_RET(__env_panic_check(env));
	DB_RET(__txn_regop_read(env, rec->data, rec->size, &argp));
	ret = 0;
	if (argp->opcode == TXN_COMMIT &&
	    (ret = __rep_apply_txn_records(env, ip, &argp->hdr.prev_lsn,
	    &argp->locks)) == 0)
		env->rep_handle->region->stat.txns_applied++;
	__os_free(env, argp);
	return (ret);
}

/* The new-file step of a NEWFILE message. */
static int
__rep_newfile(ENV *env, const __rep_control_args *rp, DBT *rec)
{
	DB_LOG *dblp;
	DB_LSN lsn;
	LOG *lp;
	REP *rep;
	__rep_newfile_args nf;
	int ret;

	rep = env->rep_handle->region;
	dblp = env->lg_handle;
	lp = LOG_PRIMARY(dblp);
	if (F_ISSET(rep, REP_F_NEWFILE) ||
	    rp->lsn.file + 1 <= lp->ready_lsn.file)
		return (0);
	if (rec == NULL || rec->size == 0) {
		nf.version = rp->log_version;
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env,
	    "rep_newfile: Old-style NEWFILE msg.  Use control msg log version: %lu",
			    (unsigned long)nf.version);
	} else if (rp->rep_version >= DB_REPVERSION)
		DB_RET(__rep_newfile_decode(env, &nf,
		    (const uint8_t *)rec->data, rec->size, NULL));
	else {
		if (rec->size < sizeof(uint32_t)) {
			__db_errx(env,
			    "Not enough input bytes to fill a __rep_newfile message");
			return (EINVAL);
		}
		memcpy(&nf.version, rec->data, sizeof(uint32_t));
	}
	if (nf.version < DB_LOGVERSION_MIN || nf.version > DB_LOGVERSION) {
		__db_errx(env, "rep_newfile: log version %lu is not supported",
		    (unsigned long)nf.version);
		return (EINVAL);
	}
	if (__rep_verbose_on(env, DB_VERB_REP_MISC))
		__rep_verbose_msg(env, "rep_newfile: File %lu vers %lu",
		    (unsigned long)rp->lsn.file + 1, (unsigned long)nf.version);
	DB_RET(__rep_region_lock(env, rep));
	F_SET(rep, REP_F_NEWFILE);
	DB_RET(__rep_region_unlock(env, rep));
	DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	if ((ret = MUTEX_LOCK(env, lp->region_mutex)) == 0) {
		ret = __log_start_new_file(dblp, &lsn, 0, nf.version);
		DB_TRET(MUTEX_UNLOCK(env, lp->region_mutex));
	}
	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	DB_RET(__rep_region_lock(env, rep));
	F_CLR(rep, REP_F_NEWFILE);
	DB_RET(__rep_region_unlock(env, rep));
	if (ret == 0)
		lp->ready_lsn = lsn;
	return (ret);
}

/* Store a record in the bookkeeping database; 1 in *existed when there. */
static int
__rep_queue_put(ENV *env, const __rep_control_args *rp, DBT *rec,
    int *existedp)
{
	DB *dbp;
	DBT key, data;
	int ret;

	dbp = env->rep_handle->bookkeeping_db;
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.data = (void *)rp;
	key.size = sizeof(*rp);
	data.data = rec->data;
	data.size = rec->size;
	ret = __db_put_record(dbp, NULL, NULL, &key, &data, DB_NOOVERWRITE);
	*existedp = ret == DB_KEYEXIST;
	return (ret == DB_KEYEXIST ? 0 : ret);
}

/*
 * Take the first queued record out (read and delete with a cursor of
 * this one step); the caller frees key->data and data->data with
 * __os_ufree (DB_DBT_MALLOC).
 */
static int
__rep_queue_take_first(ENV *env, DBT *key, DBT *data)
{
	DB *dbp;
	DBC *dbc;
	int ret;

	dbp = env->rep_handle->bookkeeping_db;
	memset(key, 0, sizeof(*key));
	memset(data, 0, sizeof(*data));
	key->flags = data->flags = DB_DBT_MALLOC;
	DB_RET(__db_cursor_open(dbp, NULL, NULL, &dbc, 0));
	if ((ret = __dbc_get(dbc, key, data, DB_FIRST)) == 0)
		ret = __dbc_delete_entry(dbc, 0);
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/* The LSN of the first queued record, 0/0 when none. */
static int
__rep_queue_first_lsn(ENV *env, DB_LSN *lsnp)
{
	DB *dbp;
	DBC *dbc;
	DBT key, data;
	__rep_control_args c;
	int ret;

	dbp = env->rep_handle->bookkeeping_db;
	ZERO_LSN(*lsnp);
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	key.flags = data.flags = DB_DBT_USERMEM;
	key.data = &c;
	key.ulen = sizeof(c);
	data.flags |= DB_DBT_PARTIAL;
	DB_RET(__db_cursor_open(dbp, NULL, NULL, &dbc, 0));
	ret = __dbc_get(dbc, &key, &data, DB_FIRST);
	if (ret == 0 && key.size == sizeof(c))
		*lsnp = c.lsn;
	if (ret == DB_NOTFOUND)
		ret = 0;
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/* Remove the (checkpoint) record stored under this header again. */
static int
__rep_queue_del(ENV *env, const __rep_control_args *rp)
{
	DB *dbp;
	DBT key;

	dbp = env->rep_handle->bookkeeping_db;
	memset(&key, 0, sizeof(key));
	key.data = (void *)rp;
	key.size = sizeof(*rp);
	return (__db_del_record(dbp, NULL, NULL, &key, 0));
}

/*
 * __rep_process_rec --
 *	Process the expected record (bookkeeping_mtx held).  *permp gets the
 *	LSN of a permanent record made durable; *leasep its lease stamp.
 */
static int
__rep_process_rec(ENV *env, DB_THREAD_INFO *ip, const __rep_control_args *rp,
    DBT *rec, DB_LSN *permp, db_timespec *leasep, int *newfilep)
{
	DB_LSN ckp_sync;
	DB_REP *db_rep;
	REP *rep;
	TXN_CKP_ARGS *ckp;
	uint32_t type, txnid;
	int existed, ret;

	db_rep = env->rep_handle;
	rep = db_rep->region;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->bookkeeping_mtx));
	ret = 0;
	if (rp->rectype == REP_NEWFILE) {
		*newfilep = 1;
		(void)__rep_newfile(env, rp, rec);
		return (0);
	}
	if (__rep_rectype(rec, &type) != 0) {
		__db_errx(env, "log record at [%lu][%lu] is too short",
		    (unsigned long)rp->lsn.file, (unsigned long)rp->lsn.offset);
		return (EINVAL);
	}
	/*
	 * The record must continue the log exactly: a client whose log end
	 * and expected LSN disagree refuses it rather than write it at
	 * another place.
	 */
	if (log_compare(&rp->lsn, &LOG_PRIMARY(env->lg_handle)->lsn) != 0) {
		__db_errx(env,
	    "log record at [%lu][%lu] does not continue the log ending at [%lu][%lu]",
		    (unsigned long)rp->lsn.file, (unsigned long)rp->lsn.offset,
		    (unsigned long)LOG_PRIMARY(env->lg_handle)->lsn.file,
		    (unsigned long)LOG_PRIMARY(env->lg_handle)->lsn.offset);
		return (EINVAL);
	}
	if (type != DB___txn_ckp || F_ISSET(rep, REP_F_RECOVER_LOG)) {
		DB_RET(__log_put_at_lsn(env, (DB_LSN *)&rp->lsn, rec, 0));
		rep->stat.log_records++;
	}
	if (F_ISSET(rep, REP_F_RECOVER_LOG)) {
		*permp = rp->lsn;
		return (0);
	}
	switch (type) {
	case DB___dbreg_register:
		if (rec->size < 8)
			return (EINVAL);
		txnid = __rep_get32((const uint8_t *)rec->data + 4);
		if (txnid == 0)
			ret = __db_dispatch(env, &env->recover_table[0], rec,
			    (DB_LSN *)&rp->lsn, DB_TXN_APPLY, NULL);
		break;
	case DB___txn_regop:
		do {
			if (!F_ISSET(db_rep, DBREP_OPENFILES)) {
				(void)__txn_find_prepared_in_log(env, ip, NULL,
				    1);
				F_SET(db_rep, DBREP_OPENFILES);
			}
			ret = __rep_apply_txn(env, ip, rec);
		} while (ret == DB_LOCK_DEADLOCK || ret == DB_LOCK_NOTGRANTED);
		if (ret != 0) {
			__db_err(env, ret, "Error processing txn [%lu][%lu]",
			    (unsigned long)rp->lsn.file,
			    (unsigned long)rp->lsn.offset);
			return (__env_panic(env, ret));
		}
		if (!F_ISSET(env->dbenv, DB_ENV_TXN_NOSYNC))
			DB_RET(__log_flush_to_lsn(env, NULL));
		*permp = rp->lsn;
		break;
	case DB___txn_ckp:
		if ((ret = __rep_queue_put(env, rp, rec, &existed)) != 0)
		return (ret);
		if (existed) {
			*permp = rp->lsn;
			return (DB_REP_NOTPERM);
		}
		if ((ret = __txn_ckp_read(env, rec->data, rec->size,
		    &ckp)) == 0) {
			ckp_sync = ckp->ckp_lsn;
			__os_free(env, ckp);
			DB_RET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
			(void)env->dbenv->memp_set_config(env->dbenv,
			    DB_MEMP_SUPPRESS_WRITE, 1);
			if ((ret = MUTEX_LOCK(env, rep->checkpoint_mtx)) == 0) {
				ret = __memp_sync(env, MPSYNC_CHECKPOINT,
				    &ckp_sync);
				DB_TRET(MUTEX_UNLOCK(env, rep->checkpoint_mtx));
			}
			(void)env->dbenv->memp_set_config(env->dbenv,
			    DB_MEMP_SUPPRESS_WRITE, 0);
			if (ret == 0)
				ret = __txn_record_ckp_lsn(env, &rp->lsn);
			else {
				__db_err(env, ret, "Error syncing ckp [%lu][%lu]",
				    (unsigned long)ckp_sync.file,
				    (unsigned long)ckp_sync.offset);
				ret = __env_panic(env, ret);
			}
			DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
			if (ret == 0 && log_compare(&rp->lsn,
			    &LOG_PRIMARY(env->lg_handle)->lsn) != 0)
				ret = EINVAL;
			if (ret == 0)
				ret = __log_put_at_lsn(env, (DB_LSN *)&rp->lsn,
				    rec, LOG_PUT_CHECKPOINT);
			if (ret == 0)
				rep->stat.log_records++;
		}
		DB_TRET(__rep_queue_del(env, rp));
		if (ret == 0) {
			*permp = rp->lsn;
			ret = __log_flush_to_lsn(env, NULL);
		}
		return (ret);
	case DB___txn_prepare:
		DB_RET(__log_flush_to_lsn(env, NULL));
		rep->max_prepare_lsn = rp->lsn;
		if (__rep_verbose_on(env, DB_VERB_REP_MSGS))
			__rep_verbose_msg(env, "process_rec: prepare at [%lu][%lu]",
			    (unsigned long)rp->lsn.file,
			    (unsigned long)rp->lsn.offset);
		break;
	default:
		break;
	}
	if (ret != 0)
		return (ret);
	if (FLD_ISSET(rp->ctlflags, REPCTL_PERM))
		*permp = rp->lsn;
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE) &&
	    FLD_ISSET(rp->ctlflags, REPCTL_LEASE)) {
		leasep->tv_sec = rp->msg_sec;
		leasep->tv_nsec = rp->msg_nsec;
	}
	if (FLD_ISSET(rp->ctlflags, REPCTL_FLUSH))
		ret = __log_flush_to_lsn(env, NULL);
	return (ret);
}

/*
 * __rep_apply_write --
 *	The write phase (cmp = 0, region unlocked, bookkeeping_mtx held):
 *	process the expected record, then each queued record that now
 *	follows in order, and ask for the next gap when one is left.  *lastp
 *	gets the header of the last record processed.
 */
static int
__rep_apply_write(ENV *env, DB_THREAD_INFO *ip, const __rep_control_args *rp,
    DBT *rec, DB_LSN *max_lsnp, db_timespec *leasep, int *newfilep,
    __rep_control_args *lastp)
{
	DBT key, data;
	LOG *lp;
	REP *rep;
	__rep_control_args qrp;
	int ret;

	rep = env->rep_handle->region;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->bookkeeping_mtx));
	lp = LOG_PRIMARY(env->lg_handle);
	memset(&key, 0, sizeof(key));
	memset(&data, 0, sizeof(data));
	if ((ret = __rep_process_rec(env, ip, rp, rec, max_lsnp, leasep,
	    newfilep)) != 0)
		return (ret);
	__os_gettime(env, &rep->rcvd_ts, 1);
	ZERO_LSN(rep->max_wait_lsn);
	while (ret == 0 && !IS_ZERO_LSN(rep->waiting_lsn) &&
	    log_compare(&lp->ready_lsn, &rep->waiting_lsn) == 0) {
		if ((ret = __rep_queue_take_first(env, &key, &data)) != 0)
			break;
		if (key.size != sizeof(qrp)) {
			__db_errx(env, "bookkeeping database key of %lu bytes",
			    (unsigned long)key.size);
			ret = EINVAL;
			break;
		}
		memcpy(&qrp, key.data, sizeof(qrp));
		*lastp = qrp;
		ret = __rep_process_rec(env, ip, &qrp, &data, max_lsnp,
		    leasep, newfilep);
		__os_ufree(env, key.data);
		__os_ufree(env, data.data);
		key.data = data.data = NULL;
		if (rep->stat.queued_now > 0)
			rep->stat.queued_now--;
		rep->rcvd_ts = rep->last_ts;
		rep->wait_ts = rep->request_min;
		if (ret != 0)
			break;
		if ((ret = __rep_queue_first_lsn(env, &rep->waiting_lsn)) != 0)
			break;
		if (IS_ZERO_LSN(rep->waiting_lsn))
			__os_gettime(env, &rep->rcvd_ts, 1);
	}
	if (ret == 0) {
		if (!IS_ZERO_LSN(rep->waiting_lsn) &&
		    log_compare(&lp->ready_lsn, &rep->waiting_lsn) != 0) {
			if (__rep_request_due(env, rep))
				ret = __rep_request_log_gap(env, rep,
				    &lastp->lsn, 0);
		} else {
			rep->wait_ts = rep->request_min;
			ZERO_LSN(rep->max_wait_lsn);
		}
	}
	if (key.data != NULL)
		__os_ufree(env, key.data);
	if (data.data != NULL)
		__os_ufree(env, data.data);
	return (ret);
}

/*
 * __rep_apply_queue --
 *	The queue phase (cmp > 0, region unlocked, bookkeeping_mtx held):
 *	store a record from ahead of the log and ask for the gap before it;
 *	a permanent one is not durable yet (DB_REP_NOTPERM, *max_lsnp its
 *	LSN).
 */
static int
__rep_apply_queue(ENV *env, const __rep_control_args *rp, DBT *rec,
    DB_LSN *max_lsnp)
{
	REP *rep;
	int existed, ret;

	rep = env->rep_handle->region;
	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, rep->bookkeeping_mtx));
	if ((ret = __rep_queue_put(env, rp, rec, &existed)) != 0)
		return (ret);
	if (!existed) {
		rep->stat.queued_now++;
		__os_gettime(env, &rep->last_ts, 1);
		rep->stat.queued_total++;
		if (rep->stat.queued_now > rep->stat.queued_max)
			rep->stat.queued_max = rep->stat.queued_now;
	}
	if (IS_ZERO_LSN(rep->waiting_lsn) ||
	    log_compare(&rep->waiting_lsn, &rp->lsn) > 0) {
		if (IS_ZERO_LSN(rep->waiting_lsn))
			__os_gettime(env, &rep->rcvd_ts, 1);
		rep->waiting_lsn = rp->lsn;
	}
	if (__rep_request_due(env, rep))
		ret = __rep_request_log_gap(env, rep, &rp->lsn, 0);
	if (ret == 0 && FLD_ISSET(rp->ctlflags, REPCTL_PERM)) {
		ret = DB_REP_NOTPERM;
		*max_lsnp = rp->lsn;
	}
	return (ret);
}

/*
 * __rep_apply_duplicate --
 *	The duplicate phase (cmp < 0): a commit or checkpoint already in the
 *	log answers with max_perm_lsn, and a lease stamp it carries is
 *	granted again, never older than the newest granted.
 */
static void
__rep_apply_duplicate(ENV *env, const __rep_control_args *rp, DBT *rec,
    DB_LSN *max_lsnp, db_timespec *leasep)
{
	LOG *lp;
	REP *rep;
	uint32_t type;

	rep = env->rep_handle->region;
	lp = LOG_PRIMARY(env->lg_handle);
	if (rp->rectype != REP_NEWFILE && __rep_rectype(rec, &type) == 0 &&
	    (type == DB___txn_regop || type == DB___txn_ckp))
		*max_lsnp = lp->max_perm_lsn;
	if (FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE) &&
	    FLD_ISSET(rp->ctlflags, REPCTL_LEASE) &&
	    (rp->msg_sec != 0 || rp->msg_nsec != 0)) {
		leasep->tv_sec = rp->msg_sec;
		leasep->tv_nsec = rp->msg_nsec;
		if (__rep_timespec_cmp(leasep, &rep->max_lease_ts) < 0)
			*leasep = rep->max_lease_ts;
	}
}

int
__rep_apply(ENV *env, DB_THREAD_INFO *ip, const __rep_control_args *rp,
    DBT *rec, DB_LSN *ret_lsnp, int *is_dupp, DB_LSN *last_lsnp)
{
	DB_LSN max_lsn, sync_lsn;
	DB_REP *db_rep;
	LOG *lp;
	REP *rep;
	__rep_control_args last;
	db_timespec lease, now;
	uint32_t sgen;
	int cmp, incr, newfile, ret, startup, t_ret, smaster;

	db_rep = env->rep_handle;
	rep = db_rep->region;
	lp = LOG_PRIMARY(env->lg_handle);
	ZERO_LSN(max_lsn);
	ZERO_LSN(sync_lsn);
	memset(&lease, 0, sizeof(lease));
	incr = newfile = startup = 0;
	sgen = 0;
	smaster = DB_EID_INVALID;
	ret = 0;
	last = *rp;

	DB_RET(MUTEX_LOCK(env, rep->bookkeeping_mtx));
	if (db_rep->bookkeeping_db == NULL &&
	    (ret = __rep_bookkeeping_open(env, 0, 0)) != 0) {
		(void)MUTEX_UNLOCK(env, rep->bookkeeping_mtx);
		return (ret);
	}
	if ((ret = __rep_region_lock(env, rep)) != 0) {
		(void)MUTEX_UNLOCK(env, rep->bookkeeping_mtx);
		return (ret);
	}
	if (F_ISSET(rep, REP_F_RECOVER_LOG) &&
	    log_compare(&lp->ready_lsn, &rep->first_lsn) < 0)
		lp->ready_lsn = rep->first_lsn;
	cmp = log_compare(&rp->lsn, &lp->ready_lsn);
	if (F_ISSET(rep, REP_F_READY_APPLY) && cmp >= 0)
		F_SET(rep, REP_F_SKIPPED_APPLY);
	if (F_ISSET(rep, REP_F_NEWFILE) && cmp == 0)
		cmp = -1;

	if (cmp == 0) {
		if (F_ISSET(rep, REP_F_READY_APPLY)) {
			if (__rep_verbose_on(env, DB_VERB_REP_MISC))
				__rep_verbose_msg(env,
				    "rep_apply: In election. Ignoring [%lu][%lu]",
				    (unsigned long)rp->lsn.file,
				    (unsigned long)rp->lsn.offset);
			DB_TRET(__rep_region_unlock(env, rep));
			DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
			return (ret);
		}
		rep->apply_th++;
		incr = 1;
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env, "rep_apply: Set apply_th %d",
			    (int)rep->apply_th);
		if ((ret = __rep_region_unlock(env, rep)) != 0)
			goto unlock_bk;
		ret = __rep_apply_write(env, ip, rp, rec, &max_lsn, &lease,
		    &newfile, &last);
	} else if (cmp > 0) {
		if ((ret = __rep_region_unlock(env, rep)) != 0)
			goto unlock_bk;
		ret = __rep_apply_queue(env, rp, rec, &max_lsn);
	} else {
		rep->stat.log_duplicates++;
		if ((ret = __rep_region_unlock(env, rep)) != 0)
			goto unlock_bk;
		if (is_dupp != NULL)
			*is_dupp = 1;
		__rep_apply_duplicate(env, rp, rec, &max_lsn, &lease);
	}

	/* The close phase: the outcome, under the region lock again. */
	if ((t_ret = __rep_region_lock(env, rep)) != 0) {
		ret = t_ret;
		goto unlock_bk;
	}
	if (ret == 0 && F_ISSET(rep, REP_F_RECOVER_LOG) &&
	    !IS_ZERO_LSN(rep->last_lsn) &&
	    log_compare(&lp->ready_lsn, &rep->last_lsn) >= 0) {
		if (last_lsnp != NULL)
			*last_lsnp = max_lsn;
		ZERO_LSN(rep->last_lsn);
		ZERO_LSN(max_lsn);
		ret = DB_REP_INIT_LOG_DONE;
	}
	if (incr) {
		rep->apply_th--;
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env,
			    "rep_apply: Decrement apply_th %d [%lu][%lu]",
			    (int)rep->apply_th,
			    (unsigned long)lp->ready_lsn.file,
			    (unsigned long)lp->ready_lsn.offset);
	}
	if (ret == 0 && !F_ISSET(rep, REP_F_RECOVER_LOG) &&
	    !IS_ZERO_LSN(max_lsn)) {
		if (ret_lsnp != NULL)
			*ret_lsnp = max_lsn;
		ret = DB_REP_ISPERM;
		if (log_compare(&max_lsn, &lp->max_perm_lsn) > 0)
			lp->max_perm_lsn = max_lsn;
	}
	if ((ret == 0 || ret == DB_REP_ISPERM) &&
	    !rep->stat.startup_complete && !F_ISSET(rep, REP_F_RECOVER_LOG) &&
	    ((cmp <= 0 && FLD_ISSET(last.ctlflags, REPCTL_LOGEND)) ||
	    (cmp == 0 && !FLD_ISSET(last.ctlflags, REPCTL_RESEND)))) {
		rep->stat.startup_complete = 1;
		startup = 1;
		sgen = rep->gen;
		smaster = rep->master_id;
	}
	DB_TRET(__rep_region_unlock(env, rep));
	if (!IS_ZERO_LSN(rep->ckp_lsn) &&
	    log_compare(&lp->ready_lsn, &rep->ckp_lsn) >= 0) {
		sync_lsn = rep->ckp_lsn;
		ZERO_LSN(rep->ckp_lsn);
	}
	if (ret == DB_REP_ISPERM &&
	    FLD_ISSET(rep->config_flags, DB_REP_CONF_LEASE) &&
	    (lease.tv_sec != 0 || lease.tv_nsec != 0)) {
		if ((t_ret = __rep_lease_grant_send(env, &lease)) != 0)
			ret = t_ret;
		else if (__rep_timespec_cmp(&lease, &rep->max_lease_ts) > 0)
			rep->max_lease_ts = lease;
	}
unlock_bk:
	DB_TRET(MUTEX_UNLOCK(env, rep->bookkeeping_mtx));
	if (!IS_ZERO_LSN(sync_lsn)) {
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env,
			    "Starting delayed __memp_sync call [%lu][%lu]",
			    (unsigned long)sync_lsn.file,
			    (unsigned long)sync_lsn.offset);
		if (MUTEX_LOCK(env, rep->checkpoint_mtx) == 0) {
			(void)__memp_sync(env,
			    MPSYNC_CHECKPOINT | MPSYNC_INTERRUPTIBLE, &sync_lsn);
			(void)MUTEX_UNLOCK(env, rep->checkpoint_mtx);
		}
	}
	if (startup) {
		if (__rep_verbose_on(env, DB_VERB_REP_MISC))
			__rep_verbose_msg(env, "Start-up is done [%lu][%lu]",
			    (unsigned long)rp->lsn.file,
			    (unsigned long)rp->lsn.offset);
		if ((t_ret = __rep_notify_startup_done(env, sgen,
		    smaster)) != 0)
			ret = t_ret;
	}
	if ((ret == 0 || ret == DB_REP_ISPERM) && newfile &&
	    lp->db_log_autoremove)
		__log_remove_old_files(env);
	if (ret == DB_REP_NOTPERM && !F_ISSET(rep, REP_F_RECOVER_LOG) &&
	    !IS_ZERO_LSN(max_lsn) && ret_lsnp != NULL)
		*ret_lsnp = max_lsn;
	(void)now;
	return (ret);
}
