/*
 * verify/db_vrfy.h --
 *	Verification, salvage and printing: DB->verify and its salvage, the
 *	dump text format and DB->dump, the page printers and the printers of
 *	flags, names and bytes every statistics report uses.
 *
 *	Files:
 *	  db_vrfy.cpp          DB->verify: argument checks, the per-file
 *	                       driver, page reads, feedback
 *	  db_vrfy_state.cpp    the verifier's state and its stores
 *	  db_vrfy_page.cpp     the page checks every access method shares,
 *	                       overflow pages and chains
 *	  db_vrfy_salvage.cpp  DB_SALVAGE: the salvage passes and output
 *	  db_dump.cpp          DB->dump and the dump text format
 *	  db_pr.cpp            flag words, access-method names, dump items
 *	  db_pr_bytes.cpp      raw bytes and lock-mode names
 *	  db_pr_page.cpp       page and handle printing, __db_dumptree
 *	The access methods' own checks and salvage are btree/bt_verify.cpp,
 *	btree/bt_compress_salvage.cpp, hash/hash_verify.cpp and
 *	qam/qam_verify.cpp.
 *
 *	The verifier's private state for one run of DB->verify: what the page
 *	pass learned about each page (VRFY_PAGEINFO), the pages each page
 *	points to (VRFY_CHILDINFO), how often each page was reached (the page
 *	set), and the operations the page, overflow and B-tree checks share.
 *	The stores are unnamed B-tree databases of the engine, kept in the
 *	buffer pool like any database (db_vrfy_state.cpp), keyed by the page
 *	number's host bytes in byte-string order, the order salvage output
 *	follows.
 *	Every page the checks look at is a private copy read from the file,
 *	converted to host order; nothing on it is trusted.
 */
#ifndef KDB_VERIFY_DB_VRFY_H
#define KDB_VERIFY_DB_VRFY_H

#include <cstring>
#include <set>
#include <vector>

/*
 * A page that cannot be examined further (internal; folded to BAD).  The
 * hash and queue verifiers call it DB_VERIFY_HALT.
 */
#define	DB_VERIFY_STOP_PAGE	(-30885)
#define	DB_VERIFY_HALT		DB_VERIFY_STOP_PAGE

/*
 * Internal DB->verify flag: the run is for one partition file of a
 * partitioned database; salvage then writes neither a header nor a
 * footer of its own (the master's run writes one of each).
 */
#define	DB_VERIFY_PARTITION_MEMBER	0x00040000

/* VRFY_STATE flags. */
#define	VS_PRINT_TEXT		0x01
#define	VS_OTHER_HEADER_DUE	0x02
#define	VS_OTHER_FOOTER_DUE	0x04
#define	VS_HAS_SUBDBS		0x08
#define	VS_LEAF_CHAIN_BROKEN	0x10
#define	VS_QUEUE_META_SEEN	0x20
#define	VS_ORDER_ONLY		0x40	/* Page infos are not kept. */
#define	VS_SECTIONS_MIXED	0x80	/* Compressed and plain databases:
					   dup order is checked per tree. */
#define	VS_SEEN_COMPRESSED	0x100	/* Salvage: a compressed database, */
#define	VS_SEEN_PLAIN		0x200	/* and a plain one. */

/* VRFY_PAGEINFO flags. */
#define	PI_DUPS_OUT_OF_ORDER	0x0001
#define	PI_CHECKSUMMED		0x0002
#define	PI_DUPS_SEEN		0x0004
#define	PI_DUPSORT_SET		0x0008
#define	PI_PART_RANGE		0x0010
#define	PI_PART_CALLBACK	0x0020
#define	PI_RECNUM_SET		0x0040
#define	PI_SUBDB_SET		0x0080
#define	PI_PARTLY_CHECKED	0x0100
#define	PI_ZERO_PAGE		0x0200
#define	PI_FIXED_LENGTH		0x0400
#define	PI_RECNO_TREE		0x0800
#define	PI_RENUMBER_SET		0x1000
#define	PI_OVERFLOW_LEAF_SEEN	0x2000
#define	PI_COMPRESSED		0x4000

