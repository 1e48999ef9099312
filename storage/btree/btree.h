/*
 * btree/btree.h --
 *	The B-tree and recno access method: the handle part (BTREE), the
 *	metadata page (DB_BTREE_META), the search stack (BT_STACK_ENTRY and
 *	the SR_* flags), the cursor state (BT_CURSOR) and every function the
 *	files of this folder give each other and the layers above them.
 *
 *	Files: bt_method.cpp (settings), bt_open.cpp (open, metadata page,
 *	comparison, page filters), bt_search.cpp (key search, stack),
 *	bt_search_opt.cpp (the key search's optimistic descent without
 *	latches, and the plain get built on it), bt_cursor.cpp (cursor set-up and get), bt_cput.cpp (cursor put,
 *	delete, close), bt_put.cpp (item insert and replace), bt_curadj.cpp
 *	(cursor adjustment), bt_delete.cpp (item delete, page removal),
 *	bt_split.cpp (splits), bt_rsearch.cpp (record numbers), bt_rec.h /
 *	bt_rec.cpp / bt_recover.cpp (log records and their recovery),
 *	bt_compare.cpp (key comparison, shortest separator) with bt_item.h
 *	(item bounds), bt_recno.cpp (recno records), bt_bulk.cpp (bulk get),
 *	bt_stat.cpp (statistics, key range, the tree walk), bt_truncate.cpp
 *	(emptying a tree), bt_compact.cpp / bt_compact.h /
 *	bt_compact_move.cpp / bt_compact_dup.cpp / bt_compact_ovfl.cpp /
 *	bt_compact_recno.cpp (DB->compact), bt_compress.cpp /
 *	bt_compress_cursor.cpp / bt_compress_salvage.cpp (prefix-compressed
 *	trees), bt_upgrade.cpp (DB->upgrade steps), bt_verify.cpp
 *	(verification and salvage).
 *
 * DB_BTREE_META (the metadata page; integers in the file's byte order,
 * the host's in the buffer pool).
 *	off size field	      meaning
 *	  0   72 dbmeta	      generic header (db/page/db_meta.h), magic 0x053162,
 *			      version 9, type P_BTREE_META
 *	 72    4 unused1
 *	 76    4 minkey	      minimum keys per page
 *	 80    4 re_len	      fixed record length (recno)
 *	 84    4 re_pad	      pad byte of fixed-length records (recno)
 *	 88    4 root	      root page number
 *	 92  368 unused2
 *	460    4 crypto_magic copy of the magic, encrypted files only
 *	464   12 trail
 *	476   16 iv	      initialisation vector (encrypted files)
 *	492   20 chksum	      checksum or HMAC
 *
 * Guards.  BTREE is set before open and read-only after, except bt_lpgno,
 * bt_lpgno_lsn and re_modified, which threads read and write without a
 * lock: they are hints, checked before use; and bt_opt_hint, set once,
 * whose slots threads read and write atomically: prefetch addresses
 * only.  BT_CURSOR belongs to its cursor, used by one thread at a time;
 * the adjusters of bt_curadj.cpp change pgno, indx, opd and flags of
 * other cursors under the environment's handle-list mutex and the
 * handle's mutex.
 */
#ifndef KDB_BTREE_BTREE_H
#define KDB_BTREE_BTREE_H

/* -------------------------------------------------------------------------
 * The handle part.
 */
typedef struct __btree {
	db_pgno_t bt_meta;		/* This tree's metadata page. */
	db_pgno_t bt_root;		/* Its root page. */
	uint32_t bt_minkey;		/* Minimum keys per page. */
	int	(*bt_compare)(DB *, const DBT *, const DBT *);
	size_t	(*bt_prefix)(DB *, const DBT *, const DBT *);
	int	(*bt_compress)(DB *, const DBT *, const DBT *, const DBT *,
		    const DBT *, DBT *);
	int	(*bt_decompress)(DB *, const DBT *, const DBT *, DBT *, DBT *,
		    DBT *);
	int	(*bt_compress_dup)(DB *, const DBT *, const DBT *);
	int	 re_pad;		/* Fixed-length record pad byte. */
	int	 re_delim;		/* Backing file record delimiter. */
	uint32_t re_len;		/* Fixed record length. */
	char	*re_source;		/* Backing text file, owned. */
	db_pgno_t bt_lpgno;		/* Hint: leaf of the last insert. */
	DB_LSN	 bt_lpgno_lsn;		/* Its LSN when the hint was taken. */
	int	 re_modified;		/* Hint: written since the last flush. */
	FILE	*re_file;		/* Open backing text file. */
	int	 re_eof;		/* Backing file read to its end. */
	db_recno_t re_last;		/* Last record read from it. */
	struct __bt_opt_hints *bt_opt_hint; /* Hint: leaf buffers. */
	/* Plain gets' copies of leaves' parents (bt_search_opt.cpp). */
	struct __bt_opt_copies *bt_opt_copies;
} BTREE;

