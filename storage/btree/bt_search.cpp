/*
 * btree/bt_search.cpp --
 *	The key search and the search stack.  A search descends from the
 *	root to the leaf (or to the level asked for) by binary search on
 *	each page and leaves on the cursor's stack the pages, slots and
 *	locks the flags ask to keep.  A search that may descend without
 *	latches first tries the optimistic descent (bt_search_opt.cpp), and
 *	joins the latched descent here at the leaf's fetch.
 *
 *	Lock coupling: a child's lock is requested while its parent is
 *	still pinned, and coupling gives the parent's lock up only once the
 *	child's is granted.  Locks are requested without waiting; a refusal
 *	makes the search give up every pin and lock, wait for that one lock
 *	alone (the saved lock), and start again at the root, where arriving
 *	at the same level it uses the lock it waited for.  Cursors that
 *	lock every level (DBC_OLD_LOG) wait for their locks instead.
 *
 *	Stack invariants: sp <= csp <= esp; the entries from sp to csp are
 *	the levels kept, the root side first; an entry the search advances
 *	onto is cleared before use, so that a release never sees a stale
 *	page or lock.
 */
#include "kdb_int.h"
#include "btree/bt_item.h"

#define	BT_MPF(dbc)	((dbc)->dbp->cache_file)

/* -------------------------------------------------------------------------
 * Stack operations.
 */

int
__bam_stack_grow(ENV *env, BT_CURSOR *cp)
{
	BT_STACK_ENTRY *n;
	size_t cap;

	cap = (size_t)(cp->esp - cp->sp);
	DB_RET(__os_calloc(env, cap * 2, sizeof(BT_STACK_ENTRY), &n));
	memcpy(n, cp->sp, cap * sizeof(BT_STACK_ENTRY));
	if (cp->sp != cp->stack)
		__os_free(env, cp->sp);
	cp->sp = n;
	cp->csp = n + cap;
	cp->esp = n + cap * 2;
	return (0);
}

/* The current entry, grown into when it is the end. */
static int
__bam_stack_slot(DBC *dbc, BT_STACK_ENTRY **epp)
{
	BT_CURSOR *cp;

	cp = BT_CURSOR_OF(dbc);
	if (cp->csp == cp->esp)
		DB_RET(__bam_stack_grow(dbc->env, cp));
	*epp = cp->csp;
	return (0);
}

/* Move to the next entry and clear it. */
static void
__bam_stack_advance(BT_CURSOR *cp)
{
	++cp->csp;
	if (cp->csp < cp->esp) {
		cp->csp->page = NULL;
		LOCK_INIT(cp->csp->lock);
		cp->csp->lock_mode = DB_LOCK_NG;
	}
}

int
__bam_stack_enter(DBC *dbc, PAGE *pg, uint32_t indx, DB_LOCK lock,
    db_lockmode_t mode)
{
	BT_STACK_ENTRY *e;

	DB_RET(__bam_stack_slot(dbc, &e));
	e->page = pg;
	e->indx = (db_indx_t)indx;
	e->entries = NUM_ENT(pg);
	e->lock = lock;
	e->lock_mode = mode;
	return (0);
}

int
__bam_stack_push(DBC *dbc, PAGE *pg, uint32_t indx, DB_LOCK lock,
    db_lockmode_t mode)
{
	DB_RET(__bam_stack_enter(dbc, pg, indx, lock, mode));
	__bam_stack_advance(BT_CURSOR_OF(dbc));
	return (0);
}

int
__bam_stack_record(DBC *dbc, PAGE *pg, uint32_t indx)
{
	BT_STACK_ENTRY *e;

	DB_RET(__bam_stack_slot(dbc, &e));
	e->page = NULL;
	e->indx = (db_indx_t)indx;
	e->entries = NUM_ENT(pg);
	LOCK_INIT(e->lock);
	e->lock_mode = DB_LOCK_NG;
	return (0);
}

static int
__bam_stack_record_push(DBC *dbc, PAGE *pg, uint32_t indx)
{
	DB_RET(__bam_stack_record(dbc, pg, indx));
	__bam_stack_advance(BT_CURSOR_OF(dbc));
	return (0);
}