/* Child kinds. */
#define	CHILD_DUPLICATE		1
#define	CHILD_OVERFLOW		2
#define	CHILD_RECNO		3

/* Flags of the structure walk (beside the DB->verify flags). */
#define	SUBTREE_DUPS_OK		0x0200
#define	SUBTREE_IN_DUPSET	0x0400
#define	SUBTREE_DUPS_SORTED	0x0800
#define	SUBTREE_RECNO		0x1000
#define	SUBTREE_OVERFLOW_FROM_LEAF 0x2000
#define	SUBTREE_COUNT_RECORDS	0x4000
#define	SUBTREE_FIXED_LENGTH	0x8000
#define	SUBTREE_TOP		0x10000

/* Deepest tree the walk descends: levels are one byte. */
#define	VRFY_MAX_DEPTH		255

typedef struct __vrfy_pageinfo {
	uint8_t	 type;
	uint8_t	 bt_level;
	uint32_t pgno;
	uint32_t prev_pgno;
	uint32_t next_pgno;
	uint32_t root;
	uint32_t free;
	uint16_t entries;
	uint32_t rec_cnt;
	uint32_t re_pad;
	uint32_t re_len;
	uint32_t bt_minkey;
	uint32_t h_ffactor;
	uint32_t h_nelem;
	uint32_t refcount;
	uint32_t olen;
	uint32_t flags;
	/* The active list and its holders: meaningless when stored. */
	struct __vrfy_pageinfo *next, *prev;
	uint32_t pi_refcount;
} VRFY_PAGEINFO;

typedef struct __vrfy_childinfo {
	uint32_t pgno;
	uint32_t type;
	uint32_t nrecs;
	uint32_t tlen;
	uint32_t refcnt;
} VRFY_CHILDINFO;

typedef struct __vrfy_state {
	DB_THREAD_INFO *thread_info;	/* Of the calling thread; may be NULL. */
	DB	*pgdbp;			/* Page-info records. */
	DB	*cdbp;			/* Child lists. */
	VRFY_PAGEINFO *activepips;	/* Records handed out. */
	DB	*pgset;			/* How often each page was reached. */
	DB	*salvage_pages;		/* Salvage marks, while salvaging. */
	int	 deferred_ret;		/* First failed release of a record. */
	std::set<uint32_t> path;	/* Pages on the walk's current path. */
	void	*handle;		/* Salvage output. */
	int	(*callback)(void *, const void *);
	DB_FH	*fhp;			/* The verified file. */
	uint32_t pgsize;		/* Its page size. */
	uint32_t last_pgno;
	uint32_t pages_left;
	uint32_t prev_pgno, next_pgno;	/* Leaf chain. */
	uint8_t	 leaf_type;
	uint32_t depth;			/* Of the structure walk. */
	uint32_t flags;
	/* The queue's settings, from its meta page. */
	uint32_t q_re_pad, q_re_len, q_rec_page, q_page_ext;
	uint32_t q_first_recno, q_cur_recno;
	std::vector<uint32_t> q_extra_extents;	/* Extents found outside
						   the record range. */
	const char *name;		/* The resolved file name. */
	/*
	 * The caller's compression functions and duplicate comparison,
	 * taken before a database of the file installs its own settings.
	 */
	int	cmp_saved;
	int	(*cmp_compress)(DB *, const DBT *, const DBT *, const DBT *,
		    const DBT *, DBT *);
	int	(*cmp_decompress)(DB *, const DBT *, const DBT *, DBT *,
		    DBT *, DBT *);
	int	(*cmp_dup)(DB *, const DBT *, const DBT *);
} VRFY_STATE;

