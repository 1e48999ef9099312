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

/* Every record type, the old forms after the current ones. */
#define	BAM_RECORDS(R)							\
	R(__bam, adj, DB___bam_adj, BAM_ADJ_ARGS, BAM_ADJ_FIELDS)	\
	R(__bam, cadjust, DB___bam_cadjust, BAM_CADJUST_ARGS,		\
	    BAM_CADJUST_FIELDS)						\
	R(__bam, cdel, DB___bam_cdel, BAM_CDEL_ARGS, BAM_CDEL_FIELDS)	\
	R(__bam, repl, DB___bam_repl, BAM_REPL_ARGS, BAM_REPL_FIELDS)	\
	R(__bam, root, DB___bam_root, BAM_ROOT_ARGS, BAM_ROOT_FIELDS)	\
	R(__bam, split, DB___bam_split, BAM_SPLIT_ARGS, BAM_SPLIT_FIELDS) \
	R(__bam, rsplit, DB___bam_rsplit, BAM_RSPLIT_ARGS,		\
	    BAM_RSPLIT_FIELDS)						\
	R(__bam, curadj, DB___bam_curadj, BAM_CURADJ_ARGS,		\
	    BAM_CURADJ_FIELDS)						\
	R(__bam, rcuradj, DB___bam_rcuradj, BAM_RCURADJ_ARGS,		\
	    BAM_RCURADJ_FIELDS)						\
	R(__bam, relink, DB___bam_relink, BAM_RELINK_ARGS,		\
	    BAM_RELINK_FIELDS)						\
	R(__bam, merge, DB___bam_merge, BAM_MERGE_ARGS, BAM_MERGE_FIELDS) \
	R(__bam, pgno, DB___bam_pgno, BAM_PGNO_ARGS, BAM_PGNO_FIELDS)	\
	R(__bam, split_42, DB___bam_split, BAM_SPLIT_42_ARGS,		\
	    BAM_SPLIT_42_FIELDS)					\
	R(__bam, relink_43, DB___bam_relink, BAM_RELINK_43_ARGS,	\
	    BAM_RELINK_43_FIELDS)					\
	R(__bam, merge_44, DB___bam_merge, BAM_MERGE_44_ARGS,		\
	    BAM_MERGE_44_FIELDS)
LOGREC_RECORDS(BAM_RECORDS)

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

LOGREC_IMAGE_WRITER(__bam_split_write, BAM_SPLIT_ARGS, BAM_SPLIT_FIELDS,
    __db_rec_put_page_image, __bam_split_desc, &a.pg, NULL)

LOGREC_IMAGE_WRITER(__bam_rsplit_write, BAM_RSPLIT_ARGS, BAM_RSPLIT_FIELDS,
    __db_rec_put_page_image, __bam_rsplit_desc, &a.pgdbt, NULL)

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
 *	hdrdbt (the header and index array of page npgno) and data (its item
 *	bytes) are one page image: a big-endian host converts them together.
 *	The caller's DBTs and page are left as they were.
 */
LOGREC_IMAGE_WRITER(__bam_merge_write, BAM_MERGE_ARGS, BAM_MERGE_FIELDS,
    __db_rec_put_page_image, __bam_merge_desc, &a.hdrdbt, &a.data)

LOGREC_PUT_WRITER(__bam_pgno_write, BAM_PGNO_ARGS, BAM_PGNO_FIELDS,
    __db_rec_put_page, __bam_pgno_desc)
