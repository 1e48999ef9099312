/*
 * btree/bt_compact_recno.cpp --
 *	DB->compact on trees that keep record counts in their internal
 *	entries and are searched by record number: recno trees and off-page
 *	duplicate trees.  An internal page is found again by the number of
 *	the first record below it, which a walk from the root without locks
 *	computes from the counts of the entries left of the path; the search
 *	by that number, holding the page and its parent for writing, checks
 *	what the walk found, and a page that another thread moved or emptied
 *	meanwhile is left for the next compaction.  Shrinking a recno tree,
 *	its internal pages above the truncation point move to lower free
 *	pages, as a B-tree's do; the parents of leaves are filled from their
 *	neighbours by the parent step of bt_compact.cpp, which finds its
 *	page here.
 */
#include "kdb_int.h"
#include "btree/bt_compact.h"

#include <string.h>

/*
 * Below internal page pgno, whose first record is base + 1, look for the
 * entry of page want: *foundp, the number of want's first record and its
 * level when found.  Pages freed or reused since their parent was read
 * end that branch.
 */
static int
__bam_compact_recno_find(DBC *dbc, db_pgno_t pgno, uint32_t expect,
    db_pgno_t want, db_recno_t base, db_recno_t *recnop, uint32_t *levelp,
    int *foundp)
{
	PAGE *h;
	db_pgno_t *kids;
	db_recno_t *bases;
	uint32_t i, level, n;
	int ret;

	ret = __memp_page_get(MPF(dbc), &pgno, dbc->thread_info, dbc->txn, 0,
	    &h);
	if (ret == DB_PAGE_NOTFOUND)
		return (0);
	DB_RET(ret);
	if ((TYPE(h) != P_RECNO_INTERNAL && TYPE(h) != P_IBTREE) ||
	    (expect != 0 && h->level != expect))
		return (__memp_fput(MPF(dbc), dbc->thread_info, h,
		    dbc->priority));
	n = NUM_ENT(h);
	level = h->level - 1U;
	kids = NULL;
	bases = NULL;
	if ((ret = __os_malloc(dbc->env, (n + 1) * sizeof(*kids), &kids)) ==
	    0)
		ret = __os_malloc(dbc->env, (n + 1) * sizeof(*bases), &bases);
	for (i = 0; ret == 0 && i < n; ++i) {
		kids[i] = __bam_compact_child(dbc->dbp, h, i);
		bases[i] = base;
		base += TYPE(h) == P_RECNO_INTERNAL ? GET_RINTERNAL(dbc->dbp, h,
		    i)->nrecs : GET_BINTERNAL(dbc->dbp, h, i)->nrecs;
	}
	DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, h, dbc->priority));
	for (i = 0; ret == 0 && i < n && !*foundp; ++i)
		if (kids[i] == want) {
			*foundp = 1;
			*recnop = bases[i] + 1;
			*levelp = level;
		} else if (level > LEAF_LEVEL + 1)
			ret = __bam_compact_recno_find(dbc, kids[i], level,
			    want, bases[i], recnop, levelp, foundp);
	__os_free(dbc->env, kids);
	__os_free(dbc->env, bases);
	return (ret);
}

/*
 * __bam_compact_recno_refind --
 *	Search internal page pgno of a tree searched by record number again
 *	by its first record, the metadata page locked first, holding the
 *	page and its parent (at the page's entry) for writing.  *foundp is
 *	cleared, the stack empty, when the page is not below the root at
 *	level level (0: any level) or another thread changed the tree since
 *	the walk: the page is left.
 */
int
__bam_compact_recno_refind(COMPACT_STATE *st, DBC *dbc, db_pgno_t pgno,
    uint32_t level, int *foundp)
{
	BT_CURSOR *cp;
	db_recno_t recno;
	uint32_t found_level;
	int exact, ret;

	cp = BT_CURSOR_OF(dbc);
	*foundp = 0;
	recno = 0;
	found_level = 0;
	DB_RET(__bam_compact_recno_find(dbc, cp->root, 0, pgno, 0, &recno,
	    &found_level, foundp));
	if (!*foundp || (level != 0 && found_level != level)) {
		*foundp = 0;
		return (0);
	}
	*foundp = 0;
	if (!LOCK_ISSET(st->metalock))
		DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, PGNO_BASE_MD,
		    DB_LOCK_WRITE, 0, &st->metalock));
	__bam_compact_meta_held(st, dbc);
	ret = __bam_search_recno(dbc, &recno, SR_WRITE | SR_PARENT,
	    (int)found_level, &exact);
	if (ret == DB_NOTFOUND)
		return (0);
	DB_RET(ret);
	if (cp->csp != cp->sp && PGNO(cp->csp->page) == pgno &&
	    TYPE(cp->csp->page) == TYPE(cp->sp->page) &&
	    __bam_compact_child(dbc->dbp, cp->sp->page, cp->sp->indx) == pgno)
		*foundp = 1;
	else
		DB_RET(__bam_stack_release(dbc, STK_CLRDBC | STK_NOLOCK));
	return (0);
}

/*
 * __bam_compact_move_internal_recno --
 *	Move recno internal page pgno below the truncation point, found
 *	again by its first record with its parent.
 */
int
__bam_compact_move_internal_recno(COMPACT_STATE *st, DBC *dbc,
    db_pgno_t pgno, int *changedp)
{
	BT_CURSOR *cp;
	int found, moved, ret;

	cp = BT_CURSOR_OF(dbc);
	moved = 0;
	++st->c_data->pages_examined;
	/* Once is enough: the page is below the point or stays. */
	*changedp = 0;
	DB_RET(__bam_compact_recno_refind(st, dbc, pgno, 0, &found));
	if (!found)
		return (0);
	ret = __bam_compact_move_page(st, dbc, cp->sp, &cp->csp->page,
	    &cp->csp->lock, NULL, &moved);
	DB_TRET(__bam_stack_release(dbc, STK_CLRDBC));
	return (ret);
}
