/*
 * btree/bt_rec.cpp --
 *	The log records of B-tree and recno databases (layouts in
 *	btree/bt_rec.h): their writers and readers as field tables of the
 *	shared record form (log/logrec.h).  The writers take the file id
 *	and the durability from the handle (db/db_rec.cpp's __db_rec_put);
 *	page images go to the log little-endian, converted on a big-endian
 *	host here and back in recovery (btree/bt_recover.cpp).
 *
 *	Page LSN fields are checked against the end of the log when a record
 *	is written in a transaction, except in the old forms, which nothing
 *	writes any more.
 */
#include "kdb_int.h"

#define	F(kind, st, m)	LOGREC_FIELD_OF(kind, st, m)
#define	DESC(x, type, st)						\
	const LOGREC_DESC __bam_##x##_desc = LOGREC_DESC_OF(type,	\
	    "__bam_" #x, st, __bam_##x##_fields)

static const LOGREC_FIELD __bam_adj_fields[] = {
	F(I32, BAM_ADJ_ARGS, fileid),
	F(U32, BAM_ADJ_ARGS, pgno),
	F(PGLSN, BAM_ADJ_ARGS, lsn),
	F(U32, BAM_ADJ_ARGS, indx),
	F(U32, BAM_ADJ_ARGS, indx_copy),
	F(U32, BAM_ADJ_ARGS, is_insert),
};
static const LOGREC_FIELD __bam_cadjust_fields[] = {
	F(I32, BAM_CADJUST_ARGS, fileid),
	F(U32, BAM_CADJUST_ARGS, pgno),
	F(PGLSN, BAM_CADJUST_ARGS, lsn),
	F(U32, BAM_CADJUST_ARGS, indx),
	F(I32, BAM_CADJUST_ARGS, adjust),
	F(U32, BAM_CADJUST_ARGS, opflags),
};
static const LOGREC_FIELD __bam_cdel_fields[] = {
	F(I32, BAM_CDEL_ARGS, fileid),
	F(U32, BAM_CDEL_ARGS, pgno),
	F(PGLSN, BAM_CDEL_ARGS, lsn),
	F(U32, BAM_CDEL_ARGS, indx),
};
static const LOGREC_FIELD __bam_repl_fields[] = {
	F(I32, BAM_REPL_ARGS, fileid),
	F(U32, BAM_REPL_ARGS, pgno),
	F(PGLSN, BAM_REPL_ARGS, lsn),
	F(U32, BAM_REPL_ARGS, indx),
	F(U32, BAM_REPL_ARGS, isdeleted),
	F(DBT, BAM_REPL_ARGS, orig),
	F(DBT, BAM_REPL_ARGS, repl),
	F(U32, BAM_REPL_ARGS, prefix),
	F(U32, BAM_REPL_ARGS, suffix),
};
static const LOGREC_FIELD __bam_root_fields[] = {
	F(I32, BAM_ROOT_ARGS, fileid),
	F(U32, BAM_ROOT_ARGS, meta_pgno),
	F(U32, BAM_ROOT_ARGS, root_pgno),
	F(PGLSN, BAM_ROOT_ARGS, meta_lsn),
};
static const LOGREC_FIELD __bam_split_fields[] = {
	F(I32, BAM_SPLIT_ARGS, fileid),
	F(U32, BAM_SPLIT_ARGS, left),
	F(PGLSN, BAM_SPLIT_ARGS, llsn),
	F(U32, BAM_SPLIT_ARGS, right),
	F(PGLSN, BAM_SPLIT_ARGS, rlsn),
	F(U32, BAM_SPLIT_ARGS, indx),
	F(U32, BAM_SPLIT_ARGS, npgno),
	F(PGLSN, BAM_SPLIT_ARGS, nlsn),
	F(U32, BAM_SPLIT_ARGS, ppgno),
	F(PGLSN, BAM_SPLIT_ARGS, plsn),
	F(U32, BAM_SPLIT_ARGS, pindx),
	F(PGDBT, BAM_SPLIT_ARGS, pg),
	F(DBT, BAM_SPLIT_ARGS, pentry),
	F(DBT, BAM_SPLIT_ARGS, rentry),
	F(U32, BAM_SPLIT_ARGS, opflags),
};
static const LOGREC_FIELD __bam_split_42_fields[] = {
	F(I32, BAM_SPLIT_42_ARGS, fileid),
	F(U32, BAM_SPLIT_42_ARGS, left),
	F(LSN, BAM_SPLIT_42_ARGS, llsn),
	F(U32, BAM_SPLIT_42_ARGS, right),
	F(LSN, BAM_SPLIT_42_ARGS, rlsn),
	F(U32, BAM_SPLIT_42_ARGS, indx),
	F(U32, BAM_SPLIT_42_ARGS, npgno),
	F(LSN, BAM_SPLIT_42_ARGS, nlsn),
	F(U32, BAM_SPLIT_42_ARGS, root_pgno),
	F(DBT, BAM_SPLIT_42_ARGS, pg),
	F(U32, BAM_SPLIT_42_ARGS, opflags),
};
static const LOGREC_FIELD __bam_rsplit_fields[] = {
	F(I32, BAM_RSPLIT_ARGS, fileid),
	F(U32, BAM_RSPLIT_ARGS, pgno),
	F(PGDBT, BAM_RSPLIT_ARGS, pgdbt),
	F(U32, BAM_RSPLIT_ARGS, root_pgno),
	F(U32, BAM_RSPLIT_ARGS, nrec),
	F(DBT, BAM_RSPLIT_ARGS, rootent),
	F(PGLSN, BAM_RSPLIT_ARGS, rootlsn),
};
static const LOGREC_FIELD __bam_curadj_fields[] = {
	F(I32, BAM_CURADJ_ARGS, fileid),
	F(U32, BAM_CURADJ_ARGS, mode),
	F(U32, BAM_CURADJ_ARGS, from_pgno),
	F(U32, BAM_CURADJ_ARGS, to_pgno),
	F(U32, BAM_CURADJ_ARGS, left_pgno),
	F(U32, BAM_CURADJ_ARGS, first_indx),
	F(U32, BAM_CURADJ_ARGS, from_indx),
	F(U32, BAM_CURADJ_ARGS, to_indx),
};
static const LOGREC_FIELD __bam_rcuradj_fields[] = {
	F(I32, BAM_RCURADJ_ARGS, fileid),
	F(U32, BAM_RCURADJ_ARGS, mode),
	F(U32, BAM_RCURADJ_ARGS, root),
	F(U32, BAM_RCURADJ_ARGS, recno),
	F(U32, BAM_RCURADJ_ARGS, order),
};
static const LOGREC_FIELD __bam_relink_fields[] = {
	F(I32, BAM_RELINK_ARGS, fileid),
	F(U32, BAM_RELINK_ARGS, pgno),
	F(U32, BAM_RELINK_ARGS, new_pgno),
	F(U32, BAM_RELINK_ARGS, prev),
	F(PGLSN, BAM_RELINK_ARGS, lsn_prev),
	F(U32, BAM_RELINK_ARGS, next),
	F(PGLSN, BAM_RELINK_ARGS, lsn_next),
};
static const LOGREC_FIELD __bam_relink_43_fields[] = {
	F(I32, BAM_RELINK_43_ARGS, fileid),
	F(U32, BAM_RELINK_43_ARGS, pgno),
	F(LSN, BAM_RELINK_43_ARGS, lsn),
	F(U32, BAM_RELINK_43_ARGS, prev),
	F(LSN, BAM_RELINK_43_ARGS, lsn_prev),
	F(U32, BAM_RELINK_43_ARGS, next),
	F(LSN, BAM_RELINK_43_ARGS, lsn_next),
};
static const LOGREC_FIELD __bam_merge_fields[] = {
	F(I32, BAM_MERGE_ARGS, fileid),
	F(U32, BAM_MERGE_ARGS, pgno),
	F(PGLSN, BAM_MERGE_ARGS, lsn),
	F(U32, BAM_MERGE_ARGS, npgno),
	F(PGLSN, BAM_MERGE_ARGS, nlsn),
	F(PGDBT, BAM_MERGE_ARGS, hdrdbt),
	F(DBT, BAM_MERGE_ARGS, data),
	F(U32, BAM_MERGE_ARGS, pg_copy),
};
static const LOGREC_FIELD __bam_merge_44_fields[] = {
	F(I32, BAM_MERGE_44_ARGS, fileid),
	F(U32, BAM_MERGE_44_ARGS, pgno),
	F(LSN, BAM_MERGE_44_ARGS, lsn),
	F(U32, BAM_MERGE_44_ARGS, npgno),
	F(LSN, BAM_MERGE_44_ARGS, nlsn),
	F(DBT, BAM_MERGE_44_ARGS, hdrdbt),
	F(DBT, BAM_MERGE_44_ARGS, data),
	F(DBT, BAM_MERGE_44_ARGS, ind),
};
static const LOGREC_FIELD __bam_pgno_fields[] = {
	F(I32, BAM_PGNO_ARGS, fileid),
	F(U32, BAM_PGNO_ARGS, pgno),
	F(PGLSN, BAM_PGNO_ARGS, lsn),
	F(U32, BAM_PGNO_ARGS, indx),
	F(U32, BAM_PGNO_ARGS, opgno),
	F(U32, BAM_PGNO_ARGS, npgno),
};

