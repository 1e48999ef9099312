/*
 * btree/bt_compact_dup.cpp --
 *	The off-page duplicate trees of the leaves that DB->compact works
 *	on.  A tree of more than one level is compacted as a tree of its
 *	own: the walk of bt_compact.cpp runs over it with a cursor on the
 *	duplicate tree, merging its leaves (across their parents too, when
 *	the duplicates are sorted) and collapsing its root, until it
 *	reports done; then the parents of its leaves take entries of their
 *	neighbours (the parent step of bt_compact.cpp, each page found by
 *	its first record), and the walk runs again when they merged.  A root
 *	that collapses keeps its page number, so the leaf's reference stays
 *	valid.  To shrink the file, the tree's pages above the
 *	truncation point then move to lower free pages; a moved root is
 *	named again by the leaf's duplicate reference (a pgno record) and by
 *	the cursors open on the tree.  The whole tree is covered by the
 *	leaf's write lock, which the caller holds, as it holds the metadata
 *	page's: nothing here waits for a lock.  Each tree is done once per
 *	walk over the leaves.
 */
#include "kdb_int.h"
#include "btree/bt_compact.h"

#include <string.h>

/* Where root lies in the sorted list of trees done, or would go. */
static uint32_t
__bam_compact_dup_find(const COMPACT_STATE *st, db_pgno_t root)
{
	uint32_t hi, lo, mid;

	for (lo = 0, hi = st->dup_ndone; lo < hi;) {
		mid = lo + (hi - lo) / 2;
		if (st->dup_done[mid] < root)
			lo = mid + 1;
		else
			hi = mid;
	}
	return (lo);
}

static int
__bam_compact_dup_isdone(const COMPACT_STATE *st, db_pgno_t root)
{
	uint32_t i;

	i = __bam_compact_dup_find(st, root);
	return (i < st->dup_ndone && st->dup_done[i] == root);
}

static int
__bam_compact_dup_mark(COMPACT_STATE *st, db_pgno_t root)
{
	uint32_t i;

	i = __bam_compact_dup_find(st, root);
	if (i < st->dup_ndone && st->dup_done[i] == root)
		return (0);
	if (st->dup_ndone == st->dup_cap) {
		st->dup_cap = st->dup_cap == 0 ? 64 : st->dup_cap * 2;
		DB_RET(__os_realloc(st->dbp->env,
		    st->dup_cap * sizeof(*st->dup_done), &st->dup_done));
	}
	memmove(st->dup_done + i + 1, st->dup_done + i,
	    (st->dup_ndone - i) * sizeof(*st->dup_done));
	st->dup_done[i] = root;
	++st->dup_ndone;
	return (0);
}

/* The level of the duplicate tree rooted at root. */
static int
__bam_compact_dup_level(DBC *dbc, db_pgno_t root, uint32_t *levelp)
{
	PAGE *h;
	int ret;

	DB_RET(__memp_page_get(MPF(dbc), &root, dbc->thread_info, dbc->txn,
	    0, &h));
	switch (TYPE(h)) {
	case P_IBTREE:
	case P_RECNO_INTERNAL:
	case P_DUP_LEAF:
	case P_RECNO_LEAF:
		*levelp = h->level;
		ret = 0;
		break;
	default:
		ret = __db_page_format_error(dbc->env, root);
		break;
	}
	DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, h, dbc->priority));
	return (ret);
}

/*
 * __bam_compact_offpage_wanted --
 *	Whether leaf h has a duplicate tree not yet done that has pages to
 *	merge (more than one level) or, shrinking the file, to move.
 */
int
__bam_compact_offpage_wanted(COMPACT_STATE *st, DBC *dbc, PAGE *h,
    int *wantp)
{
	BOVFLREF *bo;
	uint32_t i, level;

	*wantp = 0;
	if (TYPE(h) != P_LBTREE || !F_ISSET(dbc->dbp, DB_AM_DUP) ||
	    (dbc->flags & DBC_OPD))
		return (0);
	for (i = 1; i < NUM_ENT(h); i += 2) {
		bo = GET_BOVFLREF(dbc->dbp, h, i);
		if (B_TYPE(bo->type) != B_DUPREF ||
		    __bam_compact_dup_isdone(st, bo->pgno))
			continue;
		if (st->shrink && !st->no_lower) {
			*wantp = 1;
			return (0);
		}
		DB_RET(__bam_compact_dup_level(dbc, bo->pgno, &level));
		if (level > LEAF_LEVEL) {
			*wantp = 1;
			return (0);
		}
	}
	return (0);
}

