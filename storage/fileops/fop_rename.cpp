/*
 * fileops/fop_rename.cpp --
 *	Renaming a database file.  Outside a transaction the rename is done
 *	at once under the environment lock.  In a transaction the name being
 *	given up is occupied at once by a one-page dummy file (magic
 *	0x030800), so that until the transaction resolves nobody creates a
 *	new file under it; the dummy goes when the transaction commits, and
 *	an abort undoes both renames through the log.
 *
 *	A named in-memory database is renamed the same way in the buffer
 *	pool, with a dummy in-memory database and the in-memory records
 *	(fileops/fop_inmem.cpp).
 */
#include "kdb_int.h"
#include "fileops/fop_int.h"
#include "fileops/fop.h"

/*
 * __fop_rename_db_file --
 *	Rename the file of dbp from oldname to newname now; a file already
 *	at the new name is an error.  An in-memory database is renamed in
 *	the buffer pool, which refuses a name in use (EEXIST).
 */
int
__fop_rename_db_file(DB *dbp, const char *oldname, const char *newname)
{
	ENV *env;
	DB_LOCK elock;
	const char *dir;
	char *n, *o;
	int ret;

	env = dbp->env;
	n = o = NULL;
	LOCK_INIT(elock);
	if (dbp->flags & DB_AM_INMEM) {
		if ((ret = __fop_env_lock_get(env, dbp->locker,
		    &elock)) == 0)
			ret = __memp_rename_or_remove(env, dbp->fileid,
			    newname, oldname, newname, 1);
		goto err;
	}
	dir = dbp->data_dir;
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA, oldname, &dir,
	    &o)) != 0)
		goto err;
	dir = dbp->data_dir;
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA, newname, &dir,
	    &n)) != 0)
		goto err;
	if ((ret = __fop_env_lock_get(env, dbp->locker, &elock)) != 0)
		goto err;
	if (__os_exists(env, n, NULL) == 0) {
		__db_errx(env, "rename: file %s exists", n);
		ret = EEXIST;
		goto err;
	}
	ret = __memp_rename_or_remove(env, dbp->fileid, newname, o, n, 0);
err:	(void)__fop_lock_put(env, &elock);
	if (n != NULL)
		__os_free(env, n);
	if (o != NULL)
		__os_free(env, o);
	return (ret);
}

/*
 * __fop_dummy_create_disk --
 *	Create the dummy under the backup name in the child transaction:
 *	one metadata page with the rename magic and the dummy's own id.
 */
int
__fop_dummy_create_disk(DB *tmpdbp, DB_TXN *stxn, const char *back,
    uint8_t *mbuf)
{
	ENV *env;
	uint32_t dflags, magic;
	char *path;
	int ret;

	env = tmpdbp->env;
	path = NULL;
	dflags = (tmpdbp->flags & DB_AM_NOT_DURABLE) ? LOG_PUT_NOT_DURABLE : 0;
	if ((ret = __fop_create_logged(env, stxn, NULL, back,
	    &tmpdbp->data_dir, FILE_KIND_DATA, 0, dflags)) != 0)
		goto err;
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA, back,
	    &tmpdbp->data_dir, &path)) != 0 ||
	    (ret = __os_fileid(env, path, 1, mbuf + FOP_META_UID_OFF)) != 0)
		goto err;
	magic = FOP_RENAME_MAGIC;
	memcpy(mbuf + FOP_META_MAGIC_OFF, &magic, sizeof(magic));
	if ((ret = __fop_write_logged(env, stxn, back, tmpdbp->data_dir,
	    FILE_KIND_DATA, NULL, 0, 0, 0, mbuf, FOP_META_SIZE, 1,
	    dflags)) != 0)
		goto err;
	memcpy(tmpdbp->fileid, mbuf + FOP_META_UID_OFF, DB_FILE_ID_SIZE);
err:	if (path != NULL)
		__os_free(env, path);
	return (ret);
}