/*
 * The buffer a plain get last found each leaf in, slot pgno & mask
 * (bt_search_opt.cpp), as __memp_opt_hint_of encodes it, and the lines of
 * the image that held the keys the leaf's binary search compares first
 * (a window of MP_OPT_LINES lines from line0, __memp_opt_line_of):
 * allocated at the handle's first plain get, freed at its close, its
 * fields read and written by any thread with no lock, each on its own.
 * Only ever addresses to prefetch, never read through.  The slot also
 * notes the low bits of the buffer's version when its lines were worked
 * out: a get that finds the slot naming its leaf's buffer at that version
 * (no writer latched the page since) neither works the lines out again
 * nor asks for them a second time.  A slot is
 * sixteen bytes, aligned, so a leaf's hint is one line of the table.  The
 * table has about as many slots as the cache has buffers (a power of two,
 * BT_OPT_HINTS_MIN to BT_OPT_HINTS_MAX), so a small cache's handle keeps
 * a small table.
 */
#define	BT_OPT_HINTS_MIN	64
#define	BT_OPT_HINTS_MAX	65536
/*
 * The steps of a leaf's binary search whose lines a get asks for before
 * the search, and a hint notes: 15 compares, the first four of any key's.
 * Fewer lines asked for ahead read faster than more: an 8 KB leaf of 44
 * pairs ran its gets about 15% faster at four steps than at five, and
 * slower still asking for every key.
 */
#define	BT_OPT_PROBE_DEPTH	4
typedef struct __bt_opt_hint {
	uint32_t buffer;		/* The leaf's buffer. */
	uint16_t line0;			/* The first line of lines' window. */
	uint16_t version;		/* The buffer's version, low bits. */
	uint64_t lines;			/* Bit j: line line0 + j. */
} BT_OPT_HINT;
typedef struct __bt_opt_hints {
	uint32_t mask;			/* Slots - 1. */
	BT_OPT_HINT *slot;		/* The slots, after this, aligned. */
} BT_OPT_HINTS;

#define	BT_DEFAULT_MINKEY	2
#define	BT_DEFAULT_RE_PAD	0x20
#define	BT_DEFAULT_RE_DELIM	0x0a

/* -------------------------------------------------------------------------
 * The metadata page.
 */
#define	BTREE_VERSION		9	/* Written. */
#define	BTREE_OLDVER		8	/* Oldest read without an upgrade. */

typedef struct __btmeta {
	DB_META_HDR dbmeta;		/* 00-71 */
	uint32_t unused1;		/* 72-75 */
	uint32_t minkey;		/* 76-79 */
	uint32_t re_len;		/* 80-83 */
	uint32_t re_pad;		/* 84-87 */
	uint32_t root;			/* 88-91 */
	uint32_t unused2[92];		/* 92-459 */
	uint32_t crypto_magic;		/* 460-463 */
	uint32_t trail[3];		/* 464-475 */
	uint8_t	 iv[16];		/* 476-491 */
	uint8_t	 chksum[20];		/* 492-511 */
} DB_BTREE_META;

#ifdef __cplusplus
static_assert(offsetof(DB_BTREE_META, minkey) == 76, "minkey at 76");
static_assert(offsetof(DB_BTREE_META, root) == 88, "root at 88");
static_assert(offsetof(DB_BTREE_META, crypto_magic) == 460,
    "crypto_magic at 460");
static_assert(offsetof(DB_BTREE_META, iv) == DB_META_IV_OFF, "iv at 476");
static_assert(sizeof(DB_BTREE_META) == DB_META_SIZE, "512 bytes");
#endif

/* The B-tree flags word of the header. */
#define	BTREE_META_DUP		0x01
#define	BTREE_META_RECNO	0x02	/* Same bit as BTM_RECNO. */
#define	BTREE_META_RECNUM	0x04
#define	BTREE_META_FIXEDLEN	0x08
#define	BTREE_META_RENUMBER	0x10
#define	BTREE_META_SUBDB	0x20
#define	BTREE_META_DUPSORT	0x40
#define	BTREE_META_COMPRESS	0x80
#define	BTREE_META_MASK		0xff

/* -------------------------------------------------------------------------
 * The search stack.
 */
typedef struct __bt_stack_entry {
	PAGE	*page;			/* Pinned page, or NULL. */
	db_indx_t indx;			/* Item found, or child followed. */
	db_indx_t entries;		/* The page's items then. */
	DB_LOCK	 lock;			/* Lock held on the page. */
	db_lockmode_t lock_mode;	/* Its mode: none, read, write. */
} BT_STACK_ENTRY;

#define	BT_STACK_INLINE		5	/* Entries of the first stack. */
#define	BT_NO_LEVEL		255	/* No level saved. */

/* Search flags. */
#define	SR_READ			0x00001
#define	SR_WRITE		0x00002
#define	SR_APPEND		0x00040
#define	SR_DELNO		0x00080
#define	SR_DUPFIRST		0x00100
#define	SR_DUPLAST		0x00200
#define	SR_EXACT		0x00400
#define	SR_PARENT		0x00800
#define	SR_STACK		0x01000
#define	SR_PAST_END		0x02000
#define	SR_POSITIONS_ONLY	0x04000
#define	SR_MAX			0x08000
#define	SR_MIN			0x10000
#define	SR_NEXT			0x20000
#define	SR_DEL			0x40000
#define	SR_START		0x80000
#define	SR_BOTH			0x100000

/* The combinations the callers pass. */
#define	SR_FIND		(SR_READ | SR_DUPFIRST | SR_DELNO)
#define	SR_FIND_WR	(SR_WRITE | SR_DUPFIRST | SR_DELNO)
#define	SR_KEYFIRST	(SR_WRITE | SR_DUPFIRST | SR_STACK | SR_PAST_END)
#define	SR_KEYLAST	(SR_WRITE | SR_DUPLAST | SR_STACK | SR_PAST_END)
#define	SR_WRPAIR	(SR_WRITE | SR_DUPLAST | SR_PAST_END | SR_PARENT)
#define	SR_DELSUB	SR_DEL

