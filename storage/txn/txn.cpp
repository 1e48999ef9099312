/*
 * txn/txn.cpp --
 *	The life of a transaction: begin (handle, region record, id, locker),
 *	commit (children first, the commit or child record, the sync choice,
 *	deferred events, locks), abort (undo of the transaction's records
 *	newest first through the recovery dispatch), prepare, discard, the
 *	handle methods, and the helpers the log writer and the record
 *	writers call.  The record states and invariants are in txn/txn.h.
 */
#include "kdb_int.h"
#include "txn/txn_int.h"

/* The log is written for this environment's transactions. */
#define	TXN_LOGGING(env)						\
	((env)->lg_handle != NULL &&					\
	    !F_ISSET((env)->lg_handle, DBLOG_RECOVER))
#define	TXN_LOCKING(env)	((env)->lk_handle != NULL)

static int __txn_abort_pp(DB_TXN *);
static int __txn_commit_pp(DB_TXN *, uint32_t);
static int __txn_discard_pp(DB_TXN *, uint32_t);
static int __txn_get_name(DB_TXN *, const char **);
static uint32_t __txn_id(DB_TXN *);
static int __txn_prepare(DB_TXN *, uint8_t *);
static int __txn_set_name(DB_TXN *, const char *);
static int __txn_set_timeout(DB_TXN *, db_timeout_t, uint32_t);
static void __txn_get_lsn_targets(DB_TXN *, DB_LSN **, DB_LSN **);
static int __txn_finish(DB_TXN *, int);
static int __txn_undo_log(DB_TXN *);

/*
 * Handle lists: the manager's txn_list, one list per stripe (the handle's
 * list_stripe, whose mutex the caller holds), and a parent's kids.
 */
void
__txn_list_append(DB_TXNMGR *mgr, DB_TXN *txn)
{
	TXN_HANDLE_LIST *l;

	DB_DEBUG_ASSERT(mgr->env, TXN_STRIPE_HELD(mgr->env, txn->list_stripe));
	l = &mgr->lists[txn->list_stripe];
	txn->link_next = NULL;
	txn->link_prev = l->last;
	if (l->last != NULL)
		l->last->link_next = txn;
	else
		l->first = txn;
	l->last = txn;
}

static void
__txn_list_remove(DB_TXNMGR *mgr, DB_TXN *txn)
{
	TXN_HANDLE_LIST *l;

	DB_DEBUG_ASSERT(mgr->env, TXN_STRIPE_HELD(mgr->env, txn->list_stripe));
	l = &mgr->lists[txn->list_stripe];
	if (txn->link_prev != NULL)
		txn->link_prev->link_next = txn->link_next;
	else if (l->first == txn)
		l->first = txn->link_next;
	if (txn->link_next != NULL)
		txn->link_next->link_prev = txn->link_prev;
	else if (l->last == txn)
		l->last = txn->link_prev;
	txn->link_next = txn->link_prev = NULL;
}

/* The first handle of txn_list, for a process closing its environment. */
DB_TXN *
__txn_list_first(DB_TXNMGR *mgr)
{
	uint32_t i;

	for (i = 0; i < TXN_STRIPES; ++i)
		if (mgr->lists[i].first != NULL)
			return (mgr->lists[i].first);
	return (NULL);
}

/*
 * __txn_handle_link --
 *	Link a handle made for an existing record (failure check, recovered
 *	prepared transactions) into the calling thread's stripe of txn_list.
 */
int
__txn_handle_link(ENV *env, DB_TXN *txn)
{
	txn->list_stripe = __txn_my_stripe();
	if (__txn_stripe_lock(env, txn->list_stripe) != 0)
		return (DB_RUNRECOVERY);
	__txn_list_append(env->tx_handle, txn);
	return (__txn_stripe_unlock(env, txn->list_stripe));
}

static void
__txn_kid_insert(DB_TXN *parent, DB_TXN *txn)
{
	txn->child_prev = NULL;
	txn->child_next = parent->kids;
	if (parent->kids != NULL)
		parent->kids->child_prev = txn;
	parent->kids = txn;
}

static void
__txn_kid_remove(DB_TXN *parent, DB_TXN *txn)
{
	if (txn->child_prev != NULL)
		txn->child_prev->child_next = txn->child_next;
	else if (parent->kids == txn)
		parent->kids = txn->child_next;
	if (txn->child_next != NULL)
		txn->child_next->child_prev = txn->child_prev;
	txn->child_next = txn->child_prev = NULL;
}

/* Region lists of records: active_list, snapshot_list, a record's kids. */
static void
__txn_sh_insert_head(ENV *env, TXN_LIST *head, TXN_RECORD *td,
    TXN_LINK *(*linkof)(TXN_RECORD *))
{
	TXN_RECORD *first;
	roff_t off;

	off = __txn_record_off(env, td);
	linkof(td)->prev = 0;
	linkof(td)->next = head->first;
	if (head->first != 0) {
		first = __txn_record_addr(env, head->first);
		linkof(first)->prev = off;
	} else
		head->last = off;
	head->first = off;
}

static void
__txn_sh_remove(ENV *env, TXN_LIST *head, TXN_RECORD *td,
    TXN_LINK *(*linkof)(TXN_RECORD *))
{
	TXN_LINK *l;

	l = linkof(td);
	if (l->prev != 0)
		linkof(__txn_record_addr(env, l->prev))->next = l->next;
	else
		head->first = l->next;
	if (l->next != 0)
		linkof(__txn_record_addr(env, l->next))->prev = l->prev;
	else
		head->last = l->prev;
	l->next = l->prev = 0;
}

static TXN_LINK *
__txn_links_of(TXN_RECORD *td)
{
	return (&td->links);
}

/*
 * A record for a new transaction, from the stripe's free list or the
 * region allocator; the stripe's mutex is held.
 */
static int
__txn_record_take(ENV *env, DB_TXNMGR *mgr, TXN_STRIPE *stripe,
    TXN_RECORD **tdp)
{
	TXN_RECORD *td;
	int ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, stripe->mutex));
	if (stripe->free_list.first != 0) {
		td = __txn_record_addr(env, stripe->free_list.first);
		__txn_sh_remove(env, &stripe->free_list, td, __txn_links_of);
		--stripe->free_count;
		*tdp = td;
		return (0);
	}
	if ((ret = __txn_alloc_lock(env)) != 0)
		return (ret);
	ret = __txn_record_new(mgr, tdp);
	DB_TRET(__txn_alloc_unlock(env));
	return (ret);
}

/*
 * Give back the record of an ended transaction: kept for the next begin
 * while the stripe's free list is short.  The stripe's mutex is held, and
 * region_mutex too when alloc_held is set.
 */
