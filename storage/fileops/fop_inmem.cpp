/*
 * fileops/fop_inmem.cpp --
 *	The file protocol for named in-memory databases.  Such a database
 *	has no file: it lives in the buffer pool as a file without backing
 *	store, found by its database name (db/handle/db_mpool.cpp).  Its metadata
 *	page is page 0 of that cache file, and its creation, renaming and
 *	removal are logged with the in-memory records of db/rec/crdel.h, since
 *	no file operation can describe them.
 *
 *	A transactional rename works as on disk: the name given up is held
 *	by a one-page dummy (magic 0x030800) until the transaction ends.
 */
#include "kdb_int.h"
#include "fileops/fop_int.h"
#include "fileops/fop.h"

/* Part of the id of a named database taken from its name. */
#define	FOP_INMEM_NAME_BYTES	16

/*
 * __fop_memfile_create --
 *	Create the in-memory database name (NULL: a temporary database) for
 *	dbp.  A named database's id is a process-unique number followed by
 *	up to 16 bytes of its name; a temporary one's is a fresh locker id
 *	when locking is on.  A named database created in a transaction is
 *	logged, so that an abort or recovery can take it back.
 */
int
__fop_memfile_create(DB *dbp, const char *name, DB_TXN *txn,
    uint32_t flags)
{
	DB_LOCKER *locker;
	DB_LSN lsn;
	DBT fid_dbt, name_dbt;
	ENV *env;
	uint32_t id;
	int32_t lfid;
	size_t len;
	int ret;

	env = dbp->env;
	dbp->flags |= DB_AM_INMEM;
	if (dbp->cache_file != NULL &&
	    (ret = dbp->cache_file->set_flags(dbp->cache_file,
	    DB_MPOOL_NOFILE, 1)) != 0)
		return (ret);
	if (dbp->page_size == 0)
		dbp->page_size = 8192;

	memset(dbp->fileid, 0, DB_FILE_ID_SIZE);
	if (name != NULL) {
		__os_unique_id(env, &id);
		memcpy(dbp->fileid, &id, sizeof(id));
		len = strlen(name);
		if (len > FOP_INMEM_NAME_BYTES)
			len = FOP_INMEM_NAME_BYTES;
		memcpy(dbp->fileid + sizeof(id), name, len);
		dbp->file_id_assigned = 1;
		if (__fop_logging(env) && dbp->log_filename != NULL)
			memcpy(dbp->log_filename->file_id, dbp->fileid,
			    DB_FILE_ID_SIZE);
	} else if (env->lk_handle != NULL) {
		if ((ret = __lock_allocate_id(env, &id, &locker)) != 0)
			return (ret);
		memcpy(dbp->fileid, &id, sizeof(id));
	}

	if ((ret = __db_mpool_file_setup(dbp, name, flags | DB_CREATE)) != 0)
		return (ret);

	if (name != NULL && txn != NULL && __fop_logging(env)) {
		lfid = dbp->log_filename != NULL ?
		    dbp->log_filename->id : DB_LOGFILEID_INVALID;
		__fop_name_dbt(&name_dbt, name);
		__fop_fid_dbt(&fid_dbt, dbp->fileid);
		if ((ret = __crdel_inmem_create_write(env, txn, &lsn, 0, lfid,
		    &name_dbt, &fid_dbt, dbp->page_size)) != 0) {
			/* Unlogged, an abort could not take it back. */
			(void)__memp_rename_or_remove(env, dbp->fileid, NULL,
			    name, NULL, 1);
			return (ret);
		}
	}
	dbp->flags |= DB_AM_CREATED;
	return (0);
}

/* The thread status block of a cache call made for txn. */
static int
__fop_memfile_ip(ENV *env, DB_TXN *txn, DB_THREAD_INFO **ipp)
{
	*ipp = NULL;
	if (txn != NULL) {
		*ipp = txn->thread_info;
		return (0);
	}
	if (PANIC_ISSET(env))
		return (__env_panic_report(env));
	return (0);
}

/*
 * __fop_memfile_read_meta --
 *	Read the metadata page (page 0) of dbp's in-memory database name:
 *	it gives the handle its type and id, or marks a rename dummy.
 */
