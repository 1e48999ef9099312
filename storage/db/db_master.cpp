/*
 * db/db_master.cpp --
 *	The master database of a file that holds subdatabases: a B-tree at
 *	page 0 mapping each subdatabase name to the page number of its
 *	metadata page.  Opening it and changing its entries go through
 *	B-tree cursors; until the B-tree access method is there, both
 *	operations report that subdatabases cannot be used and fail.
 */
#include "kdb_int.h"

/*
 * __db_open_master_db --
 *	Open the master database of name for the subdatabase handle dbp;
 *	*mdbpp is the open master handle.
 */
int
__db_open_master_db(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
    const char *name, uint32_t flags, int mode, DB **mdbpp)
{
	(void)ip;
	(void)txn;
	(void)flags;
	(void)mode;
	*mdbpp = NULL;
	__db_errx(dbp->env,
	    "%s: subdatabases need the B-tree access method",
	    name == NULL ? "unnamed" : name);
	return (EINVAL);
}

/*
 * __db_update_master_entry --
 *	Find, create (DB_MASTER_OPEN), rename or remove the entry of subdb
 *	in the master mdbp; sets sdbp's meta_pgno, and DB_AM_CREATED when
 *	the entry is new.
 */
int
__db_update_master_entry(DB *mdbp, DB *sdbp, DB_THREAD_INFO *ip,
    DB_TXN *txn, const char *subdb, DBTYPE type, int action,
    const char *newname, uint32_t flags)
{
	(void)sdbp;
	(void)ip;
	(void)txn;
	(void)type;
	(void)action;
	(void)newname;
	(void)flags;
	__db_errx(mdbp->env,
	    "%s: subdatabases need the B-tree access method",
	    subdb == NULL ? "unnamed" : subdb);
	return (EINVAL);
}