/* Flags of __bam_stack_release. */
#define	STK_CLRDBC		0x1	/* Clear the cursor's page references. */
#define	STK_NOLOCK		0x2	/* Release locks outright. */
#define	STK_PGONLY		0x4	/* Put pages back, keep locks and stack. */

/* -------------------------------------------------------------------------
 * The cursor state.  It begins with the head every access method's
 * cursor state begins with, so that dbc->internal is both.
 */
struct __bt_cursor : public __dbc_am_state {
	BT_STACK_ENTRY *sp;		/* Stack base. */
	BT_STACK_ENTRY *csp;		/* Current entry. */
	BT_STACK_ENTRY *esp;		/* One past the last usable entry. */
	BT_STACK_ENTRY stack[BT_STACK_INLINE];

	db_indx_t ovflsize;		/* Larger items go to overflow pages. */
	db_recno_t recno;		/* Record number of the item, or 0. */
	DBT	 rdata;			/* Record built by a partial put. */
	uint32_t order;			/* Order among deleted-record cursors. */

	/* A compressed cursor's buffers (DB_DBT_USERMEM, its own memory). */
	DBT	 key1, key2, data1, data2, compressed;
	DBT	 del_key, del_data;
	/* ... and its position in them; cleared at every reset. */
	DBT	*prevKey, *prevData, *currentKey, *currentData;
	uint8_t	*compcursor, *compend, *prevcursor, *prev2cursor;
	/* The decoded run and the pair position (bt_compress_cursor.cpp). */
	struct __bam_cstate *cstate;
	/*
	 * The page of the position kept pinned, unlatched, between calls
	 * (its lock stays held as before), or NULL (bt_cursor.cpp).
	 */
	struct __db_page *kept;
	/*
	 * 1 when kept is a page of the handle's read-only mapping rather
	 * than a cache buffer: nothing is pinned, and the page is read
	 * without a get only while the mapping serves gets
	 * (__memp_fmapped_valid).  Set and cleared with kept.
	 */
	uint8_t kept_mapped;
	/*
	 * The index of the kept leaf at which a scan's unlatched step next
	 * warms the leaf it reaches after this one (__bam_scan_prefetch), or
	 * BT_WARM_NONE; set as the scan enters the leaf.  Only a hint: a
	 * stale value costs a warm-up at the wrong time, never an answer.
	 */
	db_indx_t warm_at;
#define	BT_WARM_NONE		((db_indx_t)0xffff)
	/*
	 * The cache bucket of page warm_pgno, the leaf a scan warms next,
	 * as its first warm-up step found it (__memp_fprefetch_bucket), for
	 * the later steps; a hint as warm_at is.
	 */
	struct __db_mpool_bucket *warm_hp;
	db_pgno_t warm_pgno;
	/*
	 * The same for page ahead_pgno, the leaf after warm_pgno, whose
	 * bucket an unlatched scan warms before it enters warm_pgno.
	 */
	struct __db_mpool_bucket *ahead_hp;
	db_pgno_t ahead_pgno;
	/*
	 * The leaf the cursor's last step onto a neighbouring leaf that the
	 * cache did not hold read in from the file, PGNO_INVALID before any:
	 * the next such step names that leaf's buffer as the one to reuse
	 * (__memp_page_get_reuse), so that a scan larger than the cache
	 * evicts the leaves it read itself and leaves the others cached.  A
	 * hint: the cache takes the buffer only while it still holds that
	 * page, clean and unpinned.
	 */
	db_pgno_t read_pgno;
	/*
	 * P_OVERHEAD of the handle, set with ovflsize (__bamc_reset) for the
	 * unlatched step within a leaf; 0 until then.
	 */
	db_indx_t pg_overhead;
	/*
	 * A plain get's route past the root and the root's children
	 * (BT_OPT_ROUTE, bt_search_opt.cpp), or NULL.  The cursor's own: only
	 * the thread that holds the cursor reads or rebuilds it.
	 */
	struct __bt_opt_route *opt_route;

	/*
	 * The two page images of a child split (bt_split.cpp), kept for the
	 * cursor's next split: a load splits every few dozen puts, and a
	 * fresh block is filled on allocation and again on free.  Its
	 * bytes mean nothing between splits; the cursor's own.
	 */
	uint8_t *split_images;
	uint32_t split_images_size;

#define	C_DELETED		0x0001	/* The item is marked deleted. */
#define	C_RECNUM		0x0002	/* The tree keeps record counts. */
#define	C_RENUMBER		0x0004	/* Record numbers shift. */
#define	C_COMPRESS_MODIFIED	0x0008	/* Of the compressed cursor. */
#define	C_CHUNK_STALE		0x0010	/* Another cursor changed the item. */
	uint32_t flags;
};
typedef struct __bt_cursor BT_CURSOR;

#define	BT_CURSOR_OF(dbc)	((BT_CURSOR *)(dbc)->internal)

/* Page-type and position helpers. */
#define	P_INDX_STEP(pg)		(TYPE(pg) == P_LBTREE ? 2U : 1U)
#define	IS_DUPLICATE(dbc, pg, i, j)					\
	(P_INP((dbc)->dbp, pg)[i] == P_INP((dbc)->dbp, pg)[j])
