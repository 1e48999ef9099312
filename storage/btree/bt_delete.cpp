/*
 * btree/bt_delete.cpp --
 *	Taking items and pages out of B-tree and recno trees: one item off a
 *	page (a key that duplicate pairs share goes by its slot only, an
 *	overflow item's chain is dropped), one index slot inserted or
 *	removed on its own, the removal of the pages a delete emptied with
 *	the collapse of a root left with one child, the unlinking of a leaf
 *	from its siblings and the rewrite of the separators above a page
 *	whose first key changed.
 *
 *	The callers hold the pages write-locked (the page removal the whole
 *	stack from an ancestor down, btree/bt_search.cpp); each change is
 *	logged before it is made.  Cursors on the pages are moved with the
 *	items (btree/bt_curadj.cpp).  Items come from the file: one outside
 *	its page or of unknown type is the page-format error.
 */
#include "kdb_int.h"

#define	MPF(dbc)	((dbc)->dbp->cache_file)

int
__bam_item_size(DB *dbp, PAGE *h, uint32_t indx, uint32_t *sizep)
{
	BINTERNAL *bi;
	BLEAF *bl;
	uint32_t off, size;

	*sizep = 0;
	if (indx >= NUM_ENT(h))
		return (__db_page_format_error(dbp->env, PGNO(h)));
	off = P_INP(dbp, h)[indx];
	if (off < P_OVERHEAD(dbp) || off + BLEAF_HSIZE > dbp->page_size)
		return (__db_page_format_error(dbp->env, PGNO(h)));
	switch (TYPE(h)) {
	case P_IBTREE:
		if (off + BINTERNAL_HSIZE > dbp->page_size)
			return (__db_page_format_error(dbp->env, PGNO(h)));
		bi = (BINTERNAL *)((uint8_t *)h + off);
		switch (B_TYPE(bi->type)) {
		case B_ONPAGE:
		case B_DUPREF:
			size = BINTERNAL_PSIZE(bi->len);
			break;
		case B_OVFLREF:
			size = BINTERNAL_PSIZE(BOVFLREF_SIZE);
			break;
		default:
			return (__db_page_format_error(dbp->env, PGNO(h)));
		}
		break;
	case P_RECNO_INTERNAL:
		size = RINTERNAL_SIZE;
		break;
	case P_LBTREE:
	case P_DUP_LEAF:
	case P_RECNO_LEAF:
		bl = (BLEAF *)((uint8_t *)h + off);
		switch (B_TYPE(bl->type)) {
		case B_ONPAGE:
			size = BLEAF_PSIZE(bl->len);
			break;
		case B_DUPREF:
		case B_OVFLREF:
			size = BOVFLREF_SIZE;
			break;
		default:
			return (__db_page_format_error(dbp->env, PGNO(h)));
		}
		break;
	default:
		return (__db_page_format_error(dbp->env, PGNO(h)));
	}
	if (off + size > dbp->page_size)
		return (__db_page_format_error(dbp->env, PGNO(h)));
	*sizep = size;
	return (0);
}

/*
 * __bam_item_is_chain --
 *	Whether the item at indx of h refers to an overflow chain, which its
 *	removal gives back (a removal that allocates no page otherwise).
 */
int
__bam_item_is_chain(DB *dbp, PAGE *h, uint32_t indx)
{
	if (indx >= NUM_ENT(h))
		return (0);
	switch (TYPE(h)) {
	case P_IBTREE:
		return (B_TYPE(GET_BINTERNAL(dbp, h, indx)->type) ==
		    B_OVFLREF);
	case P_LBTREE:
	case P_DUP_LEAF:
	case P_RECNO_LEAF:
		return (B_TYPE(GET_BLEAF(dbp, h, indx)->type) == B_OVFLREF);
	default:
		return (0);
	}
}

/*
 * __bam_item_delete --
 *	Take the item at indx off dirty page h.  Callers remove a pair's key
 *	before its data: the shared-key test compares the key's slot with
 *	the next pair's, which is at indx + 2 only while the data is there.
 */
