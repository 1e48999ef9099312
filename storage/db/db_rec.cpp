/*
 * db/db_rec.cpp --
 *	The generic records of the database layer that name no page (layout
 *	in db/db_rec.h): the writer and reader of the debug record as a
 *	field table of the shared record form (log/logrec.h), its recovery
 *	and the registration of these recovery functions.
 */
#include "kdb_int.h"

#define	F(kind, st, m)	LOGREC_FIELD_OF(kind, st, m)

static const LOGREC_FIELD __db_debug_fields[] = {
	F(DBT, DB_DEBUG_ARGS, op),
	F(I32, DB_DEBUG_ARGS, fileid),
	F(DBT, DB_DEBUG_ARGS, key),
	F(DBT, DB_DEBUG_ARGS, data),
	F(U32, DB_DEBUG_ARGS, arg_flags),
};

static const LOGREC_DESC __db_debug_desc = LOGREC_DESC_OF(DB___db_debug,
    "__db_debug", DB_DEBUG_ARGS, __db_debug_fields);

int
__db_debug_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const DBT *op, int32_t fileid, const DBT *key, const DBT *data,
    uint32_t arg_flags)
{
	DB_DEBUG_ARGS a;

	memset(&a, 0, sizeof(a));
	LOGREC_SETDBT(a.op, op);
	a.fileid = fileid;
	LOGREC_SETDBT(a.key, key);
	LOGREC_SETDBT(a.data, data);
	a.arg_flags = arg_flags;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    &__db_debug_desc, &a));
}

LOGREC_READER(__db_debug_read, DB_DEBUG_ARGS, __db_debug_desc)

/*
 * __db_debug_recover --
 *	A debug record touches no file or page under any operation: hand on
 *	the transaction's previous LSN, so that an abort or the backward pass
 *	goes on along the chain.
 */
int
__db_debug_recover(ENV *env, DBT *rec, DB_LSN *lsnp, db_recops op,
    void *info)
{
	DB_DEBUG_ARGS *argp;
	int ret;

	(void)op;
	(void)info;
	if ((ret = __db_debug_read(env, rec->data, rec->size, &argp)) != 0)
		return (ret);
	*lsnp = argp->hdr.prev_lsn;
	__os_free(env, argp);
	return (0);
}

/* The recovery functions, in entry order. */
static const DB_RECOVERY_ENTRY __db_recovery_fns[] = {
	{ __db_debug_recover, DB___db_debug },
};

/*
 * __db_register_recovery --
 *	Enter the recovery functions of the database layer's records.
 */
int
__db_register_recovery(ENV *env, DB_RECOVERY_TABLE *table)
{
	return (__db_add_recovery_list(env, table, __db_recovery_fns,
	    sizeof(__db_recovery_fns) / sizeof(__db_recovery_fns[0])));
}
