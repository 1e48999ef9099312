/*
 * hash/hash_rec.cpp --
 *	The log records of hash databases (layouts in hash/hash_rec.h): their
 *	writers and readers as field tables of the shared record form.
 *	Page images go to the log little-endian, as the generic records'.
 */
#include "kdb_int.h"

#define	F(kind, st, m)	LOGREC_FIELD_OF(kind, st, m)
#define	DESC(x, type, st, fields)					\
	const LOGREC_DESC __ham_##x##_desc = LOGREC_DESC_OF(type,	\
	    "__ham_" #x, st, __ham_##fields##_fields)

static const LOGREC_FIELD __ham_insdel_fields[] = {
	F(U32, HAM_INSDEL_ARGS, opcode),
	F(I32, HAM_INSDEL_ARGS, fileid),
	F(U32, HAM_INSDEL_ARGS, pgno),
	F(U32, HAM_INSDEL_ARGS, indx),
	F(PGLSN, HAM_INSDEL_ARGS, pagelsn),
	F(DBT, HAM_INSDEL_ARGS, key),
	F(DBT, HAM_INSDEL_ARGS, data),
};
static const LOGREC_FIELD __ham_newpage_fields[] = {
	F(U32, HAM_NEWPAGE_ARGS, opcode),
	F(I32, HAM_NEWPAGE_ARGS, fileid),
	F(U32, HAM_NEWPAGE_ARGS, prev_pgno),
	F(PGLSN, HAM_NEWPAGE_ARGS, prevlsn),
	F(U32, HAM_NEWPAGE_ARGS, new_pgno),
	F(PGLSN, HAM_NEWPAGE_ARGS, pagelsn),
	F(U32, HAM_NEWPAGE_ARGS, next_pgno),
	F(PGLSN, HAM_NEWPAGE_ARGS, nextlsn),
};
static const LOGREC_FIELD __ham_splitdata_fields[] = {
	F(I32, HAM_SPLITDATA_ARGS, fileid),
	F(U32, HAM_SPLITDATA_ARGS, opcode),
	F(U32, HAM_SPLITDATA_ARGS, pgno),
	F(PGDBT, HAM_SPLITDATA_ARGS, pageimage),
	F(PGLSN, HAM_SPLITDATA_ARGS, pagelsn),
};
static const LOGREC_FIELD __ham_replace_fields[] = {
	F(I32, HAM_REPLACE_ARGS, fileid),
	F(U32, HAM_REPLACE_ARGS, pgno),
	F(U32, HAM_REPLACE_ARGS, ndx),
	F(PGLSN, HAM_REPLACE_ARGS, pagelsn),
	F(I32, HAM_REPLACE_ARGS, off),
	F(DBT, HAM_REPLACE_ARGS, olditem),
	F(DBT, HAM_REPLACE_ARGS, newitem),
	F(U32, HAM_REPLACE_ARGS, makedup),
};
static const LOGREC_FIELD __ham_copypage_fields[] = {
	F(I32, HAM_COPYPAGE_ARGS, fileid),
	F(U32, HAM_COPYPAGE_ARGS, pgno),
	F(PGLSN, HAM_COPYPAGE_ARGS, pagelsn),
	F(U32, HAM_COPYPAGE_ARGS, next_pgno),
	F(PGLSN, HAM_COPYPAGE_ARGS, nextlsn),
	F(U32, HAM_COPYPAGE_ARGS, nnext_pgno),
	F(PGLSN, HAM_COPYPAGE_ARGS, nnextlsn),
	F(PGDBT, HAM_COPYPAGE_ARGS, page),
};
/* The _42 form is the first nine fields. */
static const LOGREC_FIELD __ham_metagroup_fields[] = {
	F(I32, HAM_METAGROUP_ARGS, fileid),
	F(U32, HAM_METAGROUP_ARGS, bucket),
	F(U32, HAM_METAGROUP_ARGS, mmpgno),
	F(PGLSN, HAM_METAGROUP_ARGS, mmetalsn),
	F(U32, HAM_METAGROUP_ARGS, mpgno),
	F(PGLSN, HAM_METAGROUP_ARGS, metalsn),
	F(U32, HAM_METAGROUP_ARGS, pgno),
	F(PGLSN, HAM_METAGROUP_ARGS, pagelsn),
	F(U32, HAM_METAGROUP_ARGS, newalloc),
	F(U32, HAM_METAGROUP_ARGS, last_pgno),
};
static const LOGREC_FIELD __ham_groupalloc_fields[] = {
	F(I32, HAM_GROUPALLOC_ARGS, fileid),
	F(PGLSN, HAM_GROUPALLOC_ARGS, meta_lsn),
	F(U32, HAM_GROUPALLOC_ARGS, start_pgno),
	F(U32, HAM_GROUPALLOC_ARGS, num),
	F(U32, HAM_GROUPALLOC_ARGS, unused),
	F(U32, HAM_GROUPALLOC_ARGS, last_pgno),
};
static const LOGREC_FIELD __ham_groupalloc_42_fields[] = {
	F(I32, HAM_GROUPALLOC_ARGS, fileid),
	F(LSN, HAM_GROUPALLOC_ARGS, meta_lsn),
	F(U32, HAM_GROUPALLOC_ARGS, start_pgno),
	F(U32, HAM_GROUPALLOC_ARGS, num),
	F(U32, HAM_GROUPALLOC_ARGS, free),
};
static const LOGREC_FIELD __ham_curadj_fields[] = {
	F(I32, HAM_CURADJ_ARGS, fileid),
	F(U32, HAM_CURADJ_ARGS, pgno),
	F(U32, HAM_CURADJ_ARGS, indx),
	F(U32, HAM_CURADJ_ARGS, len),
	F(U32, HAM_CURADJ_ARGS, dup_off),
	F(I32, HAM_CURADJ_ARGS, add),
	F(I32, HAM_CURADJ_ARGS, is_dup),
	F(U32, HAM_CURADJ_ARGS, order),
};
static const LOGREC_FIELD __ham_chgpg_fields[] = {
	F(I32, HAM_CHGPG_ARGS, fileid),
	F(I32, HAM_CHGPG_ARGS, mode),
	F(U32, HAM_CHGPG_ARGS, old_pgno),
	F(U32, HAM_CHGPG_ARGS, new_pgno),
	F(U32, HAM_CHGPG_ARGS, old_indx),
	F(U32, HAM_CHGPG_ARGS, new_indx),
};