static int
__txn_record_give(ENV *env, DB_TXNMGR *mgr, TXN_STRIPE *stripe,
    TXN_RECORD *td, int alloc_held)
{
	int ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, stripe->mutex) &&
	    (!alloc_held || TXN_ALLOC_HELD(env)));
	if (stripe->free_count < TXN_FREE_MAX) {
		__txn_sh_insert_head(env, &stripe->free_list, td,
		    __txn_links_of);
		++stripe->free_count;
		return (0);
	}
	if (!alloc_held && (ret = __txn_alloc_lock(env)) != 0)
		return (ret);
	__txn_record_free(mgr, td);
	return (alloc_held ? 0 : __txn_alloc_unlock(env));
}

static TXN_LINK *
__txn_child_links_of(TXN_RECORD *td)
{
	return (&td->child_links);
}

static void
__txn_set_ops(DB_TXN *txn)
{
	txn->abort = __txn_abort_pp;
	txn->commit = __txn_commit_pp;
	txn->discard = __txn_discard_pp;
	txn->get_name = __txn_get_name;
	txn->id = __txn_id;
	txn->prepare = __txn_prepare;
	txn->set_name = __txn_set_name;
	txn->set_timeout = __txn_set_timeout;
	txn->get_lsn_targets = __txn_get_lsn_targets;
}

/*
 * __txn_handle_list --
 *	Link a handle the library owns into this process's txn_list (add set)
 *	or unlink it.  Begin and end call it holding the mutex of the
 *	handle's stripe, which guards that stripe's list.
 */
static void
__txn_handle_list(DB_TXN *txn, int add)
{
	if (!F_ISSET(txn, TXN_LIBRARY_OWNED))
		return;
	DB_DEBUG_ASSERT(txn->mgr->env,
	    TXN_STRIPE_HELD(txn->mgr->env, txn->list_stripe));
	if (add)
		__txn_list_append(txn->mgr, txn);
	else
		__txn_list_remove(txn->mgr, txn);
}

#define	TXN_SHARE_ACTIVE(w)	((uint32_t)(w))
#define	TXN_SHARE_PEAK(w)	((uint32_t)((w) >> 32))
#define	TXN_SHARE(active, peak)	((uint64_t)(peak) << 32 | (active))

/*
 * __txn_count_active --
 *	Count a transaction of stripe sno as begun (begin set) or ended.  The
 *	caller holds the stripe's mutex, and region_mutex too when alloc_held
 *	is set.  A begin beyond the stripe's share of the peak takes an
 *	unused share from another stripe, or, when there is none, raises the
 *	peak: all of this under region_mutex, so that the shares always add
 *	up to the peak and the peak is the most transactions ever active.
 */