void
__bam_stack_pop(BT_CURSOR *cp)
{
	if (cp->csp > cp->sp)
		--cp->csp;
}

void
__bam_stack_clear(BT_CURSOR *cp)
{
	cp->csp = cp->sp;
	cp->csp->page = NULL;
	LOCK_INIT(cp->csp->lock);
	cp->csp->lock_mode = DB_LOCK_NG;
}

int
__bam_stack_release(DBC *dbc, uint32_t flags)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *e;
	int ret;

	DB_ASSERT(NULL, dbc != NULL);
	cp = BT_CURSOR_OF(dbc);
	ret = 0;
	for (e = cp->sp; e <= cp->csp && e < cp->esp; ++e) {
		if (e->page != NULL) {
			if ((flags & STK_CLRDBC) && cp->page == e->page) {
				cp->page = NULL;
				LOCK_INIT(cp->lock);
			}
			DB_TRET(__memp_fput(BT_MPF(dbc), dbc->thread_info,
			    e->page, dbc->priority));
			e->page = NULL;
		}
		if (flags & STK_PGONLY)
			continue;
		if (LOCK_ISSET(e->lock)) {
			if (flags & STK_NOLOCK) {
				DB_TRET(__lock_release(dbc->env, &e->lock));
				LOCK_INIT(e->lock);
			} else
				DB_TRET(__db_pagelock_put(dbc, &e->lock));
		}
	}
	if (!(flags & STK_PGONLY))
		__bam_stack_clear(cp);
	return (ret);
}

/* -------------------------------------------------------------------------
 * The root.
 */

/* Whether the root is where a search with these flags stops. */
static int
__bam_root_stops(PAGE *h, int slevel, uint32_t flags)
{
	return ((FLD_ISSET(flags, SR_PARENT) &&
	    (uint8_t)(slevel + 1) >= h->level) || h->level == LEAF_LEVEL ||
	    (FLD_ISSET(flags, SR_START) && slevel == h->level));
}

int
__bam_fetch_root(DBC *dbc, db_pgno_t root_pgno, int slevel, uint32_t flags,
    int *stackp)
{
	BT_CURSOR *cp;
	DB_LOCK lock;
	PAGE *h;
	db_lockmode_t mode;
	db_pgno_t pgno;
	uint32_t get_mode;
	int counts, ret, stack, t_ret;

	cp = BT_CURSOR_OF(dbc);
	counts = dbc->dbtype == DB_RECNO || (cp->flags & C_RECNUM);

restart:
	h = NULL;
	LOCK_INIT(lock);
	stack = FLD_ISSET(flags, SR_STACK) && counts;
	mode = stack || FLD_ISSET(flags, SR_DEL) ||
	    (FLD_ISSET(flags, SR_NEXT) && FLD_ISSET(flags, SR_WRITE)) ?
	    DB_LOCK_WRITE : DB_LOCK_READ;
	if (mode == DB_LOCK_WRITE || (dbc->flags & DBC_OLD_LOG) || counts)
		DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, root_pgno, mode,
		    0, &lock));

	for (;;) {
		if (mode == DB_LOCK_WRITE)
			get_mode = DB_MPOOL_DIRTY;
		else if (LOCK_ISSET(lock) || !__bamc_std_locking(dbc))
			get_mode = 0;
		else
			get_mode = DB_MPOOL_NOWAIT;
		pgno = root_pgno;
		ret = __memp_page_get(BT_MPF(dbc), &pgno, dbc->thread_info,
		    dbc->txn, get_mode, &h);
		if (ret == 0)
			break;
		if (ret != DB_LOCK_NOTGRANTED || LOCK_ISSET(lock)) {
			(void)__bam_lock_release(dbc, &lock);
			return (ret);
		}
		/* The latch was busy: wait on the page lock, then fetch. */
		DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, root_pgno, mode,
		    0, &lock));
	}

	if (stack || !__bam_root_stops(h, slevel, flags))
		goto enter;
	stack = 1;
	if (counts) {
		if (mode == DB_LOCK_WRITE)
			goto enter;
		DB_ERR(__bam_lock_release(dbc, &lock));
	}
	if (h->level != LEAF_LEVEL || FLD_ISSET(flags, SR_WRITE)) {
		mode = DB_LOCK_WRITE;
		DB_ERR(__bam_lock_release(dbc, &lock));
	} else if (LOCK_ISSET(lock))
		goto enter;
	if (!__bamc_std_locking(dbc)) {
		if (mode != DB_LOCK_WRITE)
			goto enter;
		DB_ERR(__memp_make_dirty(BT_MPF(dbc), &h, dbc->thread_info,
		    dbc->txn, dbc->priority, 0));
		goto recheck;
	}
	ret = __db_pagelock_get(dbc, DB_PGLOCK_PLAIN, root_pgno, mode,
	    DB_PGLOCK_NOWAIT, &lock);
	if (ret == 0) {
		if (mode == DB_LOCK_WRITE)
			DB_ERR(__memp_make_dirty(BT_MPF(dbc), &h,
			    dbc->thread_info, dbc->txn, dbc->priority, 0));
		goto enter;
	}
	/* Refused: give the page up, wait for the lock, fetch again. */
	t_ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, h, dbc->priority);
	h = NULL;
	if (ret != DB_LOCK_NOTGRANTED && ret != DB_LOCK_DEADLOCK)
		goto err;
	if ((ret = t_ret) != 0)
		goto err;
	DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, root_pgno, mode, 0,
	    &lock));
	pgno = root_pgno;
	DB_ERR(__memp_page_get(BT_MPF(dbc), &pgno, dbc->thread_info,
	    dbc->txn, mode == DB_LOCK_WRITE ? DB_MPOOL_DIRTY : 0, &h));

