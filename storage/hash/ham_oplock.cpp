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
	obj = dbc->lock_object;
	obj.pgno = pgno;
	obj.type = DB_RECORD_LOCK;
	memset(&item, 0, sizeof(item));
	item.data = &obj;
	item.size = sizeof(obj);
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
