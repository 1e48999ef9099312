/*
 * btree/bt_rsearch.cpp --
 *	Record numbers: the walk from the root to the record with a given
 *	1-based number, the adjustment of the counts along a search stack
 *	after an insert or delete, the count of the whole tree and the count
 *	below one page.
 *
 *	Recno trees, B-trees with record numbers and off-page duplicate trees
 *	keep in every internal item the number of records below it, and an
 *	internal root keeps the tree's total in its prev_pgno field.  Counts
 *	change only with the whole path from the root write-locked (a full
 *	stack, btree/bt_search.cpp), here and in the splits and the reverse
 *	split (btree/bt_split.cpp, btree/bt_delete.cpp).
 *
 *	Pages come from the file: an item outside its page or a page of
 *	unexpected type is the page-format error.
 *
 *	Phases of the walk (__bam_search_recno): the root and its total,
 *	then per page the slot to take, and the descent from an internal
 *	page or the end on the leaf; a lock that must be waited for starts
 *	the walk again at the root.
 */
#include "kdb_int.h"

#define	MPF(dbc)	((dbc)->dbp->cache_file)

/* The record count of internal item indx, checked to lie in the page. */
static int
__bam_internal_item(DB *dbp, PAGE *h, uint32_t indx, db_pgno_t *childp,
    uint32_t **nrecsp)
{
	uint32_t need, off;

	need = TYPE(h) == P_IBTREE ? BINTERNAL_HSIZE : RINTERNAL_SIZE;
	if (indx >= NUM_ENT(h))
		return (__db_page_format_error(dbp->env, PGNO(h)));
	off = P_INP(dbp, h)[indx];
	if (off < P_OVERHEAD(dbp) || off + need > dbp->page_size)
		return (__db_page_format_error(dbp->env, PGNO(h)));
	if (TYPE(h) == P_IBTREE) {
		*childp = ((BINTERNAL *)((uint8_t *)h + off))->pgno;
		*nrecsp = &((BINTERNAL *)((uint8_t *)h + off))->nrecs;
	} else {
		*childp = ((RINTERNAL *)((uint8_t *)h + off))->pgno;
		*nrecsp = &((RINTERNAL *)((uint8_t *)h + off))->nrecs;
	}
	return (0);
}

/* Whether the leaf item at indx carries the deleted mark. */
static int
__bam_leaf_deleted(DB *dbp, PAGE *h, uint32_t indx, int *deletedp)
{
	uint32_t off;

	if (indx >= NUM_ENT(h))
		return (__db_page_format_error(dbp->env, PGNO(h)));
	off = P_INP(dbp, h)[indx];
	if (off < P_OVERHEAD(dbp) || off + BLEAF_HSIZE > dbp->page_size)
		return (__db_page_format_error(dbp->env, PGNO(h)));
	*deletedp = (((BLEAF *)((uint8_t *)h + off))->type & B_DELETED) != 0;
	return (0);
}

/*
 * The leaf step of the record-number walk: the slot of the recno'th
 * undeleted record on a B-tree or duplicate leaf (*indxp), or, with
 * past_end and one record more than the page holds, the slot after the
 * last item.  DB_NOTFOUND when the page has fewer records.
 */
static int
__bam_recno_on_leaf(DB *dbp, PAGE *h, db_recno_t recno, int past_end,
    uint32_t *indxp, int *exactp)
{
	uint32_t adjust, deloff, indx;
	db_recno_t t_recno;
	int deleted;

	adjust = TYPE(h) == P_LBTREE ? 2 : 1;
	deloff = TYPE(h) == P_LBTREE ? 1 : 0;
	for (t_recno = 0, indx = 0;; indx += adjust) {
		if (indx >= NUM_ENT(h)) {
			*exactp = 0;
			if (!past_end || recno != t_recno + 1)
				return (DB_NOTFOUND);
			indx = NUM_ENT(h);
			break;
		}
		DB_RET(__bam_leaf_deleted(dbp, h, indx + deloff, &deleted));
		if (!deleted && ++t_recno == recno)
			break;
	}
	*indxp = indx;
	return (0);
}

/*
 * Lock child pg of a descent that holds the pages of its stack.  A lock
 * another locker holds is waited for with the stack given back: a wait
 * with pages latched holds up every thread that needs them, the lock's
 * holder among them, where the deadlock detector cannot see it.
 * *restartp is then 1, the lock is released again (as isolation allows)
 * and the search starts over from the root.
 */