DESC(adj, DB___bam_adj, BAM_ADJ_ARGS);
DESC(cadjust, DB___bam_cadjust, BAM_CADJUST_ARGS);
DESC(cdel, DB___bam_cdel, BAM_CDEL_ARGS);
DESC(repl, DB___bam_repl, BAM_REPL_ARGS);
DESC(root, DB___bam_root, BAM_ROOT_ARGS);
DESC(split, DB___bam_split, BAM_SPLIT_ARGS);
DESC(split_42, DB___bam_split, BAM_SPLIT_42_ARGS);
DESC(rsplit, DB___bam_rsplit, BAM_RSPLIT_ARGS);
DESC(curadj, DB___bam_curadj, BAM_CURADJ_ARGS);
DESC(rcuradj, DB___bam_rcuradj, BAM_RCURADJ_ARGS);
DESC(relink, DB___bam_relink, BAM_RELINK_ARGS);
DESC(relink_43, DB___bam_relink, BAM_RELINK_43_ARGS);
DESC(merge, DB___bam_merge, BAM_MERGE_ARGS);
DESC(merge_44, DB___bam_merge, BAM_MERGE_44_ARGS);
DESC(pgno, DB___bam_pgno, BAM_PGNO_ARGS);

#define	SETDBT(dst, src)	LOGREC_SETDBT(dst, src)
#define	SETLSN(dst, src)	do {					\
	if ((src) != NULL)						\
		(dst) = *(src);						\
} while (0)

