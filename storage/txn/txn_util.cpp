/*
 * txn/txn_util.cpp --
 *	Deferred events (handle closes, file removals and handle-lock trades
 *	that wait for a transaction's outcome) and the transaction's
 *	references to file-registry entries, which keep a log file id alive
 *	while a transaction that logged against the file is unresolved.
 *
 *	Events of a child run when the child itself ends.  A removal queued
 *	by a child is different: the file must stay until the outermost
 *	transaction commits, because an abort of any ancestor undoes the
 *	child's work and the removal can never be undone once done.  So a
 *	committing child hands its removals to its parent (they join the
 *	parent's queue), and only a top-level commit removes files; an abort
 *	anywhere drops them.
 *
 *	The event queue belongs to the transaction's thread: no mutex.
 */
#include "kdb_int.h"
#include "txn/txn_int.h"

/*
 * What the events need of database handles, set to the handle layer's
 * functions (db/handle/db_txn_events.cpp); a test may put its own in their
 * place.  Unset, close and trade events are dropped unrun.
 *	close_hook	close the handle without syncing
 *	locker_hook	the handle lock moved to locker (open_txn cleared)
 *	open_txn_hook	a trade is pending in txn, or (NULL) was abandoned
 */
int (*__txn_db_close_hook)(DB *dbp) = __db_txn_event_close;
void (*__txn_db_locker_hook)(DB *dbp, DB_LOCKER *locker) =
    __db_txn_event_traded;
void (*__txn_db_open_txn_hook)(DB *dbp, DB_TXN *txn) =
    __db_txn_event_open_txn;

static int
__txn_event_new(ENV *env, DB_TXN *txn, uint32_t kind,
    TXN_DEFERRED_EVENT **evp)
{
	TXN_DEFERRED_EVENT *ev;
	int ret;

	if ((ret = __os_calloc(env, 1, sizeof(*ev), &ev)) != 0)
		return (ret);
	ev->kind = kind;
	*evp = ev;
	(void)txn;
	return (0);
}

static void
__txn_event_append(DB_TXN *txn, TXN_DEFERRED_EVENT *ev)
{
	ev->next = NULL;
	if (txn->events_last != NULL)
		txn->events_last->next = ev;
	else
		txn->events = ev;
	txn->events_last = ev;
}

static void
__txn_event_free(ENV *env, TXN_DEFERRED_EVENT *ev)
{
	if (ev->name != NULL)
		__os_free(env, ev->name);
	if (ev->file_id != NULL)
		__os_free(env, ev->file_id);
	__os_free(env, ev);
}

/* Unlink ev from txn's queue; prev is its predecessor or NULL. */
static void
__txn_event_unlink(DB_TXN *txn, TXN_DEFERRED_EVENT *prev,
    TXN_DEFERRED_EVENT *ev)
{
	if (prev == NULL)
		txn->events = ev->next;
	else
		prev->next = ev->next;
	if (txn->events_last == ev)
		txn->events_last = prev;
	ev->next = NULL;
}

int
__txn_defer_close_event(ENV *env, DB_TXN *txn, DB *dbp)
{
	TXN_DEFERRED_EVENT *ev;
	int ret;

	if ((ret = __txn_event_new(env, txn, TXN_EVENT_CLOSE, &ev)) != 0)
		return (ret);
	ev->dbp = dbp;
	__txn_event_append(txn, ev);
	return (0);
}

int
__txn_defer_remove_event(ENV *env, DB_TXN *txn, const char *name,
    const uint8_t *fileid, int inmem)
{
	TXN_DEFERRED_EVENT *ev;
	int ret;

	if ((ret = __txn_event_new(env, txn, TXN_EVENT_REMOVE, &ev)) != 0)
		return (ret);
	if ((ret = __os_strdup(env, name, &ev->name)) != 0)
		goto err;
	if (fileid != NULL) {
		if ((ret = __os_malloc(env, DB_FILE_ID_SIZE, &ev->file_id)) != 0)
			goto err;
		memcpy(ev->file_id, fileid, DB_FILE_ID_SIZE);
	}
	ev->inmem = inmem != 0;
	__txn_event_append(txn, ev);
	return (0);

err:	__txn_event_free(env, ev);
	return (ret);
}

void
__txn_drop_remove_events(ENV *env, DB_TXN *txn, const char *name)
{
	TXN_DEFERRED_EVENT *ev, *next, *prev;

	for (prev = NULL, ev = txn->events; ev != NULL; ev = next) {
		next = ev->next;
		if (ev->kind == TXN_EVENT_REMOVE && strcmp(ev->name, name) == 0) {
			__txn_event_unlink(txn, prev, ev);
			__txn_event_free(env, ev);
		} else
			prev = ev;
	}
}

