/*
 * btree/bt_rec.h --
 *	The log records of B-tree and recno databases (btree/bt_rec.cpp
 *	writes and reads them, btree/bt_recover.cpp recovers them): page
 *	splits and reverse splits, index-slot and record-count changes,
 *	cursor deletes, in-place replacements, new subdatabase roots, the
 *	cursor adjustments an aborting child transaction takes back, and the
 *	compaction records (relink, merge, pgno), with the older forms that
 *	logs of earlier versions hold.
 *
 * RECORD BODIES.  After the 16-byte common head (log/logrec.h), fields in
 * this order; U is a little-endian u32, I an i32, L an LSN (two U), D a
 * u32 length and its bytes, P a page image (a D whose header and items
 * are little-endian whatever the host).  Offsets are those of the bodies
 * without items; each item shifts what follows it by its length.
 *	type name	    fixed  fields
 *	  55 adj	     44    fileid I, pgno U, lsn L, indx U,
 *				   indx_copy U, is_insert U
 *	  56 cadjust	     44    fileid I, pgno U, lsn L, indx U,
 *				   adjust I, opflags U
 *	  57 cdel	     36    fileid I, pgno U, lsn L, indx U
 *	  58 repl	     56    fileid I, pgno U, lsn L, indx U,
 *				   isdeleted U, orig D, repl D, prefix U,
 *				   suffix U
 *	  59 root	     36    fileid I, meta_pgno U, root_pgno U,
 *				   meta_lsn L
 *	  62 split	     92    fileid I, left U, llsn L, right U, rlsn L,
 *				   indx U, npgno U, nlsn L, ppgno U, plsn L,
 *				   pindx U, pg P, pentry D, rentry D,
 *				   opflags U
 *	  62 split_42	     72    fileid I, left U, llsn L, right U, rlsn L,
 *				   indx U, npgno U, nlsn L, root_pgno U,
 *				   pg D (never converted), opflags U
 *	  63 rsplit	     48    fileid I, pgno U, pgdbt P, root_pgno U,
 *				   nrec U, rootent D, rootlsn L
 *	  64 curadj	     48    fileid I, mode U, from_pgno U, to_pgno U,
 *				   left_pgno U, first_indx U, from_indx U,
 *				   to_indx U
 *	  65 rcuradj	     36    fileid I, mode U, root U, recno U,
 *				   order U
 *	 147 relink	     52    fileid I, pgno U, new_pgno U, prev U,
 *				   lsn_prev L, next U, lsn_next L
 *	 147 relink_43	     56    fileid I, pgno U, lsn L, prev U,
 *				   lsn_prev L, next U, lsn_next L
 *	 148 merge	     56    fileid I, pgno U, lsn L, npgno U, nlsn L,
 *				   hdrdbt P (the header item; with data
 *				   one page image),
 *				   data D, pg_copy U
 *	 148 merge_44	     56    fileid I, pgno U, lsn L, npgno U, nlsn L,
 *				   hdrdbt D, data D, ind D (never
 *				   converted)
 *	 149 pgno	     44    fileid I, pgno U, lsn L, indx U, opgno U,
 *				   npgno U
 *	The old forms are read only from logs of older format versions:
 *	split_42 from versions 8 and 10 to 14, relink_43 from version 10,
 *	merge_44 from versions 11 to 13.  Page numbers of 0 name no page.
 *
 * What the fields mean:
 *	split	left/right: the two halves (the split page keeps its number
 *		as the left half, except in a root split, where the root,
 *		ppgno, is rebuilt over two new pages); indx: the items left
 *		on the left page; npgno: the split page's old right sibling;
 *		pindx: the parent's entry for the split page; pg: the split
 *		page before the split; pentry/rentry: the new root's two
 *		entries (root split), or the parent's new entry at pindx + 1
 *		(pentry empty); whole internal items as on the page.
 *	rsplit	the root's only child pgno (image pgdbt) copied onto the
 *		root; nrec, rootent, rootlsn: the root before it.
 *	adj	a slot inserted at indx holding slot indx_copy's offset, or
 *		(is_insert 0) slot indx removed; the item bytes stay.
 *	cadjust	the record count of internal entry indx changed by adjust;
 *		CADJUST_ROOT: the page's own total (prev_pgno) too.
 *	cdel	the item at indx (on a leaf pair, the data at indx + 1)
 *		marked deleted.
 *	repl	the item at indx replaced: its first prefix and last suffix
 *		bytes stayed, orig was the old middle and repl the new one.
 *		The compared bytes are a leaf item's data, or an internal
 *		item from the byte after its type on.
 *	curadj, rcuradj	cursors of another transaction moved by a child
 *		transaction (modes below); only an abort takes them back.
 *	relink	pgno left its sibling chain, replaced there by new_pgno
 *		(0: its neighbours were linked to each other).
 *	merge	page npgno's items appended to pgno, or (pg_copy 1) npgno
 *		copied whole onto the empty pgno; hdr: npgno's header and
 *		index array, data: its item bytes (an overflow page's data).
 *	pgno	the page number in item indx of page pgno changed from opgno
 *		to npgno (a child, an overflow chain or a duplicate tree
 *		moved).
 */