/* Salvage marks. */
#define	SALVAGE_MARK_DONE	1
#define	SALVAGE_MARK_DUP_LEAF	2
#define	SALVAGE_MARK_BTREE_INTERNAL 3
#define	SALVAGE_MARK_OVERFLOW	4
#define	SALVAGE_MARK_RECNO_LEAF	8

/* Salvage flags. */
#define	SALVAGE_SKIP_FIRST_KEY	0x80
#define	SALVAGE_KEY_UNKNOWN	0x100

/* Messages of the checks: silent while salvaging. */
#define	EPRINT(flags, args) do {					\
	if (!((flags) & DB_SALVAGE))					\
		__db_errx args;						\
} while (0)

#define	IS_VALID_PGNO(vdp, p)	((p) <= (vdp)->last_pgno)

/*
 * The result of one check in a routine that goes on past a bad result:
 * DB_VERIFY_BAD sets *isbadp and gives 0; any other result is handed
 * back for the caller to end on.
 */
static inline int
__db_vrfy_note(int ret, int *isbadp)
{
	if (ret != DB_VERIFY_BAD)
		return (ret);
	*isbadp = 1;
	return (0);
}

/* State and stores (verify/db_vrfy_state.cpp). */
int	__db_vrfy_state_create(ENV *env, DB_THREAD_INFO *ip, uint32_t pgsize,
	    VRFY_STATE **vdpp);
int	__db_vrfy_state_destroy(ENV *env, VRFY_STATE *vdp);
int	__db_vrfy_pageinfo_alloc(ENV *env, VRFY_PAGEINFO **pipp);
int	__db_vrfy_pageinfo_get(VRFY_STATE *vdp, db_pgno_t pgno,
	    VRFY_PAGEINFO **pipp);
int	__db_vrfy_pageinfo_put(ENV *env, VRFY_STATE *vdp, VRFY_PAGEINFO *pip);
int	__db_vrfy_pageinfo_copy(VRFY_STATE *vdp, db_pgno_t pgno,
	    VRFY_PAGEINFO *out);
int	__db_vrfy_pgset_create(ENV *env, DB_THREAD_INFO *ip, uint32_t pgsize,
	    DB **dbpp);
int	__db_vrfy_pgset_count(DB *dbp, DB_THREAD_INFO *ip, db_pgno_t pgno,
	    int *countp);
int	__db_vrfy_pgset_addref(DB *dbp, DB_THREAD_INFO *ip, db_pgno_t pgno);
int	__db_vrfy_pgset_iterate(DBC *dbc, db_pgno_t *pgnop);
int	__db_vrfy_pgset_close(ENV *env, DB *dbp);
int	__db_vrfy_pgset_visit(DB *dbp, DB_THREAD_INFO *ip, db_pgno_t pgno,
	    int *firstp);
int	__db_vrfy_pgset_count_main(VRFY_STATE *vdp, db_pgno_t pgno,
	    int *countp);
int	__db_vrfy_pgset_addref_main(VRFY_STATE *vdp, db_pgno_t pgno);
int	__db_vrfy_child_cursor_open(VRFY_STATE *vdp, DBC **dbcp);
int	__db_vrfy_child_first(DBC *dbc, db_pgno_t pgno, VRFY_CHILDINFO **cipp);
int	__db_vrfy_child_next(DBC *dbc, VRFY_CHILDINFO **cipp);
int	__db_vrfy_child_cursor_close(DBC *dbc);
int	__db_vrfy_child_add(VRFY_STATE *vdp, db_pgno_t parent,
	    const VRFY_CHILDINFO *cip);
int	__db_vrfy_child_update(DBC *dbc, VRFY_CHILDINFO *cip);
int	__db_vrfy_children(VRFY_STATE *vdp, db_pgno_t parent,
	    std::vector<VRFY_CHILDINFO> &out);
int	__db_salvage_marks_open(VRFY_STATE *vdp);
int	__db_salvage_marks_close(VRFY_STATE *vdp);
int	__db_salvage_next_pending(VRFY_STATE *vdp, DBC **dbcp,
	    db_pgno_t *pgnop, uint32_t *markp, int skip_overflow);

