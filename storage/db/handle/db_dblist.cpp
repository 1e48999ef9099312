/*
 * db/handle/db_dblist.cpp --
 *	The environment's list of open handles.  An opened handle joins it
 *	right after another handle on the same database (the same file id
 *	and metadata page, or the same named in-memory database), taking that
 *	handle's curadj_id, or at the head with an id one above the largest
 *	in use; so the handles of one database are neighbours, which is how
 *	the cursor adjusters (btree/bt_curadj.cpp) find every cursor on a
 *	file.  A refreshed handle leaves the list.  The list and every
 *	handle's links are guarded by the environment's handle-list mutex.
 */
#include "kdb_int.h"

/* Whether a and b are handles on the same database. */
static int
__db_dblist_same(const DB *a, const DB *b)
{
	static const uint8_t zero[DB_FILE_ID_SIZE] = {0};

	if ((a->flags & DB_AM_INMEM) || (b->flags & DB_AM_INMEM))
		return ((a->flags & DB_AM_INMEM) && (b->flags & DB_AM_INMEM) &&
		    a->dname != NULL && b->dname != NULL &&
		    strcmp(a->dname, b->dname) == 0);
	/* A database without an id yet (temporary) shares with nothing. */
	return (memcmp(a->fileid, zero, DB_FILE_ID_SIZE) != 0 &&
	    memcmp(a->fileid, b->fileid, DB_FILE_ID_SIZE) == 0 &&
	    a->meta_pgno == b->meta_pgno);
}

int
__db_dblist_join(DB *dbp)
{
	DB *ldbp, **linkp;
	ENV *env;
	uint32_t maxid;

	env = dbp->env;
	if (dbp->dblist_links.prev != NULL)
		return (0);
	if (MUTEX_LOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	if (env->dblist.last == NULL)
		env->dblist.last = &env->dblist.first;
	maxid = 0;
	for (ldbp = env->dblist.first; ldbp != NULL;
	    ldbp = ldbp->dblist_links.next) {
		if (__db_dblist_same(dbp, ldbp))
			break;
		if (ldbp->curadj_id > maxid)
			maxid = ldbp->curadj_id;
	}
	if (ldbp != NULL) {
		dbp->curadj_id = ldbp->curadj_id;
		linkp = &ldbp->dblist_links.next;
	} else {
		dbp->curadj_id = maxid + 1;
		linkp = &env->dblist.first;
	}
	dbp->dblist_links.next = *linkp;
	dbp->dblist_links.prev = linkp;
	if (*linkp != NULL)
		(*linkp)->dblist_links.prev = &dbp->dblist_links.next;
	else
		env->dblist.last = &dbp->dblist_links.next;
	*linkp = dbp;
	if (MUTEX_UNLOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

int
__db_dblist_leave(DB *dbp)
{
	ENV *env;

	env = dbp->env;
	if (dbp->dblist_links.prev == NULL)
		return (0);
	if (MUTEX_LOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	if (dbp->dblist_links.next != NULL)
		dbp->dblist_links.next->dblist_links.prev =
		    dbp->dblist_links.prev;
	else
		env->dblist.last = dbp->dblist_links.prev;
	*dbp->dblist_links.prev = dbp->dblist_links.next;
	dbp->dblist_links.next = NULL;
	dbp->dblist_links.prev = NULL;
	if (MUTEX_UNLOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/*
 * __db_dblist_prev --
 *	The handle before dbp in the list, or NULL; the caller holds the
 *	handle-list mutex.  prev points at the previous handle's next link,
 *	or at the list's head.
 */
DB *
__db_dblist_prev(ENV *env, DB *dbp)
{
	DB **prev;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, env->mtx_dblist));
	prev = dbp->dblist_links.prev;
	if (prev == NULL || prev == &env->dblist.first)
		return (NULL);
	return ((DB *)((uint8_t *)prev - offsetof(DB, dblist_links.next)));
}

/*
 * __db_dblist_file_first --
 *	The first handle of dbp's file: the handles of one file are
 *	neighbours in the list, so step back while the previous one shares
 *	the curadj_id.  A handle not on the list is alone.  The caller holds
 *	the handle-list mutex.
 */
DB *
__db_dblist_file_first(ENV *env, DB *dbp)
{
	DB *prev;

	DB_DEBUG_ASSERT(env, MUTEX_IS_OWNED(env, env->mtx_dblist));
	if (dbp->dblist_links.prev == NULL)
		return (dbp);
	while ((prev = __db_dblist_prev(env, dbp)) != NULL &&
	    prev->curadj_id == dbp->curadj_id)
		dbp = prev;
	return (dbp);
}