#ifndef KDB_BTREE_BT_REC_H
#define KDB_BTREE_BT_REC_H

#define	DB___bam_adj		55
#define	DB___bam_cadjust	56
#define	DB___bam_cdel		57
#define	DB___bam_repl		58
#define	DB___bam_root		59
#define	DB___bam_split		62
#define	DB___bam_rsplit		63
#define	DB___bam_curadj		64
#define	DB___bam_rcuradj	65
#define	DB___bam_relink		147
#define	DB___bam_merge		148
#define	DB___bam_pgno		149

/* split opflags. */
#define	SPLIT_COUNTS		0x1	/* Internal entries keep counts. */
#define	SPLIT_RECNO		0x2	/* A recno tree. */

/* cadjust opflags. */
#define	CADJUST_ROOT		0x1	/* The root's total changed too. */

/*
 * The curadj modes are db_ca_mode's (btree/btree.h): CA_SHIFT
 * (first_indx holds the signed shift), CA_INTO_DUPS, CA_RSPLIT,
 * CA_SPLIT, and compaction's CA_MERGE.  The record's recovery names the
 * four cursor adjustments as below.
 */
#define	CURADJ_INDEX_SHIFT	CA_SHIFT
#define	CURADJ_DUP_MOVE		CA_INTO_DUPS
#define	CURADJ_REVERSE_SPLIT	CA_RSPLIT
#define	CURADJ_SPLIT		CA_SPLIT

/*
 * The recovery operations (db_recops) under the names the B-tree recovery
 * functions use for them; the values are the dispatcher's.
 */
#define	DB_RECOP_ABORT		DB_TXN_ABORT
#define	DB_RECOP_APPLY		DB_TXN_APPLY
#define	DB_RECOP_BACKWARD_ROLL	DB_TXN_BACKWARD
#define	DB_RECOP_FORWARD_ROLL	DB_TXN_FORWARD
#define	DB_RECOP_OPENFILES	DB_TXN_OPENFILES
#define	DB_RECOP_POPULATE	DB_TXN_POPENFILES
#define	DB_RECOP_PRINT		DB_TXN_PRINT

/* rcuradj modes (the recno renumbering operations). */
#define	RCURADJ_DELETE		0
#define	RCURADJ_INSERT_AFTER	1
#define	RCURADJ_INSERT_BEFORE	2
#define	RCURADJ_INSERT_CURRENT	3

/*
 * Each record's fields, once, in body order (log/logrec.h): the argument
 * structures, the field tables (btree/bt_rec.cpp) and the plain writers
 * come from these lists.  hdrdbt is the record's hdr item (hdr is the
 * common head of every argument structure).
 */
#define	BAM_ADJ_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGLSN, st, lsn) \
	X(U32, st, indx) X(U32, st, indx_copy) X(U32, st, is_insert)
LOGREC_ARGS(__bam_adj_args, BAM_ADJ_ARGS, BAM_ADJ_FIELDS);

#define	BAM_CADJUST_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGLSN, st, lsn) \
	X(U32, st, indx) X(I32, st, adjust) X(U32, st, opflags)
LOGREC_ARGS(__bam_cadjust_args, BAM_CADJUST_ARGS, BAM_CADJUST_FIELDS);

#define	BAM_CDEL_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGLSN, st, lsn) \
	X(U32, st, indx)
LOGREC_ARGS(__bam_cdel_args, BAM_CDEL_ARGS, BAM_CDEL_FIELDS);

#define	BAM_REPL_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGLSN, st, lsn) \
	X(U32, st, indx) X(U32, st, isdeleted) X(DBT, st, orig) \
	X(DBT, st, repl) X(U32, st, prefix) X(U32, st, suffix)
LOGREC_ARGS(__bam_repl_args, BAM_REPL_ARGS, BAM_REPL_FIELDS);