/*
 * __fop_dummy_swap_disk --
 *	In the child transaction, rename old to new and the dummy (under
 *	back) to old, then commit the child and queue the dummy's removal
 *	for the parent's commit.  A file already at new must itself be a
 *	dummy that nobody holds, else EEXIST.
 */
int
__fop_dummy_swap_disk(DB *dbp, DB *tmpdbp, DB_TXN *stxn, const char *old,
    const char *newname, const char *back, DB_LOCKER *locker)
{
	ENV *env;
	DB_FH *fhp;
	DB_LOCK elock;
	DB_LSN lsn;
	DB_TXN *parent;
	DBT fid_dbt, name_dbt, real_dbt;
	uint8_t dummy_fid[DB_FILE_ID_SIZE];
	alignas(DB_META_HDR) uint8_t meta[FOP_META_SIZE];
	uint32_t child, dflags;
	const char *dir;
	char *realnew, *realold;
	int dummy_at_new, ret;

	env = dbp->env;
	fhp = NULL;
	realnew = realold = NULL;
	LOCK_INIT(elock);
	DB_ASSERT(env, stxn != NULL);
	DB_ASSERT(env, old != NULL);
	parent = stxn->parent;
	dflags = (dbp->flags & DB_AM_NOT_DURABLE) ? LOG_PUT_NOT_DURABLE : 0;
	memcpy(dummy_fid, tmpdbp->fileid, DB_FILE_ID_SIZE);

	dir = dbp->data_dir;
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA, newname, &dir,
	    &realnew)) != 0)
		goto err;
retry:	dummy_at_new = 0;
	if ((ret = __fop_env_lock_get(env, locker, &elock)) != 0)
		goto err;
	if (__os_exists(env, realnew, NULL) == 0) {
		if ((ret = __os_open(env, realnew, 0, 0, 0, &fhp)) != 0)
			goto err;
		tmpdbp->type = DB_UNKNOWN;
		if (fop_read_meta(env, newname, meta, sizeof(meta), fhp, 0,
		    NULL) != 0 || __db_meta_setup(env, tmpdbp, newname,
		    (DB_META_HDR *)meta, 0, META_CHECK_VERIFY) != 0) {
			ret = EEXIST;
			goto err;
		}
		(void)__os_closehandle(env, fhp);
		fhp = NULL;
		if ((ret = __fop_acquire_handle_lock(env, tmpdbp, locker,
		    DB_LOCK_READ, NULL, DB_LOCK_NOWAIT)) != 0) {
			if (ret != DB_LOCK_NOTGRANTED)
				goto err;
			if ((ret = __fop_acquire_handle_lock(env, tmpdbp,
			    locker, DB_LOCK_WRITE, &elock, 0)) != 0)
				goto err;
			(void)__fop_lock_put(env, &tmpdbp->handle_lock);
			memcpy(tmpdbp->fileid, dummy_fid, DB_FILE_ID_SIZE);
			goto retry;
		}
		if (!(tmpdbp->flags & DB_AM_IN_RENAME) ||
		    __fop_acquire_handle_lock(env, tmpdbp, locker,
		    DB_LOCK_WRITE, NULL, DB_LOCK_NOWAIT | DB_LOCK_UPGRADE) != 0) {
			(void)__fop_lock_put(env, &tmpdbp->handle_lock);
			ret = EEXIST;
			goto err;
		}
		ret = 0;
		dummy_at_new = 1;
		memcpy(tmpdbp->fileid, dummy_fid, DB_FILE_ID_SIZE);
	}

	if ((ret = __fop_rename_logged(env, stxn, old, newname, dbp->data_dir,
	    dbp->fileid, FILE_KIND_DATA, 1, dflags)) != 0 ||
	    (ret = __fop_rename_logged(env, stxn, back, old, dbp->data_dir,
	    dummy_fid, FILE_KIND_DATA, 0, dflags)) != 0)
		goto err;
	if ((ret = __fop_acquire_handle_lock(env, tmpdbp, locker,
	    DB_LOCK_WRITE, &elock, 0)) != 0)
		goto err;
	LOCK_INIT(tmpdbp->handle_lock);		/* The transaction's now. */

	child = stxn->txnid;
	ret = __txn_do_commit(stxn, 0);
	if (ret != 0)
		goto err;
	if (dummy_at_new && parent != NULL)
		__txn_drop_remove_events(env, parent, realnew);

	if (__fop_logging(env)) {
		__fop_fid_dbt(&real_dbt, dbp->fileid);
		__fop_fid_dbt(&fid_dbt, dummy_fid);
		__fop_name_dbt(&name_dbt, old);
		if ((ret = __fop_file_remove_write(env, parent, &lsn, dflags,
		    &real_dbt, &fid_dbt, &name_dbt, FILE_KIND_DATA,
		    child)) != 0)
			goto err;
	}
	dir = dbp->data_dir;
	if ((ret = __env_path_resolve(env, FILE_KIND_DATA, old, &dir,
	    &realold)) != 0)
		goto err;
	ret = __txn_defer_remove_event(env, parent, realold, dummy_fid, 0);