recheck:
	/* Another thread may have split the root while it was released. */
	if (!__bam_root_stops(h, slevel, flags)) {
		ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
		h = NULL;
		DB_TRET(__bam_lock_release(dbc, &lock));
		if (ret != 0)
			return (ret);
		goto restart;
	}

enter:	/* A file's metadata may name any page as the root. */
	switch (TYPE(h)) {
	case P_IBTREE:
	case P_RECNO_INTERNAL:
	case P_LBTREE:
	case P_DUP_LEAF:
	case P_RECNO_LEAF:
		break;
	default:
		ret = __db_page_format_error(dbc->env, root_pgno);
		goto err;
	}
	DB_ERR(__bam_stack_enter(dbc, h, 0, lock, mode));
	*stackp = stack;
	return (0);

err:	if (h != NULL)
		(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
	(void)__bam_lock_release(dbc, &lock);
	return (ret);
}

/* -------------------------------------------------------------------------
 * The key search.
 */

/* Whether the data item of the position at indx is marked deleted. */
static int
__bam_pos_deleted(DB *dbp, PAGE *h, uint32_t indx, uint32_t deloff)
{
	return ((GET_BLEAF(dbp, h, indx + deloff)->type & B_DELETED) != 0);
}

int
__bam_search_key(DBC *dbc, db_pgno_t root_pgno, const DBT *key,
    uint32_t flags, int slevel, db_recno_t *recnop, int *exactp)
{
	BINTERNAL *bi;
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	DB_LOCK lock, saved_lock;
	PAGE *h, *parent_h, *sp_page;
	db_indx_t adjust, base, deloff, indx, lim;
	db_lockmode_t lock_mode;
	db_pgno_t pg, saved_pg, child;
	db_recno_t recno;
	uint32_t get_mode, i, wait;
	int cmp, level, lock_all, next, keep_stack, ret, saved_level, stack;
	int opt_found, t_ret;
	int (*func)(DB *, const DBT *, const DBT *);

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	t = (BTREE *)dbp->bt_internal;
	h = parent_h = NULL;
	LOCK_INIT(lock);
	LOCK_INIT(saved_lock);
	__bam_stack_clear(cp);
	next = FLD_ISSET(flags, SR_NEXT) != 0;
	wait = (dbc->flags & DBC_OLD_LOG) ? 0 : DB_PGLOCK_NOWAIT;
	if (root_pgno == PGNO_INVALID)
		root_pgno = cp->root;
	saved_pg = root_pgno;
	saved_level = BT_NO_LEVEL;
	recno = 0;
	indx = 0;
	*exactp = 0;
	if (dbc->flags & DBC_OPD)
		func = dbp->dup_compare == NULL ?
		    __bam_compare_default : dbp->dup_compare;
	else
		func = t->bt_compare;

	if (__bam_opt_usable(dbc, flags, slevel, recnop, func)) {
		lock_mode = FLD_ISSET(flags, SR_WRITE) ?
		    DB_LOCK_WRITE : DB_LOCK_READ;
		DB_ERR(__bam_opt_search_leaf(dbc, root_pgno, key, lock_mode,
		    &child, &lock, &opt_found));
		if (opt_found) {
			/* Into the latched descent at the leaf's fetch. */
			get_mode = lock_mode == DB_LOCK_WRITE ?
			    DB_MPOOL_DIRTY : 0;
			level = LEAF_LEVEL + 1;
			stack = keep_stack = 1;
			lock_all = lock_mode == DB_LOCK_WRITE;
			goto fetch_child;
		}
	}

retry:
	DB_ERR(__bam_fetch_root(dbc, root_pgno, slevel, flags, &stack));
	lock_mode = cp->csp->lock_mode;
	h = cp->csp->page;
	pg = PGNO(h);
	lock = cp->csp->lock;
	get_mode = lock_mode == DB_LOCK_WRITE ? DB_MPOOL_DIRTY : 0;
	keep_stack = stack;
	lock_all = (dbc->flags & DBC_OLD_LOG) || (cp->flags & C_RECNUM) ||
	    (lock_mode == DB_LOCK_WRITE && (stack ||
	    FLD_ISSET(flags, SR_NEXT | SR_DEL)));
	if (!FLD_ISSET(flags, SR_START) && (int)h->level < slevel) {
		/* The root is the answer; it is the current entry. */
		h = NULL;
		LOCK_INIT(lock);
		goto done;
	}
	/* The root's page and lock are the search's now. */
	__bam_stack_clear(cp);

	for (;;) {
		/* Page step. */
		adjust = (db_indx_t)P_INDX_STEP(h);
		if (TYPE(h) != P_DUP_LEAF && NUM_ENT(h) == 0 &&
		    h->level != LEAF_LEVEL) {
			/*
			 * An interior page being emptied by a page removal
			 * read without its lock: lock it, then look again.
			 * Under its lock it cannot be empty.
			 */
			if (lock_all) {
				ret = __db_page_format_error(dbc->env, pg);
				goto err;
			}
			lock_all = 1;
			level = h->level + 1;
			child = pg;
			DB_ERR(__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
			    dbc->priority));
			h = NULL;
			goto lock_next;
		}
		if (TYPE(h) != P_IBTREE && TYPE(h) != P_LBTREE &&
		    TYPE(h) != P_DUP_LEAF && TYPE(h) != P_RECNO_LEAF) {
			ret = __db_page_format_error(dbc->env, pg);
			goto err;
		}

		/* Choose the slot. */
		if (FLD_ISSET(flags, SR_MIN | SR_MAX)) {
			if (FLD_ISSET(flags, SR_MIN) || NUM_ENT(h) == 0)
				indx = 0;
			else
				indx = (db_indx_t)(NUM_ENT(h) - adjust);
			if (h->level == LEAF_LEVEL || (h->level == slevel &&
			    !FLD_ISSET(flags, SR_START))) {
				if (FLD_ISSET(flags, SR_NEXT))
					goto next_page;
				goto found;
			}
			goto descend;
		}
		base = 0;
		for (lim = (db_indx_t)(NUM_ENT(h) / adjust); lim != 0;
		    lim >>= 1) {
			indx = (db_indx_t)(base + ((lim >> 1) * adjust));
			DB_ERR(__bam_compare_item(dbc, key, h, indx, func,
			    &cmp));
			if (cmp == 0) {
				if (h->level == LEAF_LEVEL ||
				    (h->level == slevel &&
				    !FLD_ISSET(flags, SR_START))) {
					if (FLD_ISSET(flags, SR_NEXT))
						goto next_page;
					goto found;
				}
				goto descend;
			}
			if (cmp > 0) {
				base = (db_indx_t)(indx + adjust);
				--lim;
			}
		}
		/* No equal item: base is the first that sorts after. */
		if (h->level == LEAF_LEVEL ||
		    (h->level == slevel && !FLD_ISSET(flags, SR_START))) {
			*exactp = 0;
			if (FLD_ISSET(flags, SR_EXACT)) {
				ret = DB_NOTFOUND;
				goto err;
			}
			if (FLD_ISSET(flags, SR_POSITIONS_ONLY)) {
				DB_ERR(__bam_stack_record(dbc, h, base));
				goto positions_done;
			}
			if (FLD_ISSET(flags, SR_NEXT))
				goto next_page;
			if (FLD_ISSET(flags, SR_DEL) && cp->csp == cp->sp)
				__bam_stack_advance(cp);
			DB_ERR(__bam_stack_enter(dbc, h, base, lock, lock_mode));
			h = NULL;
			LOCK_INIT(lock);
			goto done;
		}
		indx = base > 0 ? (db_indx_t)(base - 1) : 0;

descend:
		/* A slot chosen on an internal page. */
		if (TYPE(h) != P_IBTREE || indx >= NUM_ENT(h)) {
			ret = __db_page_format_error(dbc->env, pg);
			goto err;
		}
		if (recnop != NULL)
			for (i = 0; i < indx; ++i)
				recno += GET_BINTERNAL(dbp, h, i)->nrecs;
		bi = GET_BINTERNAL(dbp, h, indx);
		child = bi->pgno;
		level = h->level;
		if (FLD_ISSET(flags, SR_START) && level == slevel)
			stack = keep_stack = 1;
		if (FLD_ISSET(flags, SR_POSITIONS_ONLY)) {
			if (level == slevel) {
				DB_ERR(__bam_stack_record(dbc, h, indx));
				goto positions_done;
			}
			DB_ERR(__bam_stack_record_push(dbc, h, indx));
			ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, h,
			    dbc->priority);
			h = NULL;
			DB_ERR(ret);
			goto fetch_child;
		}
		if (stack) {
			if (FLD_ISSET(flags, SR_PARENT) && level == slevel) {
				DB_ERR(__bam_stack_enter(dbc, h, indx, lock,
				    lock_mode));
				h = NULL;
				LOCK_INIT(lock);
				goto done;
			}
			if (FLD_ISSET(flags, SR_DEL) && NUM_ENT(h) > 1) {
				/* A new candidate ancestor: drop the chain. */
				__bam_stack_pop(cp);
				DB_ERR(__bam_stack_release(dbc, STK_NOLOCK));
				stack = keep_stack = 0;
				goto keep_node;
			}
			DB_ERR(__bam_stack_push(dbc, h, indx, lock, lock_mode));
			h = NULL;
			LOCK_INIT(lock);
			lock_mode = DB_LOCK_WRITE;
			get_mode = DB_MPOOL_DIRTY;
			goto lock_next;
		}
		keep_stack = (FLD_ISSET(flags, SR_PARENT) &&
		    (uint8_t)(slevel + 1) >= (uint8_t)(level - 1)) ||
		    level - 1 == LEAF_LEVEL;
		if (!FLD_ISSET(flags, SR_DEL | SR_NEXT)) {
			/* An ordinary descent: the parent stays pinned. */
			parent_h = h;
			h = NULL;
			goto lock_next;
		}
		if (FLD_ISSET(flags, SR_DEL) && NUM_ENT(h) == 1) {
			stack = keep_stack = 1;
			flags |= SR_WRITE;
			__bam_stack_advance(cp);
			DB_ERR(__bam_stack_push(dbc, h, indx, lock, DB_LOCK_NG));
			h = NULL;
			LOCK_INIT(lock);
			goto lock_next;
		}