DESC(insdel, DB___ham_insdel, HAM_INSDEL_ARGS, insdel);
DESC(newpage, DB___ham_newpage, HAM_NEWPAGE_ARGS, newpage);
DESC(splitdata, DB___ham_splitdata, HAM_SPLITDATA_ARGS, splitdata);
DESC(replace, DB___ham_replace, HAM_REPLACE_ARGS, replace);
DESC(copypage, DB___ham_copypage, HAM_COPYPAGE_ARGS, copypage);
DESC(metagroup, DB___ham_metagroup, HAM_METAGROUP_ARGS, metagroup);
const LOGREC_DESC __ham_metagroup_42_desc = { DB___ham_metagroup,
    "__ham_metagroup_42", sizeof(HAM_METAGROUP_ARGS),
    __ham_metagroup_fields, 9 };
DESC(groupalloc, DB___ham_groupalloc, HAM_GROUPALLOC_ARGS, groupalloc);
DESC(groupalloc_42, DB___ham_groupalloc, HAM_GROUPALLOC_ARGS,
    groupalloc_42);
DESC(curadj, DB___ham_curadj, HAM_CURADJ_ARGS, curadj);
DESC(chgpg, DB___ham_chgpg, HAM_CHGPG_ARGS, chgpg);

#define	SETDBT(dst, src)	LOGREC_SETDBT(dst, src)
#define	SETLSN(dst, src)	do {					\
	if ((src) != NULL)						\
		(dst) = *(src);						\
} while (0)

int
__ham_insdel_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t opcode, uint32_t pgno, uint32_t indx, const DB_LSN *pagelsn,
    const DBT *key, const DBT *data)
{
	HAM_INSDEL_ARGS a;

	memset(&a, 0, sizeof(a));
	a.opcode = opcode;
	a.pgno = pgno;
	a.indx = indx;
	SETLSN(a.pagelsn, pagelsn);
	SETDBT(a.key, key);
	SETDBT(a.data, data);
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__ham_insdel_desc,
	    &a, &a.fileid));
}

int
__ham_newpage_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t opcode, uint32_t prev_pgno, const DB_LSN *prevlsn,
    uint32_t new_pgno, const DB_LSN *pagelsn, uint32_t next_pgno,
    const DB_LSN *nextlsn)
{
	HAM_NEWPAGE_ARGS a;

	memset(&a, 0, sizeof(a));
	a.opcode = opcode;
	a.prev_pgno = prev_pgno;
	SETLSN(a.prevlsn, prevlsn);
	a.new_pgno = new_pgno;
	SETLSN(a.pagelsn, pagelsn);
	a.next_pgno = next_pgno;
	SETLSN(a.nextlsn, nextlsn);
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__ham_newpage_desc,
	    &a, &a.fileid));
}

/* Write a record with a page image at *image, in log byte order. */
static int
__ham_rec_put_image(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const LOGREC_DESC *desc, void *args, int32_t *fileidp, DBT *image)
{
	uint8_t *hbuf;
	int ret;

	DB_RET(__db_rec_image(dbp, image, NULL, &hbuf));
	ret = __db_rec_put_page(dbp, txn, ret_lsnp, flags, desc, args, fileidp);
	__db_rec_image_free(dbp, hbuf, NULL);
	return (ret);
}

int
__ham_splitdata_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, uint32_t opcode, uint32_t pgno, const DBT *pageimage,
    const DB_LSN *pagelsn)
{
	HAM_SPLITDATA_ARGS a;

	memset(&a, 0, sizeof(a));
	a.opcode = opcode;
	a.pgno = pgno;
	SETDBT(a.pageimage, pageimage);
	SETLSN(a.pagelsn, pagelsn);
	return (__ham_rec_put_image(dbp, txn, ret_lsnp, flags,
	    &__ham_splitdata_desc, &a, &a.fileid, &a.pageimage));
}

