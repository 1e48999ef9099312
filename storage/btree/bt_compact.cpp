/*
 * btree/bt_compact.cpp --
 *	DB->compact: the caller's __db_compact record steers it and receives
 *	its counts.  The free-list step puts the file's free list in page
 *	order, cuts the free pages that end the file off it and, to shrink
 *	the file, sets the truncation point and shares the sorted list with
 *	page allocation and freeing, which keep it sorted and cut a freed
 *	page that ends the file off it with the free pages before it.  The
 *	passes then walk the leaf level from the start key under read locks
 *	to the first leaf that wants filling (or that lies above the
 *	truncation point), search it again write-locked with its parent and
 *	pull the following leaves of the same parent into it while each is
 *	emptied and it still wants filling (bt_compact_move.cpp), or move it
 *	to a lower free page.  A leaf that is its parent's last child is
 *	searched again with the next leaf and the lowest common ancestor of
 *	the two, both paths write-locked: the pages of the two paths take
 *	entries of one another, level by level from the ancestor down, so
 *	that the leaves come under one parent, and only where none could
 *	does the leaf take the next leaf's leading items across the parent
 *	boundary.  Recno trees and duplicate trees of sorted duplicates do
 *	the same (a recno leaf across the boundary keeps its last record).
 *	A pass that changed pages ends
 *	so that its transaction commits; a refused lock releases every page,
 *	is waited for, and the step is decided again.  A compaction of the
 *	whole tree then fills the internal pages of each level from their
 *	neighbours, the parents of leaves first.
 *	With DB_COMPACT_SHRINK a second walk moves the leaves it passed that
 *	now lie above the truncation point, the internal pages above it and
 *	the chains of big keys (bt_compact_ovfl.cpp) move last, and the free
 *	tail of the file goes back to the file system.
 */
#include "kdb_int.h"
#include "db/ops/partition.h"
#include "btree/bt_compact.h"

#include <string.h>

/* Consecutive refused locks after which a caller's transaction is told. */
#define	COMPACT_NOTGRANTED_MAX	5

static int
__bam_compact_copy(ENV *env, DBT *to, const void *data, uint32_t size)
{
	if (size > to->ulen) {
		DB_RET(__os_realloc(env, size, &to->data));
		to->ulen = size;
	}
	if (size != 0)
		memcpy(to->data, data, size);
	to->size = size;
	return (0);
}

/*
 * A recno tree (or a duplicate tree of unsorted duplicates) restarts at
 * a record number, kept in st->current as 4 bytes.
 */
static db_recno_t
__bam_compact_recno(const DBT *key)
{
	db_recno_t recno;

	if (key == NULL || key->size != sizeof(recno))
		return (1);
	memcpy(&recno, key->data, sizeof(recno));
	return (recno == 0 ? 1 : recno);
}

static int
__bam_compact_set_recno(ENV *env, DBT *key, db_recno_t recno)
{
	return (__bam_compact_copy(env, key, &recno, sizeof(recno)));
}

static int
__bam_compact_stop_reached(COMPACT_STATE *st, const DBT *key)
{
	BTREE *t;

	if (st->stop == NULL || st->stop->size == 0)
		return (0);
	/* Records after the stop's record are left alone. */
	if (st->dbp->type == DB_RECNO)
		return (__bam_compact_recno(st->stop) <
		    __bam_compact_recno(key));
	t = (BTREE *)st->dbp->bt_internal;
	return (t->bt_compare(st->dbp, key, st->stop) >= 0);
}

/* Copy the key of item indx of leaf h (on the page or in a chain). */
static int
__bam_compact_key(COMPACT_STATE *st, DBC *dbc, PAGE *h, uint32_t indx,
    DBT *key)
{
	BLEAF *bl;
	BOVFLREF *bo;
	DBT d;

	bl = GET_BLEAF(dbc->dbp, h, indx);
	if (B_TYPE(bl->type) == B_ONPAGE)
		return (__bam_compact_copy(dbc->env, key, bl->data, bl->len));
	if (B_TYPE(bl->type) != B_OVFLREF)
		return (__db_page_format_error(dbc->env, PGNO(h)));
	bo = GET_BOVFLREF(dbc->dbp, h, indx);
	memset(&d, 0, sizeof(d));
	DB_RET(__db_ovfl_get(dbc, &d, bo->tlen, bo->pgno, &st->kbuf,
	    &st->kbufsz));
	return (__bam_compact_copy(dbc->env, key, d.data, d.size));
}

/*
 * The searches of a compaction pass: which pages each one stacks and how
 * it locks them.  The walk over the leaves uses READ, PARENT and NEXT_BOTH
 * (it reaches the next leaf by the sibling link under its own stack); the
 * others are the rest of the search set, for a caller that stacks the page
 * after the key's, the path to delete a page or a starting level.
 */
typedef enum {
	COMPACT_SEARCH_READ = 0,	/* The key's leaf, read-locked. */
	COMPACT_SEARCH_PARENT = 1,	/* The leaf and its parent, for write. */
	COMPACT_SEARCH_NEXT = 2,	/* The page after the key's page. */
	COMPACT_SEARCH_NEXT_WRITE = 3,	/* The same, for write. */
	COMPACT_SEARCH_DELETE = 4,	/* The stack that deletes the key's page. */
	COMPACT_SEARCH_START = 5,	/* The given level as a starting point. */
	/*
	 * For write: the lowest common ancestor of the key's leaf and the
	 * next leaf, and the paths below it to both.
	 */
	COMPACT_SEARCH_NEXT_BOTH = 6
} COMPACT_SEARCH_OP;

/*
 * Or-ed into a search op: a recno search takes its record number from the
 * start key (1 when it is empty).  Every search of a pass does so in a
 * recno tree, so the flag marks the walk's searches that need it; a
 * B-tree search ignores it.
 */
#define	COMPACT_SEARCH_RECNO_FROM_KEY	0x80

/*
 * Search the leaf that holds st->current (the leftmost leaf when it is
 * empty) with the search op at level level.
 */
static int
__bam_compact_search(COMPACT_STATE *st, DBC *dbc, uint32_t op, int level)
{
	/* Each op's search flags in a B-tree and in a recno tree. */
	static const struct {
		uint32_t bt, ram;
	} search[] = {
		{ SR_READ | SR_DUPFIRST, SR_READ },
		{ SR_WRITE | SR_PARENT | SR_DUPFIRST, SR_WRITE | SR_PARENT },
		{ SR_NEXT, SR_READ | SR_PARENT },
		{ SR_NEXT | SR_WRITE, SR_STACK },
		{ SR_DEL, SR_STACK },
		{ SR_START | SR_WRITE, SR_STACK },
		{ SR_WRITE | SR_NEXT | SR_BOTH, SR_WRITE | SR_NEXT | SR_BOTH },
	};
	BT_CURSOR *cp;
	db_recno_t recno;
	uint32_t flags, which;
	int exact;

	which = op & ~(uint32_t)COMPACT_SEARCH_RECNO_FROM_KEY;
	if (which >= sizeof(search) / sizeof(search[0]))
		return (__env_panic(dbc->env, EINVAL));

	/* A recno search leaves st->current at the leaf's first record. */
	if (dbc->dbtype == DB_RECNO) {
		cp = BT_CURSOR_OF(dbc);
		recno = __bam_compact_recno(&st->current);
		if (which == COMPACT_SEARCH_START)
			level = 1;
		DB_RET(__bam_search_recno(dbc, &recno, search[which].ram,
		    level, &exact));
		return (__bam_compact_set_recno(dbc->env, &st->current,
		    recno - cp->csp->indx));
	}
	flags = search[which].bt;
	if (st->current.size == 0)
		flags |= SR_MIN;
	return (__bam_search_key(dbc, PGNO_INVALID, &st->current, flags,
	    level, NULL, &exact));
}

/* Whether leaf h has an overflow item (whose chain may need to move). */
static int
__bam_compact_has_overflow(DB *dbp, PAGE *h)
{
	uint32_t i;

	for (i = 0; i < NUM_ENT(h); ++i)
		if (B_TYPE(GET_BLEAF(dbp, h, i)->type) == B_OVFLREF)
			return (1);
	return (0);
}

/* Whether leaf h wants filling from the next leaf. */
static int
__bam_compact_wants_fill(COMPACT_STATE *st, PAGE *h)
{
	return (NUM_ENT(h) != 0 && NEXT_PGNO(h) != PGNO_INVALID &&
	    st->c_data->max_pages != 0 &&
	    COMPACT_FREE(st->dbp, h) > st->factor);
}

/* Whether leaf h has pages to move below the truncation point. */
static int
__bam_compact_wants_move(COMPACT_STATE *st, PAGE *h)
{
	return (st->shrink && !st->no_lower && NUM_ENT(h) != 0 &&
	    (PGNO(h) > st->c_data->truncate_pgno ||
	    __bam_compact_has_overflow(st->dbp, h)));
}

/*
 * __bam_compact_read_walk --
 *	From st->current, read the leaves one at a time, each under a read
 *	lock coupled to the next, to the first one that wants work; *chosenp
 *	names it (PGNO_INVALID with *donep set at the end or the stop key).
 *	st->current holds the first key of the last leaf read.
 */