keep_node:
		if (cp->csp->page != NULL) {
			if (FLD_ISSET(flags, SR_NEXT) &&
			    indx == NUM_ENT(h) - 1)
				__bam_stack_advance(cp);
			else
				DB_ERR(__bam_stack_release(dbc, STK_NOLOCK));
		}
		DB_ERR(__bam_stack_enter(dbc, h, indx, lock, lock_mode));
		h = NULL;
		LOCK_INIT(lock);

lock_next:
		if (keep_stack && FLD_ISSET(flags, SR_WRITE)) {
			lock_mode = DB_LOCK_WRITE;
			get_mode = DB_MPOOL_DIRTY;
			lock_all = 1;
		}
		if (level - 1 == saved_level) {
			DB_ERR(__bam_lock_release(dbc, &lock));
			lock = saved_lock;
			LOCK_INIT(saved_lock);
			saved_level = BT_NO_LEVEL;
			if (child == saved_pg) {
				stack = keep_stack;
				goto fetch_child;
			}
		}
		if (lock_all || level - 1 == LEAF_LEVEL) {
			ret = __db_pagelock_get(dbc, DB_PGLOCK_COUPLE_ALWAYS,
			    child, lock_mode, wait, &lock);
			if (ret != 0) {
				if (FLD_ISSET(flags, SR_DEL | SR_NEXT) &&
				    !stack)
					__bam_stack_advance(cp);
				t_ret = __bam_lock_release(dbc, &lock);
				DB_TRET(__bam_lock_release(dbc, &saved_lock));
				if ((ret != DB_LOCK_NOTGRANTED &&
				    ret != DB_LOCK_DEADLOCK) || wait == 0)
					goto err;
				if (t_ret != 0) {
					ret = t_ret;
					goto err;
				}
				/* Give everything up, then wait for it. */
				if (parent_h != NULL) {
					ret = __memp_fput(BT_MPF(dbc),
					    dbc->thread_info, parent_h,
					    dbc->priority);
					parent_h = NULL;
					DB_ERR(ret);
				}
				__bam_stack_pop(cp);
				DB_ERR(__bam_stack_release(dbc, STK_NOLOCK));
				DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN,
				    child, lock_mode, 0, &saved_lock));
				pg = child;
				ret = __memp_page_get(BT_MPF(dbc), &pg,
				    dbc->thread_info, dbc->txn, 0, &h);
				if (ret == 0 && h->level == level - 1)
					saved_pg = child;
				else if (ret == 0 || ret == DB_PAGE_NOTFOUND) {
					DB_ERR(__bam_lock_release(dbc,
					    &saved_lock));
					saved_pg = root_pgno;
				} else
					goto err;
				/* A child freed meanwhile was never pinned. */
				if (h != NULL) {
					ret = __memp_fput(BT_MPF(dbc),
					    dbc->thread_info, h, dbc->priority);
					h = NULL;
					DB_ERR(ret);
				}
				if (next) {
					flags &= ~(uint32_t)SR_MIN;
					flags |= SR_NEXT;
				}
				saved_level = level - 1;
				goto retry;
			}
		}
		stack = keep_stack;

