/*
 * btree/bt_compact.h --
 *	What the compaction driver and walk (bt_compact.cpp) share with the
 *	page movers (bt_compact_move.cpp).
 */
#ifndef KDB_BTREE_BT_COMPACT_H
#define KDB_BTREE_BT_COMPACT_H

#include <string.h>

/* The state of one DB->compact call, kept across its passes. */
typedef struct __compact_state {
	DB *dbp;
	DB_THREAD_INFO *ip;
	DB_COMPACT *c_data;
	DBT current;			/* Where the next pass starts. */
	const DBT *stop;		/* NULL or empty: the end. */
	uint32_t factor;		/* Free bytes a full leaf may have. */
	int shrink;			/* Pages above truncate_pgno move. */
	int no_lower;			/* The free list had no lower page. */
	db_pgno_t skip_pgno;		/* A leaf the walk leaves alone. */
	/*
	 * The next leaf has another parent (1: it keeps its last group;
	 * 2: it may be emptied, the path below the common ancestor, span_n
	 * pinned and write-locked entries, then leaving the tree with it).
	 */
	int span;
	BT_STACK_ENTRY *span_path;
	uint32_t span_n, span_cap;
	/* With record counts: the path below the ancestor to the leaf. */
	BT_STACK_ENTRY *span_lpath;
	uint32_t span_ln, span_lcap;
	DB_LOCK metalock;		/* Page 0, taken before any page. */
	/* The page of a subtree whose lock was refused: waited for. */
	db_pgno_t refused_pgno;
	void *kbuf;			/* Overflow key buffer. */
	uint32_t kbufsz;
	/* Roots of the duplicate trees done by this walk, sorted. */
	db_pgno_t *dup_done;
	uint32_t dup_ndone, dup_cap;
} COMPACT_STATE;

#ifndef MPF
#define	MPF(dbc)	((dbc)->dbp->cache_file)
#endif

/* The free bytes of a page, and the bytes its items and slots use. */
#define	COMPACT_FREE(dbp, h)	((uint32_t)P_FREESPACE(dbp, h))
#define	COMPACT_USED(dbp, h)						\
	((dbp)->page_size - P_OVERHEAD(dbp) - COMPACT_FREE(dbp, h))

/*
 * The child page number of entry indx of internal page h (a B-tree or a
 * recno page), as the 4 bytes that hold it.
 */
static inline uint8_t *
__bam_compact_child_ref(DB *dbp, PAGE *h, uint32_t indx)
{
	return (TYPE(h) == P_RECNO_INTERNAL ?
	    (uint8_t *)&GET_RINTERNAL(dbp, h, indx)->pgno :
	    (uint8_t *)&GET_BINTERNAL(dbp, h, indx)->pgno);
}

static inline db_pgno_t
__bam_compact_child(DB *dbp, PAGE *h, uint32_t indx)
{
	db_pgno_t pgno;

	memcpy(&pgno, __bam_compact_child_ref(dbp, h, indx), 4);
	return (pgno);
}

/*
 * While st holds page 0 (taken with no page latched), dbc's allocations
 * and frees run under it and never wait for it.
 */
static inline void
__bam_compact_meta_held(COMPACT_STATE *st, DBC *dbc)
{
	if (LOCK_ISSET(st->metalock))
		dbc->flags |= DBC_ALLOC_HELD;
}

#ifdef __cplusplus
extern "C" {
#endif

int	__bam_compact_merge(COMPACT_STATE *st, DBC *dbc, PAGE *npg,
	    DB_LOCK *nlockp, int *mergedp, int *emptiedp);
int	__bam_compact_merge_parents(COMPACT_STATE *st, DBC *dbc, PAGE **npgp,
	    DB_LOCK *nlockp, int *mergedp, int *emptiedp);
/* Internal pages of any level, and the leaves below what they move. */
int	__bam_compact_merge_level(COMPACT_STATE *st, DBC *dbc,
	    BT_STACK_ENTRY *lpath, BT_STACK_ENTRY *rpath, uint32_t n,
	    uint32_t rn, int *mergedp, int *emptiedp);
int	__bam_compact_lock_tree(DBC *dbc, BT_STACK_ENTRY *epg,
	    BT_STACK_ENTRY *lowest, uint32_t start, uint32_t stop,
	    uint32_t *countp, db_pgno_t *refusedp);
int	__bam_compact_lock_leaves(DBC *dbc, PAGE *h, uint32_t start,
	    uint32_t stop, uint32_t *countp, db_pgno_t *refusedp);
int	__bam_compact_move_page(COMPACT_STATE *st, DBC *dbc,
	    BT_STACK_ENTRY *parent, PAGE **pgp, DB_LOCK *lockp, PAGE *held,
	    int *changedp);
int	__bam_compact_set_ref(DBC *dbc, PAGE *h, uint32_t indx,
	    uint8_t *field, db_pgno_t opgno, db_pgno_t npgno);
int	__bam_compact_move_overflow(COMPACT_STATE *st, DBC *dbc, PAGE *pg,
	    int *changedp);
int	__bam_compact_steps(COMPACT_STATE *st, DBC *dbc, int *changedp,
	    int *donep);
int	__bam_compact_offpage_wanted(COMPACT_STATE *st, DBC *dbc, PAGE *h,
	    int *wantp);
int	__bam_compact_offpage(COMPACT_STATE *st, DBC *dbc, PAGE *pg,
	    int *changedp);
int	__bam_compact_move_internal_recno(COMPACT_STATE *st, DBC *dbc,
	    db_pgno_t pgno, int *changedp);
int	__bam_move_overflow_chain(COMPACT_STATE *st, DBC *dbc, db_pgno_t pgno,
	    int *changedp);
int	__bam_move_internal_overflow(COMPACT_STATE *st, DBC *dbc, PAGE *pg,
	    int *changedp);
int	__bam_compact_has_ovfl_key(DB *dbp, PAGE *h);
void	__bam_compact_cursors_unmerge(DB *dbp, db_pgno_t pgno,
	    db_pgno_t npgno, uint32_t base, uint32_t cut);
/* The parents of leaves of recno and duplicate trees. */
int	__bam_compact_parent(COMPACT_STATE *st, DBC *dbc, db_pgno_t pgno,
	    int *changedp);
int	__bam_compact_internal_list(DBC *dbc, db_pgno_t pgno,
	    db_pgno_t limit, uint32_t level, uint32_t expect, int ovfl,
	    db_pgno_t **listp, uint32_t *np, uint32_t *capp);
int	__bam_compact_recno_refind(COMPACT_STATE *st, DBC *dbc,
	    db_pgno_t pgno, uint32_t level, int *foundp);

#ifdef __cplusplus
}
#endif
#endif /* !KDB_BTREE_BT_COMPACT_H */