#define	GET_BLEAF(dbp, pg, i)						\
	((BLEAF *)((uint8_t *)(pg) + P_INP(dbp, pg)[i]))
#define	GET_BINTERNAL(dbp, pg, i)					\
	((BINTERNAL *)((uint8_t *)(pg) + P_INP(dbp, pg)[i]))
#define	GET_RINTERNAL(dbp, pg, i)					\
	((RINTERNAL *)((uint8_t *)(pg) + P_INP(dbp, pg)[i]))
#define	GET_BOVFLREF(dbp, pg, i)					\
	((BOVFLREF *)((uint8_t *)(pg) + P_INP(dbp, pg)[i]))
/* Size of a leaf item with its index slot. */
#define	BLEAF_PSIZE_SLOT(len)	(BLEAF_PSIZE(len) + 2U)
#define	BOVFLREF_PSIZE_SLOT	(BOVFLREF_SIZE + 2U)

/* The insert codes of __bam_item_put's flags word. */
#define	BI_DELETED		0x01	/* Store the data marked deleted. */

/*
 * The cursor operation codes (one numbering for DBcursor->get, ->put,
 * DB->get and DB->put); the public header defines the same values.
 */
#ifndef DB_AFTER
#define	DB_AFTER		1
#define	DB_APPEND		2
#define	DB_BEFORE		3
#define	DB_CONSUME		4
#define	DB_CONSUME_WAIT		5
#define	DB_GET_BOTH		8
#define	DB_GET_BOTH_RANGE	10
#define	DB_GET_RECNO		11
#define	DB_JOIN_ITEM		12
#define	DB_KEYFIRST		13
#define	DB_KEYLAST		14
#define	DB_NEXT_DUP		17
#define	DB_NEXT_NODUP		18
#define	DB_NODUPDATA		19
#define	DB_NOOVERWRITE		20
#define	DB_OVERWRITE_DUP	22
#define	DB_POSITION		23
#define	DB_PREV_DUP		25
#define	DB_PREV_NODUP		26
#define	DB_SET_RANGE		28
#define	DB_SET_RECNO		29
#endif
#ifndef DB_OPFLAGS_MASK
#define	DB_OPFLAGS_MASK		0x000000ff	/* The code's byte. */
#endif

/*
 * Operation codes this layer uses that callers of the public interface
 * never pass.
 */
#define	DB_GET_BOTH_ONWARD	9
#define	DB_SET_FLOOR		31
#define	DB_GET_BOTH_FLOOR	32

/* The page is full: the caller splits and tries again. */
#define	DB_PAGE_FULL		(-30896)

/* Curadj modes (bt_curadj.cpp and its recovery). */
typedef enum {
	CA_SHIFT = 1,
	CA_INTO_DUPS = 2,
	CA_RSPLIT = 3,
	CA_SPLIT = 4,
	/* Compaction moved items of from_pgno to to_pgno (bt_compact.h). */
	CA_MERGE = 5
} db_ca_mode;

/* The overflow threshold of a page size, page overhead and key count. */
#define	BT_OVFLSIZE(pgsize, overhead, minkey)				\
	((db_indx_t)(((uint32_t)(pgsize) - (uint32_t)(overhead)) /	\
	    ((uint32_t)(minkey) * 2U) - 10U))