fetch_child:
		pg = child;
		DB_ERR(__memp_page_get(BT_MPF(dbc), &pg, dbc->thread_info,
		    dbc->txn, get_mode, &h));
		if (parent_h != NULL) {
			ret = __memp_fput(BT_MPF(dbc), dbc->thread_info,
			    parent_h, dbc->priority);
			parent_h = NULL;
			DB_ERR(ret);
		}
		if (h->level != level - 1) {
			ret = __db_page_format_error(dbc->env, pg);
			goto err;
		}
		continue;

next_page:
		/* The page after the key's, below the smallest subtree. */
		if (pg == root_pgno) {
			ret = DB_NOTFOUND;
			goto err;
		}
		if (cp->sp->page == NULL) {
			ret = DB_NOTFOUND;
			goto err;
		}
		indx = (db_indx_t)(cp->sp->indx + 1);
		if (indx == NUM_ENT(cp->sp->page)) {
			__bam_stack_advance(cp);
			ret = DB_NOTFOUND;
			goto err;
		}
		flags &= ~(uint32_t)SR_NEXT;
		flags |= SR_MIN;
		stack = keep_stack = 1;
		if (FLD_ISSET(flags, SR_BOTH)) {
			__bam_stack_advance(cp);
			DB_ERR(__bam_stack_push(dbc, h, indx, lock, lock_mode));
			h = NULL;
			LOCK_INIT(lock);
			sp_page = cp->sp->page;
			child = GET_BINTERNAL(dbp, sp_page, indx)->pgno;
			level = sp_page->level;
			goto lock_next;
		}
		DB_ERR(__bam_lock_release(dbc, &lock));
		ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
		h = NULL;
		DB_ERR(ret);
		h = cp->sp->page;
		lock = cp->sp->lock;
		pg = PGNO(h);
		cp->sp->page = NULL;
		LOCK_INIT(cp->sp->lock);
		DB_ERR(__bam_stack_release(dbc, STK_NOLOCK));
		goto descend;