/*
 * Write a record whose page image is *image (with its item bytes in
 * *data for a merge), in log byte order.  The record goes to the page's
 * LSN: a change not logged at all leaves the not-logged LSN there.
 */
static int
__bam_rec_put_image(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    const LOGREC_DESC *desc, void *args, int32_t *fileidp, DBT *image,
    DBT *data)
{
	uint8_t *hbuf;
	int ret;

	DB_RET(__db_rec_image(dbp, image, data, &hbuf));
	ret = __db_rec_put_page(dbp, txn, ret_lsnp, flags, desc, args, fileidp);
	__db_rec_image_free(dbp, hbuf, data);
	return (ret);
}

int
__bam_adj_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t pgno, const DB_LSN *lsn, uint32_t indx, uint32_t indx_copy,
    uint32_t is_insert)
{
	BAM_ADJ_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	SETLSN(a.lsn, lsn);
	a.indx = indx;
	a.indx_copy = indx_copy;
	a.is_insert = is_insert;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__bam_adj_desc,
	    &a, &a.fileid));
}

int
__bam_cadjust_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t pgno, const DB_LSN *lsn, uint32_t indx, int32_t adjust,
    uint32_t opflags)
{
	BAM_CADJUST_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	SETLSN(a.lsn, lsn);
	a.indx = indx;
	a.adjust = adjust;
	a.opflags = opflags;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags,
	    &__bam_cadjust_desc, &a, &a.fileid));
}