#ifdef __cplusplus
extern "C" {
#endif

/* -------------------------------------------------------------------------
 * Settings (bt_method.cpp).
 */
int	__bam_handle_init(DB *dbp);
int	__bam_handle_close(DB *dbp);
void	__bam_flags_map(DB *dbp, uint32_t *flagsp, uint32_t *outflagsp);
void	__ram_flags_map(DB *dbp, uint32_t *flagsp, uint32_t *outflagsp);
int	__bam_flags_set(DB *dbp, uint32_t *flagsp);
int	__ram_flags_set(DB *dbp, uint32_t *flagsp);
void	__bam_copy_settings(DB *src, DB *dst);

/* -------------------------------------------------------------------------
 * Open, metadata page, comparison, page filters (bt_open.cpp).
 */
int	__bam_open_tree(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, db_pgno_t meta_pgno, uint32_t flags);
int	__bam_meta_check(DB *dbp, const char *name, DB_BTREE_META *meta);
int	__bam_read_meta(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    db_pgno_t meta_pgno, uint32_t flags);
int	__bam_create_file_pages(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    DB_FH *fhp, const char *name);
int	__bam_create_subdb_pages(DB *mdbp, DB *dbp, DB_THREAD_INFO *ip,
	    DB_TXN *txn);
void	__bam_build_meta(DB *dbp, DB_BTREE_META *meta, db_pgno_t pgno,
	    const DB_LSN *lsnp);
int	__bam_page_check(DB *dbp, db_pgno_t pgno, PAGE *h);
int	__bam_swap_metadata(ENV *env, PAGE *pg);
int	__bam_compare_default(DB *dbp, const DBT *a, const DBT *b);
size_t	__bam_prefix_default(DB *dbp, const DBT *a, const DBT *b);
int	__bam_compare_item(DBC *dbc, const DBT *key, PAGE *pg,
	    uint32_t indx, int (*func)(DB *, const DBT *, const DBT *),
	    int *cmpp);
/* A plain DB->get that reads its leaf without the latch (bt_search_opt.cpp). */
int	__bam_opt_get(DBC *dbc, const DBT *key, DBT *data, int *donep);
void	__bam_opt_route_free(ENV *env, struct __bt_opt_route *route);
void	__bam_opt_copies_free(ENV *env, struct __bt_opt_copies *copies);
/* A page's index array and item heads lie inside it (bt_compare.cpp). */
/* The overflow threshold of a handle for minimum key count minkey. */
db_indx_t __bam_ovflsize(DB *dbp, uint32_t minkey);

/*
 * Prefix compression: the run format and its default pair encoding
 * (bt_compress.cpp), the compressed cursor's state (bt_compress_cursor.cpp).
 */
int	__bam_prefix_compress(DB *dbp, const DBT *prevkey,
	    const DBT *prevdata, const DBT *key, const DBT *data, DBT *dest);
int	__bam_prefix_decompress(DB *dbp, const DBT *prevkey,
	    const DBT *prevdata, DBT *compressed, DBT *destkey,
	    DBT *destdata);
int	__bam_compressed_dup_compare(DB *dbp, const DBT *a, const DBT *b);
int	__bam_compressed_item(const DBT *buf, DBT *item, uint32_t *headp);
int	__bam_compressed_copy_dbt(DB *dbp, DBT *dest, const void *bytes,
	    uint32_t len);
int	__bam_compressed_length_prefix(DB *dbp, const DBT *data, DBT *dest);
void	__bamc_compressed_free(BT_CURSOR *cp);
void	__bamc_compressed_clear(BT_CURSOR *cp);
int	__bamc_compressed_dup(DBC *orig, DBC *copy, uint32_t flags);
int	__bam_compressed_count_records(DBC *dbc, db_recno_t *keysp,
	    db_recno_t *pairsp);

/* -------------------------------------------------------------------------
 * Key search and the stack (bt_search.cpp).
 */
int	__bam_search_key(DBC *dbc, db_pgno_t root_pgno, const DBT *key,
	    uint32_t flags, int slevel, db_recno_t *recnop, int *exactp);
int	__bam_fetch_root(DBC *dbc, db_pgno_t root_pgno, int slevel,
	    uint32_t flags, int *stackp);
/* Called with each internal page an unlatched search reads (tests). */
extern void (*__bam_opt_hook)(DBC *dbc, PAGE *h);
/* The optimistic descent of a key search to its leaf (bt_search_opt.cpp). */
int	__bam_opt_search_leaf(DBC *dbc, db_pgno_t root_pgno, const DBT *key,
	    db_lockmode_t mode, db_pgno_t *leafp, DB_LOCK *lockp, int *foundp);
int	__bam_stack_release(DBC *dbc, uint32_t flags);
int	__bam_stack_grow(ENV *env, BT_CURSOR *cp);
int	__bam_stack_enter(DBC *dbc, PAGE *pg, uint32_t indx, DB_LOCK lock,
	    db_lockmode_t mode);
int	__bam_stack_push(DBC *dbc, PAGE *pg, uint32_t indx, DB_LOCK lock,
	    db_lockmode_t mode);
int	__bam_stack_record(DBC *dbc, PAGE *pg, uint32_t indx);
void	__bam_stack_pop(BT_CURSOR *cp);
void	__bam_stack_clear(BT_CURSOR *cp);

/* -------------------------------------------------------------------------
 * Cursor set-up, positioning and get (bt_cursor.cpp).
 */
int	__bamc_setup(DBC *dbc, DBTYPE dbtype);
int	__bamc_reset(DBC *dbc);
int	__bamc_reset_reused(DBC *dbc);
int	__bamc_free(DBC *dbc);
int	__bamc_clone(DBC *orig, DBC *copy, uint32_t flags);
int	__bamc_compare_positions(DBC *dbc, DBC *other, int *resultp);
int	__bamc_dup_count(DBC *dbc, db_recno_t *countp);
int	__bamc_recno_of_current(DBC *dbc, DBT *data);
int	__bamc_get(DBC *dbc, DBT *key, DBT *data, uint32_t op,
	    db_pgno_t *pgnop);
int	__bamc_search(DBC *dbc, db_pgno_t root_pgno, const DBT *key,
	    uint32_t op, int *exactp);
int	__bamc_step_next(DBC *dbc, int initial_move, int deleted_ok);
int	__bamc_step_prev(DBC *dbc);
/* A DB_NEXT or DB_PREV that stays on the cursor's page, when it can. */
/*
 * Where an in-place step of __bamc_step_on_page started, to settle it
 * once the items are returned (__bamc_step_settle).
 */
typedef struct __bt_step_undo {
	db_pgno_t pgno;
	db_indx_t indx;
	int	 crossed;	/* Moved to the neighbouring leaf. */
	DB_LOCK	 lock;		/* The lock of pgno, when crossed. */
} BT_STEP_UNDO;
int	__bamc_step_on_page(DBC *dbc, uint32_t op, BT_STEP_UNDO *undo,
	    int *movedp);
int	__bamc_step_settle(DBC *dbc, BT_STEP_UNDO *undo, int failed);
/* The same move on the kept page, read without its latch. */
int	__bamc_step_unlatched(DBC *dbc, uint32_t op, DBT *key, DBT *data,
	    int *donep);
/* A scan's get: that move, else the latched one of __dbc_get_scan. */
int	__bamc_scan_step(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
/* The same for flags of exactly DB_NEXT, or DB_PREV. */
int	__bamc_scan_next(DBC *dbc, DBT *key, DBT *data);
int	__bamc_scan_prev(DBC *dbc, DBT *key, DBT *data);
/* DBcursor->get of a B-tree cursor: a plain scan's step, else __dbc_get_pp. */
int	__bamc_get_pp(DBC *dbc, DBT *key, DBT *data, uint32_t flags);
/* Called with the page before the reads (0) and after the copies (1). */
extern void (*__bamc_unlatched_hook)(DBC *dbc, PAGE *pg, int copied);
void	__bam_page_prefetch(DB *dbp, PAGE *pg);
void	__bam_put_leaf_prefetch(DB *dbp, const PAGE *h);
void	__bam_scan_prefetch(DBC *dbc, db_pgno_t next, uint32_t pos,
	    uint32_t nent);
int	__bamc_prev_into_dups(DBC *dbc);
int	__bamc_find_data(DBC *dbc, DBT *data, uint32_t op);
int	__bamc_get_both_onward(DBC *dbc, DBT *data);
int	__bamc_get_floor(DBC *dbc, DBT *key, DBT *data);
int	__bamc_dup_root(DBC *dbc, db_pgno_t *pgnop);
/* Take or give up the cursor's position (lock coupling). */
int	__bamc_acquire(DBC *dbc, db_pgno_t pgno, db_lockmode_t mode);
int	__bamc_discard(DBC *dbc);
/* Whether page locks apply to the cursor; the lock mode of its moves. */
static inline int
__bamc_std_locking(const DBC *dbc)
{
	return (!(dbc->flags & DBC_OPD) && !F_ISSET(dbc->env, ENV_CDB) &&
	    dbc->env->lk_handle != NULL);
}
db_lockmode_t __bamc_move_mode(DBC *dbc);
/*
 * Whether a key search with these arguments may descend without latches
 * (bt_search_opt.cpp says when), through views of the cache
 * (__bam_opt_usable) or pages of a read-only mapping.  Inline: every search asks, and a get's
 * constant arguments fold most of the tests away.  SR_STACK (a put's)
 * keeps the path only in a tree with record counts, which this excludes:
 * elsewhere a put's search, too, keeps the leaf alone.
 */
static inline __attribute__((always_inline)) int
__bam_opt_search_usable(DBC *dbc, uint32_t flags, int slevel,
    db_recno_t *recnop, int (*func)(DB *, const DBT *, const DBT *))
{
	return (dbc->dbtype == DB_BTREE && recnop == NULL &&
	    slevel <= LEAF_LEVEL && func == __bam_compare_default &&
	    !FLD_ISSET(flags, ~(uint32_t)(SR_READ | SR_WRITE | SR_DELNO |
	    SR_DUPFIRST | SR_DUPLAST | SR_EXACT | SR_PAST_END | SR_STACK)) &&
	    !(dbc->flags & (DBC_OLD_LOG | DBC_DONTLOCK | DBC_RECOVER |
	    DBC_READ_UNCOMMITTED | DBC_SEARCH_LATCHED)) &&
	    !(BT_CURSOR_OF(dbc)->flags & C_RECNUM) &&
	    __bamc_std_locking(dbc));
}

/* The same, its pages read through views of the cache. */
static inline __attribute__((always_inline)) int
__bam_opt_usable(DBC *dbc, uint32_t flags, int slevel, db_recno_t *recnop,
    int (*func)(DB *, const DBT *, const DBT *))
{
	return (__bam_opt_search_usable(dbc, flags, slevel, recnop, func) &&
	    __memp_opt_usable(dbc->dbp->cache_file));
}
/* Give up *lockp if it is set, and clear it. */
static inline int
__bam_lock_release(DBC *dbc, DB_LOCK *lockp)
{
	int ret;

	if (!LOCK_ISSET(*lockp))
		return (0);
	ret = __lock_release(dbc->env, lockp);
	LOCK_INIT(*lockp);
	return (ret);
}
/*
 * Whether the item at indx (the data item of a pair) is deleted.  Inline:
 * a bulk get asks it for every pair.
 */
static inline int
__bamc_is_deleted(DBC *dbc, PAGE *pg, uint32_t indx)
{
	if (TYPE(pg) == P_LBTREE)
		++indx;
	if (indx >= NUM_ENT(pg))
		return (0);
	return ((GET_BLEAF(dbc->dbp, pg, indx)->type & B_DELETED) != 0);
}

/* -------------------------------------------------------------------------
 * Cursor put, delete, close (bt_cput.cpp).
 */
int	__bamc_put(DBC *dbc, DBT *key, DBT *data, uint32_t op,
	    db_pgno_t *pgnop);
int	__bamc_close_position(DBC *dbc, db_pgno_t root_pgno, int *rmroot);
int	__bamc_keep_page(DBC *dbc);
int	__bamc_mark_deleted(DBC *dbc, uint32_t flags);
int	__bamc_upgrade_lock(DBC *dbc);
int	__bamc_remove_item(DBC *dbc);
int	__bamc_restack(DBC *dbc);
int	__bam_offdup_nonempty(DBC *dbc, db_pgno_t pgno);

/* -------------------------------------------------------------------------
 * Item insert and replace (bt_put.cpp).
 */
int	__bam_item_put(DBC *dbc, DBT *key, DBT *data, uint32_t op,
	    uint32_t flags);
int	__bam_item_replace(DBC *dbc, PAGE *pg, uint32_t indx, DBT *data,
	    uint32_t typeflag);
int	__bam_internal_replace(DBC *dbc, PAGE *pg, uint32_t indx,
	    DBT *hdr, DBT *data);

/* -------------------------------------------------------------------------
 * Bulk get (bt_bulk.cpp).
 */
int	__bamc_bulk_get(DBC *dbc, DBT *data, uint32_t flags);
int	__bam_bulk_ovfl_copy(DBC *dbc, uint32_t len, db_pgno_t pgno,
	    uint8_t *dest);
int	__bam_bulk_fill(DBC *dbc, db_pgno_t pgno, uint8_t *dbuf,
	    uint32_t *keyoff, uint32_t **offpp, uint8_t **dpp, uint32_t *spacep,
	    int no_dup);

/* -------------------------------------------------------------------------
 * Cursor adjustment (bt_curadj.cpp).
 */
int	__bam_cursors_mark_deleted(DB *dbp, db_pgno_t pgno, uint32_t indx,
	    int set, uint32_t *countp);
int	__bam_cursors_mark_deleted_by(DBC *dbc, db_pgno_t pgno,
	    uint32_t indx, uint32_t *countp);
int	__ram_cursors_on_root(DB *dbp, db_pgno_t root, int *foundp);
int	__bam_cursors_shift_index(DBC *dbc, db_pgno_t pgno, uint32_t indx,
	    int32_t adjust);
int	__bam_cursors_move_to_dups(DBC *dbc, uint32_t first, db_pgno_t fpgno,
	    uint32_t fi, db_pgno_t tpgno, uint32_t ti);
int	__bam_cursor_enter_dups(DB *dbp, DBC *dbc, uint32_t first,
	    db_pgno_t tpgno, uint32_t ti);
int	__bam_cursors_undo_dup_move(DB *dbp, uint32_t first,
	    db_pgno_t fpgno, uint32_t fi, uint32_t ti);
int	__bam_cursors_reverse_split(DBC *dbc, db_pgno_t fpgno,
	    db_pgno_t tpgno);
int	__bam_cursors_split(DBC *dbc, db_pgno_t ppgno, db_pgno_t lpgno,
	    db_pgno_t rpgno, uint32_t split_indx, int cleft);
int	__bam_cursors_undo_split(DB *dbp, db_pgno_t frompgno,
	    db_pgno_t topgno, db_pgno_t lpgno, uint32_t split_indx);
/*
 * The walk under the adjusters: fn on every open cursor of every handle of
 * dbp's file, under the handle-list mutex and each handle's mutex.
 */
typedef int (*BAM_CURADJ_FN)(DBC *dbc, BT_CURSOR *cp, void *arg);
int	__bam_curadj_walk(DB *dbp, DB_TXN *my_txn, BAM_CURADJ_FN fn,
	    void *arg, int *foundp);

/* -------------------------------------------------------------------------
 * Item delete and page removal (bt_delete.cpp).
 */
int	__bam_item_delete(DBC *dbc, PAGE *pg, uint32_t indx);
int	__bam_item_is_chain(DB *dbp, PAGE *pg, uint32_t indx);
int	__bam_adjust_index(DBC *dbc, PAGE *pg, uint32_t indx,
	    uint32_t indx_copy, int is_insert);
int	__bam_delete_pages(DBC *dbc, int use_top, uint32_t flags);
int	__bam_relink_siblings(DBC *dbc, PAGE *pg, PAGE *otherp,
	    db_pgno_t new_pgno);
int	__bam_parent_update(DBC *dbc, PAGE *pg);
/*
 * A root with one child takes its child's place (a removal that could
 * not latch the child at once leaves that to a later call).
 */
int	__bam_collapse_root(DBC *dbc, int root_nowait);
/* Flags of __bam_delete_pages. */
#define	BTD_FIX_PARENT	0x1	/* Rewrite separators above the top. */
#define	BTD_UNLINK_LEAF	0x2	/* Unlink an emptied leaf first. */
/*
 * The bytes the item at indx takes in its page's data area (its slot not
 * counted), by the page's type; an item that does not lie inside the page
 * or has an unknown type is the page-format error.
 */
int	__bam_item_size(DB *dbp, PAGE *pg, uint32_t indx, uint32_t *sizep);

/* -------------------------------------------------------------------------
 * Splits (bt_split.cpp).
 */
int	__bam_split_tree(DBC *dbc, void *arg, db_pgno_t *root_pgnop);
int	__bam_split_root_page(DBC *dbc, BT_STACK_ENTRY *cp);
int	__bam_split_child_page(DBC *dbc, BT_STACK_ENTRY *pp,
	    BT_STACK_ENTRY *cp);
int	__bam_root_fill_btree(DBC *dbc, PAGE *rootp, uint32_t split,
	    PAGE *lp, PAGE *rp);
int	__bam_root_fill_recno(DBC *dbc, PAGE *rootp, PAGE *lp, PAGE *rp);
uint32_t __bam_sep_len(DBC *dbc, const BLEAF *a, const BLEAF *b);
int	__bam_parent_insert(DBC *dbc, BT_STACK_ENTRY *parent, uint32_t split,
	    PAGE *lchild, PAGE *rchild, uint32_t flags);
int	__bam_split_point(DBC *dbc, BT_STACK_ENTRY *cp, PAGE *lp, PAGE *rp,
	    db_indx_t *splitret);
int	__bam_copy_items(DB *dbp, PAGE *pp, PAGE *cp, uint32_t nxt,
	    uint32_t stop);
/* Flags of __bam_parent_insert. */
#define	BPI_CHECK_ONLY		0x1	/* Only test for room. */
#define	BPI_NO_COUNT		0x2	/* Leave the left entry's count. */
#define	BPI_NOLOGGING		0x4	/* The split record carries the entry. */
#define	BPI_REPLACE_OLD		0x8	/* Replace the entry after the index. */
/* A root at this level refuses to split: levels are one byte. */
#define	BT_MAX_LEVEL		255

/* -------------------------------------------------------------------------
 * Record numbers (bt_rsearch.cpp).
 */
int	__bam_search_recno(DBC *dbc, db_recno_t *recnop, uint32_t flags,
	    int stop, int *exactp);
int	__bam_stack_adjust_counts(DBC *dbc, int32_t adjust);
int	__bam_tree_record_count(DBC *dbc, db_recno_t *countp);
db_recno_t __bam_page_record_total(DB *dbp, PAGE *pg);
/*
 * The record count of a page as the root keeps it: an internal page's
 * total in its prev_pgno field (internal pages have no siblings), the
 * pairs of a B-tree leaf, the items of any other page.
 */
#define	BT_IS_INTERNAL(pg)						\
	(TYPE(pg) == P_IBTREE || TYPE(pg) == P_RECNO_INTERNAL)
#define	BT_PAGE_NRECS(pg)						\
	(BT_IS_INTERNAL(pg) ? PREV_PGNO(pg) :				\
	TYPE(pg) == P_LBTREE ? (uint32_t)NUM_ENT(pg) / 2U :		\
	(uint32_t)NUM_ENT(pg))

/* -------------------------------------------------------------------------
 * The log records' writers, readers and argument records,
 * and their recovery: btree/bt_rec.h, included at the end of this file.
 */

/* -------------------------------------------------------------------------
 * Recno (bt_recno.cpp).  __ram_cursors_adjust renumbers the cursors of
 * the file after an insert or delete of an RCURADJ_* kind (bt_rec.h).
 */
int	__ram_cursors_adjust(DBC *dbc, uint32_t kind, uint32_t *countp);
int	__ram_open_tree(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn,
	    const char *name, db_pgno_t meta_pgno, uint32_t flags);
int	__ram_append_record(DBC *dbc, DBT *key, DBT *data);
int	__ram_flush_source(DB *dbp);
int	__ramc_get(DBC *dbc, DBT *key, DBT *data, uint32_t op,
	    db_pgno_t *pgnop);
int	__ramc_store(DBC *dbc, DBT *key, DBT *data, uint32_t op,
	    db_pgno_t *pgnop);
int	__ramc_remove(DBC *dbc, uint32_t flags);
int	__ram_recno_from_key(DBC *dbc, const DBT *key, db_recno_t *recnop,
	    int can_create);

/* -------------------------------------------------------------------------
 * Compaction (bt_compact.cpp): DB->compact.
 */
int	__db_compact_pp(DB *dbp, DB_TXN *txn, DBT *start, DBT *stop,
	    void *c_data, uint32_t flags, DBT *end);

/* -------------------------------------------------------------------------
 * Statistics, key range, walk (bt_stat.cpp).
 */
int	__bam_key_range_estimate(DBC *dbc, DBT *key, struct __key_range *kp,
	    uint32_t flags);
int	__bam_tree_walk(DBC *dbc, db_lockmode_t mode, db_pgno_t root,
	    int (*callback)(DBC *, PAGE *, void *, int *), void *cookie);
int	__bam_stat_page(DBC *dbc, PAGE *h, void *cookie, int *releasedp);
/* *spp receives a BT_STATISTICS the caller frees with __os_ufree. */
int	__bam_stat_collect(DBC *dbc, void *spp, uint32_t flags);
int	__bam_stat_report(DBC *dbc, uint32_t flags);
void	__bam_cursor_report(DBC *dbc);

/* The B-tree steps of DB->upgrade (btree/bt_upgrade.cpp). */
int	__bam_upgrade_meta_to_v7(DB *dbp, const char *real_name,
	    uint8_t *buf);
int	__bam_upgrade_meta_to_v8(DB *dbp, const char *real_name,
	    uint32_t flags, DB_FH *fhp, PAGE *h, int *dirtyp);
int	__bam_upgrade_leaf_dups(DB *dbp, const char *real_name,
	    uint32_t flags, DB_FH *fhp, PAGE *h, int *dirtyp);

/* -------------------------------------------------------------------------
 * Freeing a tree's pages (bt_truncate.cpp): the page callbacks of the
 * walk, the removal of a subdatabase's pages and DB->truncate.
 */
int	__db_reclaim_page_callback(DBC *dbc, PAGE *h, void *cookie,
	    int *releasedp);
int	__db_truncate_page_callback(DBC *dbc, PAGE *h, void *cookie,
	    int *releasedp);
int	__bam_free_all_pages(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn);
int	__bam_truncate_tree(DBC *dbc, uint32_t *countp);

#ifdef __cplusplus
}
#endif
#include "btree/bt_rec.h"

#endif /* !KDB_BTREE_BTREE_H */
