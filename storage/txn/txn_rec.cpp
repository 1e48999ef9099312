/*
 * txn/txn_rec.cpp --
 *	The transaction log records as field tables for the shared record
 *	form (log/logrec.h) with their writers and readers; their recovery
 *	functions are in txn_recover_rec.cpp.
 *
 *	The layouts are listed in txn/txn.h.
 */
#include "kdb_int.h"
#include "txn/txn_int.h"

/*
 * Every record type, the old forms (no writer) last; xa_regop_42 has no
 * current type.
 */
#define	TXN_RECORDS(R)							\
	R(__txn, regop, DB___txn_regop, TXN_REGOP_ARGS, TXN_REGOP_FIELDS, \
	    ENV, DB_TXN, __txn_logrec_write)				\
	R(__txn, ckp, DB___txn_ckp, TXN_CKP_ARGS, TXN_CKP_FIELDS,	\
	    ENV, DB_TXN, __txn_logrec_write)				\
	R(__txn, child, DB___txn_child, TXN_CHILD_ARGS, TXN_CHILD_FIELDS, \
	    ENV, DB_TXN, __txn_logrec_write)				\
	R(__txn, prepare, DB___txn_prepare, TXN_PREPARE_ARGS,		\
	    TXN_PREPARE_FIELDS, ENV, DB_TXN, __txn_logrec_write)	\
	R(__txn, recycle, DB___txn_recycle, TXN_RECYCLE_ARGS,		\
	    TXN_RECYCLE_FIELDS, ENV, DB_TXN, __txn_logrec_write)	\
	R(__txn, regop_42, DB___txn_regop, TXN_REGOP_42_ARGS,		\
	    TXN_REGOP_42_FIELDS, NONE)					\
	R(__txn, ckp_42, DB___txn_ckp, TXN_CKP_42_ARGS, TXN_CKP_42_FIELDS, \
	    NONE)							\
	R(__txn, xa_regop_42, 0, TXN_XA_REGOP_42_ARGS,			\
	    TXN_XA_REGOP_42_FIELDS, NONE)
LOGREC_RECORDS(TXN_RECORDS)

/*
 * __txn_regop_opcode_off --
 *	Where a commit record's opcode lies in its body, for rewriting a
 *	commit still in the log buffer.
 */
uint32_t
__txn_regop_opcode_off(void)
{
	return (__logrec_fixed_offset(&__txn_regop_desc,
	    offsetof(TXN_REGOP_ARGS, opcode)));
}

/*
 * __txn_logrec_txn --
 *	What the shared record writer needs of a transaction: its id, its
 *	last LSN, the outermost ancestor's begin LSN and the list of records
 *	kept in memory.
 */
void
__txn_logrec_txn(DB_TXN *txn, LOGREC_TXN *lt)
{
	DB_TXN *top;

	for (top = txn; top->parent != NULL; top = top->parent)
		;
	memset(lt, 0, sizeof(*lt));
	lt->txnid = txn->txnid;
	lt->has_active_child = txn->kids != NULL;
	lt->last_lsnp = &txn->record->last_lsn;
	lt->begin_lsnp = &top->record->begin_lsn;
	lt->inmem_headp = &txn->logs;
	lt->td_flagsp = &txn->record->flags;
}

/*
 * __txn_logrec_write --
 *	Write a record of any subsystem through the shared writer, in txn
 *	when one is given: a transaction with live children may log only
 *	its child records.
 */
int
__txn_logrec_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const LOGREC_DESC *desc, void *args)
{
	LOGREC_TXN lt;

	if (txn == NULL)
		return (__logrec_write(env, NULL, ret_lsnp, flags, desc, args));
	if (txn->kids != NULL &&
	    __txn_check_no_active_child(env, desc->type, txn) != 0)
		return (EPERM);
	__txn_logrec_txn(txn, &lt);
	lt.has_active_child = 0;
	return (__logrec_write(env, &lt, ret_lsnp, flags, desc, args));
}