#define	BAM_ROOT_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, meta_pgno) \
	X(U32, st, root_pgno) X(PGLSN, st, meta_lsn)
LOGREC_ARGS(__bam_root_args, BAM_ROOT_ARGS, BAM_ROOT_FIELDS);

#define	BAM_SPLIT_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, left) X(PGLSN, st, llsn) \
	X(U32, st, right) X(PGLSN, st, rlsn) X(U32, st, indx) \
	X(U32, st, npgno) X(PGLSN, st, nlsn) X(U32, st, ppgno) \
	X(PGLSN, st, plsn) X(U32, st, pindx) X(PGDBT, st, pg) \
	X(DBT, st, pentry) X(DBT, st, rentry) X(U32, st, opflags)
LOGREC_ARGS(__bam_split_args, BAM_SPLIT_ARGS, BAM_SPLIT_FIELDS);

#define	BAM_SPLIT_42_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, left) X(LSN, st, llsn) \
	X(U32, st, right) X(LSN, st, rlsn) X(U32, st, indx) \
	X(U32, st, npgno) X(LSN, st, nlsn) X(U32, st, root_pgno) \
	X(DBT, st, pg) X(U32, st, opflags)
LOGREC_ARGS(__bam_split_42_args, BAM_SPLIT_42_ARGS, BAM_SPLIT_42_FIELDS);

#define	BAM_RSPLIT_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGDBT, st, pgdbt) \
	X(U32, st, root_pgno) X(U32, st, nrec) X(DBT, st, rootent) \
	X(PGLSN, st, rootlsn)
LOGREC_ARGS(__bam_rsplit_args, BAM_RSPLIT_ARGS, BAM_RSPLIT_FIELDS);

#define	BAM_CURADJ_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, mode) X(U32, st, from_pgno) \
	X(U32, st, to_pgno) X(U32, st, left_pgno) \
	X(U32, st, first_indx) X(U32, st, from_indx) \
	X(U32, st, to_indx)
LOGREC_ARGS(__bam_curadj_args, BAM_CURADJ_ARGS, BAM_CURADJ_FIELDS);

#define	BAM_RCURADJ_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, mode) X(U32, st, root) \
	X(U32, st, recno) X(U32, st, order)
LOGREC_ARGS(__bam_rcuradj_args, BAM_RCURADJ_ARGS, BAM_RCURADJ_FIELDS);

#define	BAM_RELINK_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(U32, st, new_pgno) \
	X(U32, st, prev) X(PGLSN, st, lsn_prev) X(U32, st, next) \
	X(PGLSN, st, lsn_next)
LOGREC_ARGS(__bam_relink_args, BAM_RELINK_ARGS, BAM_RELINK_FIELDS);

#define	BAM_RELINK_43_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(LSN, st, lsn) \
	X(U32, st, prev) X(LSN, st, lsn_prev) X(U32, st, next) \
	X(LSN, st, lsn_next)
LOGREC_ARGS(__bam_relink_43_args, BAM_RELINK_43_ARGS, BAM_RELINK_43_FIELDS);

#define	BAM_MERGE_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGLSN, st, lsn) \
	X(U32, st, npgno) X(PGLSN, st, nlsn) X(PGDBT, st, hdrdbt) \
	X(DBT, st, data) X(U32, st, pg_copy)
LOGREC_ARGS(__bam_merge_args, BAM_MERGE_ARGS, BAM_MERGE_FIELDS);

#define	BAM_MERGE_44_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(LSN, st, lsn) \
	X(U32, st, npgno) X(LSN, st, nlsn) X(DBT, st, hdrdbt) \
	X(DBT, st, data) X(DBT, st, ind)
LOGREC_ARGS(__bam_merge_44_args, BAM_MERGE_44_ARGS, BAM_MERGE_44_FIELDS);

#define	BAM_PGNO_FIELDS(X, st)	\
	X(FILEID, st, fileid) X(U32, st, pgno) X(PGLSN, st, lsn) \
	X(U32, st, indx) X(U32, st, opgno) X(U32, st, npgno)
LOGREC_ARGS(__bam_pgno_args, BAM_PGNO_ARGS, BAM_PGNO_FIELDS);