static int
__bam_rsearch_lock_child(DBC *dbc, db_pgno_t pg, db_lockmode_t mode,
    DB_LOCK *lockp, int *restartp)
{
	BT_CURSOR *cp;
	int ret;

	*restartp = 0;
	LOCK_INIT(*lockp);
	if ((ret = __db_pagelock_try(dbc, pg, mode, lockp)) !=
	    DB_LOCK_NOTGRANTED)
		return (ret);
	*restartp = 1;
	cp = BT_CURSOR_OF(dbc);
	__bam_stack_pop(cp);
	DB_RET(__bam_stack_release(dbc, 0));
	DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, pg, mode, 0, lockp));
	ret = __db_pagelock_put(dbc, lockp);
	LOCK_INIT(*lockp);
	return (ret);
}

/*
 * What one record-number walk holds, handed from phase to phase: the
 * page h it is on with its lock and lock mode, the page-get mode, the
 * child pg it descends to, the record number still to count within the
 * subtree (recno) and the records left of the path (total); stack 1
 * once the pages passed are kept on the stack.
 */
typedef struct __bam_rsearch {
	DBC *dbc;
	DB *dbp;
	BT_CURSOR *cp;
	DB_LOCK lock;
	PAGE *h;
	db_lockmode_t lock_mode;
	db_pgno_t pg;
	db_recno_t recno, total;
	uint32_t flags, get_mode;
	int stack, stop;
} BAM_RSEARCH;

/* How a walk goes on after a page: down or on, done, or from the root. */
#define	RS_ON		0
#define	RS_FOUND	1
#define	RS_RESTART	2

/*
 * Start at the root: take it with its lock and check the record number
 * against the tree's total.  Only the position right after the last
 * record is known without a walk, so a record number past the total is
 * refused here, with the root's lock kept as the transaction rules say.
 */
static int
__bam_rsearch_root(BAM_RSEARCH *rs, db_recno_t *recnop, int *exactp)
{
	BT_CURSOR *cp;
	DBC *dbc;
	db_recno_t total;
	int ret;

	dbc = rs->dbc;
	cp = rs->cp;
	__bam_stack_clear(cp);
	DB_RET(__bam_fetch_root(dbc, cp->root, rs->stop, rs->flags,
	    &rs->stack));
	rs->lock_mode = cp->csp->lock_mode;
	rs->get_mode = rs->lock_mode == DB_LOCK_WRITE ? DB_MPOOL_DIRTY : 0;
	rs->lock = cp->csp->lock;
	rs->h = cp->csp->page;
	__bam_stack_clear(cp);

	total = BT_PAGE_NRECS(rs->h);
	if (rs->flags & SR_APPEND) {
		*exactp = 0;
		*recnop = rs->recno = total + 1;
		return (0);
	}
	rs->recno = *recnop;
	if (rs->recno <= total) {
		*exactp = 1;
		return (0);
	}
	*exactp = 0;
	if (!(rs->flags & SR_PAST_END) || rs->recno > total + 1) {
		ret = __memp_fput(MPF(dbc), dbc->thread_info, rs->h,
		    dbc->priority);
		DB_TRET(__db_pagelock_put(dbc, &rs->lock));
		return (ret == 0 ? DB_NOTFOUND : ret);
	}
	return (0);
}

/*
 * The slot of page h the walk takes (*indxp): on a leaf the record's
 * slot (*leafp 1), on an internal page the child whose subtree holds the
 * record, with the records of the subtrees left of it added to total.
 * An error leaves h NULL when the page was put back here.
 */