int
__txn_defer_lock_event(ENV *env, DB_TXN *txn, DB *dbp, DB_LOCK *lock,
    DB_LOCKER *locker)
{
	TXN_DEFERRED_EVENT *ev;
	int ret;

	if (env->lk_handle == NULL)
		return (0);
	if ((ret = __txn_event_new(env, txn, TXN_EVENT_TRADE, &ev)) != 0)
		return (ret);
	ev->locker = locker;
	ev->lock = *lock;
	ev->dbp = dbp;
	__txn_event_append(txn, ev);
	if (__txn_db_open_txn_hook != NULL)
		__txn_db_open_txn_hook(dbp, txn);
	return (0);
}

void
__txn_drop_lock_events(ENV *env, DB_TXN *txn, DB_LOCK *lock,
    DB_LOCKER *locker)
{
	TXN_DEFERRED_EVENT *ev, *next, *prev;

	for (prev = NULL, ev = txn->events; ev != NULL; ev = next) {
		next = ev->next;
		if ((ev->kind == TXN_EVENT_TRADE ||
		    ev->kind == TXN_EVENT_TRADED) &&
		    ((lock != NULL && ev->lock.off == lock->off) ||
		    ev->locker == locker)) {
			__txn_event_unlink(txn, prev, ev);
			__txn_event_free(env, ev);
		} else
			prev = ev;
	}
}

/* Move the handle lock to the event's locker; a vanished lock is done. */
static int
__txn_event_trade(ENV *env, TXN_DEFERRED_EVENT *ev)
{
	DB_LOCKREQ req;
	int ret;

	memset(&req, 0, sizeof(req));
	req.op = DB_LOCK_OP_TRADE;
	req.lock = ev->lock;
	ret = __lock_vec_apply(env, ev->locker, 0, &req, 1, NULL);
	if (ret == 0 && __txn_db_locker_hook != NULL)
		__txn_db_locker_hook(ev->dbp, ev->locker);
	if (ret == DB_NOTFOUND)
		ret = 0;
	ev->kind = TXN_EVENT_TRADED;
	return (ret);
}

static int
__txn_is_write_mode(db_lockmode_t mode)
{
	return (mode == DB_LOCK_WRITE || mode == DB_LOCK_IWRITE ||
	    mode == DB_LOCK_IWR || mode == DB_LOCK_WAS_WRITE);
}

/*
 * __txn_run_events --
 *	The preparing pass trades read-mode handle locks before the outcome
 *	record is written; the final pass, at the end, runs what the outcome
 *	allows: at a top-level commit everything, at a child's commit
 *	everything but removals (which move to the parent), at an abort only
 *	closes.  The final pass runs every event and returns the first error.
 */
int
__txn_run_events(ENV *env, DB_TXN *txn, uint32_t opcode, int preparing)
{
	TXN_DEFERRED_EVENT *ev, *moved, *moved_last;
	int ret, t_ret;

	ret = 0;
	if (preparing) {
		for (ev = txn->events; ev != NULL; ev = ev->next) {
			if (ev->kind != TXN_EVENT_TRADE ||
			    __txn_is_write_mode(ev->lock.mode))
				continue;
			DB_TRET(__txn_event_trade(env, ev));
		}
		return (ret);
	}

	DB_ASSERT(env, opcode != TXN_PREPARE);
	moved = moved_last = NULL;
	while ((ev = txn->events) != NULL) {
		__txn_event_unlink(txn, NULL, ev);
		t_ret = 0;
		switch (ev->kind) {
		case TXN_EVENT_CLOSE:
			if (__txn_db_close_hook != NULL)
				t_ret = __txn_db_close_hook(ev->dbp);
			break;
		case TXN_EVENT_REMOVE:
			if (opcode != TXN_COMMIT)
				break;
			if (txn->parent != NULL) {
				/* Removed when the outermost commit comes. */
				if (moved_last != NULL)
					moved_last->next = ev;
				else
					moved = ev;
				moved_last = ev;
				ev = NULL;
				break;
			}
			if (ev->file_id != NULL)
				t_ret = __memp_rename_or_remove(env, ev->file_id,
				    NULL, ev->name, NULL, (int)ev->inmem);
			else
				t_ret = __os_unlink(env, ev->name, 0);
			/* The name stays gone across a system crash. */
			if (t_ret == 0 && !ev->inmem)
				t_ret = __os_dir_sync(env, ev->name);
			break;
		case TXN_EVENT_TRADE:
			if (opcode != TXN_COMMIT) {
				if (__txn_db_open_txn_hook != NULL)
					__txn_db_open_txn_hook(ev->dbp, NULL);
				break;
			}
			if ((t_ret = __txn_event_trade(env, ev)) != 0)
				break;
			/* FALLTHROUGH */
		case TXN_EVENT_TRADED:
			if (opcode == TXN_COMMIT && env->lk_handle != NULL)
				t_ret = __lock_downgrade(env,
				    &ev->lock, DB_LOCK_READ, 0);
			break;
		default:
			DB_ASSERT(env, 0);
		}
		DB_TRET(t_ret);
		if (ev != NULL)
			__txn_event_free(env, ev);
	}
	if (moved != NULL) {
		moved_last->next = NULL;
		for (ev = moved; ev != NULL; ev = moved) {
			moved = ev->next;
			__txn_event_append(txn->parent, ev);
		}
	}
	return (ret);
}

