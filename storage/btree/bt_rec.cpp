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

/*
 * Every record type, the old forms (no writer) after the current ones.
 * The page records hand back the not-logged LSN for a change not logged
 * at all (relink: for both neighbours, which take the new LSN); the
 * cursor records name no page: their LSN goes to a variable.  merge's
 * hdrdbt (npgno's header and index array) and data (its item bytes) are
 * one page image, converted together on a big-endian host; the caller's
 * items and page are left as they were.
 */
#define	BAM_RECORDS(R)							\
	R(__bam, adj, DB___bam_adj, BAM_ADJ_ARGS, BAM_ADJ_FIELDS,	\
	    PUT, __db_rec_put_page)					\
	R(__bam, cadjust, DB___bam_cadjust, BAM_CADJUST_ARGS,		\
	    BAM_CADJUST_FIELDS, PUT, __db_rec_put_page)			\
	R(__bam, cdel, DB___bam_cdel, BAM_CDEL_ARGS, BAM_CDEL_FIELDS,	\
	    PUT, __db_rec_put_page)					\
	R(__bam, repl, DB___bam_repl, BAM_REPL_ARGS, BAM_REPL_FIELDS,	\
	    PUT, __db_rec_put_page)					\
	R(__bam, root, DB___bam_root, BAM_ROOT_ARGS, BAM_ROOT_FIELDS,	\
	    PUT, __db_rec_put_page)					\
	R(__bam, split, DB___bam_split, BAM_SPLIT_ARGS, BAM_SPLIT_FIELDS, \
	    IMAGE, __db_rec_put_page_image, &a.pg, NULL)		\
	R(__bam, rsplit, DB___bam_rsplit, BAM_RSPLIT_ARGS,		\
	    BAM_RSPLIT_FIELDS, IMAGE, __db_rec_put_page_image, &a.pgdbt, \
	    NULL)							\
	R(__bam, curadj, DB___bam_curadj, BAM_CURADJ_ARGS,		\
	    BAM_CURADJ_FIELDS, PUT, __db_rec_put)			\
	R(__bam, rcuradj, DB___bam_rcuradj, BAM_RCURADJ_ARGS,		\
	    BAM_RCURADJ_FIELDS, PUT, __db_rec_put)			\
	R(__bam, relink, DB___bam_relink, BAM_RELINK_ARGS,		\
	    BAM_RELINK_FIELDS, PUT, __db_rec_put_page)			\
	R(__bam, merge, DB___bam_merge, BAM_MERGE_ARGS, BAM_MERGE_FIELDS, \
	    IMAGE, __db_rec_put_page_image, &a.hdrdbt, &a.data)	\
	R(__bam, pgno, DB___bam_pgno, BAM_PGNO_ARGS, BAM_PGNO_FIELDS,	\
	    PUT, __db_rec_put_page)					\
	R(__bam, split_42, DB___bam_split, BAM_SPLIT_42_ARGS,		\
	    BAM_SPLIT_42_FIELDS, NONE)					\
	R(__bam, relink_43, DB___bam_relink, BAM_RELINK_43_ARGS,	\
	    BAM_RELINK_43_FIELDS, NONE)					\
	R(__bam, merge_44, DB___bam_merge, BAM_MERGE_44_ARGS,		\
	    BAM_MERGE_44_FIELDS, NONE)
LOGREC_RECORDS(BAM_RECORDS)
