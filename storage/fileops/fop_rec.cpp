/*
 * fileops/fop_rec.cpp --
 *	The file-operation log records as field tables for the shared record
 *	form (log/logrec.h): their writers, their readers (which check every
 *	length against the body they are given) and the registration of
 *	their recovery functions (fileops/fop_recover.cpp).  The layouts are
 *	listed in fileops/fop.h.
 */
#include "kdb_int.h"
#include "fileops/fop_int.h"
#include "fileops/fop.h"

#define	F(kind, st, m)	LOGREC_FIELD_OF(kind, st, m)

static const LOGREC_FIELD __fop_create_fields[] = {
	F(DBT, FOP_CREATE_ARGS, name),
	F(DBT, FOP_CREATE_ARGS, dirname),
	F(U32, FOP_CREATE_ARGS, appname),
	F(U32, FOP_CREATE_ARGS, mode),
};
static const LOGREC_FIELD __fop_create_42_fields[] = {
	F(DBT, FOP_CREATE_42_ARGS, name),
	F(U32, FOP_CREATE_42_ARGS, appname),
	F(U32, FOP_CREATE_42_ARGS, mode),
};
static const LOGREC_FIELD __fop_remove_fields[] = {
	F(DBT, FOP_REMOVE_ARGS, name),
	F(DBT, FOP_REMOVE_ARGS, fid),
	F(U32, FOP_REMOVE_ARGS, appname),
};
static const LOGREC_FIELD __fop_write_fields[] = {
	F(DBT, FOP_WRITE_ARGS, name),
	F(DBT, FOP_WRITE_ARGS, dirname),
	F(U32, FOP_WRITE_ARGS, appname),
	F(U32, FOP_WRITE_ARGS, pgsize),
	F(U32, FOP_WRITE_ARGS, pageno),
	F(U32, FOP_WRITE_ARGS, offset),
	F(DBT, FOP_WRITE_ARGS, page),
	F(U32, FOP_WRITE_ARGS, flag),
};
static const LOGREC_FIELD __fop_write_42_fields[] = {
	F(DBT, FOP_WRITE_42_ARGS, name),
	F(U32, FOP_WRITE_42_ARGS, appname),
	F(U32, FOP_WRITE_42_ARGS, pgsize),
	F(U32, FOP_WRITE_42_ARGS, pageno),
	F(U32, FOP_WRITE_42_ARGS, offset),
	F(DBT, FOP_WRITE_42_ARGS, page),
	F(U32, FOP_WRITE_42_ARGS, flag),
};
static const LOGREC_FIELD __fop_rename_fields[] = {
	F(DBT, FOP_RENAME_ARGS, oldname),
	F(DBT, FOP_RENAME_ARGS, newname),
	F(DBT, FOP_RENAME_ARGS, dirname),
	F(DBT, FOP_RENAME_ARGS, fileid),
	F(U32, FOP_RENAME_ARGS, appname),
};
static const LOGREC_FIELD __fop_rename_42_fields[] = {
	F(DBT, FOP_RENAME_42_ARGS, oldname),
	F(DBT, FOP_RENAME_42_ARGS, newname),
	F(DBT, FOP_RENAME_42_ARGS, fileid),
	F(U32, FOP_RENAME_42_ARGS, appname),
};
static const LOGREC_FIELD __fop_file_remove_fields[] = {
	F(DBT, FOP_FILE_REMOVE_ARGS, real_fid),
	F(DBT, FOP_FILE_REMOVE_ARGS, tmp_fid),
	F(DBT, FOP_FILE_REMOVE_ARGS, name),
	F(U32, FOP_FILE_REMOVE_ARGS, appname),
	F(U32, FOP_FILE_REMOVE_ARGS, child),
};

#define	DESC(var, type, name, st, fields)				\
	static const LOGREC_DESC var = LOGREC_DESC_OF(type, name, st, fields)

DESC(__fop_create_desc, DB___fop_create, "__fop_create", FOP_CREATE_ARGS,
    __fop_create_fields);
DESC(__fop_create_42_desc, DB___fop_create, "__fop_create_42",
    FOP_CREATE_42_ARGS, __fop_create_42_fields);
DESC(__fop_remove_desc, DB___fop_remove, "__fop_remove", FOP_REMOVE_ARGS,
    __fop_remove_fields);
DESC(__fop_write_desc, DB___fop_write, "__fop_write", FOP_WRITE_ARGS,
    __fop_write_fields);
DESC(__fop_write_42_desc, DB___fop_write, "__fop_write_42",
    FOP_WRITE_42_ARGS, __fop_write_42_fields);
DESC(__fop_rename_desc, DB___fop_rename, "__fop_rename", FOP_RENAME_ARGS,
    __fop_rename_fields);
DESC(__fop_rename_noundo_desc, DB___fop_rename_noundo,
    "__fop_rename_noundo", FOP_RENAME_ARGS, __fop_rename_fields);
DESC(__fop_rename_42_desc, DB___fop_rename, "__fop_rename_42",
    FOP_RENAME_42_ARGS, __fop_rename_42_fields);
DESC(__fop_file_remove_desc, DB___fop_file_remove, "__fop_file_remove",
    FOP_FILE_REMOVE_ARGS, __fop_file_remove_fields);

#define	SETDBT(dst, src)	LOGREC_SETDBT(dst, src)

int
__fop_create_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const DBT *name, const DBT *dirname, uint32_t appname, uint32_t mode)
{
	FOP_CREATE_ARGS a;

	memset(&a, 0, sizeof(a));
	SETDBT(a.name, name);
	SETDBT(a.dirname, dirname);
	a.appname = appname;
	a.mode = mode;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    &__fop_create_desc, &a));
}