int
__bam_item_delete(DBC *dbc, PAGE *h, uint32_t indx)
{
	BINTERNAL *bi;
	BLEAF *bl;
	DB *dbp;
	uint16_t *inp;
	uint32_t nbytes;

	dbp = dbc->dbp;
	DB_RET(__bam_item_size(dbp, h, indx, &nbytes));
	inp = P_INP(dbp, h);
	switch (TYPE(h)) {
	case P_IBTREE:
		bi = GET_BINTERNAL(dbp, h, indx);
		if (B_TYPE(bi->type) == B_OVFLREF)
			DB_RET(__db_ovfl_delete(dbc,
			    ((BOVFLREF *)bi->data)->pgno));
		break;
	case P_LBTREE:
		/* A key that duplicates share loses only its slot. */
		if (indx % 2 == 0) {
			if (indx + 2 < NUM_ENT(h) && inp[indx] == inp[indx + 2])
				return (__bam_adjust_index(dbc, h, indx,
				    indx + 1, 0));
			if (indx > 0 && inp[indx] == inp[indx - 2])
				return (__bam_adjust_index(dbc, h, indx,
				    indx - 2, 0));
		}
		/* FALLTHROUGH */
	case P_DUP_LEAF:
	case P_RECNO_LEAF:
		bl = GET_BLEAF(dbp, h, indx);
		if (B_TYPE(bl->type) == B_OVFLREF)
			DB_RET(__db_ovfl_delete(dbc,
			    GET_BOVFLREF(dbp, h, indx)->pgno));
		break;
	default:
		break;
	}
	return (__db_item_delete(dbc, h, indx, nbytes));
}

/*
 * __bam_adjust_index --
 *	Insert a slot at indx holding the offset slot indx_copy held, or
 *	remove the slot at indx; the item bytes stay where they are.  A
 *	removal's indx_copy names, among the slots left after it, one that
 *	holds the removed slot's offset: its undo inserts a copy of that
 *	slot at indx again.
 */
int
__bam_adjust_index(DBC *dbc, PAGE *h, uint32_t indx, uint32_t indx_copy,
    int is_insert)
{
	DB *dbp;
	DB_LSN lsn;
	uint16_t copy, *inp;

	dbp = dbc->dbp;
	inp = P_INP(dbp, h);
	/* Refuse before logging what could not be applied. */
	if (is_insert ? (indx > NUM_ENT(h) || indx_copy >= NUM_ENT(h) ||
	    P_FREESPACE(dbp, h) < 2) : indx >= NUM_ENT(h))
		return (__db_page_format_error(dbp->env, PGNO(h)));
	/* ... or what an abort could not undo. */
	if (!is_insert && DBC_LOGGING(dbc) &&
	    (indx_copy + 1 >= NUM_ENT(h) ||
	    inp[indx_copy < indx ? indx_copy : indx_copy + 1] != inp[indx]))
		return (__db_page_format_error(dbp->env, PGNO(h)));
	if (DBC_LOGGING(dbc)) {
		lsn = LSN(h);
		DB_RET(__bam_adj_write(dbp, dbc->txn, &LSN(h), 0, PGNO(h),
		    &lsn, indx, indx_copy, is_insert ? 1U : 0U));
	} else
		LSN_NOT_LOGGED(LSN(h));

	if (is_insert) {
		copy = inp[indx_copy];
		if (indx != NUM_ENT(h))
			memmove(&inp[indx + 1], &inp[indx],
			    sizeof(uint16_t) * (NUM_ENT(h) - indx));
		inp[indx] = copy;
		++NUM_ENT(h);
	} else {
		--NUM_ENT(h);
		if (indx != NUM_ENT(h))
			memmove(&inp[indx], &inp[indx + 1],
			    sizeof(uint16_t) * (NUM_ENT(h) - indx));
	}
	return (0);
}

/* Put back the page of a stack entry and its lock; the first error wins. */
static int
__bam_entry_release(DBC *dbc, BT_STACK_ENTRY *epg, int ret)
{
	if (epg->page != NULL)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, epg->page,
		    dbc->priority));
	epg->page = NULL;
	DB_TRET(__db_pagelock_put(dbc, &epg->lock));
	return (ret);
}

/*
 * The root left with one child takes the child's place, level by level,
 * until it has two or more items or is a leaf.  The root keeps its page
 * number; an internal child copied over it keeps the root's total.  A
 * root that has more items, or is a leaf, is left as it is.  With
 * root_nowait, the root's latch is only taken when free at once, and
 * otherwise the root stays as it is: a caller that keeps pages below the
 * root pinned (a compaction's paths and leaf) would otherwise wait for a
 * reader that holds the root's latch while it waits for one of those
 * pages.
 */
