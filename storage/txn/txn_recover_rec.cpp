/*
 * txn/txn_recover_rec.cpp --
 *	The recovery functions of the transaction records (types 10-14 and
 *	the older commit and checkpoint forms) and the restoring of a
 *	prepared transaction into the transaction region.
 *
 *	These records change no page.  Their recovery keeps the recovery
 *	transaction table (db/rec/db_dispatch.h) that decides whose changes are
 *	redone and undone, leads an abort into the chains of committed
 *	children, steps recovery from checkpoint to checkpoint and rebuilds
 *	prepared transactions that have no outcome in the log.  The record
 *	codecs are in txn_rec.cpp; the driver that runs the passes is
 *	env/env_recover.cpp.
 */
#include "kdb_int.h"
#include "txn/txn_int.h"

static int
__lsn_before(const DB_LSN *a, const DB_LSN *b)
{
	return (a->file < b->file ||
	    (a->file == b->file && a->offset < b->offset));
}

#define	COMMIT_ON_LIST_ERR(env, id) do {				\
	__db_errx(env,							\
	    "txnid %lx commit record found, already on commit list",	\
	    (unsigned long)(id));					\
	ret = EINVAL;							\
} while (0)

/*
 * __txn_outcome_recover --
 *	The common body of the commit/abort record recovery, both formats.
 *	A commit after the recovery timestamp or after the truncation point
 *	counts as an abort.
 */
static int
__txn_outcome_recover(ENV *env, DB_RECTXN_TABLE *t, DB_LSN *lsnp,
    db_recops op, uint32_t txnid, uint32_t opcode, int32_t timestamp,
    const DB_LSN *prev_lsn)
{
	DB_ENV *dbenv;
	uint32_t status;
	int ret;

	dbenv = env->dbenv;
	if (op == DB_TXN_FORWARD) {
		if ((ret = __db_rectxn_remove(env, t, txnid)) == 0)
			*lsnp = *prev_lsn;
		else if (ret != DB_NOTFOUND)
			COMMIT_ON_LIST_ERR(env, txnid);
		return (ret);
	}

	if ((dbenv->tx_timestamp != 0 &&
	    (int32_t)dbenv->tx_timestamp < timestamp) ||
	    (t != NULL && !IS_ZERO_LSN(t->trunc_lsn) &&
	    __lsn_before(&t->trunc_lsn, lsnp))) {
		/*
		 * A transaction first met here (its earlier records lie
		 * before the pass) is entered as aborted: that is no
		 * conflict.
		 */
		status = TXN_NO_OUTCOME;
		if ((ret = __db_rectxn_update(env, t, txnid,
		    TXN_ABORT, NULL, &status, 1)) != 0 ||
		    (status != TXN_IGNORE && status != TXN_NO_OUTCOME &&
		    status != TXN_ABORT))
			goto bad;
	} else {
		ret = __db_rectxn_update(env, t, txnid,
		    opcode, lsnp, &status, 0);
		if (ret == DB_NOTFOUND) {
			if ((ret = __db_rectxn_add(env, t, txnid,
			    opcode == TXN_ABORT ? TXN_IGNORE : opcode,
			    lsnp)) != 0)
				goto bad;
		} else if (ret != 0 ||
		    (status != TXN_IGNORE && status != TXN_NO_OUTCOME))
			goto bad;
	}
	*lsnp = *prev_lsn;
	return (0);

bad:	COMMIT_ON_LIST_ERR(env, txnid);
	return (ret);
}

/* A commit or abort, in either form of the record. */
template <typename ARGS>
static int
__txn_regop_run(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op, void *info,
    int (*readf)(ENV *, const void *, uint32_t, ARGS **))
{
	DB_REC_ARGS_BEGIN(ARGS, readf);
	ret = __txn_outcome_recover(env, (DB_RECTXN_TABLE *)info, lsnp, op,
	    argp->hdr.txnp->txnid, argp->opcode, argp->timestamp,
	    &argp->hdr.prev_lsn);
	DB_REC_ARGS_FREE();
}

DB_REC_VIA(__txn_regop_recover, __txn_regop_run, __txn_regop_read)
DB_REC_VIA(__txn_regop_42_recover, __txn_regop_run, __txn_regop_42_read)

/*
 * __txn_ckp_recover --
 *	A checkpoint: the backward pass notes it; every pass is told where
 *	the previous checkpoint record is, and that a checkpoint was met.
 */
template <typename ARGS>
static int
__txn_ckp_run(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op, void *info,
    int (*readf)(ENV *, const void *, uint32_t, ARGS **))
{
	DB_REC_ARGS_BEGIN(ARGS, readf);
	if (op == DB_TXN_BACKWARD)
		__db_rectxn_note_ckp(env, (DB_RECTXN_TABLE *)info, lsnp);
	*lsnp = argp->last_ckp;
	ret = DB_TXN_CKP_FOUND;
	DB_REC_ARGS_FREE();
}

DB_REC_VIA(__txn_ckp_recover, __txn_ckp_run, __txn_ckp_read)
DB_REC_VIA(__txn_ckp_42_recover, __txn_ckp_run, __txn_ckp_42_read)