/* Each record type's descriptor, for the readers' users. */
extern const LOGREC_DESC __bam_adj_desc, __bam_cadjust_desc,
    __bam_cdel_desc, __bam_repl_desc, __bam_root_desc, __bam_split_desc,
    __bam_split_42_desc, __bam_rsplit_desc, __bam_curadj_desc,
    __bam_rcuradj_desc, __bam_relink_desc, __bam_relink_43_desc,
    __bam_merge_desc, __bam_merge_44_desc, __bam_pgno_desc;

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Writers.  ret_lsnp is the LSN of the page the record is mainly about
 * (see each record); a change that is not logged at all (a handle that
 * is not durable, outside a transaction) leaves the not-logged LSN
 * there.  LSN and item arguments may be NULL (zeros, length 0).
 */
LOGREC_PUT_WRITER_DECL(__bam_adj_write, BAM_ADJ_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_cadjust_write, BAM_CADJUST_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_cdel_write, BAM_CDEL_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_repl_write, BAM_REPL_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_root_write, BAM_ROOT_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_split_write, BAM_SPLIT_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_rsplit_write, BAM_RSPLIT_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_curadj_write, BAM_CURADJ_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_rcuradj_write, BAM_RCURADJ_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_relink_write, BAM_RELINK_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_merge_write, BAM_MERGE_FIELDS);
LOGREC_PUT_WRITER_DECL(__bam_pgno_write, BAM_PGNO_FIELDS);

/*
 * Readers: a body of size bytes; every stored length is bounded by the
 * body, a body that ends inside a field is EINVAL.  Page images are
 * handed over as logged; recovery converts them to host order.
 */
int	__bam_adj_read(ENV *env, const void *rec, uint32_t size,
	    BAM_ADJ_ARGS **argpp);
int	__bam_cadjust_read(ENV *env, const void *rec, uint32_t size,
	    BAM_CADJUST_ARGS **argpp);
int	__bam_cdel_read(ENV *env, const void *rec, uint32_t size,
	    BAM_CDEL_ARGS **argpp);
int	__bam_repl_read(ENV *env, const void *rec, uint32_t size,
	    BAM_REPL_ARGS **argpp);
int	__bam_root_read(ENV *env, const void *rec, uint32_t size,
	    BAM_ROOT_ARGS **argpp);
int	__bam_split_read(ENV *env, const void *rec, uint32_t size,
	    BAM_SPLIT_ARGS **argpp);
int	__bam_split_42_read(ENV *env, const void *rec, uint32_t size,
	    BAM_SPLIT_42_ARGS **argpp);
int	__bam_rsplit_read(ENV *env, const void *rec, uint32_t size,
	    BAM_RSPLIT_ARGS **argpp);
int	__bam_curadj_read(ENV *env, const void *rec, uint32_t size,
	    BAM_CURADJ_ARGS **argpp);
int	__bam_rcuradj_read(ENV *env, const void *rec, uint32_t size,
	    BAM_RCURADJ_ARGS **argpp);
int	__bam_relink_read(ENV *env, const void *rec, uint32_t size,
	    BAM_RELINK_ARGS **argpp);
int	__bam_relink_43_read(ENV *env, const void *rec, uint32_t size,
	    BAM_RELINK_43_ARGS **argpp);
int	__bam_merge_read(ENV *env, const void *rec, uint32_t size,
	    BAM_MERGE_ARGS **argpp);
int	__bam_merge_44_read(ENV *env, const void *rec, uint32_t size,
	    BAM_MERGE_44_ARGS **argpp);
int	__bam_pgno_read(ENV *env, const void *rec, uint32_t size,
	    BAM_PGNO_ARGS **argpp);

/* Recovery (btree/bt_recover.cpp). */
DB_REC_FN(__bam_split_recover);
DB_REC_FN(__bam_split_42_recover);
DB_REC_FN(__bam_rsplit_recover);
DB_REC_FN(__bam_adj_recover);
DB_REC_FN(__bam_cadjust_recover);
DB_REC_FN(__bam_cdel_recover);
DB_REC_FN(__bam_repl_recover);
DB_REC_FN(__bam_root_recover);
DB_REC_FN(__bam_curadj_recover);
DB_REC_FN(__bam_rcuradj_recover);
DB_REC_FN(__bam_relink_recover);
DB_REC_FN(__bam_relink_43_recover);
DB_REC_FN(__bam_merge_recover);
DB_REC_FN(__bam_merge_44_recover);
DB_REC_FN(__bam_pgno_recover);
int	__bam_register_recovery(ENV *env, DB_RECOVERY_TABLE *table);
int	__bam_register_recovery_old(ENV *env, DB_RECOVERY_TABLE *table,
	    uint32_t log_version);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_BTREE_BT_REC_H */