static int
__bam_rsearch_slot(BAM_RSEARCH *rs, uint32_t *indxp, int *leafp,
    int *exactp)
{
	DB *dbp;
	DBC *dbc;
	PAGE *h;
	db_recno_t recno;
	uint32_t i, *nrecsp, top;
	int ret, t_ret;

	dbc = rs->dbc;
	dbp = rs->dbp;
	h = rs->h;
	ret = 0;
	*leafp = 1;
	switch (TYPE(h)) {
	case P_LBTREE:
	case P_DUP_LEAF:
		if (rs->flags & SR_MAX) {
			*indxp = NUM_ENT(h) == 0 ? 0 :
			    NUM_ENT(h) - P_INDX_STEP(h);
			return (0);
		}
		rs->recno -= rs->total;
		if ((ret = __bam_recno_on_leaf(dbp, h, rs->recno,
		    (rs->flags & SR_PAST_END) != 0, indxp, exactp)) != 0) {
			t_ret = __memp_fput(MPF(dbc),
			    dbc->thread_info, h, dbc->priority);
			rs->h = NULL;
			DB_TRET(t_ret);
			DB_TRET(__db_pagelock_put(dbc, &rs->lock));
		}
		return (ret);
	case P_RECNO_LEAF:
		if (rs->flags & SR_MAX) {
			*indxp = NUM_ENT(h) == 0 ? 0 : NUM_ENT(h) - 1U;
			return (0);
		}
		/*
		 * Record numbers count from 1, slots from 0; the slot after
		 * the last is where an append goes.  A count above that
		 * names records the page does not hold.
		 */
		recno = rs->recno -= rs->total;
		if (recno == 0 || recno > (db_recno_t)NUM_ENT(h) + 1) {
			ret = recno == 0 ? DB_NOTFOUND :
			    __db_page_format_error(dbp->env, PGNO(h));
			DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info,
			    h, dbc->priority));
			rs->h = NULL;
			DB_TRET(__db_pagelock_put(dbc, &rs->lock));
			return (ret);
		}
		*indxp = recno - 1;
		return (0);
	case P_IBTREE:
	case P_RECNO_INTERNAL:
		*leafp = 0;
		top = NUM_ENT(h);
		if (top == 0)
			return (__db_page_format_error(dbp->env, PGNO(h)));
		for (i = (rs->flags & SR_MAX) ? top - 1 : 0;; ++i) {
			DB_RET(__bam_internal_item(dbp, h, i, &rs->pg,
			    &nrecsp));
			if (i + 1 == top || rs->total + *nrecsp >= rs->recno)
				break;
			rs->total += *nrecsp;
		}
		*indxp = i;
		return (0);
	default:
		return (__db_page_format_error(dbp->env, PGNO(h)));
	}
}

/* Get child pg, locked already, as the walk's page. */
static int
__bam_rsearch_child_get(BAM_RSEARCH *rs)
{
	DBC *dbc;
	int ret;

	dbc = rs->dbc;
	if ((ret = __memp_page_get(MPF(dbc), &rs->pg, dbc->thread_info,
	    dbc->txn, rs->get_mode, &rs->h)) != 0) {
		rs->h = NULL;
		(void)__db_pagelock_put(dbc, &rs->lock);
	}
	return (ret);
}

/*
 * An internal page: stop here (*nextp RS_FOUND), or descend to child pg,
 * keeping the page on the stack as the flags ask.
 */
