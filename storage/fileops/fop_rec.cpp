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

/* Every record type, the old forms (no writer) last. */
#define	FOP_RECORDS(R)							\
	R(__fop, create, DB___fop_create, FOP_CREATE_ARGS,		\
	    FOP_CREATE_FIELDS, ENV, DB_TXN, __txn_logrec_write)		\
	R(__fop, remove, DB___fop_remove, FOP_REMOVE_ARGS,		\
	    FOP_REMOVE_FIELDS, ENV, DB_TXN, __txn_logrec_write)		\
	R(__fop, write, DB___fop_write, FOP_WRITE_ARGS, FOP_WRITE_FIELDS, \
	    ENV, DB_TXN, __txn_logrec_write)				\
	R(__fop, rename, DB___fop_rename, FOP_RENAME_ARGS,		\
	    FOP_RENAME_FIELDS, ENV, DB_TXN, __txn_logrec_write)		\
	R(__fop, file_remove, DB___fop_file_remove, FOP_FILE_REMOVE_ARGS, \
	    FOP_FILE_REMOVE_FIELDS, ENV, DB_TXN, __txn_logrec_write)	\
	R(__fop, create_42, DB___fop_create, FOP_CREATE_42_ARGS,	\
	    FOP_CREATE_42_FIELDS, NONE)					\
	R(__fop, write_42, DB___fop_write, FOP_WRITE_42_ARGS,		\
	    FOP_WRITE_42_FIELDS, NONE)					\
	R(__fop, rename_42, DB___fop_rename, FOP_RENAME_42_ARGS,	\
	    FOP_RENAME_42_FIELDS, NONE)
LOGREC_RECORDS(FOP_RECORDS)

/* A rename that is not undone: the rename record under its own type. */
const LOGREC_DESC __fop_rename_noundo_desc = LOGREC_DESC_OF(
    DB___fop_rename_noundo, "__fop_rename_noundo", FOP_RENAME_ARGS,
    __fop_rename_fields);

LOGREC_ENV_WRITER(__fop_rename_noundo_write, DB_TXN, FOP_RENAME_ARGS,
    FOP_RENAME_FIELDS, __txn_logrec_write, __fop_rename_noundo_desc)

/* The rename record of either kind: type is one of the two types. */
int
__fop_rename_common_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, const DBT *oldname, const DBT *newname,
    const DBT *dirname, const DBT *fileid, uint32_t appname, uint32_t type)
{
	return ((type == DB___fop_rename_noundo ?
	    __fop_rename_noundo_write : __fop_rename_write)(env, txn,
	    ret_lsnp, flags, oldname, newname, dirname, fileid, appname));
}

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
	return (DB_ADD_RECOVERY_LIST(env, table, __fop_recovery_fns));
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
