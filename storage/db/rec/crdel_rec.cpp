/*
 * db/rec/crdel_rec.cpp --
 *	The records of named in-memory databases and of the first pages of
 *	new subdatabases and in-memory databases (layouts in db/rec/crdel.h):
 *	their writers and readers as field tables of the shared record form
 *	(log/logrec.h), their recovery and its registration.
 *
 *	Recovery works on the buffer pool only: a database is found there
 *	by its name and 20-byte file id.  A name or id read from the log is
 *	checked before it is used: a name must end in its zero byte and an
 *	id must be 20 bytes, or the record is refused (EINVAL).
 *
 *	Every recovery function returns the record's previous LSN through
 *	*lsnp, so that the backward pass can follow the transaction's chain.
 */
#include "kdb_int.h"

#define	CRDEL_RECORDS(R)						\
	R(__crdel, inmem_create, DB___crdel_inmem_create,		\
	    CRDEL_INMEM_CREATE_ARGS, CRDEL_INMEM_CREATE_FIELDS,		\
	    ENV, DB_TXN, __txn_logrec_write)				\
	R(__crdel, metasub, DB___crdel_metasub, CRDEL_METASUB_ARGS,	\
	    CRDEL_METASUB_FIELDS, PUT, __db_rec_put)			\
	R(__crdel, inmem_rename, DB___crdel_inmem_rename,		\
	    CRDEL_INMEM_RENAME_ARGS, CRDEL_INMEM_RENAME_FIELDS,		\
	    ENV, DB_TXN, __txn_logrec_write)				\
	R(__crdel, inmem_remove, DB___crdel_inmem_remove,		\
	    CRDEL_INMEM_REMOVE_ARGS, CRDEL_INMEM_REMOVE_FIELDS,		\
	    ENV, DB_TXN, __txn_logrec_write)
LOGREC_RECORDS(CRDEL_RECORDS)

/*
 * __db_log_new_page --
 *	Log the whole image of a first page of a new subdatabase or
 *	in-memory database (logging on and a transaction given) and give
 *	the page the record's LSN.
 */
int
__db_log_new_page(DB *dbp, DB_TXN *txn, PAGE *pagep)
{
	DBT page;
	DB_LSN lsn, prev;

	if (txn == NULL || dbp->env->lg_handle == NULL ||
	    dbp->log_filename == NULL || (dbp->flags & DB_AM_RECOVER))
		return (0);
	memset(&page, 0, sizeof(page));
	page.data = pagep;
	page.size = dbp->page_size;
	prev = LSN(pagep);
	DB_RET(__crdel_metasub_write(dbp, txn, &lsn, 0, PGNO(pagep), &page,
	    &prev));
	LSN(pagep) = lsn;
	return (0);
}

/* A logged name: not empty and ending in its zero byte. */
static int
__crdel_name_check(ENV *env, const DBT *name)
{
	if (name->size == 0 ||
	    ((const char *)name->data)[name->size - 1] != '\0') {
		__db_errx(env, "in-memory database record: bad name");
		return (EINVAL);
	}
	return (0);
}

static int
__crdel_fid_check(ENV *env, const DBT *fid)
{
	if (fid->size != DB_FILE_ID_SIZE) {
		__db_errx(env, "in-memory database record: bad file id");
		return (EINVAL);
	}
	return (0);
}

/*
 * __crdel_inmem_create_recover --
 *	Redo opens the database in the cache, creating it with the logged
 *	page size when it is not there.  Undo removes it from the cache when
 *	the record's log file id names an open handle (or the record has
 *	none); a database already gone is no error.
 */
int
__crdel_inmem_create_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	CRDEL_INMEM_CREATE_ARGS *argp;
	DB *dbp;
	int do_close, ret;

	(void)info;
	argp = NULL;
	dbp = NULL;
	do_close = 0;
	if ((ret = __crdel_inmem_create_read(env, rec->data, rec->size,
	    &argp)) != 0)
		return (ret);
	if ((ret = __crdel_name_check(env, &argp->name)) != 0 ||
	    (ret = __crdel_fid_check(env, &argp->fid)) != 0)
		goto out;

	if (argp->fileid == DB_LOGFILEID_INVALID)
		ret = LOGREC_IS_REDO(op) ? ENOENT : 0;
	else
		ret = __dbreg_fileid_to_db(env, argp->hdr.txnp, &dbp,
		    argp->fileid, 0);

	if (LOGREC_IS_REDO(op)) {
		if (ret != 0 || dbp == NULL) {
			/* A handle of this function's own, never registered. */
			if ((ret = __db_handle_create(&dbp, env, 0)) != 0)
				goto out;
			do_close = 1;
			dbp->flags |= DB_AM_RECOVER | DB_AM_INMEM;
			if ((ret = __os_strdup(env,
			    (const char *)argp->name.data, &dbp->dname)) != 0)
				goto out;
		}
		memcpy(dbp->fileid, argp->fid.data, DB_FILE_ID_SIZE);
		dbp->keep_fileid = 1;
		dbp->flags |= DB_AM_INMEM;
		if ((ret = __db_mpool_file_setup(dbp,
		    (const char *)argp->name.data, 0)) == ENOENT) {
			dbp->page_size = argp->pgsize;
			ret = __db_mpool_file_setup(dbp,
			    (const char *)argp->name.data, DB_CREATE);
		}
	} else if (LOGREC_IS_UNDO(op)) {
		if (ret == 0)
			ret = __memp_rename_or_remove(env,
			    (const uint8_t *)argp->fid.data, NULL,
			    (const char *)argp->name.data, NULL, 1);
		if (ret == ENOENT || ret == DB_FILE_DELETED)
			ret = 0;
	}

	/* A handle found in the registry stays the registry's. */