static int
__bam_rsearch_descend(BAM_RSEARCH *rs, uint32_t indx, int *nextp)
{
	BT_CURSOR *cp;
	DBC *dbc;
	PAGE *h;
	int restart, ret;

	dbc = rs->dbc;
	cp = rs->cp;
	h = rs->h;
	*nextp = RS_ON;
	if (rs->stop == h->level) {
		DB_RET(__bam_stack_enter(dbc, h, indx, rs->lock,
		    rs->lock_mode));
		*nextp = RS_FOUND;
		return (0);
	}
	if (rs->stack) {
		DB_RET(__bam_stack_push(dbc, h, indx, rs->lock,
		    rs->lock_mode));
		rs->h = NULL;
		rs->lock_mode = DB_LOCK_WRITE;
		rs->get_mode = DB_MPOOL_DIRTY;
		DB_RET(__bam_rsearch_lock_child(dbc, rs->pg,
		    rs->lock_mode, &rs->lock, &restart));
		if (restart) {
			*nextp = RS_RESTART;
			return (0);
		}
	} else if (rs->flags & SR_NEXT) {
		/*
		 * Keep the path from the deepest page at which the descent
		 * took a child other than the first: only then is that page
		 * known to span the previous record too.
		 */
		if (indx != 0 && cp->sp->page != NULL) {
			__bam_stack_pop(cp);
			DB_RET(__bam_stack_release(dbc, STK_NOLOCK));
		}
		DB_RET(__bam_stack_push(dbc, h, indx, rs->lock,
		    rs->lock_mode));
		rs->h = NULL;
		DB_RET(__bam_rsearch_lock_child(dbc, rs->pg,
		    rs->lock_mode, &rs->lock, &restart));
		if (restart) {
			*nextp = RS_RESTART;
			return (0);
		}
	} else {
		/* A full stack starts at the parent of the stop. */
		if (((rs->flags & SR_PARENT) && (uint8_t)(rs->stop + 1) >=
		    (uint8_t)(h->level - 1)) ||
		    h->level - 1 == LEAF_LEVEL)
			rs->stack = 1;
		ret = __memp_fput(MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
		rs->h = NULL;
		if (ret != 0)
			return (ret);
		rs->lock_mode = rs->stack && (rs->flags & SR_WRITE) ?
		    DB_LOCK_WRITE : DB_LOCK_READ;
		if (rs->lock_mode == DB_LOCK_WRITE)
			rs->get_mode = DB_MPOOL_DIRTY;
		if ((ret = __db_pagelock_get(dbc,
		    DB_PGLOCK_COUPLE_ALWAYS, rs->pg, rs->lock_mode, 0,
		    &rs->lock)) != 0) {
			/* Only read locks are held on this path. */
			if (LOCK_ISSET(rs->lock))
				(void)__lock_release(dbc->env, &rs->lock);
			LOCK_INIT(rs->lock);
			return (ret);
		}
	}
	return (__bam_rsearch_child_get(rs));
}

/*
 * The record's leaf: enter it on the stack (*nextp RS_FOUND), or with
 * SR_BOTH go on to the page before the record's, the right-most leaf of
 * the subtree left of the path at the stack's first entry.
 */
static int
__bam_rsearch_leaf(BAM_RSEARCH *rs, uint32_t indx, int *nextp)
{
	BT_CURSOR *cp;
	DBC *dbc;
	PAGE *h;
	uint32_t *nrecsp;
	int restart;

	dbc = rs->dbc;
	cp = rs->cp;
	*nextp = RS_ON;
	DB_RET(__bam_stack_enter(dbc, rs->h, indx, rs->lock, rs->lock_mode));
	if (!(rs->flags & SR_BOTH)) {
		*nextp = RS_FOUND;
		return (0);
	}

	DB_ASSERT(dbc->env, (rs->flags & SR_NEXT) != 0);
	++cp->csp;
	h = cp->sp->page;
	DB_ASSERT(dbc->env, cp->sp->indx > 0 && BT_IS_INTERNAL(h));
	rs->h = NULL;
	DB_RET(__bam_internal_item(rs->dbp, h, cp->sp->indx - 1U, &rs->pg,
	    &nrecsp));
	rs->flags &= ~(uint32_t)(SR_NEXT | SR_BOTH);
	rs->flags |= SR_MAX;
	rs->stack = 1;
	DB_RET(__bam_rsearch_lock_child(dbc, rs->pg, rs->lock_mode,
	    &rs->lock, &restart));
	if (restart) {
		*nextp = RS_RESTART;
		return (0);
	}
	return (__bam_rsearch_child_get(rs));
}

/*
 * __bam_search_recno --
 *	Search for record number *recnop (set to the total + 1 with
 *	SR_APPEND), leaving the stack as the flags ask: its current entry is
 *	the record's page and slot, or the slot where it would be added.
 *	*exactp is 1 when the record number was within the tree's total.
 *	The walk starts at the root, then per page takes a slot and
 *	descends from an internal page or ends on the leaf; a lock that
 *	must be waited for starts it over.
 */
int
__bam_search_recno(DBC *dbc, db_recno_t *recnop, uint32_t flags, int stop,
    int *exactp)
{
	BAM_RSEARCH rs;
	uint32_t indx;
	int leaf, next, ret;

	rs.dbc = dbc;
	rs.dbp = dbc->dbp;
	rs.cp = BT_CURSOR_OF(dbc);
	rs.stop = stop;

again:	rs.h = NULL;
	rs.flags = flags;
	DB_RET(__bam_rsearch_root(&rs, recnop, exactp));

	/* total now counts the records in the subtrees left of the path. */
	for (rs.total = 0;;) {
		DB_ERR(__bam_rsearch_slot(&rs, &indx, &leaf, exactp));
		if (leaf)
			DB_ERR(__bam_rsearch_leaf(&rs, indx, &next));
		else
			DB_ERR(__bam_rsearch_descend(&rs, indx, &next));
		if (next == RS_FOUND)
			return (0);
		if (next == RS_RESTART)
			goto again;
	}
	/* NOTREACHED */

err:	if (rs.h != NULL) {
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, rs.h,
		    dbc->priority));
		(void)__db_pagelock_put(dbc, &rs.lock);
	}
	__bam_stack_pop(rs.cp);
	(void)__bam_stack_release(dbc, 0);
	return (ret);
}