/* Free a handle's events unrun (a discarded handle). */
void
__txn_free_events(ENV *env, DB_TXN *txn)
{
	TXN_DEFERRED_EVENT *ev;

	while ((ev = txn->events) != NULL) {
		__txn_event_unlink(txn, NULL, ev);
		__txn_event_free(env, ev);
	}
}

/*
 * __txn_track_fname --
 *	Count fnp once among the files the transaction logged against.  The
 *	caller holds the entry's thread_mutex.
 */
int
__txn_track_fname(ENV *env, DB_TXN *txn, FNAME *fnp)
{
	DB_TXNMGR *mgr;
	TXN_RECORD *td;
	roff_t fname_off, *slots, *nslots;
	void *p;
	uint32_t i;
	int ret;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, fnp->thread_mutex));
	if ((td = txn->record) == NULL)
		return (0);
	mgr = env->tx_handle;
	fname_off = R_OFFSET(&env->lg_handle->reginfo, fnp);
	slots = (roff_t *)R_ADDR(&mgr->reginfo, td->fname_array);
	for (i = 0; i < td->fname_count; ++i)
		if (slots[i] == fname_off)
			return (0);
	if (td->fname_count >= td->fname_slots) {
		if ((ret = __txn_alloc_lock(env)) != 0)
			return (ret);
		if ((ret = __env_region_alloc(&mgr->reginfo,
		    2 * td->fname_slots * sizeof(roff_t), &p)) != 0) {
			(void)__txn_alloc_unlock(env);
			return (ret);
		}
		nslots = (roff_t *)p;
		memcpy(nslots, slots, td->fname_count * sizeof(roff_t));
		if (td->fname_slots > 4)
			__env_region_free(&mgr->reginfo, slots);
		td->fname_array = R_OFFSET(&mgr->reginfo, nslots);
		td->fname_slots *= 2;
		slots = nslots;
		if ((ret = __txn_alloc_unlock(env)) != 0)
			return (ret);
	}
	slots[td->fname_count++] = fname_off;
	++fnp->txn_ref;
	return (0);
}

/*
 * __txn_release_fnames --
 *	At the end of a transaction: a child hands its references to its
 *	parent; a top-level transaction drops them, closing the log file id
 *	of an entry whose handle already closed.
 */
int
__txn_release_fnames(ENV *env, DB_TXN *txn)
{
	DB_TXNMGR *mgr;
	FNAME *fnp;
	TXN_RECORD *td;
	roff_t *slots;
	uint32_t i;
	int ret;

	mgr = env->tx_handle;
	td = txn->record;
	slots = (roff_t *)R_ADDR(&mgr->reginfo, td->fname_array);
	ret = 0;
	for (i = 0; i < td->fname_count && ret == 0; ++i) {
		fnp = (FNAME *)R_ADDR(&env->lg_handle->reginfo, slots[i]);
		if (MUTEX_LOCK(env, fnp->thread_mutex) != 0)
			return (DB_RUNRECOVERY);
		if (txn->parent != NULL) {
			ret = __txn_track_fname(env, txn->parent, fnp);
			--fnp->txn_ref;
		} else if (fnp->txn_ref == 1) {
			if (MUTEX_UNLOCK(env, fnp->thread_mutex) != 0)
				return (DB_RUNRECOVERY);
			DB_ASSERT(env, fnp->txn_ref != 0);
			ret = __dbreg_close_fname_id(env, fnp,
			    DBREG_OP_CLOSE, 0);
			continue;
		} else
			--fnp->txn_ref;
		if (MUTEX_UNLOCK(env, fnp->thread_mutex) != 0)
			return (DB_RUNRECOVERY);
	}
	td->fname_count = 0;
	return (ret);
}