static int
__bam_compact_read_walk(COMPACT_STATE *st, DBC *dbc, db_pgno_t *chosenp,
    int *donep)
{
	BT_CURSOR *cp;
	DB_LOCK lock;
	PAGE *h;
	db_pgno_t next;
	uint32_t type;
	int offpage, ret;

	cp = BT_CURSOR_OF(dbc);
	*chosenp = PGNO_INVALID;
	if ((ret = __bam_compact_search(st, dbc,
	    COMPACT_SEARCH_READ | COMPACT_SEARCH_RECNO_FROM_KEY,
	    1)) != 0) {
		if (ret == DB_NOTFOUND) {
			*donep = 1;
			ret = 0;
		}
		return (ret);
	}
	/* The leaf and its lock are the walk's. */
	h = cp->csp->page;
	type = TYPE(h);
	lock = cp->csp->lock;
	cp->csp->page = NULL;
	LOCK_INIT(cp->csp->lock);
	if (cp->page == h)
		cp->page = NULL;
	DB_ERR(__bam_stack_release(dbc, STK_NOLOCK));

	for (;;) {
		++st->c_data->pages_examined;
		if (NUM_ENT(h) != 0) {
			if (dbc->dbtype != DB_RECNO)
				DB_ERR(__bam_compact_key(st, dbc, h, 0,
				    &st->current));
			if (__bam_compact_stop_reached(st, &st->current)) {
				*donep = 1;
				break;
			}
		}
		DB_ERR(__bam_compact_offpage_wanted(st, dbc, h, &offpage));
		if (PGNO(h) != st->skip_pgno &&
		    (__bam_compact_wants_fill(st, h) ||
		    __bam_compact_wants_move(st, h) || offpage)) {
			*chosenp = PGNO(h);
			break;
		}
		if ((next = NEXT_PGNO(h)) == PGNO_INVALID ||
		    st->c_data->max_pages == 0) {
			*donep = 1;
			break;
		}
		if (dbc->dbtype == DB_RECNO)
			DB_ERR(__bam_compact_set_recno(dbc->env, &st->current,
			    __bam_compact_recno(&st->current) + NUM_ENT(h)));
		ret = __memp_fput(MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
		h = NULL;
		DB_ERR(ret);
		DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_COUPLE_ALWAYS, next,
		    DB_LOCK_READ, 0, &lock));
		DB_ERR(__memp_page_get(MPF(dbc), &next, dbc->thread_info,
		    dbc->txn, 0, &h));
		if (TYPE(h) != type) {
			ret = __db_page_format_error(dbc->env, next);
			break;
		}
	}

err:	if (h != NULL)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, h,
		    dbc->priority));
	if (LOCK_ISSET(lock))
		DB_TRET(__lock_release(dbc->env, &lock));
	return (ret);
}

/*
 * Lock pgno for writing into *lockp without waiting.  A refusal sets
 * *waitp to pgno: the caller lets every page go, waits for the lock and
 * decides the step again.
 */
static int
__bam_compact_trylock(DBC *dbc, db_pgno_t pgno, DB_LOCK *lockp,
    db_pgno_t *waitp)
{
	int ret;

	LOCK_INIT(*lockp);
	if (pgno == PGNO_INVALID)
		return (0);
	ret = __db_pagelock_try(dbc, pgno, DB_LOCK_WRITE, lockp);
	if (ret == DB_LOCK_NOTGRANTED) {
		*waitp = pgno;
		return (0);
	}
	return (ret);
}

/*
 * Write-lock the metadata page, waiting, before a step pins the pages it
 * changes: freeing and allocating pages lock it, and so do splits before
 * they pin anything, so waiting for it with pages pinned could wait on
 * a thread that waits for those pages.  Under a transaction the lock
 * stays until it ends.
 */
static int
__bam_compact_metalock(COMPACT_STATE *st, DBC *dbc)
{
	if (!LOCK_ISSET(st->metalock))
		DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, PGNO_BASE_MD,
		    DB_LOCK_WRITE, 0, &st->metalock));
	__bam_compact_meta_held(st, dbc);
	return (0);
}

/*
 * Let a lock go: outright when the step changed nothing, else as the
 * transaction allows.
 */
static int
__bam_compact_unlock(DBC *dbc, DB_LOCK *lockp, int changed)
{
	int ret;

	if (!LOCK_ISSET(*lockp))
		return (0);
	if (changed)
		ret = __db_pagelock_put(dbc, lockp);
	else
		ret = __lock_release(dbc->env, lockp);
	LOCK_INIT(*lockp);
	return (ret);
}

/*
 * Let page 0 go, as __bam_compact_unlock does: the step's allocations and
 * frees no longer run under it.
 */
static int
__bam_compact_metarelease(COMPACT_STATE *st, DBC *dbc, int changed)
{
	if (LOCK_ISSET(st->metalock))
		dbc->flags &= ~(uint32_t)DBC_ALLOC_HELD;
	return (__bam_compact_unlock(dbc, &st->metalock, changed));
}

static int
__bam_compact_metaunlock(COMPACT_STATE *st, DBC *dbc)
{
	int ret;

	if (LOCK_ISSET(st->metalock))
		dbc->flags &= ~(uint32_t)DBC_ALLOC_HELD;
	ret = __db_pagelock_put(dbc, &st->metalock);
	LOCK_INIT(st->metalock);
	return (ret);
}

/*
 * The stack of a search for the page after the key's, with both paths
 * (SR_NEXT | SR_BOTH): the lowest common ancestor of the two leaves,
 * the path to the key's leaf, that leaf, the path to the next leaf and
 * the next leaf.  Keep the ancestor and the key's leaf, which must be
 * chosen; the next leaf goes to *npgp under *nlockp, the path to it to
 * st->span_path and the path to the key's leaf to st->span_lpath.  *okp is cleared when the stack is not of that shape
 * (the tree changed since the walk).
 */
static int
__bam_compact_span_stack(COMPACT_STATE *st, DBC *dbc, db_pgno_t chosen,
    PAGE **npgp, DB_LOCK *nlockp, int *okp)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *e, *leaf;
	DB *dbp;
	uint32_t n;
	int ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	*okp = 0;
	ret = 0;
	for (leaf = cp->csp - 1; leaf > cp->sp; --leaf)
		if (leaf->page != NULL && leaf->page->level == LEAF_LEVEL)
			break;
	if (leaf == cp->sp || leaf + 1 == cp->csp ||
	    TYPE(cp->csp->page) != TYPE(leaf->page) ||
	    PGNO(leaf->page) != chosen || (TYPE(leaf->page) != P_LBTREE &&
	    TYPE(leaf->page) != P_DUP_LEAF) ||
	    NEXT_PGNO(leaf->page) != PGNO(cp->csp->page) ||
	    TYPE(cp->sp->page) != P_IBTREE ||
	    cp->sp->indx + 1U >= NUM_ENT(cp->sp->page) ||
	    GET_BINTERNAL(dbp, cp->sp->page, cp->sp->indx + 1U)->pgno !=
	    PGNO(leaf[1].page))
		return (0);
	/* The next leaf is the leftmost under the ancestor's next entry. */
	for (e = leaf + 1; e < cp->csp; ++e)
		if (e->indx != 0 || e->page == NULL)
			return (0);
	n = (uint32_t)(cp->csp - leaf - 1);
	if (n > st->span_cap) {
		DB_RET(__os_realloc(dbc->env, n * sizeof(*st->span_path),
		    &st->span_path));
		st->span_cap = n;
	}
	n = (uint32_t)(leaf - cp->sp - 1);
	if (n > st->span_lcap) {
		DB_RET(__os_realloc(dbc->env, n * sizeof(*st->span_lpath),
		    &st->span_lpath));
		st->span_lcap = n;
	}
	*npgp = cp->csp->page;
	*nlockp = cp->csp->lock;
	cp->csp->page = NULL;
	LOCK_INIT(cp->csp->lock);
	for (e = leaf + 1, st->span_n = 0; e < cp->csp; ++e) {
		st->span_path[st->span_n++] = *e;
		e->page = NULL;
		LOCK_INIT(e->lock);
	}
	/*
	 * The path to the key's leaf stays: its parent may take entries of
	 * the next leaf's, and with record counts the counts change along
	 * it.
	 */
	for (e = cp->sp + 1, st->span_ln = 0; e < leaf; ++e) {
		st->span_lpath[st->span_ln++] = *e;
		e->page = NULL;
		LOCK_INIT(e->lock);
	}
	cp->sp[1] = *leaf;
	if (leaf != cp->sp + 1) {
		leaf->page = NULL;
		LOCK_INIT(leaf->lock);
	}
	cp->csp = cp->sp + 1;
	*okp = ret == 0;
	return (ret);
}

/*
 * The recno form of __bam_compact_span_stack.  A search by record number
 * for the first record of the next leaf with both paths stacks the
 * lowest common ancestor at the entry of the next leaf's path, that path
 * and the next leaf, then the path to the leaf before from the
 * ancestor's entry before, and that leaf.  The same pages are kept, the
 * ancestor at the entry of the chosen leaf's path.
 */
