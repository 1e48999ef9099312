/*
 * hash/ham_oplock.cpp --
 *	The table lock of one hash or queue operation.  Cursors of one
 *	handle may share a locker (the handle's or the environment's), and
 *	locks of one locker never exclude each other, so the lock that
 *	serialises the operations on a table is taken by a locker of its
 *	own, made for the operation and given back with the lock.  It is a
 *	record-kind lock object numbered by the meta page, apart from the
 *	page lock that page allocation takes on the file's meta page while
 *	the operation runs.
 */
#include "kdb_int.h"

/* The lock object of the table lock of the file of dbc. */
static void
__am_oplock_object(DBC *dbc, uint32_t pgno, DB_LOCK_ILOCK *obj, DBT *item)
{
	*obj = dbc->lock_object;
	obj->pgno = pgno;
	obj->type = DB_RECORD_LOCK;
	memset(item, 0, sizeof(*item));
	item->data = obj;
	item->size = sizeof(*obj);
}

int
__am_oplock_get(DBC *dbc, uint32_t pgno, int write, DB_OPLOCK *ol)
{
	return (__am_oplock_get_flags(dbc, pgno, write, 0, ol));
}

/* The same, with the lock request's flags (DB_LOCK_NOWAIT). */
int
__am_oplock_get_flags(DBC *dbc, uint32_t pgno, int write, uint32_t flags,
    DB_OPLOCK *ol)
{
	DB_LOCK_ILOCK obj;
	DBT item;
	ENV *env;
	int ret;

	env = dbc->env;
	ol->locker = NULL;
	LOCK_INIT(ol->lock);
	if (env->lk_handle == NULL || (env->flags & ENV_CDB) ||
	    (dbc->flags & (DBC_DONTLOCK | DBC_RECOVER)))
		return (0);
	DB_RET(__lock_allocate_id(env, NULL, &ol->locker));
	__am_oplock_object(dbc, pgno, &obj, &item);
	if ((ret = __lock_acquire(env, ol->locker, flags, &item,
	    write ? DB_LOCK_WRITE : DB_LOCK_READ, &ol->lock)) != 0) {
		(void)__lock_locker_discard(env, ol->locker);
		ol->locker = NULL;
		LOCK_INIT(ol->lock);
	}
	return (ret);
}

int
__am_oplock_put(DBC *dbc, DB_OPLOCK *ol)
{
	int ret;

	ret = 0;
	if (LOCK_ISSET(ol->lock))
		ret = __lock_release(dbc->env, &ol->lock);
	LOCK_INIT(ol->lock);
	if (ol->locker != NULL)
		DB_TRET(__lock_locker_discard(dbc->env, ol->locker));
	ol->locker = NULL;
	return (ret);
}

/*
 * __am_oplock_wait --
 *	Sleep until another operation on the table is done with it: the
 *	held table lock is exchanged for a wait-mode request on its object,
 *	queued before the lock goes so that no release in between is
 *	missed; any other holder's release grants it.  The lock and its
 *	locker are given back on return.  Without a held lock there is
 *	nothing to sleep on: EINVAL.
 */
int
__am_oplock_wait(DBC *dbc, uint32_t pgno, DB_OPLOCK *ol)
{
	DB_LOCK_ILOCK obj;
	DBT item;
	int ret;

	if (ol->locker == NULL || !LOCK_ISSET(ol->lock))
		return (EINVAL);
	__am_oplock_object(dbc, pgno, &obj, &item);
	ret = __lock_acquire(dbc->env, ol->locker, DB_LOCK_SWITCH, &item,
	    DB_LOCK_WAIT, &ol->lock);
	DB_TRET(__am_oplock_put(dbc, ol));
	return (ret);
}

/*
 * __am_oplock_wake --
 *	Wake the operations asleep on the table lock (__am_oplock_wait)
 *	after a change made without it (an abort's undo): the lock is taken
 *	and given back by a locker of its own.  The request waits for an
 *	operation that holds the lock: one that looked before the change
 *	and is about to sleep queues its wait before it lets the lock go,
 *	so this release comes after and wakes it.  (Taking the lock without
 *	waiting lost that wake-up, and the sleeper slept on with a record
 *	there.)  Nothing may be pinned here, and the holders of the table
 *	lock wait for no lock while they hold it.
 */
int
__am_oplock_wake(DBC *dbc, uint32_t pgno)
{
	DB_LOCK lock;
	DB_LOCKER *locker;
	DB_LOCK_ILOCK obj;
	DBT item;
	ENV *env;
	int ret;

	env = dbc->env;
	if (env->lk_handle == NULL || (env->flags & ENV_CDB))
		return (0);
	DB_RET(__lock_allocate_id(env, NULL, &locker));
	__am_oplock_object(dbc, pgno, &obj, &item);
	ret = __lock_acquire(env, locker, 0, &item, DB_LOCK_READ, &lock);
	if (ret == 0 && LOCK_ISSET(lock))
		ret = __lock_release(env, &lock);
	else if (ret == DB_LOCK_NOTGRANTED || ret == DB_LOCK_DEADLOCK)
		ret = 0;
	DB_TRET(__lock_locker_discard(env, locker));
	return (ret);
}