int
__fop_remove_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const DBT *name, const DBT *fid, uint32_t appname)
{
	FOP_REMOVE_ARGS a;

	memset(&a, 0, sizeof(a));
	SETDBT(a.name, name);
	SETDBT(a.fid, fid);
	a.appname = appname;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    &__fop_remove_desc, &a));
}

int
__fop_write_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const DBT *name, const DBT *dirname, uint32_t appname, uint32_t pgsize,
    uint32_t pageno, uint32_t offset, const DBT *page, uint32_t flag)
{
	FOP_WRITE_ARGS a;

	memset(&a, 0, sizeof(a));
	SETDBT(a.name, name);
	SETDBT(a.dirname, dirname);
	a.appname = appname;
	a.pgsize = pgsize;
	a.pageno = pageno;
	a.offset = offset;
	SETDBT(a.page, page);
	a.flag = flag;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    &__fop_write_desc, &a));
}

int
__fop_rename_common_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, const DBT *oldname, const DBT *newname,
    const DBT *dirname, const DBT *fileid, uint32_t appname, uint32_t type)
{
	FOP_RENAME_ARGS a;

	memset(&a, 0, sizeof(a));
	SETDBT(a.oldname, oldname);
	SETDBT(a.newname, newname);
	SETDBT(a.dirname, dirname);
	SETDBT(a.fileid, fileid);
	a.appname = appname;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    type == DB___fop_rename_noundo ?
	    &__fop_rename_noundo_desc : &__fop_rename_desc, &a));
}

int
__fop_rename_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const DBT *oldname, const DBT *newname, const DBT *dirname,
    const DBT *fileid, uint32_t appname)
{
	return (__fop_rename_common_write(env, txn, ret_lsnp, flags, oldname,
	    newname, dirname, fileid, appname, DB___fop_rename));
}

int
__fop_rename_noundo_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, const DBT *oldname, const DBT *newname,
    const DBT *dirname, const DBT *fileid, uint32_t appname)
{
	return (__fop_rename_common_write(env, txn, ret_lsnp, flags, oldname,
	    newname, dirname, fileid, appname, DB___fop_rename_noundo));
}

int
__fop_file_remove_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, const DBT *real_fid, const DBT *tmp_fid,
    const DBT *name, uint32_t appname, uint32_t child)
{
	FOP_FILE_REMOVE_ARGS a;

	memset(&a, 0, sizeof(a));
	SETDBT(a.real_fid, real_fid);
	SETDBT(a.tmp_fid, tmp_fid);
	SETDBT(a.name, name);
	a.appname = appname;
	a.child = child;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    &__fop_file_remove_desc, &a));
}

#define	READER(fn, st, desc)	LOGREC_READER(fn, st, desc)
READER(__fop_create_read, FOP_CREATE_ARGS, __fop_create_desc)
READER(__fop_create_42_read, FOP_CREATE_42_ARGS, __fop_create_42_desc)
READER(__fop_remove_read, FOP_REMOVE_ARGS, __fop_remove_desc)
READER(__fop_write_read, FOP_WRITE_ARGS, __fop_write_desc)
READER(__fop_write_42_read, FOP_WRITE_42_ARGS, __fop_write_42_desc)
READER(__fop_rename_read, FOP_RENAME_ARGS, __fop_rename_desc)
READER(__fop_rename_42_read, FOP_RENAME_42_ARGS, __fop_rename_42_desc)
READER(__fop_file_remove_read, FOP_FILE_REMOVE_ARGS, __fop_file_remove_desc)

/* The recovery functions of the current log format, in entry order. */
static const DB_RECOVERY_ENTRY __fop_recovery_fns[] = {
	{ __fop_recover_create, DB___fop_create },
	{ __fop_recover_remove, DB___fop_remove },
	{ __fop_recover_write, DB___fop_write },
	{ __fop_recover_rename, DB___fop_rename },
	{ __fop_recover_rename_noundo, DB___fop_rename_noundo },
	{ __fop_recover_file_remove, DB___fop_file_remove },
};

/*
 * __fop_register_recovery --
 *	Enter the recovery functions of the file-operation records.
 */
int
__fop_register_recovery(ENV *env, DB_RECOVERY_TABLE *table)
{
	return (__db_add_recovery_list(env, table, __fop_recovery_fns,
	    sizeof(__fop_recovery_fns) / sizeof(__fop_recovery_fns[0])));
}

/*
 * __fop_register_recovery_old --
 *	Over the current entries, the functions that read the older record
 *	forms of logs of format versions 8 to 14 (type 150 only in 14).
 */
int
__fop_register_recovery_old(ENV *env, DB_RECOVERY_TABLE *table,
    uint32_t log_version)
{
	int ret;

	if (log_version < 8 || log_version > 14)
		return (0);
	if ((ret = __db_add_recovery_int(env, table,
	    __fop_recover_create_old, DB___fop_create)) != 0 ||
	    (ret = __db_add_recovery_int(env, table,
	    __fop_recover_write_old, DB___fop_write)) != 0 ||
	    (ret = __db_add_recovery_int(env, table,
	    __fop_recover_rename_old, DB___fop_rename)) != 0)
		return (ret);
	if (log_version == 14)
		ret = __db_add_recovery_int(env, table,
		    __fop_recover_rename_noundo_old, DB___fop_rename_noundo);
	return (ret);
}