static int
__bam_compact_span_stack_recno(COMPACT_STATE *st, DBC *dbc,
    db_pgno_t chosen, PAGE **npgp, DB_LOCK *nlockp, int *okp)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *e, *next;
	DB *dbp;
	uint32_t n;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	*okp = 0;
	for (next = cp->sp + 1; next < cp->csp; ++next)
		if (next->page != NULL && next->page->level == LEAF_LEVEL)
			break;
	n = (uint32_t)(next - cp->sp - 1);
	if (next >= cp->csp || n == 0 ||
	    (uint32_t)(cp->csp - next - 1) != n ||
	    TYPE(next->page) != P_RECNO_LEAF || TYPE(cp->csp->page) != P_RECNO_LEAF ||
	    PGNO(cp->csp->page) != chosen ||
	    NEXT_PGNO(cp->csp->page) != PGNO(next->page) ||
	    TYPE(cp->sp->page) != P_RECNO_INTERNAL || cp->sp->indx == 0 ||
	    __bam_compact_child(dbp, cp->sp->page, cp->sp->indx) !=
	    PGNO(cp->sp[1].page) ||
	    __bam_compact_child(dbp, cp->sp->page, cp->sp->indx - 1U) !=
	    PGNO(next[1].page))
		return (0);
	for (e = cp->sp + 1; e < next; ++e)
		if (e->indx != 0 || e->page == NULL)
			return (0);
	if (n > st->span_cap) {
		DB_RET(__os_realloc(dbc->env, n * sizeof(*st->span_path),
		    &st->span_path));
		st->span_cap = n;
	}
	if (n > st->span_lcap) {
		DB_RET(__os_realloc(dbc->env, n * sizeof(*st->span_lpath),
		    &st->span_lpath));
		st->span_lcap = n;
	}
	*npgp = next->page;
	*nlockp = next->lock;
	next->page = NULL;
	LOCK_INIT(next->lock);
	for (st->span_n = 0, e = cp->sp + 1; e < next; ++e) {
		st->span_path[st->span_n++] = *e;
		e->page = NULL;
		LOCK_INIT(e->lock);
	}
	for (st->span_ln = 0, e = next + 1; e < cp->csp; ++e) {
		st->span_lpath[st->span_ln++] = *e;
		e->page = NULL;
		LOCK_INIT(e->lock);
	}
	--cp->sp->indx;
	cp->sp[1] = *cp->csp;
	if (cp->csp != cp->sp + 1) {
		cp->csp->page = NULL;
		LOCK_INIT(cp->csp->lock);
	}
	cp->csp = cp->sp + 1;
	*okp = 1;
	return (0);
}

/* Let go of the n entries of path. */
static int
__bam_compact_path_release(DBC *dbc, BT_STACK_ENTRY *path, uint32_t n,
    int changed)
{
	BT_STACK_ENTRY *e;
	int ret;

	ret = 0;
	for (e = path; e < path + n; ++e) {
		if (e->page != NULL)
			DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info,
			    e->page, dbc->priority));
		e->page = NULL;
		DB_TRET(__bam_compact_unlock(dbc, &e->lock, changed));
	}
	return (ret);
}

/*
 * Let go of the path to the next leaf that no removal took, and of the
 * path to the leaf kept for its counts.
 */
static int
__bam_compact_span_release(COMPACT_STATE *st, DBC *dbc, int changed)
{
	int ret;

	ret = __bam_compact_path_release(dbc, st->span_path, st->span_n,
	    changed);
	DB_TRET(__bam_compact_path_release(dbc, st->span_lpath, st->span_ln,
	    changed));
	st->span_n = st->span_ln = 0;
	return (ret);
}

/*
 * Whether the next leaf npg may leave the tree after a merge across a
 * parent boundary, and the page after npg is write-locked without
 * waiting into *nnlockp.  The removal's top is the lowest page of the
 * path above npg that keeps entries, at whatever depth; in a B-tree,
 * when it lies below the common ancestor its second key, which becomes
 * its first, replaces the ancestor's separator, which must have room for
 * it.  Recno pages (recno trees, unsorted duplicate trees) have no
 * separators: only the counts along both paths change, and they were
 * moved with the records.
 */
static int
__bam_compact_span_whole(COMPACT_STATE *st, DBC *dbc, PAGE *npg,
    DB_LOCK *nnlockp, int *okp)
{
	BINTERNAL *bi;
	BT_CURSOR *cp;
	DB *dbp;
	db_pgno_t wait_pgno;
	uint32_t i, need, old;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	*okp = 0;
	for (i = st->span_n; i > 0 && NUM_ENT(st->span_path[i - 1].page) == 1;
	    --i)
		;
	if (i != 0 && TYPE(cp->sp->page) == P_IBTREE) {
		bi = GET_BINTERNAL(dbp, st->span_path[i - 1].page, 1);
		if (B_TYPE(bi->type) == B_ONPAGE)
			need = BINTERNAL_PSIZE(bi->len);
		else if (B_TYPE(bi->type) == B_OVFLREF)
			need = BINTERNAL_PSIZE(BOVFLREF_SIZE);
		else
			return (__db_page_format_error(dbc->env,
			    PGNO(st->span_path[i - 1].page)));
		DB_RET(__bam_item_size(dbp, cp->sp->page, cp->sp->indx + 1U,
		    &old));
		if (COMPACT_FREE(dbp, cp->sp->page) + old < need)
			return (0);
	}
	wait_pgno = PGNO_INVALID;
	DB_RET(__bam_compact_trylock(dbc, NEXT_PGNO(npg), nnlockp,
	    &wait_pgno));
	*okp = wait_pgno == PGNO_INVALID;
	return (0);
}

static int __bam_compact_parent_ovfl(COMPACT_STATE *, DBC *, PAGE **,
    PAGE *, int *);

/*
 * Before leaves under different parents merge, the pages of the two
 * paths below their common ancestor, the stack's top, take entries of
 * one another at each level from the highest down, stopping at the first
 * level where entries moved: the leaves then come to share a lower
 * ancestor, and in the end a parent, and the leaf step merges them in a
 * later pass.  Meanwhile the stack ends at the ancestor and the chosen
 * leaf is kept aside: when nothing moved, the stack and both paths are as
 * they were (the result then not granted when a leaf below an entry that
 * was to move is another user's); once something moved, the chosen leaf
 * is let go and what is left of the paths is the caller's to release.
 */
static int
__bam_compact_span_parents(COMPACT_STATE *st, DBC *dbc, int *changedp,
    int *mergedp)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY leaf;
	uint32_t n;
	int emptied, ret;

	cp = BT_CURSOR_OF(dbc);
	*mergedp = emptied = 0;
	if (st->span_ln == 0 || st->span_ln != st->span_n)
		return (0);
	leaf = cp->sp[1];
	if (cp->page == leaf.page)
		cp->page = NULL;
	cp->csp = cp->sp;
	for (ret = 0, n = 1; ret == 0 && !*mergedp && n <= st->span_ln; ++n) {
		if (!BT_IS_INTERNAL(st->span_lpath[n - 1].page) ||
		    TYPE(st->span_lpath[n - 1].page) !=
		    TYPE(st->span_path[n - 1].page))
			break;
		if (TYPE(st->span_path[n - 1].page) == P_IBTREE &&
		    !(dbc->flags & DBC_OPD) && (ret =
		    __bam_compact_parent_ovfl(st, dbc,
		    &st->span_lpath[n - 1].page, st->span_path[n - 1].page,
		    changedp)) != 0)
			break;
		ret = __bam_compact_merge_level(st, dbc, st->span_lpath,
		    st->span_path, n, st->span_n, mergedp, &emptied);
	}
	if (!*mergedp) {
		cp->csp = cp->sp + 1;
		*cp->csp = leaf;
		return (ret);
	}
	*changedp = 1;
	DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, leaf.page,
	    dbc->priority));
	DB_TRET(__bam_compact_unlock(dbc, &leaf.lock, 1));
	return (ret);
}

/*
 * __bam_compact_span --
 *	The chosen leaf is the last child of its parent: search it again
 *	with the next leaf and the lowest common ancestor of the two, every
 *	page between write-locked, and move the leading items of the next
 *	leaf into it, rewriting the ancestor's separator, or all of them
 *	when the next leaf may then leave the tree (__bam_compact_span_whole;
 *	otherwise it keeps its last group).  With record counts the path to
 *	the chosen leaf stays locked too, for the counts that move.
 */
