/*
 * db/page/db_pagelock.cpp --
 *	Page locks for cursors: the isolation rules of the cursor's
 *	transaction turned into lock-manager requests.  A get may trade in
 *	the lock the cursor held (lock coupling) in the same request, the
 *	new lock granted before the old one goes; a put releases, keeps or
 *	downgrades as the isolation asks.
 */
#include "kdb_int.h"

/* An old lock coupling may give up: released, downgraded or kept. */
#define	PGLOCK_KEEP		0
#define	PGLOCK_RELEASE		1
#define	PGLOCK_DOWNGRADE	2

static int
__db_pagelock_fate(DBC *dbc, int action, const DB_LOCK *lockp)
{
	if ((action != DB_PGLOCK_COUPLE &&
	    action != DB_PGLOCK_COUPLE_ALWAYS &&
	    action != DB_PGLOCK_DOWNGRADE) || !LOCK_ISSET(*lockp))
		return (PGLOCK_KEEP);
	if (action == DB_PGLOCK_DOWNGRADE)
		return (PGLOCK_DOWNGRADE);
	if (dbc->txn == NULL || action == DB_PGLOCK_COUPLE_ALWAYS)
		return (PGLOCK_RELEASE);
	if ((dbc->flags & (DBC_READ_COMMITTED | DBC_WAS_READ_COMMITTED)) &&
	    lockp->mode == DB_LOCK_READ)
		return (PGLOCK_RELEASE);
	if (lockp->mode == DB_LOCK_READ_UNCOMMITTED)
		return (PGLOCK_RELEASE);
	if ((dbc->dbp->flags & DB_AM_READ_UNCOMMITTED) &&
	    lockp->mode == DB_LOCK_WRITE)
		return (PGLOCK_DOWNGRADE);
	return (PGLOCK_KEEP);
}

/*
 * __db_pagelock_get --
 *	Lock page (or record number, DB_PGLOCK_RECORD) pgno for the cursor
 *	in mode; the lock variable receives the new lock, or is cleared
 *	when no locking is needed.  A recovery cursor locks only in rollback
 *	mode, and only when it has a locker: a replication client replaying
 *	a committed transaction holds that transaction's locks itself.
 */
int
__db_pagelock_get(DBC *dbc, int action, uint32_t pgno, db_lockmode_t mode,
    uint32_t flags, DB_LOCK *lockp)
{
	DB_LOCKREQ req[2], *failed;
	DB_LOCK old;
	ENV *env;
	int fate, n, ret, timed;

	env = dbc->env;
	if ((env->flags & ENV_CDB) || env->lk_handle == NULL ||
	    (dbc->flags & DBC_DONTLOCK) ||
	    ((dbc->flags & DBC_RECOVER) && (action != DB_PGLOCK_ROLLBACK ||
	    dbc->locker == NULL)) ||
	    (action != DB_PGLOCK_ALWAYS && (dbc->flags & DBC_OPD))) {
		LOCK_INIT(*lockp);
		return (0);
	}
	dbc->lock_object.pgno = pgno;
	dbc->lock_object.type = (flags & DB_PGLOCK_RECORD) ?
	    DB_RECORD_LOCK : DB_PAGE_LOCK;
	flags &= ~(uint32_t)DB_PGLOCK_RECORD;
	if (dbc->txn != NULL && (dbc->txn->flags & TXN_NOWAIT))
		flags |= DB_LOCK_NOWAIT;
	if (mode == DB_LOCK_READ && (dbc->flags & DBC_READ_UNCOMMITTED))
		mode = DB_LOCK_READ_UNCOMMITTED;
	timed = (dbc->flags & DBC_RECOVER) != 0;
	fate = __db_pagelock_fate(dbc, action, lockp);

	if (fate == PGLOCK_KEEP && !timed) {
		ret = __lock_acquire(env, dbc->locker, flags, &dbc->lock_item,
		    mode, lockp);
		goto done;
	}
	/* The new lock first, then the old one goes or is downgraded. */
	memset(req, 0, sizeof(req));
	old = *lockp;
	req[0].op = timed ? DB_LOCK_OP_GET_TIMEOUT : DB_LOCK_OP_GET;
	req[0].mode = mode;
	req[0].obj = &dbc->lock_item;
	n = 1;
	if (fate == PGLOCK_RELEASE) {
		req[1].op = DB_LOCK_OP_PUT;
		req[1].lock = old;
		n = 2;
	}
	failed = NULL;
	ret = __lock_vec_apply(env, dbc->locker, flags, req, n, &failed);
	if (ret == 0 || (n == 2 && failed == &req[1]))
		*lockp = req[0].lock;
	if (ret == 0 && fate == PGLOCK_DOWNGRADE)
		ret = __lock_downgrade(env, &old, DB_LOCK_WAS_WRITE, 0);

done:	if (ret == DB_LOCK_DEADLOCK && dbc->txn != NULL)
		dbc->txn->flags |= TXN_DEADLOCK_PENDING;
	if (ret == DB_LOCK_NOTGRANTED &&
	    !(env->dbenv->flags & DB_ENV_TIME_NOTGRANTED))
		ret = DB_LOCK_DEADLOCK;
	return (ret);
}