int
__bam_collapse_root(DBC *dbc, int root_nowait)
{
	BINTERNAL *bi;
	BT_CURSOR *cp;
	DB *dbp;
	DBT a, b;
	DB_LOCK c_lock, p_lock;
	DB_LSN rootlsn;
	PAGE *child, *parent;
	db_pgno_t pgno, root_pgno;
	uint32_t rcnt, size;
	int done, keep_count, ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	root_pgno = cp->root;
	ret = 0;
	for (done = 0; !done;) {
		parent = child = NULL;
		LOCK_INIT(p_lock);
		LOCK_INIT(c_lock);

		pgno = root_pgno;
		if ((ret = __db_pagelock_get(dbc, DB_PGLOCK_PLAIN, pgno,
		    DB_LOCK_WRITE, 0, &p_lock)) != 0)
			goto stop;
		if ((ret = __memp_page_get(MPF(dbc), &pgno, dbc->thread_info,
		    dbc->txn, DB_MPOOL_DIRTY | (root_nowait ?
		    DB_MPOOL_NOWAIT : 0), &parent)) != 0) {
			parent = NULL;
			if (root_nowait && ret == DB_LOCK_NOTGRANTED)
				ret = 0;
			goto stop;
		}
		if (NUM_ENT(parent) != 1)
			goto stop;
		if ((ret = __bam_item_size(dbp, parent, 0, &size)) != 0)
			goto stop;
		bi = NULL;
		switch (TYPE(parent)) {
		case P_IBTREE:
			bi = GET_BINTERNAL(dbp, parent, 0);
			pgno = bi->pgno;
			break;
		case P_RECNO_INTERNAL:
			pgno = GET_RINTERNAL(dbp, parent, 0)->pgno;
			break;
		default:
			goto stop;
		}
		if (pgno == PGNO_INVALID || pgno == root_pgno) {
			ret = __db_page_format_error(dbp->env, root_pgno);
			goto stop;
		}

		/*
		 * A thread holding the child's lock may be waiting for the
		 * root: the child's lock is waited for with nothing pinned,
		 * and the root is looked at again.
		 */
		ret = __db_pagelock_try_as(dbc, DB_PGLOCK_PLAIN, pgno,
		    DB_LOCK_WRITE, &c_lock);
		if (ret == DB_LOCK_NOTGRANTED && (dbc->txn == NULL ||
		    !(dbc->txn->flags & TXN_NOWAIT))) {
			ret = __memp_fput(MPF(dbc), dbc->thread_info, parent,
			    dbc->priority);
			parent = NULL;
			DB_TRET(__db_pagelock_put(dbc, &p_lock));
			if (ret == 0 && (ret = __db_pagelock_get(dbc,
			    DB_PGLOCK_PLAIN, pgno, DB_LOCK_WRITE, 0,
			    &c_lock)) == 0)
				ret = __db_pagelock_put(dbc, &c_lock);
			if (ret != 0)
				goto stop;
			continue;
		}
		/* A transaction that may not wait: a page lock's refusal. */
		if (ret == DB_LOCK_NOTGRANTED &&
		    !(dbc->env->dbenv->flags & DB_ENV_TIME_NOTGRANTED))
			ret = DB_LOCK_DEADLOCK;
		if (ret != 0)
			goto stop;
		/*
		 * A reader that came down through the root while it was let
		 * go may hold the child's latch and wait for a page below it
		 * that our caller still keeps (a compaction keeps its paths
		 * and leaf pinned): the child's latch is only taken when free
		 * at once, and otherwise the root stays as it is, one level
		 * higher than needed but whole.
		 */
		if ((ret = __memp_page_get(MPF(dbc), &pgno, dbc->thread_info,
		    dbc->txn, DB_MPOOL_DIRTY | DB_MPOOL_NOWAIT,
		    &child)) != 0) {
			child = NULL;
			if (ret == DB_LOCK_NOTGRANTED)
				ret = 0;
			goto stop;
		}
		/* The child may or may not still use the key. */
		if (bi != NULL && B_TYPE(bi->type) == B_OVFLREF &&
		    (ret = __db_ovfl_delete(dbc,
		    ((BOVFLREF *)bi->data)->pgno)) != 0)
			goto stop;

		/*
		 * The record carries the child's new LSN, and the child's
		 * bytes, LSN included, become the root's.
		 */
		if (DBC_LOGGING(dbc)) {
			memset(&a, 0, sizeof(a));
			a.data = child;
			a.size = dbp->page_size;
			memset(&b, 0, sizeof(b));
			b.data = (uint8_t *)parent + P_INP(dbp, parent)[0];
			b.size = size;
			rootlsn = LSN(parent);
			if ((ret = __bam_rsplit_write(dbp, dbc->txn,
			    &LSN(child), 0, PGNO(child), &a, PGNO(parent),
			    PREV_PGNO(parent), &b, &rootlsn)) != 0)
				goto stop;
		} else
			LSN_NOT_LOGGED(LSN(child));

		/* Internal pages below the root store no total. */
		keep_count = (cp->flags & C_RECNUM) && child->level > LEAF_LEVEL;
		rcnt = PREV_PGNO(parent);
		memcpy(parent, child, dbp->page_size);
		PGNO(parent) = root_pgno;
		if (keep_count)
			PREV_PGNO(parent) = rcnt;

		if ((ret = __bam_cursors_reverse_split(dbc, PGNO(child),
		    root_pgno)) != 0)
			goto stop;

		/* The free releases the child page. */
		ret = __db_page_free(dbc, child);
		child = NULL;
		if (ret != 0)
			goto stop;

		if (0) {
stop:			done = 1;
		}
		DB_TRET(__db_pagelock_put(dbc, &p_lock));
		if (parent != NULL)
			DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info,
			    parent, dbc->priority));
		DB_TRET(__db_pagelock_put(dbc, &c_lock));
		if (child != NULL)
			DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, child,
			    dbc->priority));
		if (ret != 0)
			done = 1;
	}
	return (ret);
}