static int
__bam_compact_span(COMPACT_STATE *st, DBC *dbc, db_pgno_t chosen,
    uint32_t nrecs, int *changedp, int *donep)
{
	BT_CURSOR *cp;
	DB_LOCK nlock, nnlock;
	DBT nkey;
	PAGE *npg;
	db_recno_t first;
	int emptied, merged, ok, ret, whole;

	cp = BT_CURSOR_OF(dbc);
	npg = NULL;
	whole = 0;
	LOCK_INIT(nlock);
	LOCK_INIT(nnlock);
	memset(&nkey, 0, sizeof(nkey));
	merged = emptied = ok = 0;
	first = __bam_compact_recno(&st->current);
	DB_RET(__bam_compact_metalock(st, dbc));
	/* A recno tree is searched by the next leaf's first record. */
	if (dbc->dbtype == DB_RECNO)
		DB_RET(__bam_compact_set_recno(dbc->env, &st->current,
		    first + nrecs));
	ret = __bam_compact_search(st, dbc, COMPACT_SEARCH_NEXT_BOTH, 0);
	if (dbc->dbtype == DB_RECNO)
		DB_TRET(__bam_compact_set_recno( dbc->env, &st->current, first));
	if (ret != 0) {
		/* No next leaf now. */
		if (ret == DB_NOTFOUND)
			ret = 0;
		goto err;
	}
	if (dbc->dbtype == DB_RECNO)
		DB_ERR(__bam_compact_span_stack_recno(st, dbc, chosen, &npg,
		    &nlock, &ok));
	else
		DB_ERR(__bam_compact_span_stack(st, dbc, chosen, &npg, &nlock,
		    &ok));
	if (!ok || NUM_ENT(npg) == 0 ||
	    !__bam_compact_wants_fill(st, cp->csp->page))
		goto err;
	++st->c_data->pages_examined;
	DB_ERR(__bam_compact_span_whole(st, dbc, npg, &nnlock, &whole));
	if (dbc->dbtype == DB_RECNO)
		DB_ERR(__bam_compact_set_recno(dbc->env, &nkey,
		    first + nrecs));
	else
		DB_ERR(__bam_compact_key(st, dbc, npg, 0, &nkey));
	if (__bam_compact_stop_reached(st, &nkey)) {
		*donep = 1;
		DB_ERR(__bam_compact_copy(dbc->env, &st->current, nkey.data,
		    nkey.size));
		goto err;
	}
	/*
	 * Parents first: the leaf and the next one may then merge as
	 * siblings.  A subtree another user holds a leaf of ends the pass
	 * (not granted), to be tried again.
	 */
	DB_ERR(__bam_compact_span_parents(st, dbc, changedp, &merged));
	if (merged)
		goto err;
	st->span = whole ? 2 : 1;
	ret = __bam_compact_merge(st, dbc, npg, &nlock, &merged, &emptied);
	st->span = 0;
	if (emptied)
		npg = NULL;
	if (merged)
		*changedp = 1;

err:	if (!merged && ret != DB_LOCK_NOTGRANTED)
		st->skip_pgno = chosen;
	if (npg != NULL)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, npg,
		    dbc->priority));
	DB_TRET(__bam_compact_span_release(st, dbc, *changedp));
	if (!emptied)
		DB_TRET(__bam_stack_release(dbc, STK_CLRDBC |
		    (*changedp || ret != 0 ? 0 : STK_NOLOCK)));
	DB_TRET(__bam_compact_unlock(dbc, &nlock, *changedp));
	DB_TRET(__bam_compact_unlock(dbc, &nnlock, *changedp));
	__os_free(dbc->env, nkey.data);
	return (ret);
}

/*
 * __bam_compact_leaf --
 *	The write step for leaf chosen: search it with its parent for
 *	writing, move its overflow chains, fill it from the following
 *	children of the parent, or move it below the truncation point.
 *	*changedp tells that pages changed; *waitp that a lock was refused,
 *	the pages let go and the lock now held in *waitlock.
 */
static int
__bam_compact_leaf(COMPACT_STATE *st, DBC *dbc, db_pgno_t chosen,
    DB_LOCK *waitlock, int *changedp, int *waitp, int *donep)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *ppg;
	DB *dbp;
	DB_LOCK nextlock, nlock, nnlock, plock;
	DBT nkey;
	PAGE *npg, *pg;
	db_pgno_t npgno, wait_pgno;
	uint32_t nrecs;
	int emptied, merged, ret, span, took;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	npg = NULL;
	LOCK_INIT(nlock);
	LOCK_INIT(nnlock);
	LOCK_INIT(plock);
	LOCK_INIT(nextlock);
	memset(&nkey, 0, sizeof(nkey));
	merged = emptied = span = took = 0;
	nrecs = 0;
	wait_pgno = PGNO_INVALID;

	DB_RET(__bam_compact_metalock(st, dbc));
	if ((ret = __bam_compact_search(st, dbc,
	    COMPACT_SEARCH_PARENT | COMPACT_SEARCH_RECNO_FROM_KEY,
	    1)) != 0) {
		if (ret == DB_NOTFOUND) {
			*donep = 1;
			ret = 0;
		}
		return (ret);
	}
	pg = cp->csp->page;
	if (PGNO(pg) != chosen || NUM_ENT(pg) == 0) {
		/* The first key of the leaf begins on the leaf before. */
		st->skip_pgno = chosen;
		goto release;
	}
	ppg = cp->csp == cp->sp ? NULL : cp->sp;
	if (st->shrink)
		DB_ERR(__bam_compact_move_overflow(st, dbc, pg, changedp));
	/* Its off-page duplicate trees, under the leaf's write lock. */
	DB_ERR(__bam_compact_offpage(st, dbc, pg, changedp));

	/*
	 * The fill loop: the leaf takes its parent's following children
	 * one after another while it wants filling and each next child
	 * leaves the tree emptied; a partial merge ends it.
	 */
	while (ppg != NULL && __bam_compact_wants_fill(st, pg) &&
	    ppg->indx + 1U < NUM_ENT(ppg->page)) {
		npgno = __bam_compact_child(dbp, ppg->page, ppg->indx + 1U);
		if (NEXT_PGNO(pg) != npgno) {
			ret = __db_page_format_error(dbc->env, PGNO(pg));
			goto err;
		}
		/* The page after the last one emptied is locked already. */
		if (LOCK_ISSET(nnlock)) {
			nlock = nnlock;
			LOCK_INIT(nnlock);
		} else
			DB_ERR(__bam_compact_trylock(dbc, npgno, &nlock,
			    &wait_pgno));
		if (wait_pgno != PGNO_INVALID)
			goto release;
		DB_ERR(__memp_page_get(MPF(dbc), &npgno, dbc->thread_info,
		    dbc->txn, DB_MPOOL_DIRTY, &npg));
		++st->c_data->pages_examined;
		if (TYPE(npg) != TYPE(pg)) {
			ret = __db_page_format_error(dbc->env, npgno);
			goto err;
		}
		if (NUM_ENT(npg) != 0) {
			if (dbc->dbtype == DB_RECNO)
				DB_ERR(__bam_compact_set_recno(dbc->env,
				    &nkey, __bam_compact_recno(&st->current) +
				    NUM_ENT(pg)));
			else
				DB_ERR(__bam_compact_key(st, dbc, npg, 0,
				    &nkey));
			if (__bam_compact_stop_reached(st, &nkey)) {
				*donep = 1;
				DB_ERR(__bam_compact_copy(dbc->env,
				    &st->current, nkey.data, nkey.size));
				goto release;
			}
		}
		DB_ERR(__bam_compact_trylock(dbc, NEXT_PGNO(npg), &nnlock,
		    &wait_pgno));
		if (wait_pgno != PGNO_INVALID)
			goto release;
		if (st->shrink)
			DB_ERR(__bam_compact_move_overflow(st, dbc, npg,
			    changedp));
		ret = __bam_compact_merge(st, dbc, npg, &nlock, &merged,
		    &emptied);
		if (emptied)
			npg = NULL;
		if (ret != 0)
			goto err;
		if (merged)
			*changedp = took = 1;
		if (emptied != 2)
			break;
		emptied = 0;
	}

	/*
	 * The next leaf has another parent: a step of its own locks the
	 * pages up to the common ancestor, after this stack is let go:
	 * in main B-trees, recno trees and duplicate trees.
	 */
	span = ppg != NULL && !took && __bam_compact_wants_fill(st, pg) &&
	    ppg->indx + 1U == NUM_ENT(ppg->page) &&
	    !(st->shrink && !st->no_lower &&
	    PGNO(pg) > st->c_data->truncate_pgno);
	nrecs = NUM_ENT(pg);

	if (!took && ppg != NULL && st->shrink && !st->no_lower &&
	    PGNO(pg) > st->c_data->truncate_pgno) {
		/* Its neighbours are relinked to the new page. */
		DB_ERR(__bam_compact_trylock(dbc, PREV_PGNO(pg), &plock,
		    &wait_pgno));
		if (wait_pgno == PGNO_INVALID &&
		    (npg == NULL || PGNO(npg) != NEXT_PGNO(pg)))
			DB_ERR(__bam_compact_trylock(dbc, NEXT_PGNO(pg),
			    &nextlock, &wait_pgno));
		if (wait_pgno != PGNO_INVALID)
			goto release;
		DB_ERR(__bam_compact_move_page(st, dbc, ppg, &cp->csp->page,
		    &cp->csp->lock, npg, changedp));
	}
	/* A leaf that took nothing is passed by the walk from now on. */
	if (!took && !span)
		st->skip_pgno = PGNO(cp->csp->page);

release:
err:	if (npg != NULL)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, npg,
		    dbc->priority));
	if (emptied != 1)
		DB_TRET(__bam_stack_release(dbc, STK_CLRDBC |
		    (*changedp || ret != 0 ? 0 : STK_NOLOCK)));
	DB_TRET(__bam_compact_unlock(dbc, &nlock, *changedp));
	DB_TRET(__bam_compact_unlock(dbc, &nnlock, *changedp));
	DB_TRET(__bam_compact_unlock(dbc, &plock, *changedp));
	DB_TRET(__bam_compact_unlock(dbc, &nextlock, *changedp));
	__os_free(dbc->env, nkey.data);
	/*
	 * Every page (and page 0) is let go: wait for the refused lock,
	 * unless pages changed (the pass ends and the next one decides
	 * again).
	 */
	if (ret == 0 && wait_pgno != PGNO_INVALID && !*changedp) {
		*waitp = 1;
		DB_TRET(__bam_compact_metarelease(st, dbc, *changedp));
		DB_TRET(__db_pagelock_put(dbc, waitlock));
		ret = __db_pagelock_get(dbc, DB_PGLOCK_PLAIN, wait_pgno,
		    DB_LOCK_WRITE, 0, waitlock);
	} else if (ret == 0 && span)
		ret = __bam_compact_span(st, dbc, chosen, nrecs, changedp,
		    donep);
	return (ret);
}

