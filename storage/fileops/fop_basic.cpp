/*
 * fileops/fop_basic.cpp --
 *	The four logged file primitives: create, remove, write into a file
 *	being built, rename.  Each writes its record (fileops/fop_rec.cpp)
 *	before it touches the file system, so that recovery
 *	(fileops/fop_recover.cpp) can take the change back or repeat it;
 *	create and rename force the log to disk first.  A removal inside a
 *	transaction only queues the removal on the transaction, for its
 *	outermost commit (txn/txn_util.cpp), so an abort has nothing to undo.
 *	After each change of a name the directory is flushed, so that the new
 *	name survives a system crash like the logged change that made it.
 *
 *	The primitives take no locks: callers serialise on the environment
 *	lock and the file's handle lock.
 */
#include "kdb_int.h"
#include "fileops/fop_int.h"
#include "fileops/fop.h"

/* An item holding a name with its terminating zero, or nothing. */
void
__fop_name_dbt(DBT *dbt, const char *name)
{
	memset(dbt, 0, sizeof(*dbt));
	if (name != NULL) {
		dbt->data = (void *)name;
		dbt->size = (uint32_t)strlen(name) + 1;
	}
}

/* An item holding a 20-byte file id, or nothing. */
void
__fop_fid_dbt(DBT *dbt, const uint8_t *fid)
{
	memset(dbt, 0, sizeof(*dbt));
	if (fid != NULL) {
		dbt->data = (void *)fid;
		dbt->size = DB_FILE_ID_SIZE;
	}
}

/*
 * __fop_logging --
 *	Records are written when the environment has a log and is neither a
 *	replication client nor running recovery.
 */
int
__fop_logging(ENV *env)
{
	DB_LOG *dblp;

	dblp = env->lg_handle;
	return (dblp != NULL && !(dblp->flags & DBLOG_RECOVER) &&
	    !IS_REP_CLIENT(env));
}

/*
 * __fop_create_logged --
 *	Create name exclusively, logging the create first.  *dirp carries in
 *	the data directory to prefer and out the one chosen.  With fhpp the
 *	open handle is returned, else the file is closed.
 */
int
__fop_create_logged(ENV *env, DB_TXN *txn, DB_FH **fhpp, const char *name,
    const char **dirp, FILE_KIND appname, int mode, uint32_t flags)
{
	DB_FH *fhp;
	DB_LSN lsn;
	DBT name_dbt, dir_dbt;
	const char *dir;
	char *real_name;
	int ret;

	fhp = NULL;
	real_name = NULL;
	dir = dirp == NULL ? NULL : *dirp;
	if (fhpp != NULL)
		*fhpp = NULL;

	if ((ret = __env_path_resolve(env, appname, name, &dir,
	    &real_name)) != 0)
		goto err;
	if (dirp != NULL)
		*dirp = dir;
	if (mode == 0)
		mode = DB_OS_MODE_DEFAULT;

	if (txn != NULL && __fop_logging(env)) {
		__fop_name_dbt(&name_dbt, name);
		__fop_name_dbt(&dir_dbt, dir);
		if ((ret = __fop_create_write(env, txn, &lsn,
		    flags | LOG_PUT_FLUSH, &name_dbt, &dir_dbt,
		    (uint32_t)appname, (uint32_t)mode)) != 0)
			goto err;
	}

	if (PANIC_ISSET(env)) {
		ret = __env_panic_report(env);
		goto err;
	}

	if ((ret = __os_open(env, real_name, 0,
	    DB_OS_CREATE | DB_OS_EXCL, mode, &fhp)) != 0)
		goto err;
	if ((ret = __os_dir_sync(env, real_name)) != 0) {
		/*
		 * The file is this call's own (created exclusively): a
		 * create that fails takes it away, or the name stays taken
		 * by a file nobody finishes.
		 */
		(void)__os_closehandle(env, fhp);
		(void)__os_unlink(env, real_name, 0);
		goto err;
	}
	if (fhpp != NULL)
		*fhpp = fhp;
	else
		ret = __os_closehandle(env, fhp);

err:	if (real_name != NULL)
		__os_free(env, real_name);
	return (ret);
}

/*
 * __fop_remove_logged --
 *	In a transaction, log the removal and queue it for the commit.
 *	Without one, remove the file now through the buffer pool when its id
 *	is known; without an id, nothing is removed.
 */