out:	if (ret == 0)
		*lsnp = argp->hdr.prev_lsn;
	if (dbp != NULL && do_close)
		DB_TRET(__db_handle_close(dbp, NULL, DB_HANDLE_NOSYNC));
	if (argp != NULL)
		__os_free(env, argp);
	return (ret);
}

/*
 * __crdel_metasub_recover --
 *	Redo installs the logged image on a page that still carries the
 *	LSN from before it (an in-memory database's page that is gone is
 *	made again; its metadata page gives the handle its settings back).
 *	Undo only gives the page its earlier LSN: freeing the page is the
 *	allocation record's undo.
 */
DB_REC_FN(__crdel_metasub_recover)
{
	int cmp_n, cmp_p;

	DB_REC_BEGIN(CRDEL_METASUB_ARGS, __crdel_metasub_read, NULL);
	if (LOGREC_IS_UNDO(op) && !(ctx.dbp->flags & DB_AM_OPEN_CALLED))
		goto done;
	if (argp->page.size != ctx.dbp->page_size) {
		ret = __db_page_format_error(env, argp->pgno);
		goto err;
	}
	if ((ret = __db_rec_page_get(&ctx, argp->pgno, 0, &pagep)) != 0) {
		if (ret != DB_PAGE_NOTFOUND)
			goto err;
		ret = 0;
		if (!(ctx.dbp->flags & DB_AM_INMEM))
			goto done;
		DB_ERR(__db_rec_page_get(&ctx, argp->pgno,
		    DB_MPOOL_CREATE | DB_MPOOL_DIRTY, &pagep));
		LSN_NOT_LOGGED(LSN(pagep));
	}
	cmp_n = log_compare(lsnp, &LSN(pagep));
	cmp_p = log_compare(&LSN(pagep), &argp->lsn);
	DB_ERR(__db_rec_check_redo(&ctx, cmp_p, &LSN(pagep), &argp->lsn));
	if (cmp_p == 0 && LOGREC_IS_REDO(op)) {
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		memcpy(pagep, argp->page.data, argp->page.size);
		LSN(pagep) = *lsnp;
		if ((ctx.dbp->flags & DB_AM_INMEM) &&
		    argp->pgno == PGNO_BASE_MD)
			DB_ERR(__db_meta_setup(env, ctx.dbp, ctx.dbp->dname,
			    (DB_META_HDR *)pagep, 0, META_CHECK_VERIFY));
	} else if (cmp_n == 0 && LOGREC_IS_UNDO(op)) {
		DB_ERR(__db_rec_page_dirty(&ctx, &pagep));
		LSN(pagep) = argp->lsn;
	}
done:	DB_REC_END(NULL, NULL);
}

/*
 * __crdel_inmem_rename_recover --
 *	Redo renames the database from the old name to the new, undo back;
 *	a database that is not there is no error.
 */
DB_REC_FN(__crdel_inmem_rename_recover)
{
	const char *newname, *oldname;

	(void)info;
	DB_REC_ARGS_BEGIN(CRDEL_INMEM_RENAME_ARGS, __crdel_inmem_rename_read);
	DB_ERR(__crdel_name_check(env, &argp->oldname));
	DB_ERR(__crdel_name_check(env, &argp->newname));
	DB_ERR(__crdel_fid_check(env, &argp->fid));
	oldname = (const char *)argp->oldname.data;
	newname = (const char *)argp->newname.data;
	if (LOGREC_IS_REDO(op))
		(void)__memp_rename_or_remove(env,
		    (const uint8_t *)argp->fid.data, newname, oldname,
		    newname, 1);
	else if (LOGREC_IS_UNDO(op))
		(void)__memp_rename_or_remove(env,
		    (const uint8_t *)argp->fid.data, oldname, newname,
		    oldname, 1);
	DB_REC_ARGS_END();
}

/*
 * __crdel_inmem_remove_recover --
 *	Redo removes the database from the cache.  Undo has nothing to do:
 *	a removal in a transaction happens only when it commits.
 */
DB_REC_FN(__crdel_inmem_remove_recover)
{
	(void)info;
	DB_REC_ARGS_BEGIN(CRDEL_INMEM_REMOVE_ARGS, __crdel_inmem_remove_read);
	DB_ERR(__crdel_name_check(env, &argp->name));
	DB_ERR(__crdel_fid_check(env, &argp->fid));
	if (LOGREC_IS_REDO(op))
		(void)__memp_rename_or_remove(env,
		    (const uint8_t *)argp->fid.data, NULL,
		    (const char *)argp->name.data, NULL, 1);
	DB_REC_ARGS_END();
}

/* The recovery functions, in entry order. */
static const DB_RECOVERY_ENTRY __crdel_recovery_fns[] = {
	{ __crdel_inmem_create_recover, DB___crdel_inmem_create },
	{ __crdel_inmem_rename_recover, DB___crdel_inmem_rename },
	{ __crdel_inmem_remove_recover, DB___crdel_inmem_remove },
	{ __crdel_metasub_recover, DB___crdel_metasub },
};

/*
 * __crdel_register_recovery --
 *	Enter the recovery functions of the in-memory database records.
 */
int
__crdel_register_recovery(ENV *env, DB_RECOVERY_TABLE *table)
{
	return (DB_ADD_RECOVERY_LIST(env, table, __crdel_recovery_fns));
}