/*
 * One holder's reference to a page's record: get takes it (dropping one
 * held before), release or the end of the scope gives it back, the last
 * holder writing the record to the store.  A release that fails in a
 * destructor leaves its error in the state's deferred_ret, which the
 * driver returns.
 */
struct __vrfy_pipref {
	VRFY_STATE *vdp;
	VRFY_PAGEINFO *pip;

	__vrfy_pipref() : vdp(NULL), pip(NULL) {}
	~__vrfy_pipref() { (void)release(); }
	__vrfy_pipref(const __vrfy_pipref &) = delete;
	__vrfy_pipref &operator=(const __vrfy_pipref &) = delete;
	int get(VRFY_STATE *state, db_pgno_t pgno);
	int release();
	VRFY_PAGEINFO *operator->() const { return (pip); }
	operator VRFY_PAGEINFO *() const { return (pip); }
};
typedef struct __vrfy_pipref VRFY_PIREF;

void	__db_vrfy_progress(DB *dbp, VRFY_STATE *vdp);
int	__db_vrfy_read_page(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
	    std::vector<uint8_t> &buf);
int	__db_vrfy_read_page_fh(DB *dbp, VRFY_STATE *vdp, DB_FH *fhp,
	    uint32_t pgno, std::vector<uint8_t> &buf);
int	__db_vrfy_overflow_read(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
	    uint32_t tlen, std::vector<uint8_t> &out);

/* Generic page checks (verify/db_vrfy_page.cpp). */
int	__db_vrfy_bad_page(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
	    uint32_t pgno, uint32_t flags);
int	__db_vrfy_free_page(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
	    uint32_t pgno, uint32_t flags);
int	__db_vrfy_page_header(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
	    uint32_t pgno, uint32_t flags);
int	__db_vrfy_item_offset(DB *dbp, const PAGE *h, uint32_t pgno,
	    uint32_t i, int item_check, uint32_t flags, uint32_t *himarkp,
	    uint32_t *offsetp);
int	__db_vrfy_dup_page_type(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
	    uint32_t flags);
int	__db_vrfy_wrong_type(DB *dbp, const VRFY_PAGEINFO *pip,
	    uint32_t pgno, const char *what, const char *subject,
	    uint32_t flags);
int	__db_vrfy_meta(DB *dbp, VRFY_STATE *vdp, const DB_META_HDR *meta,
	    uint32_t pgno, uint32_t flags);
int	__db_vrfy_overflow_header(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
	    uint32_t pgno, uint32_t flags);
int	__db_vrfy_overflow_chain(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
	    uint32_t tlen, uint32_t flags);
DBTYPE	__db_magic_to_type(uint32_t magic);

/* B-tree and recno checks (btree/bt_verify.cpp). */
/* Page printing (verify/db_pr_page.cpp; qam/qam_stat.cpp for a queue). */
int	__db_print_all_pages(DB *dbp, DB_TXN *txn, uint32_t flags);
int	__db_print_page_by_number(DB *dbp, DB_TXN *txn, db_pgno_t pgno);

/* Installs the compression settings of one database (btree/bt_verify.cpp). */
void	__bam_vrfy_settings(DB *dbp, VRFY_STATE *vdp, uint32_t mflags);
int	__bam_vrfy_meta_compressed(const PAGE *h);
int	__bam_vrfy_metapage(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
	    uint32_t pgno, uint32_t flags);
int	__bam_vrfy(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
	    uint32_t flags);
int	__ram_vrfy_leaf(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
	    uint32_t pgno, uint32_t flags);
int	__bam_vrfy_itemorder(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
	    uint32_t pgno, uint32_t nentries, int ovflok, int hasdups,
	    uint32_t flags);
int	__bam_vrfy_tree(DB *dbp, VRFY_STATE *vdp, uint32_t meta_pgno,
	    uint32_t flags);
