/*
 * btree/bt_rec.cpp --
 *	The log records of B-tree and recno databases (layouts in
 *	btree/bt_rec.h): their writers and readers as field tables of the
 *	shared record form (log/logrec.h).  The writers take the file id
 *	and the durability from the handle (db/rec/db_rec.cpp's __db_rec_put);
 *	page images go to the log little-endian, converted on a big-endian
 *	host here and back in recovery (btree/bt_recover.cpp).
 *
 *	Page LSN fields are checked against the end of the log when a record
 *	is written in a transaction, except in the old forms, which nothing
 *	writes any more.
 */
#include "kdb_int.h"

#define	DESC(x, type, st)						\
	const LOGREC_DESC __bam_##x##_desc = LOGREC_DESC_OF(type,	\
	    "__bam_" #x, st, __bam_##x##_fields)

LOGREC_FIELDS(__bam_adj_fields, BAM_ADJ_ARGS, BAM_ADJ_FIELDS);
LOGREC_FIELDS(__bam_cadjust_fields, BAM_CADJUST_ARGS, BAM_CADJUST_FIELDS);
LOGREC_FIELDS(__bam_cdel_fields, BAM_CDEL_ARGS, BAM_CDEL_FIELDS);
LOGREC_FIELDS(__bam_repl_fields, BAM_REPL_ARGS, BAM_REPL_FIELDS);
LOGREC_FIELDS(__bam_root_fields, BAM_ROOT_ARGS, BAM_ROOT_FIELDS);
LOGREC_FIELDS(__bam_split_fields, BAM_SPLIT_ARGS, BAM_SPLIT_FIELDS);
LOGREC_FIELDS(__bam_split_42_fields, BAM_SPLIT_42_ARGS, BAM_SPLIT_42_FIELDS);
LOGREC_FIELDS(__bam_rsplit_fields, BAM_RSPLIT_ARGS, BAM_RSPLIT_FIELDS);
LOGREC_FIELDS(__bam_curadj_fields, BAM_CURADJ_ARGS, BAM_CURADJ_FIELDS);
LOGREC_FIELDS(__bam_rcuradj_fields, BAM_RCURADJ_ARGS, BAM_RCURADJ_FIELDS);
LOGREC_FIELDS(__bam_relink_fields, BAM_RELINK_ARGS, BAM_RELINK_FIELDS);
LOGREC_FIELDS(__bam_relink_43_fields, BAM_RELINK_43_ARGS, BAM_RELINK_43_FIELDS);
LOGREC_FIELDS(__bam_merge_fields, BAM_MERGE_ARGS, BAM_MERGE_FIELDS);
LOGREC_FIELDS(__bam_merge_44_fields, BAM_MERGE_44_ARGS, BAM_MERGE_44_FIELDS);
LOGREC_FIELDS(__bam_pgno_fields, BAM_PGNO_ARGS, BAM_PGNO_FIELDS);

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

LOGREC_PUT_WRITER(__bam_adj_write, BAM_ADJ_ARGS, BAM_ADJ_FIELDS,
    __db_rec_put_page, __bam_adj_desc)

LOGREC_PUT_WRITER(__bam_cadjust_write, BAM_CADJUST_ARGS, BAM_CADJUST_FIELDS,
    __db_rec_put_page, __bam_cadjust_desc)

LOGREC_PUT_WRITER(__bam_cdel_write, BAM_CDEL_ARGS, BAM_CDEL_FIELDS,
    __db_rec_put_page, __bam_cdel_desc)

LOGREC_PUT_WRITER(__bam_repl_write, BAM_REPL_ARGS, BAM_REPL_FIELDS,
    __db_rec_put_page, __bam_repl_desc)

LOGREC_PUT_WRITER(__bam_root_write, BAM_ROOT_ARGS, BAM_ROOT_FIELDS,
    __db_rec_put_page, __bam_root_desc)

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
	return (__db_rec_put_image(dbp, txn, ret_lsnp, flags,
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
	return (__db_rec_put_image(dbp, txn, ret_lsnp, flags,
	    &__bam_rsplit_desc, &a, &a.fileid, &a.pgdbt, NULL));
}

/* The cursor records name no page: their LSN goes to a variable. */
LOGREC_PUT_WRITER(__bam_curadj_write, BAM_CURADJ_ARGS, BAM_CURADJ_FIELDS,
    __db_rec_put, __bam_curadj_desc)

LOGREC_PUT_WRITER(__bam_rcuradj_write, BAM_RCURADJ_ARGS, BAM_RCURADJ_FIELDS,
    __db_rec_put, __bam_rcuradj_desc)

/*
 * __bam_relink_write --
 *	The caller stores the new LSN into both neighbours, so a change that
 *	is not logged hands back the not-logged LSN for them, never the
 *	value the variable happened to hold.
 */
LOGREC_PUT_WRITER(__bam_relink_write, BAM_RELINK_ARGS, BAM_RELINK_FIELDS,
    __db_rec_put_page, __bam_relink_desc)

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
	return (__db_rec_put_image(dbp, txn, ret_lsnp, flags,
	    &__bam_merge_desc, &a, &a.fileid, &a.hdrdbt, &a.data));
}

LOGREC_PUT_WRITER(__bam_pgno_write, BAM_PGNO_ARGS, BAM_PGNO_FIELDS,
    __db_rec_put_page, __bam_pgno_desc)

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