found:
		/* An equal key, or the slot of SR_MIN or SR_MAX. */
		*exactp = 1;
		if (TYPE(h) == P_LBTREE && NUM_ENT(h) > 2) {
			if (FLD_ISSET(flags, SR_DUPLAST))
				while (indx < NUM_ENT(h) - 2 &&
				    IS_DUPLICATE(dbc, h, indx, indx + 2))
					indx += 2;
			else if (FLD_ISSET(flags, SR_DUPFIRST))
				while (indx > 0 &&
				    IS_DUPLICATE(dbc, h, indx, indx - 2))
					indx -= 2;
		}
		if (FLD_ISSET(flags, SR_DELNO) && NUM_ENT(h) != 0) {
			deloff = TYPE(h) == P_LBTREE ? 1 : 0;
			if (FLD_ISSET(flags, SR_DUPLAST))
				while (__bam_pos_deleted(dbp, h, indx, deloff) &&
				    indx > 0 &&
				    IS_DUPLICATE(dbc, h, indx, indx - adjust))
					indx -= adjust;
			else
				while (__bam_pos_deleted(dbp, h, indx, deloff) &&
				    indx < NUM_ENT(h) - adjust &&
				    IS_DUPLICATE(dbc, h, indx, indx + adjust))
					indx += adjust;
			if (__bam_pos_deleted(dbp, h, indx, deloff)) {
				ret = DB_NOTFOUND;
				goto err;
			}
			if (recnop != NULL && TYPE(h) == P_LBTREE) {
				for (i = 0; i < indx; i += P_INDX_STEP(h))
					if (!__bam_pos_deleted(dbp, h, i, 1))
						++recno;
				*recnop = recno + 1;
			}
		}
		if (FLD_ISSET(flags, SR_POSITIONS_ONLY)) {
			DB_ERR(__bam_stack_record(dbc, h, indx));
			goto positions_done;
		}
		if (FLD_ISSET(flags, SR_DEL) && cp->csp == cp->sp)
			__bam_stack_advance(cp);
		DB_ERR(__bam_stack_enter(dbc, h, indx, lock, lock_mode));
		h = NULL;
		LOCK_INIT(lock);
		goto done;
	}

positions_done:
	/* Positions only: nothing stays pinned or locked. */
	ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, h, dbc->priority);
	h = NULL;
	DB_TRET(__bam_lock_release(dbc, &lock));
	DB_ERR(ret);

done:	ret = __bam_lock_release(dbc, &saved_lock);
	return (ret);

err:	if (h != NULL)
		(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
		    dbc->priority);
	if (parent_h != NULL)
		(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, parent_h,
		    dbc->priority);
	if (LOCK_ISSET(lock))
		(void)__db_pagelock_put(dbc, &lock);
	(void)__bam_lock_release(dbc, &saved_lock);
	(void)__bam_stack_release(dbc, 0);
	return (ret);
}