int
__ham_replace_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t pgno, uint32_t ndx, const DB_LSN *pagelsn, int32_t off,
    const DBT *olditem, const DBT *newitem, uint32_t makedup)
{
	HAM_REPLACE_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	a.ndx = ndx;
	SETLSN(a.pagelsn, pagelsn);
	a.off = off;
	SETDBT(a.olditem, olditem);
	SETDBT(a.newitem, newitem);
	a.makedup = makedup;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__ham_replace_desc,
	    &a, &a.fileid));
}

int
__ham_copypage_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, uint32_t pgno, const DB_LSN *pagelsn,
    uint32_t next_pgno, const DB_LSN *nextlsn, uint32_t nnext_pgno,
    const DB_LSN *nnextlsn, const DBT *page)
{
	HAM_COPYPAGE_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	SETLSN(a.pagelsn, pagelsn);
	a.next_pgno = next_pgno;
	SETLSN(a.nextlsn, nextlsn);
	a.nnext_pgno = nnext_pgno;
	SETLSN(a.nnextlsn, nnextlsn);
	SETDBT(a.page, page);
	return (__ham_rec_put_image(dbp, txn, ret_lsnp, flags,
	    &__ham_copypage_desc, &a, &a.fileid, &a.page));
}

int
__ham_metagroup_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, uint32_t bucket, uint32_t mmpgno,
    const DB_LSN *mmetalsn, uint32_t mpgno, const DB_LSN *metalsn,
    uint32_t pgno, const DB_LSN *pagelsn, uint32_t newalloc,
    uint32_t last_pgno)
{
	HAM_METAGROUP_ARGS a;

	memset(&a, 0, sizeof(a));
	a.bucket = bucket;
	a.mmpgno = mmpgno;
	SETLSN(a.mmetalsn, mmetalsn);
	a.mpgno = mpgno;
	SETLSN(a.metalsn, metalsn);
	a.pgno = pgno;
	SETLSN(a.pagelsn, pagelsn);
	a.newalloc = newalloc;
	a.last_pgno = last_pgno;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags,
	    &__ham_metagroup_desc, &a, &a.fileid));
}

int
__ham_groupalloc_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
    uint32_t flags, const DB_LSN *meta_lsn, uint32_t start_pgno,
    uint32_t num, uint32_t unused, uint32_t last_pgno)
{
	HAM_GROUPALLOC_ARGS a;

	memset(&a, 0, sizeof(a));
	SETLSN(a.meta_lsn, meta_lsn);
	a.start_pgno = start_pgno;
	a.num = num;
	a.unused = unused;
	a.last_pgno = last_pgno;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags,
	    &__ham_groupalloc_desc, &a, &a.fileid));
}

int
__ham_curadj_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t pgno, uint32_t indx, uint32_t len, uint32_t dup_off,
    int32_t add, int32_t is_dup, uint32_t order)
{
	HAM_CURADJ_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	a.indx = indx;
	a.len = len;
	a.dup_off = dup_off;
	a.add = add;
	a.is_dup = is_dup;
	a.order = order;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__ham_curadj_desc,
	    &a, &a.fileid));
}

int
__ham_chgpg_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    int32_t mode, uint32_t old_pgno, uint32_t new_pgno, uint32_t old_indx,
    uint32_t new_indx)
{
	HAM_CHGPG_ARGS a;

	memset(&a, 0, sizeof(a));
	a.mode = mode;
	a.old_pgno = old_pgno;
	a.new_pgno = new_pgno;
	a.old_indx = old_indx;
	a.new_indx = new_indx;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__ham_chgpg_desc,
	    &a, &a.fileid));
}

#define	READER(fn, st, desc)	LOGREC_READER(fn, st, desc)
READER(__ham_insdel_read, HAM_INSDEL_ARGS, __ham_insdel_desc)
READER(__ham_newpage_read, HAM_NEWPAGE_ARGS, __ham_newpage_desc)
READER(__ham_splitdata_read, HAM_SPLITDATA_ARGS, __ham_splitdata_desc)
READER(__ham_replace_read, HAM_REPLACE_ARGS, __ham_replace_desc)
READER(__ham_copypage_read, HAM_COPYPAGE_ARGS, __ham_copypage_desc)
READER(__ham_metagroup_read, HAM_METAGROUP_ARGS, __ham_metagroup_desc)
READER(__ham_metagroup_42_read, HAM_METAGROUP_42_ARGS,
    __ham_metagroup_42_desc)
READER(__ham_groupalloc_read, HAM_GROUPALLOC_ARGS, __ham_groupalloc_desc)
READER(__ham_groupalloc_42_read, HAM_GROUPALLOC_42_ARGS,
    __ham_groupalloc_42_desc)
READER(__ham_curadj_read, HAM_CURADJ_ARGS, __ham_curadj_desc)
READER(__ham_chgpg_read, HAM_CHGPG_ARGS, __ham_chgpg_desc)