/*
 * __bam_compact_steps --
 *	Read walks and write steps with cursor dbc until pages changed (so
 *	that the transaction ends), the end or the stop key.
 */
int
__bam_compact_steps(COMPACT_STATE *st, DBC *dbc, int *changedp, int *donep)
{
	DB_LOCK waitlock;
	db_pgno_t chosen;
	int waited, ret;

	*donep = *changedp = 0;
	LOCK_INIT(waitlock);
	/* Pages freed since the last pass may lie low enough now. */
	st->no_lower = 0;
	for (ret = 0; !*changedp;) {
		if ((ret = __bam_compact_read_walk(st, dbc, &chosen,
		    donep)) != 0 || chosen == PGNO_INVALID)
			break;
		waited = 0;
		if ((ret = __bam_compact_leaf(st, dbc, chosen, &waitlock,
		    changedp, &waited, donep)) != 0 || *donep)
			break;
		/* Nothing changed: the walk goes on without page 0. */
		if ((ret = __bam_compact_metarelease(st, dbc,
		    *changedp)) != 0)
			break;
	}
	DB_TRET(__db_pagelock_put(dbc, &waitlock));
	return (ret);
}

/* The root's level and entry count, read under a read lock. */
static int
__bam_compact_root_peek(DBC *dbc, uint32_t *levelp, uint32_t *nentp)
{
	DB_LOCK lock;
	PAGE *h;
	db_pgno_t pgno;
	int ret;

	pgno = BT_CURSOR_OF(dbc)->root;
	DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, pgno, DB_LOCK_READ, 0,
	    &lock));
	if ((ret = __memp_page_get(MPF(dbc), &pgno, dbc->thread_info,
	    dbc->txn, 0, &h)) == 0) {
		*levelp = h->level;
		*nentp = NUM_ENT(h);
		ret = __memp_fput(MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
	}
	DB_TRET(__db_pagelock_put(dbc, &lock));
	return (ret);
}

/*
 * With nothing held at the end of a pass, a root that a removal left with
 * one child (it could not latch the child at once) takes the child's
 * place, counted as the removal's own collapse would have been.  Only such
 * a root is write-locked: under the caller's transaction that lock would
 * stay until it ends and keep every other user out of the tree.
 */
static int
__bam_compact_pass_collapse(COMPACT_STATE *st, DBC *dbc)
{
	uint32_t level, nent, nlevel;

	DB_RET(__bam_compact_root_peek(dbc, &level, &nent));
	if (level <= LEAF_LEVEL || nent != 1)
		return (0);
	/* The collapse frees pages with the root latched: page 0 first. */
	DB_RET(__bam_compact_metalock(st, dbc));
	DB_RET(__bam_collapse_root(dbc, 0));
	DB_RET(__bam_compact_root_peek(dbc, &nlevel, &nent));
	if (nlevel < level) {
		st->c_data->levels_removed += level - nlevel;
		st->c_data->pages_freed += level - nlevel;
	}
	return (0);
}

/*
 * One pass, in transaction txn.  A page whose lock the last pass was
 * refused, under a subtree it was to move (wait_pgno), is waited for
 * first, while the pass holds no page and no other lock.
 */
static int
__bam_compact_pass(COMPACT_STATE *st, DB_TXN *txn, db_pgno_t wait_pgno,
    int *donep)
{
	DBC *dbc;
	DB_LOCK lock;
	int changed, ret;

	LOCK_INIT(lock);
	st->refused_pgno = PGNO_INVALID;
	DB_RET(__db_cursor_open(st->dbp, st->ip, txn, &dbc, 0));
	ret = wait_pgno == PGNO_INVALID ? 0 : __db_pagelock_get(dbc,
	    DB_PGLOCK_PLAIN, wait_pgno, DB_LOCK_WRITE, 0, &lock);
	if (ret == 0)
		ret = __bam_compact_steps(st, dbc, &changed, donep);
	DB_TRET(__db_pagelock_put(dbc, &lock));
	if (ret == 0)
		ret = __bam_compact_pass_collapse(st, dbc);
	DB_TRET(__bam_compact_metaunlock(st, dbc));
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/* -------------------------------------------------------------------------
 * Internal pages.
 */

/*
 * The last key under internal page pgno: the last key of the last leaf
 * reached through the last entries.  A subtree ending in an empty key
 * cannot be searched for.
 */
static int
__bam_compact_last_key(COMPACT_STATE *st, DBC *dbc, db_pgno_t pgno,
    uint8_t *levelp, DBT *key)
{
	PAGE *h;
	int first, ret;

	/*
	 * The walk takes no locks (the search that follows checks what it
	 * finds): a page freed, cut off the file or reused since the page
	 * above it was read gives level 0, nothing to do this time.
	 */
	for (first = 1;; first = 0) {
		ret = __memp_page_get(MPF(dbc), &pgno, dbc->thread_info,
		    dbc->txn, 0, &h);
		if (ret == DB_PAGE_NOTFOUND) {
			*levelp = 0;
			return (0);
		}
		DB_RET(ret);
		if (first && TYPE(h) != P_IBTREE) {
			*levelp = 0;
			return (__memp_fput(MPF(dbc), dbc->thread_info, h,
			    dbc->priority));
		}
		if (first)
			*levelp = h->level;
		if (NUM_ENT(h) == 0 ||
		    (TYPE(h) != P_IBTREE && TYPE(h) != P_LBTREE)) {
			*levelp = 0;
			ret = 0;
			break;
		}
		if (TYPE(h) == P_IBTREE) {
			pgno = GET_BINTERNAL(dbc->dbp, h,
			    NUM_ENT(h) - 1U)->pgno;
			DB_RET(__memp_fput(MPF(dbc), dbc->thread_info, h,
			    dbc->priority));
			continue;
		}
		ret = NUM_ENT(h) < 2 ? DB_NOTFOUND :
		    __bam_compact_key(st, dbc, h, NUM_ENT(h) - 2U, key);
		if (ret == 0 && key->size == 0)
			ret = DB_NOTFOUND;
		if (ret == DB_NOTFOUND)
			__db_errx(dbc->env,
			    "Compact cannot handle zero length key");
		break;
	}
	DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, h, dbc->priority));
	return (ret);
}

/* Add pgno to the growing list. */
static int
__bam_compact_list_add(ENV *env, db_pgno_t pgno, db_pgno_t **listp,
    uint32_t *np, uint32_t *capp)
{
	if (*np == *capp) {
		*capp = *capp == 0 ? 64 : *capp * 2;
		DB_RET(__os_realloc(env, *capp * sizeof(**listp), listp));
	}
	(*listp)[(*np)++] = pgno;
	return (0);
}

/*
 * The internal pages other than the root numbered above limit (at level
 * level only, when it is not 0), left to right; with ovfl also every
 * internal page, the root included, that holds a big key (its chain may
 * need to move).  The walk takes no locks (each page listed is searched
 * for again before it changes): a page freed or reused since its parent
 * was read, or not one level below it (expect, 0 for the root), ends
 * that branch, so the walk stays bounded by the tree's height.
 */
int
__bam_compact_internal_list(DBC *dbc, db_pgno_t pgno, db_pgno_t limit,
    uint32_t level, uint32_t expect, int ovfl, db_pgno_t **listp,
    uint32_t *np, uint32_t *capp)
{
	uint32_t clevel;
	PAGE *h;
	db_pgno_t *kids;
	uint32_t i, n;
	int listed, ret;

	ret = __memp_page_get(MPF(dbc), &pgno, dbc->thread_info, dbc->txn,
	    0, &h);
	if (ret == DB_PAGE_NOTFOUND && expect != 0)
		return (0);
	DB_RET(ret);
	/* A page above limit was listed by its parent. */
	listed = expect != 0 && pgno > limit &&
	    (level == 0 || expect == level);
	if (ovfl && !listed && TYPE(h) == P_IBTREE &&
	    (expect == 0 || h->level == expect) &&
	    __bam_compact_has_ovfl_key(dbc->dbp, h))
		ret = __bam_compact_list_add(dbc->env, pgno, listp, np, capp);
	if (ret != 0 || !BT_IS_INTERNAL(h) || h->level <= LEAF_LEVEL + 1 ||
	    (expect != 0 && h->level != expect)) {
		if (ret == 0)
			ret = expect != 0 || BT_IS_INTERNAL(h) ||
			    TYPE(h) == P_LBTREE || TYPE(h) == P_RECNO_LEAF ||
			    TYPE(h) == P_DUP_LEAF ? 0 :
			    __db_page_format_error(dbc->env, pgno);
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, h,
		    dbc->priority));
		return (ret);
	}
	n = NUM_ENT(h);
	clevel = h->level - 1U;
	if ((ret = __os_malloc(dbc->env, (n + 1) * sizeof(*kids), &kids)) ==
	    0)
		for (i = 0; i < n; ++i)
			kids[i] = __bam_compact_child(dbc->dbp, h, i);
	DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, h, dbc->priority));
	for (i = 0; ret == 0 && i < n; ++i) {
		if (kids[i] > limit && (level == 0 || clevel == level) &&
		    (ret = __bam_compact_list_add(dbc->env, kids[i], listp,
		    np, capp)) != 0)
			break;
		if (level == 0 || clevel > level)
			ret = __bam_compact_internal_list(dbc, kids[i], limit,
			    level, clevel, ovfl, listp, np, capp);
	}
	__os_free(dbc->env, kids);
	return (ret);
}