/*
 * __bam_stack_adjust_counts --
 *	Add adjust to the count of every internal entry of the stack and to
 *	the root's total: a record was inserted (1) or deleted (-1) below.
 */
int
__bam_stack_adjust_counts(DBC *dbc, int32_t adjust)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *epg;
	DB *dbp;
	DB_LSN lsn;
	PAGE *h;
	db_pgno_t child, root_pgno;
	uint32_t *nrecsp;
	int ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	root_pgno = cp->root;
	for (epg = cp->sp; epg <= cp->csp; ++epg) {
		h = epg->page;
		if (h == NULL || !BT_IS_INTERNAL(h))
			continue;
		ret = __memp_make_dirty(MPF(dbc), &h, dbc->thread_info,
		    dbc->txn, dbc->priority, 0);
		epg->page = h;
		if (ret != 0)
			return (ret);
		/* Check the entry before the record describes it. */
		DB_RET(__bam_internal_item(dbp, h, epg->indx, &child,
		    &nrecsp));
		if (DBC_LOGGING(dbc)) {
			lsn = LSN(h);
			DB_RET(__bam_cadjust_write(dbp, dbc->txn, &LSN(h), 0,
			    PGNO(h), &lsn, epg->indx, adjust,
			    PGNO(h) == root_pgno ? CADJUST_ROOT : 0));
		} else
			LSN_NOT_LOGGED(LSN(h));
		*nrecsp += (uint32_t)adjust;
		if (PGNO(h) == root_pgno)
			PREV_PGNO(h) += (uint32_t)adjust;
	}
	return (0);
}

/*
 * __bam_tree_record_count --
 *	The number of records in the tree, from its root.
 */
int
__bam_tree_record_count(DBC *dbc, db_recno_t *countp)
{
	DB_LOCK lock;
	PAGE *h;
	db_pgno_t pgno;
	int ret;

	pgno = BT_CURSOR_OF(dbc)->root;
	LOCK_INIT(lock);
	DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, pgno, DB_LOCK_READ, 0,
	    &lock));
	if ((ret = __memp_page_get(MPF(dbc), &pgno, dbc->thread_info,
	    dbc->txn, 0, &h)) != 0) {
		DB_TRET(__db_pagelock_put(dbc, &lock));
		return (ret);
	}
	*countp = BT_PAGE_NRECS(h);
	ret = __memp_fput(MPF(dbc), dbc->thread_info, h, dbc->priority);
	DB_TRET(__db_pagelock_put(dbc, &lock));
	return (ret);
}

/*
 * __bam_page_record_total --
 *	The records below page h: the live pairs of a B-tree leaf, the live
 *	items of a duplicate leaf, every slot of a recno leaf (a deleted
 *	record keeps its number), the sum of an internal page's counts.
 *	Items outside the page count nothing.
 */
db_recno_t
__bam_page_record_total(DB *dbp, PAGE *h)
{
	db_pgno_t child;
	db_recno_t nrecs;
	uint32_t indx, *nrecsp, top;
	int deleted;

	nrecs = 0;
	top = NUM_ENT(h);
	switch (TYPE(h)) {
	case P_LBTREE:
		for (indx = 0; indx + 1 < top; indx += 2)
			if (__bam_leaf_deleted(dbp, h, indx + 1,
			    &deleted) == 0 && !deleted)
				++nrecs;
		break;
	case P_DUP_LEAF:
		for (indx = 0; indx < top; ++indx)
			if (__bam_leaf_deleted(dbp, h, indx, &deleted) == 0 &&
			    !deleted)
				++nrecs;
		break;
	case P_RECNO_LEAF:
		nrecs = top;
		break;
	case P_IBTREE:
	case P_RECNO_INTERNAL:
		for (indx = 0; indx < top; ++indx)
			if (__bam_internal_item(dbp, h, indx, &child,
			    &nrecsp) == 0)
				nrecs += *nrecsp;
		break;
	default:
		break;
	}
	return (nrecs);
}