/*
 * __db_pagelock_try --
 *	Write or read lock page pgno for the cursor only if it is free now:
 *	DB_LOCK_NOTGRANTED when it is not.  A refusal is an answer here, not
 *	a deadlock: the cursor's transaction is not marked as owing one.
 */
int
__db_pagelock_try(DBC *dbc, uint32_t pgno, db_lockmode_t mode,
    DB_LOCK *lockp)
{
	ENV *env;
	int ret;

	/*
	 * The plain action couples nothing and never runs timed (a
	 * recovering cursor takes no plain lock), so the request goes
	 * straight to the lock manager: this runs for every point read and
	 * every leaf a scan enters.  A refusal leaves the transaction's
	 * deadlock mark as it was, as __db_pagelock_try_as does.
	 */
	env = dbc->env;
	if ((env->flags & ENV_CDB) || env->lk_handle == NULL ||
	    (dbc->flags & (DBC_DONTLOCK | DBC_RECOVER | DBC_OPD))) {
		LOCK_INIT(*lockp);
		return (0);
	}
	dbc->lock_object.pgno = pgno;
	dbc->lock_object.type = DB_PAGE_LOCK;
	if (mode == DB_LOCK_READ && (dbc->flags & DBC_READ_UNCOMMITTED))
		mode = DB_LOCK_READ_UNCOMMITTED;
	ret = __lock_acquire(env, dbc->locker, DB_LOCK_NOWAIT,
	    &dbc->lock_item, mode, lockp);
	if (ret == DB_LOCK_DEADLOCK || ret == DB_LOCK_NOTGRANTED) {
		LOCK_INIT(*lockp);
		ret = DB_LOCK_NOTGRANTED;
	}
	return (ret);
}

/* __db_pagelock_try with the page-lock action (DB_PGLOCK_ALWAYS...). */
int
__db_pagelock_try_as(DBC *dbc, int action, uint32_t pgno,
    db_lockmode_t mode, DB_LOCK *lockp)
{
	uint32_t pending;
	int ret;

	pending = dbc->txn != NULL ?
	    dbc->txn->flags & TXN_DEADLOCK_PENDING : 0;
	ret = __db_pagelock_get(dbc, action, pgno, mode, DB_PGLOCK_NOWAIT,
	    lockp);
	if (ret == DB_LOCK_DEADLOCK || ret == DB_LOCK_NOTGRANTED) {
		if (dbc->txn != NULL && !pending)
			dbc->txn->flags &= ~(uint32_t)TXN_DEADLOCK_PENDING;
		LOCK_INIT(*lockp);
		ret = DB_LOCK_NOTGRANTED;
	}
	return (ret);
}

/*
 * __db_pagelock_put --
 *	The cursor is done with a lock it holds: downgrade a write lock
 *	where uncommitted readers are allowed, release it outside a
 *	transaction or where isolation lets it go, else leave it to the
 *	transaction.
 */
int
__db_pagelock_put(DBC *dbc, DB_LOCK *lockp)
{
	ENV *env;
	int ret;

	env = dbc->env;
	if (!LOCK_ISSET(*lockp))
		return (0);
	if ((dbc->dbp->flags & DB_AM_READ_UNCOMMITTED) &&
	    lockp->mode == DB_LOCK_WRITE) {
		return (__lock_downgrade(env, lockp, DB_LOCK_WAS_WRITE, 0));
	}
	if (dbc->txn == NULL ||
	    ((dbc->flags & (DBC_READ_COMMITTED | DBC_WAS_READ_COMMITTED)) &&
	    lockp->mode == DB_LOCK_READ) ||
	    lockp->mode == DB_LOCK_READ_UNCOMMITTED) {
		ret = __lock_release(env, lockp);
		LOCK_INIT(*lockp);
		return (ret);
	}
	return (0);
}