err:	(void)__fop_lock_put(env, &elock);
	if (fhp != NULL)
		(void)__os_closehandle(env, fhp);
	if (realnew != NULL)
		__os_free(env, realnew);
	if (realold != NULL)
		__os_free(env, realold);
	return (ret);
}

/* Is kid still an open child of txn? */
static int
__fop_is_child(DB_TXN *txn, DB_TXN *kid)
{
	DB_TXN *k;

	for (k = txn->kids; k != NULL; k = k->child_next)
		if (k == kid)
			return (1);
	return (0);
}

/*
 * __fop_rename_via_dummy --
 *	The transactional rename of dbp's file from old to newname.
 */
int
__fop_rename_via_dummy(DB *dbp, DB_TXN *txn, const char *old,
    const char *newname)
{
	ENV *env;
	DB *tmpdbp;
	DB_TXN *stxn;
	uint8_t mbuf[FOP_META_SIZE];
	char *back;
	int ret;

	env = dbp->env;
	tmpdbp = NULL;
	stxn = NULL;
	back = NULL;
	DB_ASSERT(env, txn != NULL);
	memset(mbuf, 0, sizeof(mbuf));

	if (env->tx_handle != NULL &&
	    (ret = __txn_do_begin(env, NULL, txn, &stxn, 0)) != 0)
		goto err;
	if (stxn == NULL) {
		ret = EINVAL;
		goto err;
	}
	if ((ret = __db_make_backup_name(env, newname, stxn, &back)) != 0)
		goto err;
	if ((ret = __db_handle_create(&tmpdbp, env, 0)) != 0)
		goto err;
	tmpdbp->flags |= dbp->flags & (DB_AM_NOT_DURABLE | DB_AM_INMEM);
	tmpdbp->data_dir = dbp->data_dir;
	if (dbp->flags & DB_AM_INMEM) {
		/* A dummy of the database's page size opens like it. */
		tmpdbp->page_size = dbp->page_size;
		if ((ret = __fop_dummy_create_mem(tmpdbp, stxn, back,
		    mbuf)) != 0)
			goto err;
		ret = __fop_dummy_swap_mem(dbp, tmpdbp, stxn, old, newname,
		    back, txn->locker);
	} else {
		if ((ret = __fop_dummy_create_disk(tmpdbp, stxn, back,
		    mbuf)) != 0)
			goto err;
		ret = __fop_dummy_swap_disk(dbp, tmpdbp, stxn, old, newname,
		    back, txn->locker);
	}
	/* The swap commits the child once both renames are done. */
	if (!__fop_is_child(txn, stxn))
		stxn = NULL;

err:	if (stxn != NULL)
		DB_TRET(__txn_do_abort(stxn));
	if (tmpdbp != NULL)
		DB_TRET(__db_handle_close(tmpdbp, NULL, 0));
	if (back != NULL)
		__os_free(env, back);
	return (ret);
}

