/*
 * txn/txn_rec.cpp --
 *	The transaction log records as field tables for the shared record
 *	form (log/logrec.h) with their writers and readers; their recovery
 *	functions are in txn_recover_rec.cpp.
 *
 *	Bodies after the 16-byte common head, little-endian:
 *	  txn_regop (10), 32 + L	opcode u32, timestamp i32, envid u32,
 *					locks (u32 L + bytes)
 *	  txn_ckp (11), 44		ckp_lsn, last_ckp, timestamp i32,
 *					envid u32, spare u32
 *	  txn_child (12), 28		child u32, c_lsn
 *	  txn_prepare (13), 36 + G + L	opcode u32, gid (u32 G + bytes),
 *					begin_lsn, locks (u32 L + bytes)
 *	  txn_recycle (14), 24		min u32, max u32
 *	  txn_regop_42, 28 + L		opcode, timestamp, locks (read only)
 *	  txn_ckp_42, 40		ckp_lsn, last_ckp, timestamp, spare
 *	  txn_xa_regop_42, 48 + X + L	opcode, xid, formatID, gtrid, bqual,
 *					begin_lsn, locks
 */
#include "kdb_int.h"
#include "txn/txn_int.h"

#define	F(kind, st, m)	LOGREC_FIELD_OF(kind, st, m)

static const LOGREC_FIELD __txn_regop_fields[] = {
	F(U32, TXN_REGOP_ARGS, opcode),
	F(I32, TXN_REGOP_ARGS, timestamp),
	F(U32, TXN_REGOP_ARGS, envid),
	F(DBT, TXN_REGOP_ARGS, locks),
};
static const LOGREC_FIELD __txn_regop_42_fields[] = {
	F(U32, TXN_REGOP_42_ARGS, opcode),
	F(I32, TXN_REGOP_42_ARGS, timestamp),
	F(DBT, TXN_REGOP_42_ARGS, locks),
};
static const LOGREC_FIELD __txn_ckp_fields[] = {
	F(LSN, TXN_CKP_ARGS, ckp_lsn),
	F(LSN, TXN_CKP_ARGS, last_ckp),
	F(I32, TXN_CKP_ARGS, timestamp),
	F(U32, TXN_CKP_ARGS, envid),
	F(U32, TXN_CKP_ARGS, spare),
};
static const LOGREC_FIELD __txn_ckp_42_fields[] = {
	F(LSN, TXN_CKP_42_ARGS, ckp_lsn),
	F(LSN, TXN_CKP_42_ARGS, last_ckp),
	F(I32, TXN_CKP_42_ARGS, timestamp),
	F(U32, TXN_CKP_42_ARGS, spare),
};
static const LOGREC_FIELD __txn_child_fields[] = {
	F(U32, TXN_CHILD_ARGS, child),
	F(LSN, TXN_CHILD_ARGS, c_lsn),
};
static const LOGREC_FIELD __txn_xa_regop_42_fields[] = {
	F(U32, TXN_XA_REGOP_42_ARGS, opcode),
	F(DBT, TXN_XA_REGOP_42_ARGS, xid),
	F(I32, TXN_XA_REGOP_42_ARGS, formatID),
	F(U32, TXN_XA_REGOP_42_ARGS, gtrid),
	F(U32, TXN_XA_REGOP_42_ARGS, bqual),
	F(LSN, TXN_XA_REGOP_42_ARGS, begin_lsn),
	F(DBT, TXN_XA_REGOP_42_ARGS, locks),
};
static const LOGREC_FIELD __txn_prepare_fields[] = {
	F(U32, TXN_PREPARE_ARGS, opcode),
	F(DBT, TXN_PREPARE_ARGS, gid),
	F(LSN, TXN_PREPARE_ARGS, begin_lsn),
	F(DBT, TXN_PREPARE_ARGS, locks),
};
static const LOGREC_FIELD __txn_recycle_fields[] = {
	F(U32, TXN_RECYCLE_ARGS, min),
	F(U32, TXN_RECYCLE_ARGS, max),
};

#define	DESC(var, type, name, st, fields)				\
	const LOGREC_DESC var = LOGREC_DESC_OF(type, name, st, fields)