/*
 * Fill the parents of leaves of the duplicate tree of cursor opd from
 * their neighbours, as the internal-page pass of the main tree does, a
 * root left with one child collapsing.  The tree is locked through its
 * main leaf, so the pages are found again without waiting.
 */
static int
__bam_compact_dup_parents(COMPACT_STATE *st, DBC *opd, int *changedp)
{
	db_pgno_t *list;
	uint32_t cap, i, n, rounds;
	int changed, ret;

	list = NULL;
	n = cap = 0;
	ret = __bam_compact_internal_list(opd, BT_CURSOR_OF(opd)->root, 0,
	    LEAF_LEVEL + 1, 0, 0, &list, &n, &cap);
	for (i = 0; ret == 0 && i < n && st->c_data->max_pages != 0; ++i)
		for (changed = 1, rounds = 0; ret == 0 && changed &&
		    rounds < 64; ++rounds) {
			changed = 0;
			ret = __bam_compact_parent(st, opd, list[i],
			    &changed);
			if (changed)
				*changedp = 1;
		}
	__os_free(opd->env, list);
	return (ret);
}

/*
 * Compact the duplicate tree rooted at root: passes of the walk with a
 * cursor on it until one reports done, then the parents of its leaves,
 * inside the caller's transaction.
 */
static int
__bam_compact_dup_tree(COMPACT_STATE *st, DBC *dbc, db_pgno_t root,
    int *changedp)
{
	COMPACT_STATE dst;
	DBC *opd;
	uint32_t rounds;
	int changed, done, ret;

	memset(&dst, 0, sizeof(dst));
	dst.dbp = st->dbp;
	dst.ip = st->ip;
	dst.c_data = st->c_data;
	dst.factor = st->factor;
	dst.skip_pgno = PGNO_INVALID;
	LOCK_INIT(dst.metalock);
	DB_RET(__dbc_open_offpage_dup(dbc, root, NULL, &opd));
	/* The tree's allocations and frees run under the walk's page 0. */
	opd->flags |= dbc->flags & DBC_ALLOC_HELD;
	/*
	 * Leaves that had different parents before the parents merged may
	 * merge now: the walk runs again from the start (a few times at
	 * most).
	 */
	for (ret = 0, rounds = 0; ret == 0 && rounds < 3; ++rounds) {
		dst.current.size = 0;
		dst.skip_pgno = PGNO_INVALID;
		for (done = 0; ret == 0 && !done;) {
			changed = 0;
			ret = __bam_compact_steps(&dst, opd, &changed, &done);
			if (changed)
				*changedp = 1;
		}
		changed = 0;
		if (ret == 0)
			ret = __bam_compact_dup_parents(&dst, opd, &changed);
		if (!changed)
			break;
		*changedp = 1;
	}
	DB_TRET(__dbc_release(opd));
	__os_free(dbc->env, dst.current.data);
	__os_free(dbc->env, dst.kbuf);
	__os_free(dbc->env, dst.span_path);
	__os_free(dbc->env, dst.span_lpath);
	return (ret);
}

struct __ca_dup_root {
	db_pgno_t from, to;
};

/* The root of the duplicate tree that cursor cp walks moved. */
static int
__bam_ca_dup_root(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ca_dup_root *a;

	a = (struct __ca_dup_root *)arg;
	if (!(dbc->flags & DBC_OPD) || cp->root != a->from)
		return (0);
	cp->root = a->to;
	return (1);
}

/*
 * Move the pages below writable page *hp of a duplicate tree that lie
 * above the truncation point, and the overflow chains of its leaves;
 * every page is covered by the lock of the leaf that refers to the tree.
 */