int
__fop_memfile_read_meta(DB *dbp, DB_TXN *txn, const char *name,
    uint32_t flags)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	db_pgno_t pgno;
	void *page;
	int ret;

	env = dbp->env;
	if ((ret = __fop_memfile_ip(env, txn, &ip)) != 0)
		return (ret);
	pgno = 0;
	if ((ret = __memp_page_get(dbp->cache_file, &pgno, ip, txn, 0,
	    &page)) != 0)
		return (ret);
	ret = __db_meta_setup(env, dbp, name, (DB_META_HDR *)page, flags,
	    META_CHECK_VERIFY);
	DB_TRET(__memp_fput(dbp->cache_file, ip, page, dbp->priority));
	return (ret);
}

/*
 * __fop_memfile_write_meta --
 *	Write the metadata page of a new in-memory database: its magic,
 *	page number 0 and the handle's id.  The page is dirty: a clean page
 *	of a file without backing store could be evicted and lost.
 */
int
__fop_memfile_write_meta(DB *dbp, DB_TXN *txn, uint32_t magic)
{
	DB_THREAD_INFO *ip;
	ENV *env;
	db_pgno_t pgno;
	uint8_t *page;
	int ret;

	env = dbp->env;
	if ((ret = __fop_memfile_ip(env, txn, &ip)) != 0)
		return (ret);
	pgno = 0;
	if ((ret = __memp_page_get(dbp->cache_file, &pgno, ip, txn,
	    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &page)) != 0)
		return (ret);
	memset(page, 0, dbp->page_size);
	__fop_meta_header(dbp, magic, page);
	DB_TRET(__memp_fput(dbp->cache_file, ip, page, dbp->priority));
	return (ret);
}

/*
 * __fop_dummy_create_mem --
 *	Create the rename dummy under the backup name back in the child
 *	transaction: an in-memory database whose page 0 carries the rename
 *	magic and the dummy's own id.  A page that already has a magic
 *	means the name is taken: EEXIST.
 */
int
__fop_dummy_create_mem(DB *tmpdbp, DB_TXN *stxn, const char *back,
    uint8_t *mbuf)
{
	DB_THREAD_INFO *ip;
	db_pgno_t pgno;
	uint8_t *page;
	uint32_t magic;
	int ret;

	page = NULL;
	if ((ret = __fop_memfile_create(tmpdbp, back, stxn, DB_CREATE)) != 0)
		return (ret);
	ip = stxn != NULL ? stxn->thread_info : NULL;
	pgno = 0;
	if ((ret = __memp_page_get(tmpdbp->cache_file, &pgno, ip, stxn,
	    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &page)) != 0)
		return (ret);
	memcpy(&magic, page + FOP_META_MAGIC_OFF, sizeof(magic));
	if (magic != 0) {
		ret = EEXIST;
		goto err;
	}
	magic = FOP_RENAME_MAGIC;
	memcpy(page + FOP_META_MAGIC_OFF, &magic, sizeof(magic));
	memcpy(page + FOP_META_UID_OFF, tmpdbp->fileid, DB_FILE_ID_SIZE);
err:	DB_TRET(__memp_fput(tmpdbp->cache_file, ip, page,
	    ret == 0 ? tmpdbp->priority : DB_PRIORITY_VERY_LOW));
	if (ret == 0) {
		memcpy(mbuf + FOP_META_MAGIC_OFF, &magic, sizeof(magic));
		memcpy(mbuf + FOP_META_UID_OFF, tmpdbp->fileid,
		    DB_FILE_ID_SIZE);
	}
	return (ret);
}

/* Log an in-memory rename in txn; names with their zero byte. */
static int
__fop_inmem_rename_log(ENV *env, DB_TXN *txn, const char *from,
    const char *to, const uint8_t *fid)
{
	DB_LSN lsn;
	DBT fid_dbt, new_dbt, old_dbt;

	__fop_name_dbt(&old_dbt, from);
	__fop_name_dbt(&new_dbt, to);
	__fop_fid_dbt(&fid_dbt, fid);
	return (__crdel_inmem_rename_write(env, txn, &lsn, 0, &old_dbt,
	    &new_dbt, &fid_dbt));
}