int
__bam_cdel_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t pgno, const DB_LSN *lsn, uint32_t indx)
{
	BAM_CDEL_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	SETLSN(a.lsn, lsn);
	a.indx = indx;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__bam_cdel_desc,
	    &a, &a.fileid));
}

int
__bam_repl_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t pgno, const DB_LSN *lsn, uint32_t indx, uint32_t isdeleted,
    const DBT *orig, const DBT *repl, uint32_t prefix, uint32_t suffix)
{
	BAM_REPL_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	SETLSN(a.lsn, lsn);
	a.indx = indx;
	a.isdeleted = isdeleted;
	SETDBT(a.orig, orig);
	SETDBT(a.repl, repl);
	a.prefix = prefix;
	a.suffix = suffix;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__bam_repl_desc,
	    &a, &a.fileid));
}

int
__bam_root_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t meta_pgno, uint32_t root_pgno, const DB_LSN *meta_lsn)
{
	BAM_ROOT_ARGS a;

	memset(&a, 0, sizeof(a));
	a.meta_pgno = meta_pgno;
	a.root_pgno = root_pgno;
	SETLSN(a.meta_lsn, meta_lsn);
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__bam_root_desc,
	    &a, &a.fileid));
}

int
__bam_split_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t left, const DB_LSN *llsn, uint32_t right, const DB_LSN *rlsn,
    uint32_t indx, uint32_t npgno, const DB_LSN *nlsn, uint32_t ppgno,
    const DB_LSN *plsn, uint32_t pindx, const DBT *pg, const DBT *pentry,
    const DBT *rentry, uint32_t opflags)
{
	BAM_SPLIT_ARGS a;

	memset(&a, 0, sizeof(a));
	a.left = left;
	SETLSN(a.llsn, llsn);
	a.right = right;
	SETLSN(a.rlsn, rlsn);
	a.indx = indx;
	a.npgno = npgno;
	SETLSN(a.nlsn, nlsn);
	a.ppgno = ppgno;
	SETLSN(a.plsn, plsn);
	a.pindx = pindx;
	SETDBT(a.pg, pg);
	SETDBT(a.pentry, pentry);
	SETDBT(a.rentry, rentry);
	a.opflags = opflags;
	return (__bam_rec_put_image(dbp, txn, ret_lsnp, flags,
	    &__bam_split_desc, &a, &a.fileid, &a.pg, NULL));
}

int
__bam_rsplit_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t pgno, const DBT *pgdbt, uint32_t root_pgno, uint32_t nrec,
    const DBT *rootent, const DB_LSN *rootlsn)
{
	BAM_RSPLIT_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	SETDBT(a.pgdbt, pgdbt);
	a.root_pgno = root_pgno;
	a.nrec = nrec;
	SETDBT(a.rootent, rootent);
	SETLSN(a.rootlsn, rootlsn);
	return (__bam_rec_put_image(dbp, txn, ret_lsnp, flags,
	    &__bam_rsplit_desc, &a, &a.fileid, &a.pgdbt, NULL));
}

/* The cursor records name no page: their LSN goes to a variable. */
int
__bam_curadj_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t mode, uint32_t from_pgno, uint32_t to_pgno, uint32_t left_pgno,
    uint32_t first_indx, uint32_t from_indx, uint32_t to_indx)
{
	BAM_CURADJ_ARGS a;

	memset(&a, 0, sizeof(a));
	a.mode = mode;
	a.from_pgno = from_pgno;
	a.to_pgno = to_pgno;
	a.left_pgno = left_pgno;
	a.first_indx = first_indx;
	a.from_indx = from_indx;
	a.to_indx = to_indx;
	return (__db_rec_put(dbp, txn, ret_lsnp, flags, &__bam_curadj_desc,
	    &a, &a.fileid));
}