/*
 * Search internal page pgno again by its last key at its level, the
 * metadata page locked first, holding the page and its parent (none for
 * the root) for writing.  *foundp is cleared when another thread has
 * changed the tree and the stack no longer ends on pgno under its
 * parent's entry.
 */
static int
__bam_compact_refind(COMPACT_STATE *st, DBC *dbc, db_pgno_t pgno,
    DBT *key, uint8_t level, int *foundp)
{
	BT_CURSOR *cp;
	int exact;

	cp = BT_CURSOR_OF(dbc);
	*foundp = 0;
	DB_RET(__bam_compact_metalock(st, dbc));
	DB_RET(__bam_search_key(dbc, PGNO_INVALID, key, SR_WRITE | SR_PARENT,
	    level, NULL, &exact));
	if (PGNO(cp->csp->page) != pgno || TYPE(cp->csp->page) != P_IBTREE)
		return (0);
	*foundp = cp->csp == cp->sp ? pgno == cp->root :
	    GET_BINTERNAL(dbc->dbp, cp->sp->page, cp->sp->indx)->pgno == pgno;
	return (0);
}

/*
 * Move the chains of the big keys of internal page pgno and then the
 * page itself below the truncation point, found again.
 */
static int
__bam_compact_move_internal(COMPACT_STATE *st, DBC *dbc, db_pgno_t pgno,
    int *changedp)
{
	BT_CURSOR *cp;
	DBT key;
	uint8_t level;
	int found, moved, ret;

	cp = BT_CURSOR_OF(dbc);
	memset(&key, 0, sizeof(key));
	moved = 0;
	++st->c_data->pages_examined;
	DB_ERR(__bam_compact_last_key(st, dbc, pgno, &level, &key));
	if (level == 0)
		goto err;
	DB_ERR(__bam_compact_refind(st, dbc, pgno, &key, level, &found));
	/* Another thread may have changed the tree: the page is left. */
	if (found && __bam_compact_has_ovfl_key(dbc->dbp, cp->csp->page) &&
	    (ret = __memp_make_dirty(MPF(dbc), &cp->csp->page,
	    dbc->thread_info, dbc->txn, dbc->priority, 0)) == 0)
		ret = __bam_move_internal_overflow(st, dbc, cp->csp->page,
		    &moved);
	st->no_lower = 0;
	if (ret == 0 && found && cp->csp != cp->sp &&
	    pgno > st->c_data->truncate_pgno)
		ret = __bam_compact_move_page(st, dbc, cp->sp, &cp->csp->page,
		    &cp->csp->lock, NULL, &moved);
	/* Once is enough: the page is below the point or stays. */
	*changedp = 0;
	DB_TRET(__bam_stack_release(dbc, STK_CLRDBC));
err:	__os_free(dbc->env, key.data);
	return (ret);
}

/*
 * Before entries move between the internal page *pgp and npg, the chains
 * of their big keys go to lower free pages, when the free list has any.
 */
static int
__bam_compact_parent_ovfl(COMPACT_STATE *st, DBC *dbc, PAGE **pgp,
    PAGE *npg, int *changedp)
{
	int ret;

	ret = 0;
	if (__bam_compact_has_ovfl_key(dbc->dbp, *pgp) &&
	    (ret = __memp_make_dirty(MPF(dbc), pgp, dbc->thread_info,
	    dbc->txn, dbc->priority, 0)) == 0)
		ret = __bam_move_internal_overflow(st, dbc, *pgp, changedp);
	st->no_lower = 0;
	if (ret == 0 && __bam_compact_has_ovfl_key(dbc->dbp, npg))
		ret = __bam_move_internal_overflow(st, dbc, npg, changedp);
	st->no_lower = 0;
	return (ret);
}

/*
 * pgno, an internal page at level whose last key is key, is the last
 * child of its parent: search it again with the next page of its level
 * and their lowest common ancestor, every page between write-locked, and
 * merge the two (bt_compact_move.cpp).  A tree changed since leaves
 * them.
 */
static int
__bam_compact_parent_span(COMPACT_STATE *st, DBC *dbc, db_pgno_t pgno,
    const DBT *key, uint8_t level, int *changedp)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY lpath[BT_NO_LEVEL], rpath[BT_NO_LEVEL], *mid;
	uint32_t i, n;
	int emptied, exact, merged, ret;

	cp = BT_CURSOR_OF(dbc);
	emptied = merged = 0;
	n = 0;
	DB_RET(__bam_compact_metalock(st, dbc));
	if ((ret = __bam_search_key(dbc, PGNO_INVALID, key, SR_WRITE |
	    SR_NEXT | SR_BOTH, level, NULL, &exact)) != 0)
		return (ret == DB_NOTFOUND ? 0 : ret);
	/* The ancestor, the path to pgno, pgno, the path to the next page. */
	for (mid = cp->sp + 1; mid < cp->csp && mid->page != NULL &&
	    PGNO(mid->page) != pgno; ++mid)
		;
	if (mid >= cp->csp || mid->page == NULL ||
	    TYPE(cp->sp->page) != P_IBTREE || mid->page->level != level ||
	    cp->csp->page->level != level ||
	    cp->csp - mid != mid - cp->sp || mid - cp->sp > BT_NO_LEVEL)
		goto err;
	n = (uint32_t)(mid - cp->sp);
	for (i = 0; i < n; ++i)
		if (mid[1 + i].indx != 0 || mid[1 + i].page == NULL)
			goto err;
	for (i = 0; i < n; ++i) {
		lpath[i] = cp->sp[1 + i];
		rpath[i] = mid[1 + i];
	}
	cp->csp = cp->sp;
	ret = __bam_compact_merge_level(st, dbc, lpath, rpath, n, n, &merged,
	    &emptied);
	/* A leaf below held by another user: the pages are left. */
	if (ret == DB_LOCK_NOTGRANTED)
		ret = 0;
	if (merged)
		*changedp = 1;
	DB_TRET(__bam_compact_path_release(dbc, lpath, n, *changedp));
	DB_TRET(__bam_compact_path_release(dbc, rpath, n, *changedp));
err:	if (!emptied)
		DB_TRET(__bam_stack_release(dbc, STK_CLRDBC |
		    (*changedp || ret != 0 ? 0 : STK_NOLOCK)));
	return (ret);
}

/*
 * __bam_compact_parent --
 *	Fill pgno, an internal page below the root, from the next children
 *	of its own parent while it wants filling, and from the next page of
 *	its level under another parent when it is its parent's last child
 *	(main B-trees only).  Recno and duplicate trees find the page by
 *	record number (bt_compact_recno.cpp).
 */
int
__bam_compact_parent(COMPACT_STATE *st, DBC *dbc, db_pgno_t pgno,
    int *changedp)
{
	BT_CURSOR *cp;
	DBT key;
	DB_LOCK nlock;
	PAGE *npg;
	db_pgno_t npgno, wait_pgno;
	uint8_t level;
	int emptied, found, merged, ret, span;

	cp = BT_CURSOR_OF(dbc);
	memset(&key, 0, sizeof(key));
	emptied = span = 0;
	level = 0;
	ret = 0;
	LOCK_INIT(nlock);
	if (dbc->dbtype == DB_RECNO || (dbc->flags & DBC_OPD)) {
		DB_RET(__bam_compact_recno_refind(st, dbc, pgno, 0, &found));
		if (!found)
			return (0);
	} else {
		DB_ERR(__bam_compact_last_key(st, dbc, pgno, &level, &key));
		if (level <= LEAF_LEVEL)
			goto err;
		DB_ERR(__bam_compact_refind(st, dbc, pgno, &key, level,
		    &found));
		if (!found)
			goto err;
	}
	++st->c_data->pages_examined;
	while (COMPACT_FREE(dbc->dbp, cp->csp->page) > st->factor &&
	    cp->sp->indx + 1U < NUM_ENT(cp->sp->page) &&
	    st->c_data->max_pages != 0) {
		npgno = __bam_compact_child(dbc->dbp, cp->sp->page,
		    cp->sp->indx + 1U);
		wait_pgno = PGNO_INVALID;
		/* Another user's page is left for the next compaction. */
		DB_ERR(__bam_compact_trylock(dbc, npgno, &nlock, &wait_pgno));
		if (wait_pgno != PGNO_INVALID)
			break;
		DB_ERR(__memp_page_get(MPF(dbc), &npgno, dbc->thread_info,
		    dbc->txn, DB_MPOOL_DIRTY, &npg));
		++st->c_data->pages_examined;
		ret = TYPE(npg) != TYPE(cp->csp->page) ?
		    __db_page_format_error(dbc->env, npgno) :
		    (dbc->flags & DBC_OPD) ? 0 :
		    __bam_compact_parent_ovfl(st, dbc, &cp->csp->page, npg,
		    changedp);
		merged = 0;
		if (ret == 0)
			ret = __bam_compact_merge_parents(st, dbc, &npg, &nlock,
			    &merged, &emptied);
		/* A leaf below held by another user: the page is left. */
		if (ret == DB_LOCK_NOTGRANTED)
			ret = 0;
		if (!emptied)
			DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, npg,
			    dbc->priority));
		DB_TRET(__db_pagelock_put(dbc, &nlock));
		if (ret != 0 || !merged)
			break;
		*changedp = 1;
		if (emptied || NUM_ENT(npg) != 0)
			break;
	}
	/* A step that changed nothing may lock the common ancestor. */
	span = ret == 0 && !emptied && !*changedp && level != 0 &&
	    cp->csp != cp->sp && st->c_data->max_pages != 0 &&
	    cp->sp->indx + 1U == NUM_ENT(cp->sp->page) &&
	    COMPACT_FREE(dbc->dbp, cp->csp->page) > st->factor;
