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
 * CA_SPLIT.
 */

/* rcuradj modes (the recno renumbering operations). */
#define	RCURADJ_DELETE		0
#define	RCURADJ_INSERT_AFTER	1
#define	RCURADJ_INSERT_BEFORE	2
#define	RCURADJ_INSERT_CURRENT	3

typedef struct __bam_adj_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	DB_LSN	 lsn;
	uint32_t indx;
	uint32_t indx_copy;
	uint32_t is_insert;
} BAM_ADJ_ARGS;

typedef struct __bam_cadjust_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	DB_LSN	 lsn;
	uint32_t indx;
	int32_t	 adjust;
	uint32_t opflags;
} BAM_CADJUST_ARGS;

typedef struct __bam_cdel_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	DB_LSN	 lsn;
	uint32_t indx;
} BAM_CDEL_ARGS;

typedef struct __bam_repl_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	DB_LSN	 lsn;
	uint32_t indx;
	uint32_t isdeleted;
	DBT	 orig;
	DBT	 repl;
	uint32_t prefix;
	uint32_t suffix;
} BAM_REPL_ARGS;

typedef struct __bam_root_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t meta_pgno;
	uint32_t root_pgno;
	DB_LSN	 meta_lsn;
} BAM_ROOT_ARGS;

typedef struct __bam_split_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t left;
	DB_LSN	 llsn;
	uint32_t right;
	DB_LSN	 rlsn;
	uint32_t indx;
	uint32_t npgno;
	DB_LSN	 nlsn;
	uint32_t ppgno;
	DB_LSN	 plsn;
	uint32_t pindx;
	DBT	 pg;
	DBT	 pentry;
	DBT	 rentry;
	uint32_t opflags;
} BAM_SPLIT_ARGS;

typedef struct __bam_split_42_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t left;
	DB_LSN	 llsn;
	uint32_t right;
	DB_LSN	 rlsn;
	uint32_t indx;
	uint32_t npgno;
	DB_LSN	 nlsn;
	uint32_t root_pgno;
	DBT	 pg;
	uint32_t opflags;
} BAM_SPLIT_42_ARGS;

typedef struct __bam_rsplit_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	DBT	 pgdbt;
	uint32_t root_pgno;
	uint32_t nrec;
	DBT	 rootent;
	DB_LSN	 rootlsn;
} BAM_RSPLIT_ARGS;

typedef struct __bam_curadj_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t mode;
	uint32_t from_pgno;
	uint32_t to_pgno;
	uint32_t left_pgno;
	uint32_t first_indx;
	uint32_t from_indx;
	uint32_t to_indx;
} BAM_CURADJ_ARGS;

typedef struct __bam_rcuradj_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t mode;
	uint32_t root;
	uint32_t recno;
	uint32_t order;
} BAM_RCURADJ_ARGS;

typedef struct __bam_relink_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	uint32_t new_pgno;
	uint32_t prev;
	DB_LSN	 lsn_prev;
	uint32_t next;
	DB_LSN	 lsn_next;
} BAM_RELINK_ARGS;

typedef struct __bam_relink_43_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	DB_LSN	 lsn;
	uint32_t prev;
	DB_LSN	 lsn_prev;
	uint32_t next;
	DB_LSN	 lsn_next;
} BAM_RELINK_43_ARGS;

typedef struct __bam_merge_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	DB_LSN	 lsn;
	uint32_t npgno;
	DB_LSN	 nlsn;
	DBT	 hdrdbt;		/* The record's hdr field. */
	DBT	 data;
	uint32_t pg_copy;
} BAM_MERGE_ARGS;

typedef struct __bam_merge_44_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	DB_LSN	 lsn;
	uint32_t npgno;
	DB_LSN	 nlsn;
	DBT	 hdrdbt;		/* The record's hdr field. */
	DBT	 data;
	DBT	 ind;
} BAM_MERGE_44_ARGS;

typedef struct __bam_pgno_args {
	LOGREC_HEAD hdr;
	int32_t	 fileid;
	uint32_t pgno;
	DB_LSN	 lsn;
	uint32_t indx;
	uint32_t opgno;
	uint32_t npgno;
} BAM_PGNO_ARGS;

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
int	__bam_adj_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t pgno, const DB_LSN *lsn, uint32_t indx,
	    uint32_t indx_copy, uint32_t is_insert);
int	__bam_cadjust_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t pgno, const DB_LSN *lsn, uint32_t indx,
	    int32_t adjust, uint32_t opflags);
int	__bam_cdel_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t pgno, const DB_LSN *lsn, uint32_t indx);
int	__bam_repl_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t pgno, const DB_LSN *lsn, uint32_t indx,
	    uint32_t isdeleted, const DBT *orig, const DBT *repl,
	    uint32_t prefix, uint32_t suffix);
int	__bam_root_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t meta_pgno, uint32_t root_pgno,
	    const DB_LSN *meta_lsn);
int	__bam_split_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t left, const DB_LSN *llsn, uint32_t right,
	    const DB_LSN *rlsn, uint32_t indx, uint32_t npgno,
	    const DB_LSN *nlsn, uint32_t ppgno, const DB_LSN *plsn,
	    uint32_t pindx, const DBT *pg, const DBT *pentry,
	    const DBT *rentry, uint32_t opflags);
int	__bam_rsplit_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t pgno, const DBT *pgdbt,
	    uint32_t root_pgno, uint32_t nrec, const DBT *rootent,
	    const DB_LSN *rootlsn);
int	__bam_curadj_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t mode, uint32_t from_pgno,
	    uint32_t to_pgno, uint32_t left_pgno, uint32_t first_indx,
	    uint32_t from_indx, uint32_t to_indx);
int	__bam_rcuradj_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t mode, uint32_t root, uint32_t recno,
	    uint32_t order);
int	__bam_relink_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t pgno, uint32_t new_pgno, uint32_t prev,
	    const DB_LSN *lsn_prev, uint32_t next, const DB_LSN *lsn_next);
int	__bam_merge_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t pgno, const DB_LSN *lsn, uint32_t npgno,
	    const DB_LSN *nlsn, const DBT *hdr, const DBT *data,
	    uint32_t pg_copy);
int	__bam_pgno_write(DB *dbp, DB_TXN *txn, DB_LSN *ret_lsnp,
	    uint32_t flags, uint32_t pgno, const DB_LSN *lsn, uint32_t indx,
	    uint32_t opgno, uint32_t npgno);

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