/*
 * __fop_dummy_swap_mem --
 *	The in-memory form of the dummy swap: in the child transaction,
 *	rename old to newname and the dummy (under back) to old, commit the
 *	child and remove the dummy in the parent, which happens when the
 *	parent commits.  Each attempt probes newname with a handle of its
 *	own: a name that cannot be opened is free; a rename dummy that
 *	nobody holds is replaced; anything else is EEXIST.
 */
int
__fop_dummy_swap_mem(DB *dbp, DB *tmpdbp, DB_TXN *stxn, const char *old,
    const char *newname, const char *back, DB_LOCKER *locker)
{
	DB *pdbp;
	DB_LOCK elock;
	DB_TXN *parent;
	ENV *env;
	uint8_t dummy_fid[DB_FILE_ID_SIZE], probe_fid[DB_FILE_ID_SIZE];
	int dummy_at_new, is_dummy, ret;

	env = dbp->env;
	pdbp = NULL;
	LOCK_INIT(elock);
	DB_ASSERT(env, stxn != NULL);
	DB_ASSERT(env, old != NULL);
	parent = stxn->parent;
	memcpy(dummy_fid, tmpdbp->fileid, DB_FILE_ID_SIZE);

retry:	dummy_at_new = 0;
	if ((ret = __db_handle_create(&pdbp, env, 0)) != 0)
		goto err;
	pdbp->flags |= DB_AM_INMEM;
	if ((ret = __fop_env_lock_get(env, locker, &elock)) != 0)
		goto err;
	if (__db_mpool_file_setup(pdbp, newname, 0) == 0) {
		if (__fop_memfile_read_meta(pdbp, NULL, newname, 0) != 0) {
			ret = EEXIST;
			goto err;
		}
		is_dummy = (pdbp->flags & DB_AM_IN_RENAME) != 0;
		if ((ret = __fop_acquire_handle_lock(env, pdbp, locker,
		    DB_LOCK_READ, NULL, DB_LOCK_NOWAIT)) != 0) {
			if (ret != DB_LOCK_NOTGRANTED)
				goto err;
			/* Wait for the holder without the environment lock. */
			if ((ret = __fop_acquire_handle_lock(env, pdbp,
			    locker, DB_LOCK_WRITE, &elock, 0)) != 0)
				goto err;
			(void)__fop_lock_put(env, &pdbp->handle_lock);
			ret = __db_handle_close(pdbp, NULL, DB_HANDLE_NOSYNC);
			pdbp = NULL;
			if (ret != 0)
				goto err;
			goto retry;
		}
		(void)__fop_lock_put(env, &pdbp->handle_lock);
		if (!is_dummy) {
			ret = EEXIST;
			goto err;
		}
		dummy_at_new = 1;
		memcpy(probe_fid, pdbp->fileid, DB_FILE_ID_SIZE);
	}

	if (__fop_logging(env) &&
	    ((ret = __fop_inmem_rename_log(env, stxn, old, newname,
	    dbp->fileid)) != 0 ||
	    (ret = __fop_inmem_rename_log(env, stxn, back, old,
	    dummy_fid)) != 0))
		goto err;
	if (dummy_at_new) {
		/* The dummy a rename of this transaction left at newname. */
		if ((ret = __memp_rename_or_remove(env, probe_fid, NULL,
		    newname, NULL, 1)) != 0)
			goto err;
		if (parent != NULL)
			__txn_drop_remove_events(env, parent, newname);
	}
	if ((ret = __memp_rename_or_remove(env, dbp->fileid, newname, old,
	    newname, 1)) != 0 ||
	    (ret = __memp_rename_or_remove(env, dummy_fid, old, back, old,
	    1)) != 0)
		goto err;

	/* The dummy's lock holds the old name; it is the transaction's. */
	if ((ret = __fop_acquire_handle_lock(env, tmpdbp, locker,
	    DB_LOCK_WRITE, &elock, 0)) != 0)
		goto err;
	LOCK_INIT(tmpdbp->handle_lock);
	if ((ret = __txn_do_commit(stxn, 0)) != 0)
		goto err;
	ret = __db_remove_inmem(tmpdbp, parent, old);
	LOCK_INIT(tmpdbp->handle_lock);

err:	(void)__fop_lock_put(env, &elock);
	if (pdbp != NULL)
		DB_TRET(__db_handle_close(pdbp, NULL, DB_HANDLE_NOSYNC));
	return (ret);
}