err:	if (!emptied)
		DB_TRET(__bam_stack_release(dbc, STK_CLRDBC |
		    (*changedp || ret != 0 ? 0 : STK_NOLOCK)));
	if (ret == 0 && span)
		ret = __bam_compact_parent_span(st, dbc, pgno, &key, level,
		    changedp);
	__os_free(dbc->env, key.data);
	return (ret);
}

typedef int (*COMPACT_PAGE_FN)(COMPACT_STATE *, DBC *, db_pgno_t, int *);

/*
 * __bam_compact_pages --
 *	Run step on the internal pages numbered above limit (at level level
 *	only, when it is not 0), left to right, each in a transaction of its
 *	own unless the caller gave one, again on one page while it changes
 *	(a page that took a whole neighbour may take the next).  Merging
 *	ends when the page budget is spent, moving when no lower page was
 *	free; a refused lock under a transaction of its own leaves the page.
 */
static int
__bam_compact_pages(COMPACT_STATE *st, DB_TXN *txn, db_pgno_t limit,
    uint32_t level, int merging, COMPACT_PAGE_FN step)
{
	DB *dbp;
	DBC *dbc;
	DB_TXN *ltxn;
	db_pgno_t *list;
	uint32_t cap, i, n, rounds;
	int changed, ret;

	dbp = st->dbp;
	list = NULL;
	n = cap = 0;
	DB_RET(__db_cursor_open(dbp, st->ip, txn, &dbc, 0));
	ret = __bam_compact_internal_list(dbc, BT_CURSOR_OF(dbc)->root, limit,
	    level, 0, !merging, &list, &n, &cap);
	DB_TRET(__dbc_release(dbc));
	for (i = 0; ret == 0 && i < n && !(merging ?
	    st->c_data->max_pages == 0 : st->no_lower); ++i)
		for (changed = 1, rounds = 0; ret == 0 && changed &&
		    rounds < 64; ++rounds) {
			changed = 0;
			ltxn = NULL;
			if (txn == NULL && F_ISSET(dbp, DB_AM_TXN) &&
			    (ret = __txn_do_begin(dbp->env, st->ip, NULL,
			    &ltxn, 0)) != 0)
				break;
			if ((ret = __db_cursor_open(dbp, st->ip,
			    txn != NULL ? txn : ltxn, &dbc, 0)) == 0) {
				ret = step(st, dbc, list[i], &changed);
				DB_TRET(__bam_compact_metaunlock(st, dbc));
				DB_TRET(__dbc_release(dbc));
			}
			if (ltxn != NULL)
				ret = __db_txn_auto_resolve(dbp->env, ltxn, 0,
				    ret);
			if (ret == DB_LOCK_DEADLOCK && ltxn != NULL) {
				++st->c_data->deadlocks;
				ret = 0;
				break;
			}
		}
	__os_free(dbp->env, list);
	return (ret);
}