/*
 * __txn_child_recover --
 *	The child-commit record, in the parent's chain.  Undoing it in an
 *	abort leads into the child's chain and keeps the rest of the
 *	parent's chain on the table's LSN list.  In the backward pass the
 *	child takes its fate from the parent's.
 */
int
__txn_child_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	DB_RECTXN_TABLE *t;
	TXN_CHILD_ARGS *argp;
	uint32_t c_stat, p_stat, nstat, tmp;
	int c_ret, p_ret, ret;

	t = (DB_RECTXN_TABLE *)info;
	if ((ret = __txn_child_read(env, rec->data, rec->size, &argp)) != 0)
		return (ret);

	switch (op) {
	case DB_TXN_ABORT:
		*lsnp = argp->c_lsn;
		ret = __db_rectxn_lsn_push(env, t, &argp->hdr.prev_lsn);
		goto done;
	case DB_TXN_BACKWARD:
		c_ret = __db_rectxn_find(env, t, argp->child, &c_stat);
		if (c_ret != 0 && c_ret != DB_NOTFOUND) {
			ret = c_ret;
			goto done;
		}
		p_ret = __db_rectxn_find(env, t, argp->hdr.txnp->txnid, &p_stat);
		if (p_ret != 0 && p_ret != DB_NOTFOUND) {
			ret = p_ret;
			goto done;
		}
		if (p_ret != 0)
			p_stat = TXN_NO_OUTCOME;
		if (c_ret == DB_NOTFOUND ||
		    c_stat == TXN_NO_OUTCOME || c_stat == TXN_COMMIT) {
			nstat = p_ret == 0 && (p_stat == TXN_COMMIT ||
			    p_stat == TXN_IGNORE) ? p_stat : TXN_ABORT;
			ret = c_ret == DB_NOTFOUND ?
			    __db_rectxn_add(env, t, argp->child, nstat, NULL) :
			    __db_rectxn_update(env, t, argp->child, nstat,
			    NULL, &tmp, 0);
		} else if (c_stat == TXN_EXPECTED)
			ret = __db_rectxn_update(env, t, argp->child,
			    p_ret == 0 && (p_stat == TXN_COMMIT ||
			    p_stat == TXN_IGNORE) ? TXN_IGNORE : TXN_ABORT,
			    NULL, &tmp, 0);
		else if (c_stat == TXN_UNEXPECTED)
			ret = __db_rectxn_update(env, t, argp->child,
			    p_ret == 0 && p_stat == TXN_COMMIT ?
			    TXN_COMMIT : TXN_IGNORE, NULL, &tmp, 0);
		break;
	case DB_TXN_OPENFILES:
		/* A child begun before the pass makes its parent ignored. */
		if (__db_rectxn_find(env, t, argp->child, &c_stat) ==
		    DB_NOTFOUND)
			ret = __db_rectxn_update(env, t, argp->hdr.txnp->txnid,
			    TXN_IGNORE, NULL, &tmp, 1);
		break;
	case DB_TXN_FORWARD:
	case DB_TXN_APPLY:
		if ((ret = __db_rectxn_remove(env, t, argp->child)) != 0)
			__db_err(env, ret, "Transaction not in list %x",
			    (unsigned)argp->child);
		break;
	default:
		break;
	}
	if (ret == 0)
		*lsnp = argp->hdr.prev_lsn;
done:	__os_free(env, argp);
	return (ret);
}

#define	NOT_IN_LIST_ERR(env, id) do {					\
	__db_errx(env, "transaction not in list %lx", (unsigned long)(id)); \
	ret = DB_NOTFOUND;						\
} while (0)

/*
 * __txn_prepare_recover --
 *	A prepare record.  When the backward pass finds the transaction with
 *	no outcome, it is treated as committed for the forward pass and put
 *	back into the region as prepared, holding its write locks again, so
 *	that the application decides its fate.
 */
int
__txn_prepare_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	DB_LOCKER *locker;
	DB_RECTXN_TABLE *t;
	TXN_PREPARE_ARGS *argp;
	uint32_t status, tmp, txnid;
	int ret, t_ret;

	t = (DB_RECTXN_TABLE *)info;
	if ((ret = __txn_prepare_read(env, rec->data, rec->size, &argp)) != 0)
		return (ret);
	if (argp->opcode != TXN_PREPARE && argp->opcode != TXN_ABORT) {
		ret = EINVAL;
		goto err;
	}
	txnid = argp->hdr.txnp->txnid;
	t_ret = __db_rectxn_find(env, t, txnid, &status);

	if (op == DB_TXN_FORWARD) {
		if (__db_rectxn_remove(env, t, txnid) != 0)
			NOT_IN_LIST_ERR(env, txnid);
	} else if (op == DB_TXN_BACKWARD &&
	    t_ret == 0 && status == TXN_PREPARE) {
		if (argp->opcode == TXN_ABORT) {
			tmp = TXN_NO_OUTCOME;
			if (__db_rectxn_update(env, t, txnid, TXN_ABORT,
			    NULL, &tmp, 0) != 0 && tmp != TXN_PREPARE)
				NOT_IN_LIST_ERR(env, txnid);
			goto done;
		}
		if (__db_rectxn_remove(env, t, txnid) != 0) {
			NOT_IN_LIST_ERR(env, txnid);
			goto err;
		}
		/* A prepare past the truncation point is dropped. */
		if (!IS_ZERO_LSN(t->trunc_lsn) &&
		    __lsn_before(&t->trunc_lsn, lsnp))
			goto done;
		if ((ret = __db_rectxn_add(env,
		    t, txnid, TXN_COMMIT, lsnp)) != 0)
			goto err;
		if (env->lk_handle != NULL) {
			if ((ret = __lock_find_locker(env->lk_handle,
			    txnid, 1, &locker)) != 0)
				goto err;
			if ((ret = __lock_acquire_list(env, locker, 0,
			    DB_LOCK_WRITE, &argp->locks)) != 0)
				goto err;
		}
		if ((ret = __txn_restore_prepared(env, lsnp, argp)) != 0)
			goto err;
	}