/*
 * __bam_delete_pages --
 *	The stack runs from an ancestor down to an emptied page, all write-
 *	locked: remove the top entry's item that leads down, free the pages
 *	below it (the top-most first) and collapse the root when it is left
 *	with one item.  The stack is empty on return, every page and lock of
 *	it released as the transaction rules say.
 */
int
__bam_delete_pages(DBC *dbc, int use_top, uint32_t flags)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *epg, *save_sp, *top;
	db_pgno_t pgno;
	uint32_t nitems;
	int ret;

	cp = BT_CURSOR_OF(dbc);
	nitems = 0;
	pgno = PGNO_INVALID;

	/* The lowest page that keeps items once its entry goes. */
	if (use_top)
		epg = cp->sp;
	else
		for (epg = cp->csp; epg != cp->sp; --epg)
			if (NUM_ENT(epg->page) > 1)
				break;

	/*
	 * A key search for a removal leaves the base entry empty when no
	 * page on the way down has a second item: the page is the tree's
	 * only leaf, under a root whose collapse was put off (its child was
	 * latched at the time).  There is no item to take away above it, so
	 * the empty leaf stays where it is.
	 */
	if (epg->page == NULL)
		return (__bam_stack_release(dbc, 0));

	/*
	 * The leaf leaves the sibling chain before anything else of the
	 * subtree changes, so that no walk along the chain reaches a page
	 * on its way to the free list.
	 */
	ret = 0;
	if ((flags & BTD_UNLINK_LEAF) && cp->csp->page->level == LEAF_LEVEL &&
	    (ret = __bam_relink_siblings(dbc, cp->csp->page, NULL,
	    PGNO_INVALID)) != 0)
		goto discard;

	if ((ret = __memp_make_dirty(MPF(dbc), &epg->page, dbc->thread_info,
	    dbc->txn, dbc->priority, 0)) != 0)
		goto discard;
	if ((ret = __bam_item_delete(dbc, epg->page, epg->indx)) != 0)
		goto discard;
	if ((ret = __bam_cursors_shift_index(dbc, PGNO(epg->page), epg->indx,
	    -1)) != 0)
		goto discard;
	if ((flags & BTD_FIX_PARENT) && epg->indx == 0) {
		save_sp = cp->csp;
		cp->csp = epg;
		ret = __bam_parent_update(dbc, epg->page);
		cp->csp = save_sp;
		if (ret != 0)
			goto discard;
	}

	/* Let the rest of the tree go before the pages below are freed. */
	pgno = PGNO(epg->page);
	nitems = NUM_ENT(epg->page);
	if ((ret = __bam_entry_release(dbc, epg, 0)) != 0)
		goto err;

discard:
	for (top = cp->sp; top < epg; ++top)
		ret = __bam_entry_release(dbc, top, ret);
	if (ret != 0)
		goto err;

	/*
	 * Free the pages below: by definition empty once their one entry
	 * goes, so no cursor can be on them.  A page that still has items
	 * was filled by another thread meanwhile: the removal stops there.
	 */
	while (++epg <= cp->csp) {
		if ((ret = __memp_make_dirty(MPF(dbc), &epg->page,
		    dbc->thread_info, dbc->txn, dbc->priority, 0)) != 0)
			goto err;
		if (NUM_ENT(epg->page) != 0) {
			DB_ASSERT(dbc->env, epg->page->level != LEAF_LEVEL);
			if ((ret = __bam_item_delete(dbc, epg->page,
			    epg->indx)) != 0)
				goto err;
			if (NUM_ENT(epg->page) != 0)
				goto err;
		}
		ret = __db_page_free(dbc, epg->page);
		if (cp->page == epg->page)
			cp->page = NULL;
		epg->page = NULL;
		DB_TRET(__db_pagelock_put(dbc, &epg->lock));
		if (ret != 0)
			goto err;
	}
	__bam_stack_clear(cp);

	if (pgno != cp->root || nitems != 1)
		return (0);
	return (__bam_collapse_root(dbc, 1));

	/*
	 * Whatever failed, every entry still holding a page or a lock lets
	 * it go: an entry already released holds neither (or a lock that the
	 * transaction keeps, which a second put leaves alone).
	 */
