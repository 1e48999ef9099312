/*
 * db/db_cursor.cpp --
 *	The least of a cursor's life that the page layer and recovery need:
 *	an internal cursor on a handle, in a transaction or not, and its
 *	close.  The cursor's locker is its transaction's, else the handle's.
 */
#include "kdb_int.h"

int
__db_cursor_int(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, uint32_t flags,
    DBC **dbcp)
{
	DBC *dbc;
	ENV *env;

	env = dbp->env;
	*dbcp = NULL;
	/* The cursor and its state in one block, freed with one free. */
	DB_RET(__os_calloc(env, 1, sizeof(DBC) + sizeof(DBC_AM_STATE), &dbc));
	dbc->internal = (DBC_AM_STATE *)(dbc + 1);
	dbc->dbtype = dbp->type;
	dbc->dbp = dbp;
	dbc->dbenv = env->dbenv;
	dbc->env = env;
	dbc->thread_info = ip;
	dbc->txn = txn;
	dbc->priority = dbp->priority;
	dbc->default_locker = dbp->locker;
	dbc->locker = txn != NULL ? txn->locker : dbp->locker;
	LOCK_INIT(dbc->mylock);
	memcpy(dbc->lock_object.fileid, dbp->fileid, DB_FILE_ID_SIZE);
	dbc->lock_item.data = &dbc->lock_object;
	dbc->lock_item.size = sizeof(dbc->lock_object);
	dbc->flags = flags | DBC_ACTIVE;
	*dbcp = dbc;
	return (0);
}

int
__dbc_close_int(DBC *dbc)
{
	if (dbc != NULL)
		__os_free(dbc->env, dbc);
	return (0);
}