DESC(__txn_regop_desc, DB___txn_regop, "__txn_regop", TXN_REGOP_ARGS,
    __txn_regop_fields);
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

DESC(__txn_regop_42_desc, DB___txn_regop, "__txn_regop_42",
    TXN_REGOP_42_ARGS, __txn_regop_42_fields);
DESC(__txn_ckp_desc, DB___txn_ckp, "__txn_ckp", TXN_CKP_ARGS,
    __txn_ckp_fields);
DESC(__txn_ckp_42_desc, DB___txn_ckp, "__txn_ckp_42", TXN_CKP_42_ARGS,
    __txn_ckp_42_fields);
DESC(__txn_child_desc, DB___txn_child, "__txn_child", TXN_CHILD_ARGS,
    __txn_child_fields);
DESC(__txn_xa_regop_42_desc, 0, "__txn_xa_regop_42", TXN_XA_REGOP_42_ARGS,
    __txn_xa_regop_42_fields);
DESC(__txn_prepare_desc, DB___txn_prepare, "__txn_prepare",
    TXN_PREPARE_ARGS, __txn_prepare_fields);
DESC(__txn_recycle_desc, DB___txn_recycle, "__txn_recycle",
    TXN_RECYCLE_ARGS, __txn_recycle_fields);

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

int
__txn_regop_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t opcode, int32_t timestamp, uint32_t envid, const DBT *locks)
{
	TXN_REGOP_ARGS a;

	memset(&a, 0, sizeof(a));
	a.opcode = opcode;
	a.timestamp = timestamp;
	a.envid = envid;
	if (locks != NULL)
		a.locks = *locks;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    &__txn_regop_desc, &a));
}

int
__txn_ckp_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const DB_LSN *ckp_lsn, const DB_LSN *last_ckp, int32_t timestamp,
    uint32_t envid, uint32_t spare)
{
	TXN_CKP_ARGS a;

	memset(&a, 0, sizeof(a));
	if (ckp_lsn != NULL)
		a.ckp_lsn = *ckp_lsn;
	if (last_ckp != NULL)
		a.last_ckp = *last_ckp;
	a.timestamp = timestamp;
	a.envid = envid;
	a.spare = spare;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    &__txn_ckp_desc, &a));
}

int
__txn_child_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t child, const DB_LSN *c_lsn)
{
	TXN_CHILD_ARGS a;

	memset(&a, 0, sizeof(a));
	a.child = child;
	if (c_lsn != NULL)
		a.c_lsn = *c_lsn;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    &__txn_child_desc, &a));
}

int
__txn_prepare_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t opcode, const DBT *gid, const DB_LSN *begin_lsn,
    const DBT *locks)
{
	TXN_PREPARE_ARGS a;

	memset(&a, 0, sizeof(a));
	a.opcode = opcode;
	if (gid != NULL)
		a.gid = *gid;
	if (begin_lsn != NULL)
		a.begin_lsn = *begin_lsn;
	if (locks != NULL)
		a.locks = *locks;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    &__txn_prepare_desc, &a));
}

int
__txn_recycle_write(ENV *env, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t min, uint32_t max)
{
	TXN_RECYCLE_ARGS a;

	memset(&a, 0, sizeof(a));
	a.min = min;
	a.max = max;
	return (__txn_logrec_write(env, txn, ret_lsnp, flags,
	    &__txn_recycle_desc, &a));
}

#define	READER(fn, st, desc)	LOGREC_READER(fn, st, desc)
READER(__txn_regop_read, TXN_REGOP_ARGS, __txn_regop_desc)
READER(__txn_regop_42_read, TXN_REGOP_42_ARGS, __txn_regop_42_desc)
READER(__txn_ckp_read, TXN_CKP_ARGS, __txn_ckp_desc)
READER(__txn_ckp_42_read, TXN_CKP_42_ARGS, __txn_ckp_42_desc)
READER(__txn_child_read, TXN_CHILD_ARGS, __txn_child_desc)
READER(__txn_xa_regop_42_read, TXN_XA_REGOP_42_ARGS, __txn_xa_regop_42_desc)
READER(__txn_prepare_read, TXN_PREPARE_ARGS, __txn_prepare_desc)
READER(__txn_recycle_read, TXN_RECYCLE_ARGS, __txn_recycle_desc)