err:	for (top = cp->sp; top <= cp->csp; ++top)
		DB_TRET(__bam_entry_release(dbc, top, 0));
	__bam_stack_clear(cp);
	return (ret);
}

/* Neighbour pgno of h, for writing: other when it is that page. */
static int
__bam_sibling_get(DBC *dbc, db_pgno_t pgno, PAGE *otherp, PAGE **pp)
{
	db_pgno_t pg;
	int ret;

	*pp = NULL;
	if (pgno == PGNO_INVALID)
		return (0);
	if (otherp != NULL && PGNO(otherp) == pgno) {
		*pp = otherp;
		return (0);
	}
	pg = pgno;
	if ((ret = __memp_page_get(MPF(dbc), &pg, dbc->thread_info, dbc->txn,
	    DB_MPOOL_DIRTY, pp)) != 0) {
		*pp = NULL;
		/* A page a neighbour names could not be read. */
		return (__db_page_error(dbc->dbp, pgno, ret));
	}
	return (0);
}

/*
 * __bam_relink_siblings --
 *	Take h out of its sibling chain, its neighbours naming new_pgno in
 *	its place, or each other when new_pgno is 0.  otherp, when given, is
 *	a neighbour the caller holds; it is not released here.
 */
int
__bam_relink_siblings(DBC *dbc, PAGE *h, PAGE *otherp, db_pgno_t new_pgno)
{
	DB *dbp;
	DB_LSN ret_lsn;
	PAGE *np, *pp;
	int ret;

	dbp = dbc->dbp;
	np = pp = NULL;
	if ((ret = __bam_sibling_get(dbc, NEXT_PGNO(h), otherp, &np)) != 0)
		goto err;
	if ((ret = __bam_sibling_get(dbc, PREV_PGNO(h), otherp, &pp)) != 0)
		goto err;

	if (DBC_LOGGING(dbc)) {
		if ((ret = __bam_relink_write(dbp, dbc->txn, &ret_lsn, 0,
		    PGNO(h), new_pgno, PREV_PGNO(h),
		    pp != NULL ? &LSN(pp) : NULL, NEXT_PGNO(h),
		    np != NULL ? &LSN(np) : NULL)) != 0)
			goto err;
	} else
		LSN_NOT_LOGGED(ret_lsn);
	if (np != NULL) {
		LSN(np) = ret_lsn;
		PREV_PGNO(np) = new_pgno != PGNO_INVALID ? new_pgno :
		    PREV_PGNO(h);
	}
	if (pp != NULL) {
		LSN(pp) = ret_lsn;
		NEXT_PGNO(pp) = new_pgno != PGNO_INVALID ? new_pgno :
		    NEXT_PGNO(h);
	}

err:	if (np != NULL && np != otherp)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, np,
		    dbc->priority));
	if (pp != NULL && pp != otherp)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, pp,
		    dbc->priority));
	return (ret);
}

/*
 * __bam_parent_update --
 *	The first key of page h changed: rewrite, in every stack entry above
 *	the current one, the separator that leads to the page below it.
 */
int
__bam_parent_update(DBC *dbc, PAGE *h)
{
	BT_CURSOR *cp;
	BT_STACK_ENTRY *epg;
	ENV *env;
	int ret;

	env = dbc->env;
	cp = BT_CURSOR_OF(dbc);
	for (epg = cp->csp - 1; epg >= cp->sp; --epg) {
		DB_RET(__memp_make_dirty(MPF(dbc), &epg->page,
		    dbc->thread_info, dbc->txn, dbc->priority, 0));
		/* The insert replaces the entry after the index given. */
		--epg->indx;
		ret = __bam_parent_insert(dbc, epg, 0, h, epg[1].page,
		    BPI_NO_COUNT | BPI_REPLACE_OLD);
		++epg->indx;
		if (ret == DB_PAGE_FULL) {
			__db_errx(env, "Not enough room in parent: %s: page %lu",
			    dbc->dbp->fname == NULL ? "" : dbc->dbp->fname,
			    (unsigned long)PGNO(epg->page));
			return (__env_panic(env, EINVAL));
		}
		if (ret != 0)
			return (ret);
	}
	return (0);
}
