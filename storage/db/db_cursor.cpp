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
	DB_RET(__os_calloc(env, 1, sizeof(DBC), &dbc));
	dbc->dbp = dbp;
	dbc->dbenv = env->dbenv;
	dbc->env = env;
	dbc->thread_info = ip;
	dbc->txn = txn;
	dbc->priority = dbp->priority;
	dbc->locker = txn != NULL ? txn->locker : dbp->locker;
	memcpy(dbc->lock.fileid, dbp->fileid, DB_FILE_ID_SIZE);
	dbc->lock_dbt.data = &dbc->lock;
	dbc->lock_dbt.size = sizeof(dbc->lock);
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