/* The level of the tree's root. */
static int
__bam_compact_top_level(COMPACT_STATE *st, DB_TXN *txn, uint32_t *levelp)
{
	DBC *dbc;
	PAGE *h;
	db_pgno_t pgno;
	int ret;

	DB_RET(__db_cursor_open(st->dbp, st->ip, txn, &dbc, 0));
	pgno = BT_CURSOR_OF(dbc)->root;
	if ((ret = __memp_page_get(MPF(dbc), &pgno, dbc->thread_info,
	    dbc->txn, 0, &h)) == 0) {
		*levelp = h->level;
		ret = __memp_fput(MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
	}
	DB_TRET(__dbc_release(dbc));
	return (ret);
}

/*
 * __bam_compact_parents --
 *	Fill the internal pages below the root from their neighbours, level
 *	by level from the parents of leaves up; pages that merge at a level
 *	put pages of the level below under one parent, which may then merge
 *	too, so the levels are done again while a round above the parents
 *	of leaves freed pages (3 rounds at most).
 */
static int
__bam_compact_parents(COMPACT_STATE *st, DB_TXN *txn)
{
	uint32_t freed, level, rounds, top;
	int again, ret;

	ret = 0;
	for (rounds = 0, again = 1; ret == 0 && again && rounds < 3;
	    ++rounds) {
		again = 0;
		for (level = LEAF_LEVEL + 1; ret == 0 &&
		    st->c_data->max_pages != 0; ++level) {
			if ((ret = __bam_compact_top_level(st, txn,
			    &top)) != 0 || level >= top)
				break;
			freed = st->c_data->pages_freed;
			ret = __bam_compact_pages(st, txn, 0, level, 1,
			    __bam_compact_parent);
			if (level > LEAF_LEVEL + 1 &&
			    st->c_data->pages_freed != freed)
				again = 1;
		}
	}
	return (ret);
}

/* -------------------------------------------------------------------------
 * The driver.
 */

/*
 * __bam_compact_freelist --
 *	Sort the free list and cut the free pages that end the file off it,
 *	counting them in pages_truncated.  With listp, the sorted list stays
 *	for the caller and the truncation point is set; with sharedp it is
 *	also shared with page allocation and freeing.
 */
static int
__bam_compact_freelist(COMPACT_STATE *st, DB_TXN *txn,
    DB_PGLIST_ENTRY **listp, uint32_t *np, db_pgno_t *lastp, int *sharedp)
{
	DB *dbp;
	DB_META_HDR *meta;
	DB_TXN *ltxn;
	db_pgno_t after, before, pgno;
	int ret;

	dbp = st->dbp;
	ltxn = NULL;
	pgno = PGNO_BASE_MD;
	DB_RET(__memp_page_get(dbp->cache_file, &pgno, st->ip, txn, 0,
	    &meta));
	before = meta->last_pgno;
	DB_RET(__memp_fput(dbp->cache_file, st->ip, meta,
	    DB_PRIORITY_UNCHANGED));
	if (txn == NULL && F_ISSET(dbp, DB_AM_TXN))
		DB_RET(__txn_do_begin(dbp->env, st->ip, NULL, &ltxn, 0));
	ret = __db_freelist_sort_truncate(dbp, st->ip,
	    txn != NULL ? txn : ltxn, listp, np, &after, sharedp);
	if (ret == 0 && after < before)
		st->c_data->pages_truncated += before - after;
	*lastp = after;
	if (ret == 0 && listp != NULL)
		st->c_data->truncate_pgno = after - (*listp == NULL ? 0 : *np);
	if (ltxn != NULL)
		ret = __db_txn_auto_resolve(dbp->env, ltxn, 0, ret);
	return (ret);
}

/*
 * Set the truncation point again from the shared free list: the file's
 * last page less the free pages, all listed there while it is shared.
 */
static int
__bam_compact_truncate_point(COMPACT_STATE *st)
{
	DB_META_HDR *meta;
	db_pgno_t last, *list, pgno;
	uint32_t n;

	pgno = PGNO_BASE_MD;
	DB_RET(__memp_page_get(st->dbp->cache_file, &pgno, st->ip, NULL, 0,
	    &meta));
	last = meta->last_pgno;
	DB_RET(__memp_fput(st->dbp->cache_file, st->ip, meta,
	    DB_PRIORITY_UNCHANGED));
	DB_RET(__memp_free_pages_get(st->dbp->cache_file, &n, &list));
	if (list != NULL && n < last)
		st->c_data->truncate_pgno = last - n;
	return (0);
}

/* Drop the shared list, under the metadata page's write lock. */
static int
__bam_compact_list_release(COMPACT_STATE *st, DB_TXN *txn)
{
	DB *dbp;
	DBC *dbc;
	DB_LOCK lock;
	DB_TXN *ltxn;
	int ret;

	dbp = st->dbp;
	ltxn = NULL;
	LOCK_INIT(lock);
	if (txn == NULL && F_ISSET(dbp, DB_AM_TXN) &&
	    __txn_do_begin(dbp->env, st->ip, NULL, &ltxn, 0) != 0)
		ltxn = NULL;
	if ((ret = __db_cursor_open(dbp, st->ip, txn != NULL ? txn : ltxn,
	    &dbc, 0)) != 0) {
		if (ltxn != NULL)
			DB_TRET(__txn_do_abort(ltxn));
		return (ret);
	}
	ret = __db_pagelock_get(dbc, DB_PGLOCK_PLAIN, PGNO_BASE_MD,
	    DB_LOCK_WRITE, 0, &lock);
	DB_TRET(__memp_free_pages_release(dbp->cache_file));
	if (LOCK_ISSET(lock))
		DB_TRET(__lock_release(dbp->env, &lock));
	DB_TRET(__dbc_release(dbc));
	if (ltxn != NULL)
		DB_TRET(__txn_do_abort(ltxn));
	return (ret);
}

/*
 * __bam_compact_passes --
 *	Passes until one reports done, each in a transaction of its own
 *	unless the caller gave one.
 */
static int
__bam_compact_passes(COMPACT_STATE *st, DB_TXN *txn)
{
	DB *dbp;
	DB_COMPACT *c, save;
	DB_TXN *ltxn;
	ENV *env;
	db_pgno_t wait_pgno;
	uint32_t notgranted;
	int done, ret;

	dbp = st->dbp;
	env = dbp->env;
	c = st->c_data;
	ret = 0;
	wait_pgno = PGNO_INVALID;
	for (done = 0, notgranted = 0; !done;) {
		save = *c;
		ltxn = NULL;
		if (txn == NULL && F_ISSET(dbp, DB_AM_TXN)) {
			if ((ret = __txn_do_begin(env, st->ip, NULL, &ltxn,
			    0)) != 0)
				break;
			if (c->lock_timeout != 0 &&
			    (ret = ltxn->set_timeout(ltxn, c->lock_timeout,
			    DB_SET_LOCK_TIMEOUT)) != 0) {
				(void)__txn_do_abort(ltxn);
				break;
			}
		}
		ret = __bam_compact_pass(st, txn != NULL ? txn : ltxn,
		    wait_pgno, &done);
		wait_pgno = PGNO_INVALID;
		if (ltxn != NULL) {
			if (ret == 0)
				ret = __txn_do_commit(ltxn, DB_TXN_NOSYNC);
			else if (__txn_do_abort(ltxn) != 0) {
				ret = __env_panic(env, ret);
				break;
			}
		}
		if ((ret == DB_LOCK_DEADLOCK || ret == DB_LOCK_NOTGRANTED) &&
		    ltxn != NULL) {
			/* The aborted pass's own counts go with it. */
			c->pages_freed = save.pages_freed;
			c->levels_removed = save.levels_removed;
			c->truncate_pgno = save.truncate_pgno;
			/* Its duplicate trees are to be done again. */
			st->dup_ndone = 0;
			if (ret == DB_LOCK_DEADLOCK)
				++c->deadlocks;
			else
				wait_pgno = st->refused_pgno;
			done = 0;
			ret = 0;
			continue;
		}
		if (ret == DB_LOCK_NOTGRANTED) {
			if (++notgranted > COMPACT_NOTGRANTED_MAX) {
				ret = DB_LOCK_DEADLOCK;
				break;
			}
			done = 0;
			ret = 0;
			continue;
		}
		if (ret != 0)
			break;
		notgranted = 0;
	}
	return (ret);
}

/*
 * __bam_compact_tree --
 *	The driver: the free-list step, the passes, and with
 *	DB_COMPACT_SHRINK the internal pages' move and the last truncation.
 */
static int
__bam_compact_tree(DB *dbp, DB_THREAD_INFO *ip, DB_TXN *txn, DBT *start,
    DBT *stop, DB_COMPACT *c_data, uint32_t flags, DBT *end)
{
	COMPACT_STATE st;
	DB_PGLIST_ENTRY *list;
	ENV *env;
	db_pgno_t final, last;
	uint32_t n, truncated, usable;
	int have_list, ret;

	env = dbp->env;
	final = last = PGNO_INVALID;
	truncated = 0;
	memset(&st, 0, sizeof(st));
	LOCK_INIT(st.metalock);
	st.dbp = dbp;
	st.ip = ip;
	st.c_data = c_data;
	st.stop = stop;
	list = NULL;
	n = 0;
	have_list = 0;
	if (start != NULL && start->size != 0)
		DB_RET(__bam_compact_copy(env, &st.current, start->data,
		    start->size));
	if (c_data->max_pages == 0)
		c_data->max_pages = 0xFFFFFFFF;
	usable = dbp->page_size - P_OVERHEAD(dbp);
	st.factor = c_data->fill_percent == 0 ? 0 :
	    usable - (uint32_t)(usable * c_data->fill_percent) / 100U;

	ret = 0;
	if (LF_ISSET(DB_COMPACT_LIST_ONLY | DB_COMPACT_SHRINK)) {
		ret = __bam_compact_freelist(&st, txn,
		    LF_ISSET(DB_COMPACT_LIST_ONLY) ? NULL : &list, &n, &last,
		    !LF_ISSET(DB_COMPACT_LIST_ONLY) && dbp->type != DB_HASH ?
		    &have_list : NULL);
		st.shrink = ret == 0 && have_list;
		__os_free(env, list);
	}
	if (ret != 0 || LF_ISSET(DB_COMPACT_LIST_ONLY) ||
	    dbp->type == DB_HASH)
		goto done;
	truncated = c_data->pages_truncated;

	ret = __bam_compact_passes(&st, txn);
	/* The internal pages, when the whole tree is compacted. */
	if (ret == 0 && dbp->type != DB_HASH && st.current.size != 0 &&
	    (start == NULL || start->size == 0) &&
	    (stop == NULL || stop->size == 0))
		ret = __bam_compact_parents(&st, txn);
	if (ret == 0 && end != NULL)
		ret = __db_copy_to_user_dbt(env, end, st.current.data,
		    st.current.size, NULL, NULL);
	if (LF_ISSET(DB_COMPACT_SHRINK)) {
		/*
		 * The truncation point fell as pages were freed behind the
		 * walk: a second walk moves the leaves it passed above it.
		 */
		if (ret == 0 && st.shrink &&
		    (ret = __bam_compact_truncate_point(&st)) == 0) {
			st.skip_pgno = PGNO_INVALID;
			st.dup_ndone = 0;
			st.current.size = 0;
			if (start != NULL && start->size != 0)
				ret = __bam_compact_copy(env, &st.current,
				    start->data, start->size);
			if (ret == 0)
				ret = __bam_compact_passes(&st, txn);
		}
		st.no_lower = 0;
		if (ret == 0 && st.shrink)
			ret = __bam_compact_pages(&st, txn,
			    c_data->truncate_pgno, 0, 0,
			    dbp->type == DB_RECNO ?
			    __bam_compact_move_internal_recno :
			    __bam_compact_move_internal);
		DB_TRET(__bam_compact_freelist(&st, txn, NULL, NULL, &final,
		    NULL));
		if (final < last)
			c_data->pages_truncated = truncated + (last - final);
	}

done:	if (have_list)
		DB_TRET(__bam_compact_list_release(&st, txn));
	__os_free(env, st.current.data);
	__os_free(env, st.kbuf);
	__os_free(env, st.dup_done);
	__os_free(env, st.span_path);
	__os_free(env, st.span_lpath);
	return (ret);
}

/*
 * __db_compact_pp --
 *	DB->compact: check the arguments, enter the environment and run the
 *	driver.  A hash database only takes DB_COMPACT_LIST_ONLY.
 */
int
__db_compact_pp(DB *dbp, DB_TXN *txn, DBT *start, DBT *stop, void *c_arg,
    uint32_t flags, DBT *end)
{
	DB_COMPACT local, *c_data;
	DB_THREAD_INFO *ip;
	ENV *env;
	int ret;

	env = dbp->env;
	if (!F_ISSET(dbp, DB_AM_OPEN_CALLED))
		return (__env_open_order_error(env, "DB->compact", 0));
	if (F_ISSET(dbp, DB_AM_RDONLY))
		return (__db_readonly_error(env, "DB->compact"));
	if (flags & ~(uint32_t)(DB_COMPACT_LIST_ONLY | DB_COMPACT_SHRINK))
		return (__db_flags_error(env, "DB->compact", 0));
	switch (dbp->type) {
	case DB_BTREE:
	case DB_RECNO:
		break;
	case DB_HASH:
		if (flags & DB_COMPACT_LIST_ONLY)
			break;
		/* FALLTHROUGH */
	default:
		__db_errx(env, "DB->compact: the database type cannot be "
		    "compacted");
		return (EINVAL);
	}
	c_data = (DB_COMPACT *)c_arg;
	if (c_data == NULL) {
		memset(&local, 0, sizeof(local));
		c_data = &local;
	}
	if (c_data->fill_percent > 100) {
		__db_errx(env, "DB->compact: fill percent must be 0 to 100");
		return (EINVAL);
	}
	c_data->truncate_pgno = 0;
	/* A partitioned database compacts every partition. */
	if (DB_IS_PARTITIONED(dbp))
		return (__part_compact_all(dbp, txn, start, stop, c_data,
		    flags, end));

	DB_RET(__env_enter(env, &ip));
	/*
	 * Without the caller's transaction the driver runs each step in a
	 * transaction of its own, so only a given transaction is checked.
	 */
	ret = txn == NULL ? 0 : __db_txn_arg_check(dbp, txn, NULL, 0);
	if (ret == 0)
		ret = __bam_compact_tree(dbp, ip, txn, start, stop, c_data,
		    flags, end);
	ENV_LEAVE(env, ip);
	return (ret);
}