/*
 * __fop_prepare_remove --
 *	Before the file of name is removed or renamed: hold its handle lock
 *	in write mode (waiting, without the environment lock, while others
 *	hold it) and read its metadata into the handle.  A name that only
 *	holds a rename dummy has no file: ENOENT.  On success the handle's
 *	pages are not to be written back (DB_AM_DISCARD).
 *
 *	An in-memory database (DB_AM_INMEM; name is its database name) is
 *	found in the buffer pool and keeps its pages: they are all there is
 *	of it until the removal happens.  A file handle kept open under
 *	file-lock based locking (kept_fh) is read in place of a new one.
 */
int
__fop_prepare_remove(DB *dbp, DB_TXN *txn, const char *name)
{
	ENV *env;
	DB_FH *fhp, *rfhp;
	DB_LOCK elock;
	DB_LOCKER *locker;
	alignas(DB_META_HDR) uint8_t meta[FOP_META_SIZE];
	uint32_t id;
	char *path;
	int inmem, ret;

	env = dbp->env;
	fhp = NULL;
	path = NULL;
	LOCK_INIT(elock);
	inmem = (dbp->flags & DB_AM_INMEM) != 0;
	if (env->lk_handle != NULL && txn == NULL && dbp->locker == NULL &&
	    (ret = __lock_allocate_id(env, &id, &dbp->locker)) != 0)
		goto err;
	locker = txn != NULL ? txn->locker : dbp->locker;
	if (!inmem && (ret = __env_path_resolve(env, FILE_KIND_DATA, name,
	    &dbp->data_dir, &path)) != 0)
		goto err;

	for (;;) {
		if ((ret = __fop_env_lock_get(env, locker, &elock)) != 0)
			goto err;
		/* Each look reads the metadata afresh. */
		dbp->flags &= ~(uint32_t)DB_AM_IN_RENAME;
		if (inmem) {
			if ((ret = __db_mpool_file_setup(dbp, name, 0)) != 0)
				goto err;
			if (dbp->dname == NULL &&
			    (ret = __os_strdup(env, name, &dbp->dname)) != 0)
				goto err;
			if ((ret = __fop_memfile_read_meta(dbp, txn, name,
			    0)) != 0)
				goto err;
		} else {
			if ((rfhp = dbp->kept_fh) == NULL) {
				if ((ret = __os_open(env, path, 0,
				    DB_OS_RDONLY, 0, &fhp)) != 0)
					goto err;
				rfhp = fhp;
			}
			if ((ret = fop_read_meta(env, name, meta, sizeof(meta),
			    rfhp, 0, NULL)) != 0)
				goto err;
			if ((ret = __db_meta_setup(env, dbp, name,
			    (DB_META_HDR *)meta, 0,
			    META_CHECK_VERIFY | META_CHECK_NO_LSN)) != 0)
				goto err;
		}
		ret = __fop_acquire_handle_lock(env, dbp, locker,
		    DB_LOCK_WRITE, NULL, DB_LOCK_NOWAIT);
		if (ret == 0) {
			(void)__fop_lock_put(env, &elock);
			if (dbp->flags & DB_AM_IN_RENAME)
				ret = ENOENT;
			break;
		}
		if (fhp != NULL) {
			(void)__os_closehandle(env, fhp);
			fhp = NULL;
		}
		if (ret != DB_LOCK_NOTGRANTED ||
		    (txn != NULL && (txn->flags & TXN_NOWAIT)))
			goto err;
		if ((ret = __fop_acquire_handle_lock(env, dbp, locker,
		    DB_LOCK_WRITE, &elock, 0)) != 0)
			goto err;
		/* The holder is gone; look at the file again. */
		(void)__fop_lock_put(env, &dbp->handle_lock);
		if (inmem && (ret = __fop_inmem_reset(dbp)) != 0)
			goto err;
	}

err:	if (ret != 0)
		(void)__fop_lock_put(env, &elock);
	if (fhp != NULL)
		(void)__os_closehandle(env, fhp);
	if (ret == 0 && !inmem)
		dbp->flags |= DB_AM_DISCARD;
	if (path != NULL)
		__os_free(env, path);
	return (ret);
}