done:	if (ret == 0)
		*lsnp = argp->hdr.prev_lsn;
err:	__os_free(env, argp);
	return (ret);
}

/*
 * __txn_recycle_recover --
 *	Transaction ids were recycled: going backwards the newer generation
 *	of ids ends here, going forwards it begins.
 */
int
__txn_recycle_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	DB_RECTXN_TABLE *t;
	TXN_RECYCLE_ARGS *argp;
	int ret;

	(void)lsnp;
	t = (DB_RECTXN_TABLE *)info;
	if ((ret = __txn_recycle_read(env, rec->data, rec->size, &argp)) != 0)
		return (ret);
	if (t != NULL)
		ret = __db_rectxn_generation(env, t,
		    op == DB_TXN_ABORT || op == DB_TXN_BACKWARD ? -1 : 1,
		    argp->min, argp->max);
	__os_free(env, argp);
	return (ret);
}

/*
 * __txn_restore_prepared --
 *	Put a prepared transaction found in the log back at the head of the
 *	region's active list, as restored and prepared.
 */
int
__txn_restore_prepared(ENV *env, DB_LSN *lsnp, TXN_PREPARE_ARGS *argp)
{
	DB_TXNMGR *mgr;
	DB_TXNREGION *region;
	TXN_LIST *list;
	TXN_RECORD *td, *first;
	db_pid_t pid;
	db_threadid_t tid;
	roff_t off;
	int ret;

	if (argp->gid.size == 0)
		return (0);
	mgr = env->tx_handle;
	region = mgr->region;
	if ((ret = __txn_region_lock(env)) != 0)
		return (ret);
	if ((ret = __txn_record_new(mgr, &td)) != 0) {
		__db_errx(env,
		    "Unable to allocate memory for transaction detail");
		goto err;
	}
	memset(td, 0, sizeof(*td));
	off = __txn_record_off(env, td);
	td->stripe = __txn_my_stripe();
	list = &region->stripes[td->stripe].active_list;
	td->links.prev = 0;
	td->links.next = list->first;
	if (list->first != 0) {
		first = __txn_record_addr(env, list->first);
		first->links.prev = off;
	} else
		list->last = off;
	list->first = off;

	td->txnid = argp->hdr.txnp->txnid;
	__os_id(env->dbenv, &pid, &tid);
	td->pid = (uint32_t)pid;
	td->tid = (uint32_t)tid;
	td->last_lsn = *lsnp;
	td->begin_lsn = argp->begin_lsn;
	td->parent = 0;
	td->name = 0;
	td->kids.first = td->kids.last = 0;
	MAX_LSN(td->read_lsn);
	MAX_LSN(td->visible_lsn);
	td->mvcc_mutex = MUTEX_INVALID;
	td->mvcc_ref = 0;
	td->status = TXN_PREPARED;
	td->flags = TXN_RECORD_RESTORED;
	memcpy(td->gid, argp->gid.data,
	    argp->gid.size > DB_GID_SIZE ? DB_GID_SIZE : argp->gid.size);
	td->fname_count = 0;
	td->fname_slots = 4;
	td->fname_array = off + (roff_t)offsetof(TXN_RECORD, fname_inline);

	region->stat.restored++;
	ret = __txn_count_active(env, td->stripe, 1, 1);
err:	DB_TRET(__txn_region_unlock(env));
	return (ret);
}

/*
 * __txn_register_recovery --
 *	Enter the recovery functions of the transaction records.
 */
int
__txn_register_recovery(ENV *env, DB_RECOVERY_TABLE *table)
{
	static const DB_RECOVERY_ENTRY fns[] = {
		{ __txn_regop_recover, DB___txn_regop },
		{ __txn_ckp_recover, DB___txn_ckp },
		{ __txn_child_recover, DB___txn_child },
		{ __txn_prepare_recover, DB___txn_prepare },
		{ __txn_recycle_recover, DB___txn_recycle },
	};

	return (DB_ADD_RECOVERY_LIST(env, table, fns));
}