static int
__bam_compact_dup_pages(COMPACT_STATE *st, DBC *dbc, PAGE **hp,
    int *changedp)
{
	BT_STACK_ENTRY parent;
	PAGE *child;
	db_pgno_t pgno;
	uint32_t i;
	int ret;

	if ((*hp)->level == LEAF_LEVEL)
		return (__bam_compact_move_overflow(st, dbc, *hp, changedp));
	memset(&parent, 0, sizeof(parent));
	parent.page = *hp;
	for (ret = 0, i = 0; ret == 0 && i < NUM_ENT(parent.page) &&
	    !st->no_lower; ++i) {
		pgno = __bam_compact_child(dbc->dbp, parent.page, i);
		DB_ERR(__memp_page_get(MPF(dbc), &pgno, dbc->thread_info,
		    dbc->txn, DB_MPOOL_DIRTY, &child));
		parent.indx = (db_indx_t)i;
		if (PGNO(child) > st->c_data->truncate_pgno)
			ret = __bam_compact_move_page(st, dbc, &parent, &child,
			    NULL, NULL, changedp);
		if (ret == 0)
			ret = __bam_compact_dup_pages(st, dbc, &child,
			    changedp);
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, child,
		    dbc->priority));
	}
err:	*hp = parent.page;
	return (ret);
}

/*
 * Move the pages of the duplicate tree that item indx of the writable
 * leaf pg refers to below the truncation point, its root first.
 */
static int
__bam_compact_dup_move(COMPACT_STATE *st, DBC *dbc, PAGE *pg,
    uint32_t indx, int *changedp)
{
	BOVFLREF *bo;
	PAGE *rp;
	struct __ca_dup_root a;
	db_pgno_t root;
	int ret;

	bo = GET_BOVFLREF(dbc->dbp, pg, indx);
	root = bo->pgno;
	DB_RET(__memp_page_get(MPF(dbc), &root, dbc->thread_info, dbc->txn,
	    DB_MPOOL_DIRTY, &rp));
	if (PGNO(rp) > st->c_data->truncate_pgno) {
		DB_ERR(__bam_compact_move_page(st, dbc, NULL, &rp, NULL, NULL,
		    changedp));
		if (PGNO(rp) != root) {
			bo = GET_BOVFLREF(dbc->dbp, pg, indx);
			DB_ERR(__bam_compact_set_ref(dbc, pg, indx,
			    (uint8_t *)&bo->pgno, root, PGNO(rp)));
			a.from = root;
			a.to = PGNO(rp);
			DB_ERR(__bam_curadj_walk(dbc->dbp, NULL,
			    __bam_ca_dup_root, &a, NULL));
		}
	}
	ret = __bam_compact_dup_pages(st, dbc, &rp, changedp);
err:	DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, rp, dbc->priority));
	return (ret);
}

/*
 * __bam_compact_offpage --
 *	Compact, and when shrinking move, the duplicate trees that the
 *	writable, write-locked B-tree leaf pg refers to and that this walk
 *	has not done yet.
 */
int
__bam_compact_offpage(COMPACT_STATE *st, DBC *dbc, PAGE *pg, int *changedp)
{
	BOVFLREF *bo;
	db_pgno_t root;
	uint32_t i, level;

	if (TYPE(pg) != P_LBTREE || !F_ISSET(dbc->dbp, DB_AM_DUP) ||
	    (dbc->flags & DBC_OPD))
		return (0);
	for (i = 1; i < NUM_ENT(pg); i += 2) {
		bo = GET_BOVFLREF(dbc->dbp, pg, i);
		if (B_TYPE(bo->type) != B_DUPREF ||
		    __bam_compact_dup_isdone(st, bo->pgno))
			continue;
		root = bo->pgno;
		++st->c_data->pages_examined;
		DB_RET(__bam_compact_dup_level(dbc, root, &level));
		if (level > LEAF_LEVEL && st->c_data->max_pages != 0)
			DB_RET(__bam_compact_dup_tree(st, dbc, root,
			    changedp));
		if (st->shrink && !st->no_lower)
			DB_RET(__bam_compact_dup_move(st, dbc, pg, i,
			    changedp));
		DB_RET(__bam_compact_dup_mark(st,
		    GET_BOVFLREF(dbc->dbp, pg, i)->pgno));
	}
	return (0);
}