int	__bam_vrfy_duptree(DB *dbp, VRFY_STATE *vdp, uint32_t root,
	    uint32_t flags);

/* Hash checks and salvage (hash/hash_verify.cpp). */
int	__ham_vrfy_metapage(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
	    uint32_t pgno, uint32_t flags);
int	__ham_vrfy(DB *dbp, VRFY_STATE *vdp, const PAGE *h, uint32_t pgno,
	    uint32_t flags);
int	__ham_vrfy_bucket_map(DB *dbp, VRFY_STATE *vdp, uint32_t meta_pgno,
	    uint32_t flags);
int	__ham_vrfy_item_hash(DB *dbp, VRFY_STATE *vdp, const HASH_METAPAGE *m,
	    uint32_t bucket, uint32_t pgno, uint32_t flags, ham_hash_fn fn);
int	__ham_vrfy_order_only(DB *dbp, VRFY_STATE *vdp, uint32_t meta_pgno,
	    uint32_t flags);
int	__ham_salvage_page(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
	    const PAGE *h, uint32_t flags);
int	__ham_collect_bucket_pages(DB *dbp, VRFY_STATE *vdp, uint32_t meta,
	    std::vector<uint32_t> &pages);

/* Queue checks and salvage (qam/qam_verify.cpp). */
int	__qam_vrfy_metapage(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
	    uint32_t pgno, uint32_t flags);
int	__qam_vrfy_datapage(DB *dbp, VRFY_STATE *vdp, const PAGE *h,
	    uint32_t pgno, uint32_t flags);
int	__qam_vrfy_pages(DB *dbp, VRFY_STATE *vdp, uint32_t flags);
int	__qam_vrfy_walk(DB *dbp, VRFY_STATE *vdp, uint32_t flags);
int	__qam_salvage_page(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
	    const PAGE *h, uint32_t flags);
int	__qam_collect_record_pages(DB *dbp, VRFY_STATE *vdp,
	    std::vector<uint32_t> &pages);

/* Salvage (marks: verify/db_vrfy_state.cpp; the rest verify/db_vrfy_salvage.cpp). */
int	__db_salvage_already_written(VRFY_STATE *vdp, uint32_t pgno);
int	__db_salvage_mark_written(VRFY_STATE *vdp, uint32_t pgno);
int	__db_salvage_mark_pending(VRFY_STATE *vdp, uint32_t pgno,
	    uint32_t mark);
int	__db_salvage_overflow_get(DB *dbp, VRFY_STATE *vdp, uint32_t pgno,
	    std::vector<uint8_t> &out, uint32_t flags);
int	__db_salvage_print_item(VRFY_STATE *vdp, const void *data,
	    uint32_t size);
int	__db_salvage_print_recno(VRFY_STATE *vdp, uint32_t recno);
int	__db_salvage_offpage_dups(DB *dbp, VRFY_STATE *vdp, uint32_t root,
	    const DBT *key, uint32_t flags);
int	__db_salvage_collect_leaves(DB *dbp, VRFY_STATE *vdp, uint32_t meta,
	    std::vector<uint32_t> &leaves);
int	__db_salvage_run(DB *dbp, VRFY_STATE *vdp, uint32_t flags);
int	__db_salvage_header(DB *dbp, VRFY_STATE *vdp, uint32_t pgno);
int	__db_verify_member(DB *dbp, const char *name, void *handle,
	    int (*callback)(void *, const void *), uint32_t flags);
int	__bam_salvage(DB *dbp, VRFY_STATE *vdp, uint32_t pgno, uint32_t ptype,
	    const PAGE *h, const DBT *key, uint32_t flags);
/* One run of a compressed B-tree (btree/bt_compress_salvage.cpp). */
int	__bam_compressed_salvage(DB *dbp, VRFY_STATE *vdp, const DBT *key,
	    const DBT *run);

#endif /* !KDB_VERIFY_DB_VRFY_H */