int
__bam_rcuradj_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t mode, uint32_t root, uint32_t recno, uint32_t order)
{
	BAM_RCURADJ_ARGS a;

	memset(&a, 0, sizeof(a));
	a.mode = mode;
	a.root = root;
	a.recno = recno;
	a.order = order;
	return (__db_rec_put(dbp, txn, ret_lsnp, flags, &__bam_rcuradj_desc,
	    &a, &a.fileid));
}

/*
 * __bam_relink_write --
 *	The caller stores the new LSN into both neighbours, so a change that
 *	is not logged hands back the not-logged LSN for them, never the
 *	value the variable happened to hold.
 */
int
__bam_relink_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t pgno, uint32_t new_pgno, uint32_t prev, const DB_LSN *lsn_prev,
    uint32_t next, const DB_LSN *lsn_next)
{
	BAM_RELINK_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	a.new_pgno = new_pgno;
	a.prev = prev;
	SETLSN(a.lsn_prev, lsn_prev);
	a.next = next;
	SETLSN(a.lsn_next, lsn_next);
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags,
	    &__bam_relink_desc, &a, &a.fileid));
}

/*
 * __bam_merge_write --
 *	hdr (the header and index array of page npgno) and data (its item
 *	bytes) are one page image: a big-endian host converts them together.
 *	The caller's DBTs and page are left as they were.
 */
int
__bam_merge_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t pgno, const DB_LSN *lsn, uint32_t npgno, const DB_LSN *nlsn,
    const DBT *hdr, const DBT *data, uint32_t pg_copy)
{
	BAM_MERGE_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	SETLSN(a.lsn, lsn);
	a.npgno = npgno;
	SETLSN(a.nlsn, nlsn);
	SETDBT(a.hdrdbt, hdr);
	SETDBT(a.data, data);
	a.data.flags = 0;
	a.pg_copy = pg_copy;
	return (__bam_rec_put_image(dbp, txn, ret_lsnp, flags,
	    &__bam_merge_desc, &a, &a.fileid, &a.hdrdbt, &a.data));
}

int
__bam_pgno_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp, uint32_t flags,
    uint32_t pgno, const DB_LSN *lsn, uint32_t indx, uint32_t opgno,
    uint32_t npgno)
{
	BAM_PGNO_ARGS a;

	memset(&a, 0, sizeof(a));
	a.pgno = pgno;
	SETLSN(a.lsn, lsn);
	a.indx = indx;
	a.opgno = opgno;
	a.npgno = npgno;
	return (__db_rec_put_page(dbp, txn, ret_lsnp, flags, &__bam_pgno_desc,
	    &a, &a.fileid));
}

#define	READER(fn, st, desc)	LOGREC_READER(fn, st, desc)
READER(__bam_adj_read, BAM_ADJ_ARGS, __bam_adj_desc)
READER(__bam_cadjust_read, BAM_CADJUST_ARGS, __bam_cadjust_desc)
READER(__bam_cdel_read, BAM_CDEL_ARGS, __bam_cdel_desc)
READER(__bam_repl_read, BAM_REPL_ARGS, __bam_repl_desc)
READER(__bam_root_read, BAM_ROOT_ARGS, __bam_root_desc)
READER(__bam_split_read, BAM_SPLIT_ARGS, __bam_split_desc)
READER(__bam_split_42_read, BAM_SPLIT_42_ARGS, __bam_split_42_desc)
READER(__bam_rsplit_read, BAM_RSPLIT_ARGS, __bam_rsplit_desc)
READER(__bam_curadj_read, BAM_CURADJ_ARGS, __bam_curadj_desc)
READER(__bam_rcuradj_read, BAM_RCURADJ_ARGS, __bam_rcuradj_desc)
READER(__bam_relink_read, BAM_RELINK_ARGS, __bam_relink_desc)
READER(__bam_relink_43_read, BAM_RELINK_43_ARGS, __bam_relink_43_desc)
READER(__bam_merge_read, BAM_MERGE_ARGS, __bam_merge_desc)
READER(__bam_merge_44_read, BAM_MERGE_44_ARGS, __bam_merge_44_desc)
READER(__bam_pgno_read, BAM_PGNO_ARGS, __bam_pgno_desc)