int
__txn_count_active(ENV *env, uint32_t sno, int begin, int alloc_held)
{
	DB_TXNREGION *region;
	TXN_STRIPE *st, *other;
	uint64_t w, ow;
	uint32_t i;
	int moved, ret;

	region = env->tx_handle->region;
	st = &region->stripes[sno];
	DB_DEBUG_ASSERT(env, TXN_STRIPE_HELD(env, sno) &&
	    (!alloc_held || TXN_ALLOC_HELD(env)));
	if (!begin) {
		(void)__atomic_fetch_sub(&st->active_share, 1,
		    __ATOMIC_RELAXED);
		return (0);
	}
	w = __atomic_load_n(&st->active_share, __ATOMIC_RELAXED);
	while (TXN_SHARE_ACTIVE(w) < TXN_SHARE_PEAK(w))
		if (__atomic_compare_exchange_n(&st->active_share, &w, w + 1,
		    0, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
			return (0);

	if (!alloc_held && (ret = __txn_alloc_lock(env)) != 0)
		return (ret);
	for (moved = 0, i = 1; !moved && i < TXN_STRIPES; ++i) {
		other = &region->stripes[(sno + i) % TXN_STRIPES];
		ow = __atomic_load_n(&other->active_share, __ATOMIC_RELAXED);
		while (!moved && TXN_SHARE_ACTIVE(ow) < TXN_SHARE_PEAK(ow))
			moved = __atomic_compare_exchange_n(&other->active_share,
			    &ow, ow - TXN_SHARE(0, 1), 0,
			    __ATOMIC_RELAXED, __ATOMIC_RELAXED);
	}
	if (!moved)
		++region->stat.active_peak;
	/* Only ends of this stripe change its word meanwhile. */
	(void)__atomic_fetch_add(&st->active_share, TXN_SHARE(1, 1),
	    __ATOMIC_RELAXED);
	return (alloc_held ? 0 : __txn_alloc_unlock(env));
}

/* A freed handle is overwritten first, so that a stale use shows. */
static void
__txn_handle_free(ENV *env, DB_TXN *txn)
{
	memset(txn, 0xdb, sizeof(*txn));
	__os_free(env, txn);
}

/*
 * DB_ENV->txn_begin.
 */
int
__txn_begin_pp(DB_ENV *dbenv, DB_TXN *parent, DB_TXN **txnpp, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int rep_check, ret;

	env = dbenv->env;
	*txnpp = NULL;
	DB_RET(__env_requires_config(env, env->tx_handle, "txn_begin",
	    DB_INIT_TXN));
	if ((ret = __db_flags_check(env, "txn_begin", flags,
	    TXN_BEGIN_FLAGS_MASK)) != 0)
		return (ret);
	if ((ret = __db_flags_conflict_check(env, "txn_begin", flags,
	    DB_TXN_SYNC, DB_TXN_NOSYNC | DB_TXN_WRITE_NOSYNC)) != 0)
		return (ret);
	if ((ret = __db_flags_conflict_check(env, "txn_begin", flags,
	    DB_TXN_NOSYNC, DB_TXN_WRITE_NOSYNC)) != 0)
		return (ret);
	if (parent != NULL && !F_ISSET(parent, TXN_SNAPSHOT) &&
	    LF_ISSET(DB_TXN_SNAPSHOT)) {
		__db_errx(env,
		    "Child transaction snapshot setting must match parent");
		return (EINVAL);
	}

	DB_RET(__env_enter(env, &ip));
	rep_check = parent == NULL && __rep_is_replicated(env);
	if (rep_check && (ret = __op_rep_enter(env)) != 0)
		goto err;
	if ((ret = __txn_do_begin(env, ip, parent, txnpp, flags)) != 0 &&
	    rep_check)
		(void)__op_rep_leave(env);
err:	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __txn_do_begin --
 *	Begin a transaction, a child of parent when one is given.
 */
int
__txn_do_begin(ENV *env, DB_THREAD_INFO *ip, DB_TXN *parent, DB_TXN **txnpp,
    uint32_t flags)
{
	DB_ENV *dbenv;
	DB_TXN *txn;
	db_timeout_t timeout;
	int ret, t_ret, with_parent;

	dbenv = env->dbenv;
	*txnpp = NULL;
	if ((ret = __os_calloc(env, 1, sizeof(DB_TXN), &txn)) != 0) {
		__db_errx(env, "Unable to allocate a transaction handle");
		return (ret);
	}
	txn->mgr = env->tx_handle;
	txn->parent = parent;
	txn->flags = TXN_LIBRARY_OWNED;
	txn->thread_info = ip != NULL ? ip :
	    (parent != NULL ? parent->thread_info : NULL);

	if (LF_ISSET(DB_TXN_SYNC))
		F_SET(txn, TXN_SYNC);
	else if (LF_ISSET(DB_TXN_NOSYNC))
		F_SET(txn, TXN_NOSYNC);
	else if (LF_ISSET(DB_TXN_WRITE_NOSYNC))
		F_SET(txn, TXN_WRITE_NOSYNC);
	else if (F_ISSET(dbenv, DB_ENV_TXN_NOSYNC))
		F_SET(txn, TXN_NOSYNC);
	else if (F_ISSET(dbenv, DB_ENV_TXN_WRITE_NOSYNC))
		F_SET(txn, TXN_WRITE_NOSYNC);
	else
		F_SET(txn, TXN_SYNC);

	if (LF_ISSET(DB_TXN_NOWAIT) ||
	    (F_ISSET(dbenv, DB_ENV_TXN_NOWAIT) && !LF_ISSET(DB_TXN_WAIT)))
		F_SET(txn, TXN_NOWAIT);
	if (LF_ISSET(DB_READ_COMMITTED))
		F_SET(txn, TXN_READ_COMMITTED);
	if (LF_ISSET(DB_READ_UNCOMMITTED))
		F_SET(txn, TXN_READ_UNCOMMITTED);
	if (LF_ISSET(DB_TXN_SNAPSHOT) || F_ISSET(dbenv, DB_ENV_TXN_SNAPSHOT) ||
	    (parent != NULL && F_ISSET(parent, TXN_SNAPSHOT)))
		F_SET(txn, TXN_SNAPSHOT);

	ret = __txn_record_alloc(txn);
	if (ret != 0 && txn->record == NULL) {
		__txn_handle_free(env, txn);
		return (ret);
	}
	if (parent != NULL)
		__txn_kid_insert(parent, txn);
	if (ret != 0) {
		/* The record exists: dissolve it as an empty abort. */
		if ((t_ret = __txn_finish(txn, 0)) != 0)
			ret = t_ret;
		return (ret);
	}

	if (TXN_LOCKING(env)) {
		with_parent = parent != NULL;
		if (with_parent) {
			ret = __lock_copy_parent_timeout(env,
			    parent->locker, txn->locker);
			if (ret == EINVAL) {
				with_parent = 0;
				ret = 0;
			}
		}
		if (ret == 0 && !with_parent &&
		    (timeout = __lock_region_txn_timeout(env)) != 0)
			ret = __lock_locker_set_timeout(env, txn->locker,
			    timeout, DB_SET_TXN_TIMEOUT);
		if (ret != 0) {
			/*
			 * The half-begun transaction is linked to its parent,
			 * to txn_list and to the region: end it as an abort
			 * that logged nothing, which unlinks it everywhere
			 * before the handle is freed.
			 */
			if ((t_ret = __txn_finish(txn, 0)) != 0)
				ret = t_ret;
			return (ret);
		}
	}
	*txnpp = txn;
	return (0);
}

/*
 * __txn_record_alloc --
 *	Give a new handle its region record, id, locker and methods, and
 *	link it into this process's txn_list.  All of it happens under the
 *	mutex of the calling thread's stripe; only the id counter and the
 *	count of active transactions are shared with other stripes.
 */
int
__txn_record_alloc(DB_TXN *txn)
{
	DB_TXNMGR *mgr;
	DB_TXNREGION *region;
	DB_LOCKER *locker;
	TXN_RECORD *td;
	TXN_STRIPE *stripe;
	ENV *env;
	db_pid_t pid;
	db_threadid_t tid;
	uint32_t id, sno;
	int ret;

	mgr = txn->mgr;
	env = mgr->env;
	region = mgr->region;
	td = NULL;
	sno = __txn_my_stripe();
	stripe = &region->stripes[sno];

	if (env->dbenv->thread_id != NULL)
		env->dbenv->thread_id(env->dbenv, &pid, &tid);
	else
		__os_id(env->dbenv, &pid, &tid);

retry:	if ((ret = __txn_stripe_lock(env, sno)) != 0)
		return (ret);
	if (F_ISSET(region, TXN_IN_RECOVERY)) {
		__db_errx(env, "operation not permitted during recovery");
		ret = EINVAL;
		goto err;
	}
	/* The record first: a failure leaves the id space as it was. */
	if ((ret = __txn_record_take(env, mgr, stripe, &td)) != 0) {
		__db_errx(env,
		    "Unable to allocate memory for transaction detail");
		goto err;
	}
	if ((id = __txn_next_id(env, region, sno)) == 0) {
		/* The id space is used up: reclaim it with every stripe. */
		ret = __txn_record_give(env, mgr, stripe, td, 0);
		DB_TRET(__txn_stripe_unlock(env, sno));
		if (ret != 0 || (ret = __txn_id_space_refill(env)) != 0)
			return (ret);
		goto retry;
	}
	/* Invariant 4: ids come from the transaction id space only. */
	DB_DEBUG_ASSERT(env, id >= TXN_MINIMUM && id <= TXN_MAXIMUM);
	memset(td, 0, sizeof(*td));
	td->txnid = id;
	td->stripe = sno;
	__txn_sh_insert_head(env, &stripe->active_list, td, __txn_links_of);
	if ((ret = __txn_count_active(env, sno, 1, 0)) != 0) {
		__txn_sh_remove(env, &stripe->active_list, td, __txn_links_of);
		(void)__txn_record_give(env, mgr, stripe, td, 0);
		goto err;
	}
	++stripe->begins;

	td->pid = (uint32_t)pid;
	td->tid = (uint32_t)tid;
	if (TXN_LOCKING(env) && (ret = __lock_create_locker(env->lk_handle,
	    id, &locker)) != 0) {
		/*
		 * No transaction began: take back its counts, and its id
		 * unless a later begin took the next one.
		 */
		__txn_sh_remove(env, &stripe->active_list, td, __txn_links_of);
		(void)__atomic_compare_exchange_n(&region->last_txnid, &id,
		    id == TXN_MINIMUM ? TXN_MINIMUM - 1 : id - 1, 0,
		    __ATOMIC_RELAXED, __ATOMIC_RELAXED);
		(void)__txn_count_active(env, sno, 0, 0);
		--stripe->begins;
		(void)__txn_record_give(env, mgr, stripe, td, 0);
		td = NULL;
		goto err;
	}
	ZERO_LSN(td->last_lsn);
	ZERO_LSN(td->begin_lsn);
	td->kids.first = td->kids.last = 0;
	td->parent = txn->parent == NULL ? 0 :
	    __txn_record_off(env, txn->parent->record);
	td->name = 0;
	MAX_LSN(td->read_lsn);
	MAX_LSN(td->visible_lsn);
	td->mvcc_mutex = MUTEX_INVALID;
	td->mvcc_ref = 0;
	td->status = TXN_RUNNING;
	td->flags = 0;
	td->fname_count = 0;
	td->fname_slots = 4;
	td->fname_array = __txn_record_off(env, td) +
	    (roff_t)offsetof(TXN_RECORD, fname_inline);
	if (txn->parent != NULL)
		__txn_sh_insert_head(env, &txn->parent->record->kids, td,
		    __txn_child_links_of);

	txn->txnid = id;
	txn->record = td;
	txn->locker = TXN_LOCKING(env) ? locker : NULL;
	txn->list_stripe = sno;
	__txn_set_ops(txn);
	__txn_handle_list(txn, 1);
	if ((ret = __txn_stripe_unlock(env, sno)) != 0)
		return (ret);

	if (txn->parent != NULL && TXN_LOCKING(env) &&
	    (ret = __lock_link_child_locker(env,
	    txn->parent->txnid, id)) != 0)
		return (ret);
	return (0);

err:	(void)__txn_stripe_unlock(env, sno);
	return (ret);
}

/*
 * __txn_continue_handle --
 *	Prepare a zeroed handle for an existing record (failure check,
 *	prepared transactions after recovery).
 */
int
__txn_continue_handle(ENV *env, DB_TXN *txn, TXN_RECORD *td)
{
	txn->mgr = env->tx_handle;
	txn->parent = NULL;
	txn->txnid = td->txnid;
	txn->record = td;
	txn->kids = NULL;
	txn->events = txn->events_last = NULL;
	txn->logs = NULL;
	__txn_set_ops(txn);
	txn->flags = 0;
	if (F_ISSET(td, TXN_RECORD_RESTORED)) {
		F_SET(txn, TXN_RESTORED);
		return (0);
	}
	if (TXN_LOCKING(env))
		return (__lock_find_locker(env->lk_handle,
		    td->txnid, 0, &txn->locker));
	return (0);
}

/*
 * __txn_check_state --
 *	Whether the transaction may be resolved by op; misuse that means the
 *	application lost track of the transaction panics the environment.
 */
int
__txn_check_state(DB_TXN *txn, int op)
{
	ENV *env;
	TXN_RECORD *td;

	env = txn->mgr->env;
	td = txn->record;
	if (F_ISSET(txn->mgr->region, TXN_IN_RECOVERY)) {
		__db_errx(env, "operation not permitted during recovery");
		goto panic;
	}
	if (txn->cursors != 0) {
		__db_errx(env, "transaction has active cursors");
		goto panic;
	}
	if (op == TXN_OP_DISCARD) {
		if (txn->txnid != td->txnid || td->status == TXN_PREPARED ||
		    F_ISSET(td, TXN_RECORD_RESTORED))
			return (0);
		__db_errx(env, "not a restored transaction");
		goto panic;
	}
	if (op == TXN_OP_PREPARE && txn->parent != NULL) {
		__db_errx(env, "Prepare disallowed on child transactions");
		return (EINVAL);
	}
	if (td->status == TXN_PREPARED) {
		if (op == TXN_OP_PREPARE) {
			__db_errx(env, "transaction already prepared");
			return (EINVAL);
		}
		return (0);
	}
	if (td->status == TXN_RUNNING)
		return (0);
	__db_errx(env, "transaction already %s",
	    td->status == TXN_COMMITTED ? "committed" : "aborted");
panic:	return (__env_panic(env, EINVAL));
}

/* Log flags of the commit (or prepared abort) record for the sync choice. */
static uint32_t
__txn_commit_log_flags(DB_TXN *txn)
{
	if (F_ISSET(txn, TXN_SYNC))
		return (LOG_PUT_FLUSH | LOG_PUT_COMMIT);
	if (F_ISSET(txn, TXN_WRITE_NOSYNC))
		return (LOG_PUT_NOSYNC_WRITE | LOG_PUT_COMMIT);
	return (LOG_PUT_COMMIT);
}

static int32_t
__txn_now(ENV *env)
{
	db_timespec now;

	__os_gettime(env, &now, 0);
	return ((int32_t)now.tv_sec);
}

static uint32_t
__txn_envid(ENV *env)
{
	REGENV *renv;

	return ((renv = ENV_REGENV(env)) == NULL ? 0 : renv->envid);
}

/* One lock-vector request of op for the transaction's locker. */
static int
__txn_lock_request(ENV *env, DB_TXN *txn, db_lockop_t op)
{
	DB_LOCKREQ req;

	memset(&req, 0, sizeof(req));
	req.op = op;
	return (__lock_vec_apply(env, txn->locker, 0, &req, 1, NULL));
}

/*
 * Release the transaction's read locks.  On a replication master, with
 * list given, the write locks it keeps are described in *list: the lock
 * list its commit or prepare record carries, which a client takes before
 * it replays the transaction, so that the client's own readers never see
 * the transaction half applied.  list->data is the caller's to free.
 */
static int
__txn_put_read_locks(ENV *env, DB_TXN *txn, DBT *list)
{
	DB_LOCKREQ req;

	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_PUT_READ;
	if (list != NULL) {
		memset(list, 0, sizeof(*list));
		if (__rep_is_master(env))
			req.obj = list;
	}
	return (__lock_vec_apply(env, txn->locker, 0, &req, 1, NULL));
}

static int
__txn_locker_ensure(ENV *env, DB_TXN *txn)
{
	if (txn->locker != NULL)
		return (0);
	return (__lock_find_locker(env->lk_handle,
	    txn->txnid, 1, &txn->locker));
}

/*
 * DB_TXN->commit.
 */
static int
__txn_commit_pp(DB_TXN *txn, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int not_child, ret;

	env = txn->mgr->env;
	not_child = txn->parent == NULL;
	DB_RET(__env_enter(env, &ip));
	ret = __txn_do_commit(txn, flags);
	if (not_child && __rep_is_replicated(env))
		DB_TRET(__op_rep_leave(env));
	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __txn_do_commit --
 *	Commit the children, then log the commit (or, for a child, the
 *	child record in the parent) and end the transaction.  Any failure
 *	after the state check aborts the transaction instead, and the error
 *	is returned: a transaction whose child failed to commit does not
 *	commit either.
 */
int
__txn_do_commit(DB_TXN *txn, uint32_t flags)
{
	DB_TXN *kid, *parent;
	ENV *env;
	TXN_RECORD *td;
	DBT locks;
	LOGREC_LR *lr;
	int ret, t_ret;

	env = txn->mgr->env;
	td = txn->record;
	parent = txn->parent;
	ret = 0;
	memset(&locks, 0, sizeof(locks));

	if (F_ISSET(txn, TXN_DEADLOCK_PENDING)) {
		__db_errx(env, "%s%sprevious transaction deadlock return not resolved",
		    txn->name != NULL ? txn->name : "",
		    txn->name != NULL ? ": " : "");
		ret = EINVAL;
		goto err;
	}
	if ((ret = __txn_check_state(txn, TXN_OP_COMMIT)) != 0)
		return (ret);

	if (__db_flags_check(env, "DB_TXN->commit", flags,
	    TXN_COMMIT_FLAGS_MASK) != 0 ||
	    __db_flags_conflict_check(env, "DB_TXN->commit", flags,
	    DB_TXN_SYNC, DB_TXN_NOSYNC | DB_TXN_WRITE_NOSYNC) != 0)
		flags = DB_TXN_SYNC;
	if (LF_ISSET(DB_TXN_WRITE_NOSYNC)) {
		F_CLR(txn, TXN_SYNC_FLAGS);
		F_SET(txn, TXN_WRITE_NOSYNC);
	}
	if (LF_ISSET(DB_TXN_NOSYNC)) {
		F_CLR(txn, TXN_SYNC_FLAGS);
		F_SET(txn, TXN_NOSYNC);
	}
	if (LF_ISSET(DB_TXN_SYNC)) {
		F_CLR(txn, TXN_SYNC_FLAGS);
		F_SET(txn, TXN_SYNC);
	}
	/* Invariant 5: exactly one sync mode. */
	DB_ASSERT(env, F_ISSET(txn, TXN_SYNC_FLAGS) == TXN_SYNC ||
	    F_ISSET(txn, TXN_SYNC_FLAGS) == TXN_NOSYNC ||
	    F_ISSET(txn, TXN_SYNC_FLAGS) == TXN_WRITE_NOSYNC);

	while ((kid = txn->kids) != NULL) {
		if ((ret = __txn_do_commit(kid, flags)) == 0)
			continue;
		/* The failed child aborted itself; abort its siblings. */
		while ((kid = txn->kids) != NULL)
			if ((t_ret = __txn_do_abort(kid)) != 0)
				return (__env_panic(env, t_ret));
		goto err;
	}

	if (TXN_LOGGING(env) &&
	    (!IS_ZERO_LSN(td->last_lsn) || txn->logs != NULL)) {
		if (parent == NULL) {
			if ((ret = __txn_run_events(env,
			    txn, TXN_PREPARE, 1)) != 0)
				goto err;
			if (TXN_LOCKING(env) && txn->locker != NULL &&
			    (ret = __txn_put_read_locks(env, txn,
			    IS_ZERO_LSN(td->last_lsn) ? NULL : &locks)) != 0)
				goto err;
			if (!IS_ZERO_LSN(td->last_lsn)) {
				/*
				 * A master using leases commits only while
				 * its clients' grants hold.
				 */
				if (__rep_is_replicated(env) &&
				    (ret = __rep_lease_check_op(env)) != 0)
					goto err;
				if ((ret = __txn_regop_write(env, txn,
				    &td->visible_lsn,
				    __txn_commit_log_flags(txn), TXN_COMMIT,
				    __txn_now(env), __txn_envid(env),
				    locks.size == 0 ? NULL : &locks)) != 0)
					goto err;
				td->last_lsn = td->visible_lsn;
				if (locks.data != NULL) {
					__os_free(env, locks.data);
					locks.data = NULL;
				}
			}
		} else {
			if (!IS_ZERO_LSN(td->last_lsn) &&
			    (ret = __txn_child_write(env, parent,
			    &parent->record->last_lsn, 0, txn->txnid,
			    &td->last_lsn)) != 0)
				goto err;
			if (txn->logs != NULL) {
				for (lr = txn->logs; lr->next != NULL;
				    lr = lr->next)
					;
				lr->next = parent->logs;
				parent->logs = txn->logs;
				txn->logs = NULL;
			}
			F_SET(parent, TXN_CHILD_COMMITTED);
		}
	}
	if (txn->undo_table != NULL) {
		__db_rectxn_destroy(env, txn->undo_table);
		txn->undo_table = NULL;
	}
	return (__txn_finish(txn, 1));

err:	if (locks.data != NULL)
		__os_free(env, locks.data);
	if (td->status == TXN_PREPARED)
		return (__env_panic(env, ret));
	if ((t_ret = __txn_do_abort(txn)) != 0)
		ret = t_ret;
	return (ret);
}

/*
 * DB_TXN->abort.
 */
static int
__txn_abort_pp(DB_TXN *txn)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int not_child, ret;

	env = txn->mgr->env;
	not_child = txn->parent == NULL;
	DB_RET(__env_enter(env, &ip));
	ret = __txn_do_abort(txn);
	if (not_child && __rep_is_replicated(env))
		DB_TRET(__op_rep_leave(env));
	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * __txn_do_abort --
 *	Abort the children, undo the transaction's records newest first,
 *	log an abort for a prepared transaction, and end it.
 */
int
__txn_do_abort(DB_TXN *txn)
{
	DB_TXN *kid;
	ENV *env;
	TXN_RECORD *td;
	DB_LSN lsn;
	int ret;

	env = txn->mgr->env;
	td = txn->record;
	if ((ret = __txn_check_state(txn, TXN_OP_ABORT)) != 0)
		return (__env_panic(env, ret));

	while ((kid = txn->kids) != NULL)
		if ((ret = __txn_do_abort(kid)) != 0)
			return (ret);

	if (!IS_ZERO_LSN(td->last_lsn) || txn->logs != NULL) {
		if (TXN_LOCKING(env)) {
			if ((ret = __txn_locker_ensure(env, txn)) != 0)
				goto panic;
			if ((ret = __txn_run_events(env,
			    txn, TXN_ABORT, 1)) != 0)
				goto panic;
			if ((ret = __lock_locker_set_timeout(env, txn->locker,
			    0, DB_SET_TXN_TIMEOUT)) != 0 ||
			    (ret = __lock_locker_set_timeout(env, txn->locker,
			    0, DB_SET_LOCK_TIMEOUT)) != 0)
				goto panic;
			if ((ret = __txn_lock_request(env,
			    txn, DB_LOCK_OP_UPGRADE_WRITE)) != 0)
				goto panic;
		}
		if ((ret = __txn_undo_log(txn)) != 0)
			goto panic;
	} else if (txn->undo_table != NULL &&
	    (ret = __txn_undo_log(txn)) != 0)
		goto panic;

	if (TXN_LOGGING(env) && td->status == TXN_PREPARED) {
		ZERO_LSN(lsn);
		if ((ret = __txn_regop_write(env, txn, &td->last_lsn,
		    __txn_commit_log_flags(txn), TXN_ABORT, __txn_now(env),
		    __txn_envid(env), NULL)) != 0)
			goto panic;
	}
	return (__txn_finish(txn, 0));

panic:	return (__env_panic(env, ret));
}

/*
 * __txn_undo_record --
 *	Undo one record through the recovery dispatch.  A child-commit
 *	record sends the undo into the child's chain and leaves the rest of
 *	this chain on the table's LSN stack; where a chain ends the undo
 *	resumes at the newest stacked LSN.
 */
static int
__txn_undo_record(ENV *env, DB_TXN *txn, DBT *rec, DB_LSN *lsnp,
    DB_RECTXN_TABLE *table)
{
	int ret;

	table->txn = txn->record;
	ret = __db_dispatch(env, &env->recover_table[0], rec, lsnp,
	    DB_TXN_ABORT, table);
	if (ret == DB_CHILD_LSN_LIST_NEW) {
		F_SET(txn, TXN_CHILD_COMMITTED);
		ret = 0;
	}
	if (ret == 0 && F_ISSET(txn, TXN_CHILD_COMMITTED) && IS_ZERO_LSN(*lsnp))
		ret = __db_rectxn_lsn_pop(env, table, lsnp);
	return (ret);
}

static int
__txn_undo_log(DB_TXN *txn)
{
	DB_LOGC *logc;
	DB_RECTXN_TABLE *table;
	DB_TXN *top, *p;
	ENV *env;
	LOGREC_LR *lr;
	DB_LSN lsn;
	DBT rec;
	int ret;

	env = txn->mgr->env;
	logc = NULL;
	if (env->lg_handle == NULL)
		return (0);

	for (top = txn; top->parent != NULL; top = top->parent)
		;
	table = NULL;
	for (p = txn->parent; p != NULL; p = p->parent)
		if (p->parent == NULL && p->undo_table != NULL)
			table = p->undo_table;
	if (table == NULL)
		table = txn->undo_table;
	if (table == NULL) {
		if ((ret = __db_rectxn_create(env,
		    txn->thread_info, 0, 0, NULL, &table)) != 0)
			return (ret);
		if (top != txn)
			top->undo_table = table;
		else
			txn->undo_table = table;
	}

	for (lr = txn->logs; lr != NULL; lr = lr->next) {
		memset(&rec, 0, sizeof(rec));
		rec.data = lr + 1;
		rec.size = lr->size;
		lsn.file = 0;
		lsn.offset = 1;
		if ((ret = __txn_undo_record(env, txn, &rec, &lsn,
		    table)) != 0) {
			__db_err(env, ret,
			    "DB_TXN->abort: in-memory log undo failed");
			goto err;
		}
	}

	ret = 0;
	lsn = txn->record->last_lsn;
	if (!IS_ZERO_LSN(lsn)) {
		if ((ret = __log_cursor_create(env, &logc)) != 0)
			goto err;
		memset(&rec, 0, sizeof(rec));
		while (!IS_ZERO_LSN(lsn)) {
			if ((ret = __logc_get_record(logc,
			    &lsn, &rec, DB_SET)) != 0 ||
			    (ret = __txn_undo_record(env,
			    txn, &rec, &lsn, table)) != 0) {
				__db_err(env, ret,
				    "DB_TXN->abort: log undo failed for LSN: %lu %lu",
				    (unsigned long)lsn.file,
				    (unsigned long)lsn.offset);
				break;
			}
		}
	}

err:	if (logc != NULL)
		DB_TRET(__logc_destroy(logc));
	if (txn->parent == NULL && txn->undo_table != NULL) {
		__db_rectxn_destroy(env, txn->undo_table);
		txn->undo_table = NULL;
	}
	return (ret);
}

/*
 * __txn_finish --
 *	The common end of commit and abort: deferred events, locks, file
 *	references, the region record and the handle.
 */
static int
__txn_finish(DB_TXN *txn, int is_commit)
{
	DB_TXNMGR *mgr;
	DB_TXNREGION *region;
	DB_TXN *parent;
	ENV *env;
	TXN_RECORD *td, *ptd;
	TXN_STRIPE *stripe;
	LOGREC_LR *lr;
	uint32_t sno;
	int alloc_held, restored_done, ret, stays;

	mgr = txn->mgr;
	env = mgr->env;
	region = mgr->region;
	td = txn->record;
	parent = txn->parent;
	restored_done = 0;
	stays = 0;

	if ((ret = __txn_run_events(env, txn,
	    is_commit ? TXN_COMMIT : TXN_ABORT, 0)) != 0)
		return (__env_panic(env, ret));

	/*
	 * A top-level end whose locker has nothing to release skips the lock
	 * region's mutex.
	 */
	if (TXN_LOCKING(env)) {
		if ((ret = __txn_locker_ensure(env, txn)) != 0)
			return (__env_panic(env, ret));
		if (is_commit && parent != NULL)
			ret = __txn_lock_request(env, txn, DB_LOCK_OP_INHERIT);
		else if (__lock_locker_release_needed(env, txn->locker))
			ret = __txn_lock_request(env, txn, DB_LOCK_OP_PUT_ALL);
		if (ret != 0)
			return (__env_panic(env, ret));
	}

	if (td->fname_count != 0 && (ret = __txn_release_fnames(env, txn)) != 0)
		return (__env_panic(env, ret));

	if (td->mvcc_ref != 0 && IS_MAX_LSN(td->visible_lsn) &&
	    env->lg_handle != NULL &&
	    (ret = __log_current_lsn(env, &td->visible_lsn, NULL, NULL)) != 0)
		return (__env_panic(env, ret));

	/*
	 * The stripe's mutex covers the record's links and counts; an end
	 * with a name, grown file array, buffer versions or a restored
	 * record to settle also takes region_mutex.
	 */
	sno = td->stripe;
	stripe = &region->stripes[sno];
	alloc_held = td->name != 0 || td->fname_slots != 4 ||
	    (td->parent == 0 && td->mvcc_mutex != MUTEX_INVALID) ||
	    F_ISSET(td, TXN_RECORD_RESTORED);
	if (__txn_stripe_lock(env, sno) != 0)
		return (DB_RUNRECOVERY);
	if (alloc_held && __txn_alloc_lock(env) != 0) {
		(void)__txn_stripe_unlock(env, sno);
		return (DB_RUNRECOVERY);
	}
	/*
	 * Invariants 1 and 2: only an active record ends, and only after
	 * its children did.
	 */
	DB_DEBUG_ASSERT(env, (td->status == TXN_RUNNING ||
	    td->status == TXN_PREPARED) && td->kids.first == 0);
	td->status = is_commit ? TXN_COMMITTED : TXN_ABORTED;
	__txn_sh_remove(env, &stripe->active_list, td, __txn_links_of);
	if (F_ISSET(td, TXN_RECORD_RESTORED)) {
		if (region->stat.restored > 0 && --region->stat.restored == 0)
			restored_done = 1;
	}
	if (td->name != 0) {
		__env_region_free(&mgr->reginfo, R_ADDR(&mgr->reginfo, td->name));
		td->name = 0;
	}
	if (td->fname_slots != 4) {
		__env_region_free(&mgr->reginfo,
		    R_ADDR(&mgr->reginfo, td->fname_array));
		td->fname_slots = 4;
	}
	if (td->parent == 0 && td->mvcc_mutex != MUTEX_INVALID) {
		if (MUTEX_LOCK(env, td->mvcc_mutex) != 0) {
			ret = DB_RUNRECOVERY;
			goto unlock;
		}
		if (td->mvcc_ref != 0) {
			__txn_sh_insert_head(env, &region->snapshot_list, td,
			    __txn_links_of);
			F_SET(td, TXN_RECORD_MVCC_PENDING);
			if (++region->stat.snapshots >
			    region->stat.snapshots_peak)
				region->stat.snapshots_peak =
				    region->stat.snapshots;
			stays = 1;
		}
		if (MUTEX_UNLOCK(env, td->mvcc_mutex) != 0) {
			ret = DB_RUNRECOVERY;
			goto unlock;
		}
		if (!stays && (ret = __mutex_free(env, &td->mvcc_mutex)) != 0) {
			ret = __env_panic(env, ret);
			goto unlock;
		}
	}
	if (td->parent != 0) {
		ptd = __txn_record_addr(env, td->parent);
		__txn_sh_remove(env, &ptd->kids, td, __txn_child_links_of);
	}
	if (!stays && (ret = __txn_record_give(env,
	    mgr, stripe, td, alloc_held)) != 0)
		goto unlock;
	txn->record = NULL;
	if (is_commit)
		++stripe->commits;
	else
		++stripe->aborts;
	(void)__txn_count_active(env, sno, 0, alloc_held);
	if (TXN_LOCKING(env) && txn->locker != NULL &&
	    (ret = __lock_discard_family_locker(env->lk_handle,
	    txn->locker)) != 0) {
		ret = __env_panic(env, ret);
		goto unlock;
	}
	txn->locker = NULL;
	if (txn->list_stripe == sno)
		__txn_handle_list(txn, 0);
unlock:	if (alloc_held)
		DB_TRET(__txn_alloc_unlock(env));
	DB_TRET(__txn_stripe_unlock(env, sno));
	if (ret != 0)
		return (ret);
	/* A handle made for an existing record may be on another stripe. */
	if (txn->list_stripe != sno && F_ISSET(txn, TXN_LIBRARY_OWNED)) {
		if (__txn_stripe_lock(env, txn->list_stripe) != 0)
			return (DB_RUNRECOVERY);
		__txn_handle_list(txn, 0);
		if (__txn_stripe_unlock(env, txn->list_stripe) != 0)
			return (DB_RUNRECOVERY);
	}

	if (parent != NULL)
		__txn_kid_remove(parent, txn);
	while ((lr = txn->logs) != NULL) {
		txn->logs = lr->next;
		__os_free(env, lr);
	}
	if (txn->name != NULL) {
		__os_free(env, txn->name);
		txn->name = NULL;
	}
	if (F_ISSET(txn, TXN_LIBRARY_OWNED))
		__txn_handle_free(env, txn);

	if (restored_done && env->lg_handle != NULL) {
		(void)__dbreg_revoke_all_ids(env, 1);
		(void)__dbreg_close_all_files(env, 1);
		F_CLR(env->lg_handle, DBLOG_OPENFILES);
		mgr->n_discards = 0;
		/*
		 * A checkpoint now lets the next recovery start after the
		 * restored transactions instead of reading their log again.
		 */
		(void)__txn_take_checkpoint(env, 0, 0, DB_FORCE);
	}
	return (0);
}

/*
 * DB_TXN->prepare --
 *	Make a top-level transaction's work durable under a global id
 *	without ending it.
 */
static int
__txn_prepare(DB_TXN *txn, uint8_t *gid)
{
	DB_THREAD_INFO *ip;
	DB_TXN *kid;
	DBT gdbt, locks;
	ENV *env;
	TXN_RECORD *td;
	int ret;

	env = txn->mgr->env;
	td = txn->record;
	memset(&locks, 0, sizeof(locks));
	if ((ret = __txn_check_state(txn, TXN_OP_PREPARE)) != 0)
		return (ret);
	if (F_ISSET(txn, TXN_DEADLOCK_PENDING)) {
		__db_errx(env, "%s%sprevious transaction deadlock return not resolved",
		    txn->name != NULL ? txn->name : "",
		    txn->name != NULL ? ": " : "");
		return (EINVAL);
	}
	DB_RET(__env_enter(env, &ip));
	while ((kid = txn->kids) != NULL)
		if ((ret = __txn_do_commit(kid, DB_TXN_NOSYNC)) != 0)
			goto err;
	memcpy(td->gid, gid, DB_GID_SIZE);
	if ((ret = __txn_run_events(env, txn, TXN_PREPARE, 1)) != 0)
		goto err;
	if (TXN_LOCKING(env) && txn->locker != NULL &&
	    (ret = __txn_put_read_locks(env, txn, &locks)) != 0)
		goto err;
	if (TXN_LOGGING(env)) {
		memset(&gdbt, 0, sizeof(gdbt));
		gdbt.data = td->gid;
		gdbt.size = DB_GID_SIZE;
		if ((ret = __txn_prepare_write(env, txn, &td->last_lsn,
		    LOG_PUT_FLUSH | LOG_PUT_COMMIT, TXN_PREPARE, &gdbt,
		    &td->begin_lsn, locks.size == 0 ? NULL : &locks)) != 0) {
			__db_err(env, ret, "DB_TXN->prepare: log_write failed");
			goto err;
		}
	}
	if (__txn_stripe_lock(env, td->stripe) != 0) {
		ret = DB_RUNRECOVERY;
		goto err;
	}
	td->status = TXN_PREPARED;
	if (__txn_stripe_unlock(env, td->stripe) != 0)
		ret = DB_RUNRECOVERY;
err:	if (locks.data != NULL)
		__os_free(env, locks.data);
	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * DB_TXN->discard: drop the handle of a restored prepared transaction,
 * leaving the transaction prepared in the region.
 */
static int
__txn_discard_pp(DB_TXN *txn, uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = txn->mgr->env;
	DB_RET(__env_enter(env, &ip));
	ret = __txn_discard_handle(txn, flags);
	if (__rep_is_replicated(env))
		DB_TRET(__op_rep_leave(env));
	ENV_LEAVE(env, ip);
	return (ret);
}

int
__txn_discard_handle(DB_TXN *txn, uint32_t flags)
{
	DB_TXNMGR *mgr;
	ENV *env;
	int ret;

	(void)flags;
	mgr = txn->mgr;
	env = mgr->env;
	if ((ret = __txn_check_state(txn, TXN_OP_DISCARD)) != 0)
		return (ret);
	DB_ASSERT(env, txn->kids == NULL);
	return (__txn_handle_drop(txn, 1));
}

/*
 * __txn_handle_drop --
 *	Unlink a handle from the manager's list and free it when the library
 *	owns it, leaving its region record alone; counted as a discard when
 *	asked.
 */
int
__txn_handle_drop(DB_TXN *txn, int count_discard)
{
	DB_TXNMGR *mgr;
	ENV *env;

	mgr = txn->mgr;
	env = mgr->env;
	if (count_discard) {
		if (MUTEX_LOCK(env, mgr->mutex) != 0)
			return (DB_RUNRECOVERY);
		++mgr->n_discards;
		if (MUTEX_UNLOCK(env, mgr->mutex) != 0)
			return (DB_RUNRECOVERY);
	}
	if (F_ISSET(txn, TXN_LIBRARY_OWNED)) {
		if (__txn_stripe_lock(env, txn->list_stripe) != 0)
			return (DB_RUNRECOVERY);
		__txn_list_remove(mgr, txn);
		if (__txn_stripe_unlock(env, txn->list_stripe) != 0)
			return (DB_RUNRECOVERY);
	}
	if (F_ISSET(txn, TXN_LIBRARY_OWNED)) {
		__txn_free_events(env, txn);
		if (txn->name != NULL)
			__os_free(env, txn->name);
		__txn_handle_free(env, txn);
	}
	return (0);
}

/*
 * __txn_close_restored_files --
 *	At environment close: when every restored prepared transaction had
 *	its handle discarded, close the files recovery opened for them.
 */
int
__txn_close_restored_files(ENV *env)
{
	DB_TXNMGR *mgr;
	int close_them, ret;

	if ((mgr = env->tx_handle) == NULL || env->lg_handle == NULL)
		return (0);
	if ((ret = __txn_region_lock(env)) != 0)
		return (ret);
	close_them = mgr->n_discards != 0 &&
	    mgr->n_discards >= mgr->region->stat.restored;
	if ((ret = __txn_region_unlock(env)) != 0)
		return (ret);
	if (!close_them)
		return (0);
	F_SET(env->lg_handle, DBLOG_RECOVER);
	ret = __dbreg_close_all_files(env, 0);
	F_CLR(env->lg_handle, DBLOG_RECOVER);
	return (ret);
}

static int
__txn_get_name(DB_TXN *txn, const char **namep)
{
	*namep = txn->name;
	return (0);
}

static uint32_t
__txn_id(DB_TXN *txn)
{
	return (txn->txnid);
}

/*
 * DB_TXN->set_name: the handle keeps a copy, the region record another
 * (printed by the statistics).
 */
static int
__txn_set_name(DB_TXN *txn, const char *name)
{
	DB_THREAD_INFO *ip;
	DB_TXNMGR *mgr;
	ENV *env;
	TXN_RECORD *td;
	size_t len;
	void *p;
	int ret;

	mgr = txn->mgr;
	env = mgr->env;
	td = txn->record;
	len = strlen(name) + 1;
	if ((ret = __os_realloc(env, len, &txn->name)) != 0)
		return (ret);
	memcpy(txn->name, name, len);

	DB_RET(__env_enter(env, &ip));
	if ((ret = __txn_alloc_lock(env)) != 0)
		goto err;
	if (td->name != 0) {
		__env_region_free(&mgr->reginfo, R_ADDR(&mgr->reginfo, td->name));
		td->name = 0;
	}
	if ((ret = __env_region_alloc(&mgr->reginfo, len, &p)) != 0) {
		(void)__txn_alloc_unlock(env);
		__db_errx(env, "Unable to allocate memory for transaction name");
		__os_free(env, txn->name);
		txn->name = NULL;
		goto err;
	}
	memcpy(p, name, len);
	td->name = R_OFFSET(&mgr->reginfo, p);
	if ((ret = __txn_alloc_unlock(env)) != 0)
		goto err;

	/* The name goes into the log too, for whoever reads it later. */
	if (TXN_LOGGING(env) && !IS_REP_CLIENT(env))
		ret = __log_printf_internal(env, txn,
		    "transaction %#lx named %s", (unsigned long)txn->txnid,
		    name);
err:	ENV_LEAVE(env, ip);
	return (ret);
}

static int
__txn_set_timeout(DB_TXN *txn, db_timeout_t timeout, uint32_t kind)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = txn->mgr->env;
	if (kind != DB_SET_LOCK_TIMEOUT && kind != DB_SET_TXN_TIMEOUT)
		return (__db_flags_error(env, "DB_TXN->set_timeout", 0));
	DB_RET(__env_enter(env, &ip));
	ret = TXN_LOCKING(env) ?
	    __lock_locker_set_timeout(env, txn->locker, timeout, kind) : 0;
	ENV_LEAVE(env, ip);
	return (ret);
}

/*
 * get_lsn_targets --
 *	Where a record writer stores the LSN of a record it writes: always
 *	the transaction's last LSN, and the family's begin LSN while the
 *	family has logged nothing.
 */
static void
__txn_get_lsn_targets(DB_TXN *txn, DB_LSN **beginp, DB_LSN **lastp)
{
	DB_TXN *top;

	for (top = txn; top->parent != NULL; top = top->parent)
		;
	*lastp = &txn->record->last_lsn;
	if (IS_ZERO_LSN(top->record->begin_lsn))
		*beginp = &top->record->begin_lsn;
}

/*
 * __txn_check_no_active_child --
 *	A transaction with an active child may log only the child record.
 */
int
__txn_check_no_active_child(ENV *env, uint32_t rectype, DB_TXN *txn)
{
	if (rectype == DB___txn_child || txn->kids == NULL)
		return (0);
	__db_errx(env, "Child transaction is active");
	return (EPERM);
}

/*
 * __txn_rewrite_commit_as_abort --
 *	Turn a commit record still in the log buffer into an abort, after
 *	the flush the commit asked for failed, so that the copy that later
 *	reaches the disk does not commit.  rec is the record's header and
 *	body.
 */
int
__txn_rewrite_commit_as_abort(ENV *env, uint8_t *rec)
{
	DB_CIPHER *db_cipher;
	HDR hdr;
	uint8_t *body;
	size_t hsize;
	uint32_t blen, opcode_off;
	int ret;

	db_cipher = env->crypto_handle;
	hsize = db_cipher != NULL ? HDR_CRYPTO_SZ : HDR_NORMAL_SZ;
	opcode_off = __txn_regop_opcode_off();
	__log_hdr_decode(rec, hsize, &hdr);
	if (hdr.len < hsize + opcode_off + sizeof(uint32_t)) {
		__db_errx(env, "commit record to rewrite is too short");
		return (__env_panic(env, EINVAL));
	}
	blen = hdr.len - (uint32_t)hsize;
	body = rec + hsize;
	if (db_cipher != NULL && (ret = db_cipher->decrypt(env,
	    db_cipher->cipher_state, hdr.iv, body, blen)) != 0)
		return (__env_panic(env, ret));
	__logrec_put32(body + opcode_off, TXN_ABORT);
	if (db_cipher != NULL && (ret = db_cipher->encrypt(env,
	    db_cipher->cipher_state, hdr.iv, body, blen)) != 0)
		return (__env_panic(env, ret));
	__db_checksum_compute(&hdr, body, blen,
	    db_cipher != NULL ? db_cipher->mac_key : NULL, NULL);
	__log_hdr_encode(&hdr, rec);
	return (0);
}