int
__fop_remove_logged(ENV *env, DB_TXN *txn, const uint8_t *fileid,
    const char *name, const char **dirp, FILE_KIND appname, uint32_t flags)
{
	DB_LSN lsn;
	DBT fid_dbt, name_dbt;
	const char *dir;
	char *real_name;
	int ret;

	real_name = NULL;
	dir = dirp == NULL ? NULL : *dirp;
	if ((ret = __env_path_resolve(env, appname, name, &dir,
	    &real_name)) != 0)
		goto err;

	if (txn != NULL && !(txn->flags & TXN_CDSGROUP)) {
		if (__fop_logging(env)) {
			__fop_name_dbt(&name_dbt, name);
			__fop_fid_dbt(&fid_dbt, fileid);
			if ((ret = __fop_remove_write(env, txn, &lsn, flags,
			    &name_dbt, &fid_dbt, (uint32_t)appname)) != 0)
				goto err;
		}
		ret = __txn_defer_remove_event(env, txn, real_name, fileid, 0);
	} else if (fileid != NULL &&
	    (ret = __memp_rename_or_remove(env, fileid, NULL, real_name,
	    NULL, 0)) == 0)
		ret = __os_dir_sync(env, real_name);

err:	if (real_name != NULL)
		__os_free(env, real_name);
	return (ret);
}

/*
 * __fop_write_logged --
 *	Write size bytes at pageno * pgsize + off of a temporary file that
 *	its creating transaction is building.  The record has no before
 *	image: the file goes away whole if the transaction aborts.
 */
int
__fop_write_logged(ENV *env, DB_TXN *txn, const char *name,
    const char *dirname, FILE_KIND appname, DB_FH *fhp, uint32_t pgsize,
    uint32_t pageno, uint32_t off, void *buf, uint32_t size, uint32_t istmp,
    uint32_t flags)
{
	DB_FH *local_fhp;
	DB_LSN lsn;
	DBT dir_dbt, name_dbt, page_dbt;
	const char *dir;
	char *real_name;
	size_t nbytes;
	int ret;

	local_fhp = NULL;
	real_name = NULL;
	DB_ASSERT(env, istmp != 0);

	if (txn != NULL && __fop_logging(env)) {
		__fop_name_dbt(&name_dbt, name);
		__fop_name_dbt(&dir_dbt, dirname);
		memset(&page_dbt, 0, sizeof(page_dbt));
		page_dbt.data = buf;
		page_dbt.size = size;
		if ((ret = __fop_write_write(env, txn, &lsn, flags, &name_dbt,
		    &dir_dbt, (uint32_t)appname, pgsize, pageno, off,
		    &page_dbt, istmp)) != 0)
			goto err;
	}

	if (fhp == NULL) {
		dir = dirname;
		if ((ret = __env_path_resolve(env, appname, name, &dir,
		    &real_name)) != 0)
			goto err;
		if ((ret = __os_open(env, real_name, 0, 0, 0,
		    &local_fhp)) != 0)
			goto err;
		fhp = local_fhp;
	}
	if ((ret = __os_seek(env, fhp, pageno, pgsize, off)) != 0)
		goto err;
	if ((ret = __os_write(env, fhp, buf, size, &nbytes)) != 0)
		goto err;

err:	if (local_fhp != NULL)
		DB_TRET(__os_closehandle(env, local_fhp));
	if (real_name != NULL)
		__os_free(env, real_name);
	return (ret);
}

/*
 * __fop_rename_logged --
 *	Rename oldname to newname (both of kind appname in dirname), logging
 *	it first as an undo-able or a never-undone rename.
 */
int
__fop_rename_logged(ENV *env, DB_TXN *txn, const char *oldname,
    const char *newname, const char *dirname, const uint8_t *fileid,
    FILE_KIND appname, int with_undo, uint32_t flags)
{
	DB_LSN lsn;
	DBT dir_dbt, fid_dbt, new_dbt, old_dbt;
	const char *dir;
	char *n, *o;
	int ret;

	n = o = NULL;
	dir = dirname;
	if ((ret = __env_path_resolve(env, appname, oldname, &dir, &o)) != 0)
		goto err;
	dir = dirname;
	if ((ret = __env_path_resolve(env, appname, newname, &dir, &n)) != 0)
		goto err;

	if (txn != NULL && __fop_logging(env)) {
		__fop_name_dbt(&old_dbt, oldname);
		__fop_name_dbt(&new_dbt, newname);
		__fop_name_dbt(&dir_dbt, dirname);
		__fop_fid_dbt(&fid_dbt, fileid);
		if ((ret = __fop_rename_common_write(env, txn, &lsn,
		    flags | LOG_PUT_FLUSH, &old_dbt, &new_dbt, &dir_dbt,
		    &fid_dbt, (uint32_t)appname, with_undo ?
		    DB___fop_rename : DB___fop_rename_noundo)) != 0)
			goto err;
	}

	if (fileid != NULL)
		ret = __memp_rename_or_remove(env, fileid, newname, o, n, 0);
	else
		ret = __os_rename(env, o, n, 0);
	if (ret == 0)
		ret = __os_dir_sync(env, n);

err:	if (n != NULL)
		__os_free(env, n);
	if (o != NULL)
		__os_free(env, o);
	return (ret);
}
