/*
 * qam/qam_rec.cpp --
 *	The log records of queue databases (layouts in qam/qam.h): their
 *	writers and readers as field tables of the shared record form.  No
 *	queue record carries a page image.
 */
#include "kdb_int.h"

#define	F(kind, st, m)	LOGREC_FIELD_OF(kind, st, m)
#define	DESC(x, type, st, fields)					\
	const LOGREC_DESC __qam_##x##_desc = LOGREC_DESC_OF(type,	\
	    "__qam_" #x, st, __qam_##fields##_fields)

/* del is the first five fields of delext. */
static const LOGREC_FIELD __qam_delext_fields[] = {
	F(I32, QAM_DELEXT_ARGS, fileid),
	F(PGLSN, QAM_DELEXT_ARGS, lsn),
	F(U32, QAM_DELEXT_ARGS, pgno),
	F(U32, QAM_DELEXT_ARGS, indx),
	F(U32, QAM_DELEXT_ARGS, recno),
	F(DBT, QAM_DELEXT_ARGS, data),
};
static const LOGREC_FIELD __qam_add_fields[] = {
	F(I32, QAM_ADD_ARGS, fileid),
	F(PGLSN, QAM_ADD_ARGS, lsn),
	F(U32, QAM_ADD_ARGS, pgno),
	F(U32, QAM_ADD_ARGS, indx),
	F(U32, QAM_ADD_ARGS, recno),
	F(DBT, QAM_ADD_ARGS, data),
	F(U32, QAM_ADD_ARGS, vflag),
	F(DBT, QAM_ADD_ARGS, olddata),
};
static const LOGREC_FIELD __qam_incfirst_fields[] = {
	F(I32, QAM_INCFIRST_ARGS, fileid),
	F(U32, QAM_INCFIRST_ARGS, recno),
	F(U32, QAM_INCFIRST_ARGS, meta_pgno),
};
static const LOGREC_FIELD __qam_mvptr_fields[] = {
	F(U32, QAM_MVPTR_ARGS, opcode),
	F(I32, QAM_MVPTR_ARGS, fileid),
	F(U32, QAM_MVPTR_ARGS, old_first),
	F(U32, QAM_MVPTR_ARGS, new_first),
	F(U32, QAM_MVPTR_ARGS, old_cur),
	F(U32, QAM_MVPTR_ARGS, new_cur),
	F(PGLSN, QAM_MVPTR_ARGS, metalsn),
	F(U32, QAM_MVPTR_ARGS, meta_pgno),
};

const LOGREC_DESC __qam_del_desc = { DB___qam_del, "__qam_del",
    sizeof(QAM_DEL_ARGS), __qam_delext_fields, 5 };
DESC(add, DB___qam_add, QAM_ADD_ARGS, add);
DESC(delext, DB___qam_delext, QAM_DELEXT_ARGS, delext);
DESC(incfirst, DB___qam_incfirst, QAM_INCFIRST_ARGS, incfirst);
DESC(mvptr, DB___qam_mvptr, QAM_MVPTR_ARGS, mvptr);

/* del and delext: one field list, the record's bytes only in the second. */
static int
__qam_del_common(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const LOGREC_DESC *desc, const DB_LSN *lsn, uint32_t pgno,
    uint32_t indx, uint32_t recno, const DBT *data)
{
	QAM_DELEXT_ARGS a;

	memset(&a, 0, sizeof(a));
	if (lsn != NULL)
		a.lsn = *lsn;
	a.pgno = pgno;
	a.indx = indx;
	a.recno = recno;
	LOGREC_SETDBT(a.data, data);
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, desc, &a, &a.fileid));
}

int
__qam_del_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const DB_LSN *lsn, uint32_t pgno, uint32_t indx, uint32_t recno)
{
	return (__qam_del_common(dbp, txn, ret_lsnp, flags, &__qam_del_desc,
	    lsn, pgno, indx, recno, NULL));
}

int
__qam_delext_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const DB_LSN *lsn, uint32_t pgno, uint32_t indx, uint32_t recno,
    const DBT *data)
{
	return (__qam_del_common(dbp, txn, ret_lsnp, flags,
	    &__qam_delext_desc, lsn, pgno, indx, recno, data));
}

int
__qam_add_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const DB_LSN *lsn, uint32_t pgno, uint32_t indx, uint32_t recno,
    const DBT *data, uint32_t vflag, const DBT *olddata)
{
	QAM_ADD_ARGS a;

	memset(&a, 0, sizeof(a));
	if (lsn != NULL)
		a.lsn = *lsn;
	a.pgno = pgno;
	a.indx = indx;
	a.recno = recno;
	LOGREC_SETDBT(a.data, data);
	a.vflag = vflag;
	LOGREC_SETDBT(a.olddata, olddata);
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__qam_add_desc, &a,
	    &a.fileid));
}

int
__qam_incfirst_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t recno, uint32_t meta_pgno)
{
	QAM_INCFIRST_ARGS a;

	memset(&a, 0, sizeof(a));
	a.recno = recno;
	a.meta_pgno = meta_pgno;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__qam_incfirst_desc,
	    &a, &a.fileid));
}

int
__qam_mvptr_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t opcode, uint32_t old_first, uint32_t new_first,
    uint32_t old_cur, uint32_t new_cur, const DB_LSN *metalsn,
    uint32_t meta_pgno)
{
	QAM_MVPTR_ARGS a;

	memset(&a, 0, sizeof(a));
	a.opcode = opcode;
	a.old_first = old_first;
	a.new_first = new_first;
	a.old_cur = old_cur;
	a.new_cur = new_cur;
	if (metalsn != NULL)
		a.metalsn = *metalsn;
	a.meta_pgno = meta_pgno;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__qam_mvptr_desc,
	    &a, &a.fileid));
}

#define	READER(fn, st, desc)	LOGREC_READER(fn, st, desc)
READER(__qam_del_read, QAM_DEL_ARGS, __qam_del_desc)
READER(__qam_add_read, QAM_ADD_ARGS, __qam_add_desc)
READER(__qam_delext_read, QAM_DELEXT_ARGS, __qam_delext_desc)
READER(__qam_incfirst_read, QAM_INCFIRST_ARGS, __qam_incfirst_desc)
READER(__qam_mvptr_read, QAM_MVPTR_ARGS, __qam_mvptr_desc)
