/*
 * btree/bt_split.cpp --
 *	Page splits.  When an insert finds its leaf full (DB_PAGE_FULL), the
 *	put calls __bam_split_tree with the key or record number that did not
 *	fit, then searches and puts again.  The split works bottom up and
 *	lazily: it write-locks a page and its parent only, splits the page
 *	when it still needs it, climbs one level whenever the parent has no
 *	room for the new separator (splitting the root as the last resort)
 *	and walks back down until the leaf is split.
 *
 *	A split never moves half a page in place: the items are copied onto
 *	two page images in private memory and the images are copied back,
 *	so that a failure before the split record is written leaves every
 *	page as it was.  The root keeps its page number for the life of the
 *	tree: a root split moves its items to two new pages and makes it an
 *	internal page with two entries.
 *
 *	Order of effects in a page split, as the log and the pages see them:
 *	the parent gains its entry in memory (a cadjust record first when
 *	the tree keeps record counts), the split record is written, the LSNs
 *	are set, the next sibling's back link is set, the images are copied
 *	onto the pages, the cursors are moved, pages and locks are released.
 *
 *	Lock order: page 0 (which serialises allocation), the search's page
 *	and parent locks top down, then the next sibling (asked without
 *	waiting while the stack is held), then new pages from the allocator.
 */
#include "kdb_int.h"

#define	MPF(dbc)	((dbc)->dbp->cache_file)

/* Round directions of the split driver. */
#define	SPLIT_UP	0
#define	SPLIT_DOWN	1

/*
 * __bam_split_item_size --
 *	__bam_item_size for the items a split walks and copies: an on-page
 *	leaf item lying whole inside the page (nearly every one) is sized
 *	here, without the call; any other goes to __bam_item_size, so the
 *	answers are its answers.
 */
static inline int
__bam_split_item_size(DB *dbp, PAGE *h, uint32_t indx, uint32_t *sizep)
{
	BLEAF *bl;
	uint32_t off, size;

	if (indx < NUM_ENT(h) && (TYPE(h) == P_LBTREE ||
	    TYPE(h) == P_DUP_LEAF || TYPE(h) == P_RECNO_LEAF)) {
		off = P_INP(dbp, h)[indx];
		if (off >= P_OVERHEAD(dbp) &&
		    off + BLEAF_HSIZE <= dbp->page_size) {
			bl = (BLEAF *)((uint8_t *)h + off);
			size = BLEAF_PSIZE(bl->len);
			if (B_TYPE(bl->type) == B_ONPAGE &&
			    off + size <= dbp->page_size) {
				*sizep = size;
				return (0);
			}
		}
	}
	return (__bam_item_size(dbp, h, indx, sizep));
}

/* Whether the item at indx of a B-tree page is an on-page key. */
static int
__bam_item_onpage(DB *dbp, PAGE *h, uint32_t indx)
{
	uint32_t size;

	if (__bam_item_size(dbp, h, indx, &size) != 0)
		return (0);
	if (TYPE(h) == P_IBTREE)
		return (B_TYPE(GET_BINTERNAL(dbp, h, indx)->type) == B_ONPAGE);
	return (B_TYPE(GET_BLEAF(dbp, h, indx)->type) == B_ONPAGE);
}

/*
 * __bam_split_tree --
 *	Split the pages on the way to the key (arg: a DBT) or record number
 *	(arg: a db_recno_t of a recno tree) until its leaf has room.  Each
 *	round that splits leaves in *root_pgnop the parent of the page it
 *	split when the transaction keeps that parent's lock (so that its
 *	key range cannot change), where the caller's next search may start;
 *	otherwise, and on an error, the tree's root.
 */
int
__bam_split_tree(DBC *dbc, void *arg, db_pgno_t *root_pgnop)
{
	BT_CURSOR *cp;
	DB *dbp;
	DB_LOCK metalock, nextlock;
	PAGE *h;
	db_pgno_t next_pgno, root_pgno;
	uint32_t room;
	int dir, exact, held, level, ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	root_pgno = cp->root;
	LOCK_INIT(metalock);
	LOCK_INIT(nextlock);
	next_pgno = PGNO_INVALID;

	/*
	 * The file's allocation lock, taken with no page latched: the
	 * allocations of the split never wait for it with the pages they
	 * divide latched.  In an off-page duplicate tree whose owner holds
	 * its leaf latched (DBC_ALLOC_DEFER), only if it is free now: else
	 * DB_ALLOC_WAIT, for the owner to wait with nothing latched.
	 */
	if ((dbc->flags & (DBC_ALLOC_DEFER | DBC_ALLOC_HELD)) ==
	    DBC_ALLOC_DEFER) {
		ret = __db_pagelock_try_as(dbc, DB_PGLOCK_ALWAYS,
		    PGNO_BASE_MD, DB_LOCK_WRITE, &metalock);
		DB_RET(ret == DB_LOCK_NOTGRANTED ? DB_ALLOC_WAIT : ret);
	} else
		DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN, PGNO_BASE_MD,
		    DB_LOCK_WRITE, 0, &metalock));
	held = (dbc->flags & DBC_ALLOC_HELD) != 0;
	if (LOCK_ISSET(metalock))
		dbc->flags |= DBC_ALLOC_HELD;

	/*
	 * A page with room for two of the largest items needs no split: the
	 * round that finds one (another thread split it) counts as done.
	 */
	room = DB_ALIGN4((uint32_t)cp->ovflsize + BLEAF_HSIZE) + 2;
	if (room < BOVFLREF_PSIZE_SLOT)
		room = BOVFLREF_PSIZE_SLOT;
	room *= 2;

	for (dir = SPLIT_UP, level = LEAF_LEVEL;;) {
		ret = dbc->dbtype == DB_RECNO ?
		    __bam_search_recno(dbc, (db_recno_t *)arg, SR_WRPAIR,
		    level, &exact) :
		    __bam_search_key(dbc, root_pgno, (const DBT *)arg,
		    SR_WRPAIR, level, NULL, &exact);
		if (ret != 0)
			break;

		/*
		 * A stack of one page is the root alone: told by the stack,
		 * not by the page's own number, which a damaged page may not
		 * hold, and then there is no parent to read.
		 */
		h = cp->csp->page;
		if (cp->csp == cp->sp) {
			level = h->level;
			if (root_pgnop != NULL)
				*root_pgnop = root_pgno;
		} else if (root_pgnop != NULL)
			/*
			 * Only a transaction keeps the parent's lock after
			 * the split; without it another thread may split the
			 * parent before the caller's search.
			 */
			*root_pgnop = dbc->txn != NULL ?
			    PGNO(cp->csp[-1].page) : root_pgno;

		if (P_FREESPACE(dbp, h) >= (int32_t)room) {
			/*
			 * The parent's lock goes with the stack, so another
			 * thread may split the parent before the caller's
			 * search: that search starts at the root.
			 */
			if (root_pgnop != NULL)
				*root_pgnop = root_pgno;
			if ((ret = __bam_stack_release(dbc, STK_NOLOCK)) != 0)
				break;
		} else {
			/* The split changes the next leaf's back link. */
			if (dbc->dbtype == DB_BTREE &&
			    h->level == LEAF_LEVEL &&
			    NEXT_PGNO(h) != PGNO_INVALID &&
			    NEXT_PGNO(h) != next_pgno) {
				next_pgno = NEXT_PGNO(h);
				ret = __db_pagelock_get(dbc, DB_PGLOCK_COUPLE,
				    next_pgno, DB_LOCK_WRITE, DB_PGLOCK_NOWAIT,
				    &nextlock);
				if (ret == DB_LOCK_NOTGRANTED ||
				    ret == DB_LOCK_DEADLOCK) {
					/* Wait for it alone, search again. */
					if ((ret = __bam_stack_release(dbc,
					    0)) != 0 ||
					    (ret = __db_pagelock_get(dbc,
					    DB_PGLOCK_PLAIN, next_pgno,
					    DB_LOCK_WRITE, 0, &nextlock)) != 0)
						break;
					continue;
				}
				if (ret != 0) {
					(void)__bam_stack_release(dbc, 0);
					break;
				}
			}
			ret = cp->csp == cp->sp ?
			    __bam_split_root_page(dbc, cp->csp) :
			    __bam_split_child_page(dbc, cp->csp - 1, cp->csp);
			__bam_stack_clear(cp);
		}

		if (ret == 0) {
			if (level == LEAF_LEVEL)
				break;
			dir = SPLIT_DOWN;
		} else if (ret == DB_PAGE_FULL)
			dir = SPLIT_UP;
		else if (ret == DB_ALLOC_WAIT) {
			/* The new page is locked: wait with none latched. */
			if ((ret = __db_alloc_page_wait(dbc)) != 0)
				break;
			continue;
		} else
			break;
		level += dir == SPLIT_UP ? 1 : -1;
	}

	if (!held)
		dbc->flags &= ~(uint32_t)DBC_ALLOC_HELD;
	if (LOCK_ISSET(metalock))
		DB_TRET(__lock_release(dbc->env, &metalock));
	DB_TRET(__db_pagelock_put(dbc, &nextlock));
	if (ret != 0 && root_pgnop != NULL)
		*root_pgnop = cp->root;
	return (ret);
}

/* The whole item at slot 0 or 1 of a rebuilt root, for the split record. */
static void
__bam_root_entry(DB *dbp, PAGE *h, uint32_t indx, DBT *dbt)
{
	memset(dbt, 0, sizeof(*dbt));
	dbt->data = (uint8_t *)h + P_INP(dbp, h)[indx];
	dbt->size = TYPE(h) == P_RECNO_INTERNAL ? RINTERNAL_SIZE :
	    BINTERNAL_PSIZE(GET_BINTERNAL(dbp, h, indx)->len);
}

/*
 * __bam_split_root_page --
 *	Split the root: its items go to two new pages, and it becomes an
 *	internal page over them, one level higher, keeping its number.
 */
int
__bam_split_root_page(DBC *dbc, BT_STACK_ENTRY *rootp)
{
	BT_CURSOR *cp;
	DB *dbp;
	DBT log_dbt, pentry, rentry;
	DB_LOCK llock, rlock;
	DB_LSN plsn;
	ENV *env;
	PAGE *h, *lp, *rp;
	db_indx_t split;
	uint8_t *image;
	uint32_t opflags;
	int ret, t_ret;

	dbp = dbc->dbp;
	env = dbc->env;
	cp = BT_CURSOR_OF(dbc);
	lp = rp = NULL;
	image = NULL;
	LOCK_INIT(llock);
	LOCK_INIT(rlock);
	h = rootp->page;

	if (h->level >= BT_MAX_LEVEL) {
		__db_errx(env, "Too many btree levels: %d", (int)h->level);
		ret = ENOSPC;
		goto err;
	}
	if ((ret = __memp_make_dirty(MPF(dbc), &rootp->page,
	    dbc->thread_info, dbc->txn, dbc->priority, 0)) != 0)
		goto err;
	h = rootp->page;
	if ((ret = __db_page_new(dbc, TYPE(h) | P_ALLOC_RESTART, &llock,
	    &lp)) != 0)
		goto err;
	/*
	 * The second page's lock refused: the first goes back before the
	 * split gives its pages back and waits (DB_ALLOC_WAIT).
	 */
	if ((ret = __db_page_new(dbc, TYPE(h) | P_ALLOC_RESTART, &rlock,
	    &rp)) != 0) {
		if (ret == DB_ALLOC_WAIT) {
			t_ret = __db_page_free(dbc, lp);
			lp = NULL;
			if (t_ret != 0)
				ret = t_ret;
		}
		goto err;
	}
	/* Internal pages carry no sibling links. */
	P_INIT(lp, dbp->page_size, PGNO(lp), PGNO_INVALID,
	    BT_IS_INTERNAL(h) ? PGNO_INVALID : PGNO(rp), h->level, TYPE(h));
	P_INIT(rp, dbp->page_size, PGNO(rp),
	    BT_IS_INTERNAL(h) ? PGNO_INVALID : PGNO(lp), PGNO_INVALID,
	    h->level, TYPE(h));

	if ((ret = __bam_split_point(dbc, rootp, lp, rp, &split)) != 0)
		goto err;

	/* The record carries the root as it stood. */
	if (DBC_LOGGING(dbc)) {
		if ((ret = __os_malloc(env, dbp->page_size, &image)) != 0)
			goto err;
		memcpy(image, h, dbp->page_size);
	}

	ret = dbc->dbtype == DB_RECNO ?
	    __bam_root_fill_recno(dbc, h, lp, rp) :
	    __bam_root_fill_btree(dbc, h, split, lp, rp);
	if (ret != 0)
		goto err;

	if (DBC_LOGGING(dbc)) {
		memset(&log_dbt, 0, sizeof(log_dbt));
		log_dbt.data = image;
		log_dbt.size = dbp->page_size;
		__bam_root_entry(dbp, h, 0, &pentry);
		__bam_root_entry(dbp, h, 1, &rentry);
		opflags = (cp->flags & C_RECNUM) ? SPLIT_COUNTS : 0;
		if (dbc->dbtype == DB_RECNO)
			opflags |= SPLIT_RECNO;
		plsn = LSN(h);
		if ((ret = __bam_split_write(dbp, dbc->txn, &LSN(h), 0,
		    PGNO(lp), &LSN(lp), PGNO(rp), &LSN(rp), NUM_ENT(lp),
		    PGNO_INVALID, NULL, PGNO(h), &plsn, 0, &log_dbt, &pentry,
		    &rentry, opflags)) != 0)
			goto err;
	} else
		LSN_NOT_LOGGED(LSN(h));
	LSN(lp) = LSN(h);
	LSN(rp) = LSN(h);

	ret = __bam_cursors_split(dbc, PGNO(h), PGNO(lp), PGNO(rp), split, 1);

err:	if (image != NULL)
		__os_free(env, image);
	if (rootp->page != NULL)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, rootp->page,
		    dbc->priority));
	rootp->page = NULL;
	DB_TRET(__db_pagelock_put(dbc, &llock));
	DB_TRET(__db_pagelock_put(dbc, &rlock));
	DB_TRET(__db_pagelock_put(dbc, &rootp->lock));
	if (lp != NULL)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, lp,
		    dbc->priority));
	if (rp != NULL)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, rp,
		    dbc->priority));
	return (ret);
}

/* Place an internal item (a 12-byte head and the key bytes) unlogged. */
static int
__bam_internal_place(DBC *dbc, PAGE *h, uint32_t indx, uint32_t type,
    db_pgno_t child, db_recno_t nrecs, const void *key, uint32_t len)
{
	BINTERNAL bi;
	DBT data, hdr;

	memset(&bi, 0, sizeof(bi));
	bi.len = (uint16_t)len;
	bi.type = (uint8_t)type;
	bi.pgno = child;
	bi.nrecs = nrecs;
	memset(&hdr, 0, sizeof(hdr));
	hdr.data = &bi;
	hdr.size = BINTERNAL_HSIZE;
	memset(&data, 0, sizeof(data));
	data.data = (void *)key;
	data.size = len;
	return (__db_item_insert_unlogged(dbc, h, indx, BINTERNAL_PSIZE(len),
	    &hdr, &data));
}

/*
 * __bam_root_fill_btree --
 *	Make root h an internal page over lp and rp: an empty key to the
 *	left page, then the separator (the old root's item at split) to the
 *	right page.  A big leaf key gets a chain of its own for the root; an
 *	internal one names the same chain (the right page's copy of the item
 *	lost its key).
 */
int
__bam_root_fill_btree(DBC *dbc, PAGE *h, uint32_t split, PAGE *lp,
    PAGE *rp)
{
	BINTERNAL *bi;
	BLEAF *bl;
	BOVFLREF bo, *src_bo;
	BT_CURSOR *cp;
	DB *dbp;
	DBT big;
	ENV *env;
	db_recno_t lrecs, rrecs;
	uint32_t len, size, type;
	uint8_t *key;
	int ret;

	dbp = dbc->dbp;
	env = dbc->env;
	cp = BT_CURSOR_OF(dbc);
	key = NULL;
	memset(&big, 0, sizeof(big));

	DB_RET(__bam_item_size(dbp, h, split, &size));
	if (TYPE(h) == P_IBTREE) {
		bi = GET_BINTERNAL(dbp, h, split);
		type = B_TYPE(bi->type);
		if (type != B_ONPAGE && type != B_OVFLREF)
			return (__db_page_format_error(env, PGNO(rp)));
		len = type == B_OVFLREF ? BOVFLREF_SIZE : bi->len;
		DB_RET(__os_malloc(env, len == 0 ? 1 : len, &key));
		memcpy(key, bi->data, len);
	} else {
		bl = GET_BLEAF(dbp, h, split);
		type = B_TYPE(bl->type);
		if (type == B_ONPAGE) {
			len = bl->len;
			DB_RET(__os_malloc(env, len == 0 ? 1 : len, &key));
			memcpy(key, bl->data, len);
		} else if (type == B_OVFLREF) {
			/* The root's key must outlive the leaf's chain. */
			src_bo = GET_BOVFLREF(dbp, h, split);
			big.flags = DB_DBT_MALLOC;
			if ((ret = __db_ovfl_get(dbc, &big, src_bo->tlen,
			    src_bo->pgno, NULL, NULL)) != 0)
				goto err;
			memset(&bo, 0, sizeof(bo));
			bo.type = B_OVFLREF;
			bo.tlen = big.size;
			if ((ret = __db_ovfl_put(dbc, &big, &bo.pgno)) != 0)
				goto err;
			len = BOVFLREF_SIZE;
			if ((ret = __os_malloc(env, len, &key)) != 0)
				goto err;
			memcpy(key, &bo, len);
		} else
			return (__db_page_format_error(env, PGNO(rp)));
	}

	lrecs = rrecs = 0;
	if (cp->flags & C_RECNUM) {
		lrecs = __bam_page_record_total(dbp, lp);
		rrecs = __bam_page_record_total(dbp, rp);
	}
	P_INIT(h, dbp->page_size, PGNO(h), PGNO_INVALID, PGNO_INVALID,
	    lp->level + 1, P_IBTREE);
	if ((ret = __bam_internal_place(dbc, h, 0, B_ONPAGE, PGNO(lp), lrecs,
	    NULL, 0)) != 0)
		goto err;
	if ((ret = __bam_internal_place(dbc, h, 1, type, PGNO(rp), rrecs,
	    key, len)) != 0)
		goto err;
	if (cp->flags & C_RECNUM)
		PREV_PGNO(h) = lrecs + rrecs;

err:	if (key != NULL)
		__os_free(env, key);
	if (big.data != NULL)
		__os_ufree(env, big.data);
	return (ret);
}

/*
 * __bam_root_fill_recno --
 *	Make root h a recno internal page over lp and rp.
 */
int
__bam_root_fill_recno(DBC *dbc, PAGE *h, PAGE *lp, PAGE *rp)
{
	DB *dbp;
	DBT hdr;
	RINTERNAL ri;
	db_recno_t lrecs, rrecs;

	dbp = dbc->dbp;
	lrecs = __bam_page_record_total(dbp, lp);
	rrecs = __bam_page_record_total(dbp, rp);
	P_INIT(h, dbp->page_size, PGNO(h), PGNO_INVALID, PGNO_INVALID,
	    lp->level + 1, P_RECNO_INTERNAL);
	memset(&hdr, 0, sizeof(hdr));
	hdr.data = &ri;
	hdr.size = RINTERNAL_SIZE;
	ri.pgno = PGNO(lp);
	ri.nrecs = lrecs;
	DB_RET(__db_item_insert_unlogged(dbc, h, 0, RINTERNAL_SIZE, &hdr,
	    NULL));
	ri.pgno = PGNO(rp);
	ri.nrecs = rrecs;
	DB_RET(__db_item_insert_unlogged(dbc, h, 1, RINTERNAL_SIZE, &hdr,
	    NULL));
	PREV_PGNO(h) = lrecs + rrecs;
	return (0);
}

/* Copy an image onto its page: header, index array and data area. */
static void
__bam_image_copy(DB *dbp, PAGE *to, PAGE *from)
{
	DB_LSN lsn;
	uint32_t head;

	lsn = LSN(to);
	head = P_OVERHEAD(dbp) + 2U * NUM_ENT(from);
	memcpy(to, from, head);
	memcpy((uint8_t *)to + P_HOFFSET_END(from),
	    (uint8_t *)from + P_HOFFSET_END(from),
	    dbp->page_size - (uint32_t)P_HOFFSET_END(from));
	LSN(to) = lsn;
}

/*
 * __bam_split_child_page --
 *	Split the page of stack entry cp, whose parent is entry pp: the page
 *	keeps the left half, a new page takes the right half, the parent
 *	gains an entry for it.  DB_PAGE_FULL when the parent has no room,
 *	with nothing allocated or changed.
 */
int
__bam_split_child_page(DBC *dbc, BT_STACK_ENTRY *pp, BT_STACK_ENTRY *cp)
{
	BT_CURSOR *bcp;
	DB *dbp;
	DBT log_dbt, rentry;
	DB_LOCK rplock;
	DB_LSN llsn, nlsn, plsn, rlsn;
	ENV *env;
	PAGE *alloc_rp, *h, *lp, *np, *rp;
	db_indx_t split;
	db_pgno_t npg;
	uint32_t opflags, size;
	int ret, t_ret;

	dbp = dbc->dbp;
	env = dbc->env;
	bcp = BT_CURSOR_OF(dbc);
	h = cp->page;
	alloc_rp = np = NULL;
	lp = NULL;
	LOCK_INIT(rplock);

	if (bcp->split_images_size != 2U * dbp->page_size) {
		__os_free(env, bcp->split_images);
		bcp->split_images = NULL;
		bcp->split_images_size = 0;
		if ((ret = __os_malloc(env, 2U * dbp->page_size,
		    &bcp->split_images)) != 0)
			goto err;
		bcp->split_images_size = 2U * dbp->page_size;
	}
	lp = (PAGE *)bcp->split_images;
	rp = (PAGE *)((uint8_t *)lp + dbp->page_size);
	P_INIT(lp, dbp->page_size, PGNO(h),
	    BT_IS_INTERNAL(h) ? PGNO_INVALID : PREV_PGNO(h), PGNO_INVALID,
	    h->level, TYPE(h));
	P_INIT(rp, dbp->page_size, PGNO_INVALID,
	    BT_IS_INTERNAL(h) ? PGNO_INVALID : PGNO(h),
	    BT_IS_INTERNAL(h) ? PGNO_INVALID : NEXT_PGNO(h),
	    h->level, TYPE(h));
	ZERO_LSN(LSN(lp));
	ZERO_LSN(LSN(rp));

	if ((ret = __bam_split_point(dbc, cp, lp, rp, &split)) != 0)
		goto err;
	/* Allocate only once the parent is known to take the separator. */
	if ((ret = __bam_parent_insert(dbc, pp, split, lp, rp,
	    BPI_CHECK_ONLY)) != 0)
		goto err;

	if ((ret = __db_page_new(dbc, TYPE(h) | P_ALLOC_RESTART, &rplock,
	    &alloc_rp)) != 0)
		goto err;
	if (!BT_IS_INTERNAL(h) && NEXT_PGNO(h) != PGNO_INVALID) {
		npg = NEXT_PGNO(h);
		if ((ret = __memp_page_get(MPF(dbc), &npg, dbc->thread_info,
		    dbc->txn, DB_MPOOL_DIRTY, &np)) != 0) {
			np = NULL;
			goto err;
		}
	}
	PGNO(rp) = NEXT_PGNO(lp) = PGNO(alloc_rp);
	if (BT_IS_INTERNAL(h))
		NEXT_PGNO(lp) = PGNO_INVALID;

	if ((ret = __bam_parent_insert(dbc, pp, split, lp, rp,
	    BPI_NOLOGGING)) != 0)
		goto err;

	if (DBC_LOGGING(dbc)) {
		memset(&log_dbt, 0, sizeof(log_dbt));
		log_dbt.data = h;
		log_dbt.size = dbp->page_size;
		if ((ret = __bam_item_size(dbp, pp->page, pp->indx + 1U,
		    &size)) != 0)
			goto err;
		memset(&rentry, 0, sizeof(rentry));
		rentry.data = (uint8_t *)pp->page +
		    P_INP(dbp, pp->page)[pp->indx + 1U];
		rentry.size = size;
		opflags = (bcp->flags & C_RECNUM) ? SPLIT_COUNTS : 0;
		if (dbc->dbtype == DB_RECNO)
			opflags |= SPLIT_RECNO;
		llsn = LSN(h);
		rlsn = LSN(alloc_rp);
		plsn = LSN(pp->page);
		if (np != NULL)
			nlsn = LSN(np);
		else
			ZERO_LSN(nlsn);
		if ((ret = __bam_split_write(dbp, dbc->txn, &LSN(h), 0,
		    PGNO(h), &llsn, PGNO(alloc_rp), &rlsn, NUM_ENT(lp),
		    np == NULL ? PGNO_INVALID : PGNO(np), &nlsn, PGNO(pp->page),
		    &plsn, pp->indx, &log_dbt, NULL, &rentry, opflags)) != 0) {
			/* The record never was: neither is the entry. */
			t_ret = __db_item_delete_unlogged(dbc, pp->page,
			    pp->indx + 1U, size);
			DB_ASSERT(env, t_ret == 0);
			goto err;
		}
	} else
		LSN_NOT_LOGGED(LSN(h));
	LSN(alloc_rp) = LSN(h);
	LSN(lp) = LSN(h);
	LSN(rp) = LSN(h);
	LSN(pp->page) = LSN(h);
	if (np != NULL) {
		LSN(np) = LSN(h);
		PREV_PGNO(np) = PGNO(rp);
	}

	__bam_image_copy(dbp, alloc_rp, rp);
	__bam_image_copy(dbp, h, lp);

	if ((ret = __bam_cursors_split(dbc, PGNO(h), PGNO(h), PGNO(rp), split,
	    0)) != 0)
		goto err;

	ret = __memp_fput(MPF(dbc), dbc->thread_info, alloc_rp,
	    dbc->priority);
	DB_TRET(__db_pagelock_put(dbc, &rplock));
	if (np != NULL)
		DB_TRET(__memp_fput(MPF(dbc), dbc->thread_info, np,
		    dbc->priority));
	DB_TRET(__bam_stack_release(dbc, STK_CLRDBC));
	return (ret);

err:	if (alloc_rp != NULL)
		(void)__memp_fput(MPF(dbc), dbc->thread_info, alloc_rp,
		    dbc->priority);
	if (np != NULL)
		(void)__memp_fput(MPF(dbc), dbc->thread_info, np,
		    dbc->priority);
	if (pp->page != NULL)
		(void)__memp_fput(MPF(dbc), dbc->thread_info, pp->page,
		    dbc->priority);
	pp->page = NULL;
	/*
	 * A transaction keeps the locks of a failed split until it ends,
	 * unless nothing changed.
	 */
	if (ret == DB_PAGE_FULL || ret == DB_ALLOC_WAIT) {
		if (LOCK_ISSET(pp->lock))
			(void)__lock_release(env, &pp->lock);
		LOCK_INIT(pp->lock);
	} else
		(void)__db_pagelock_put(dbc, &pp->lock);
	if (cp->page != NULL)
		(void)__memp_fput(MPF(dbc), dbc->thread_info, cp->page,
		    dbc->priority);
	cp->page = NULL;
	if (dbc->txn == NULL && LOCK_ISSET(rplock))
		(void)__lock_release(env, &rplock);
	if ((dbc->txn == NULL || ret == DB_PAGE_FULL ||
	    ret == DB_ALLOC_WAIT) && LOCK_ISSET(cp->lock)) {
		(void)__lock_release(env, &cp->lock);
		LOCK_INIT(cp->lock);
	}
	return (ret);
}

/*
 * __bam_sep_len --
 *	The bytes of on-page key b that a separator keeps when a, the key
 *	before b, ends the page on its left: what the prefix function of
 *	dbc's tree says still tells b from a (the default order's own for an
 *	off-page duplicate tree), or all of b when the tree has none.
 */
uint32_t
__bam_sep_len(DBC *dbc, const BLEAF *a, const BLEAF *b)
{
	DB *dbp;
	DBT ka, kb;
	size_t (*func)(DB *, const DBT *, const DBT *);
	size_t n;

	dbp = dbc->dbp;
	if (dbc->flags & DBC_OPD)
		func = dbp->dup_compare == __bam_compare_default ?
		    __bam_prefix_default : NULL;
	else
		func = ((BTREE *)dbp->bt_internal)->bt_prefix;
	if (func == NULL)
		return (b->len);
	memset(&ka, 0, sizeof(ka));
	ka.data = (void *)a->data;
	ka.size = a->len;
	memset(&kb, 0, sizeof(kb));
	kb.data = (void *)b->data;
	kb.size = b->len;
	n = func(dbp, &ka, &kb);
	return (n > b->len ? b->len : (uint32_t)n);
}

/*
 * __bam_parent_insert --
 *	Give parent entry pp's page a separator for rchild, the right half of
 *	the split of pp's child (the next stack entry's page) at split, at
 *	pp->indx + 1.  DB_PAGE_FULL when it does not fit; BPI_CHECK_ONLY only
 *	answers that.
 */
int
__bam_parent_insert(DBC *dbc, BT_STACK_ENTRY *pp, uint32_t split,
    PAGE *lchild, PAGE *rchild, uint32_t flags)
{
	BINTERNAL bi, *child_bi;
	BLEAF *child_bl;
	BOVFLREF bo, *child_bo;
	BT_CURSOR *cp;
	DB *dbp;
	DBT big, data, hdr;
	DB_LSN lsn;
	ENV *env;
	PAGE *child, *ppage;
	RINTERNAL ri;
	db_recno_t nrecs;
	uint32_t last, nbytes, nksize, oldsize, size, *lnrecsp;
	uint16_t off;
	int ret;

	dbp = dbc->dbp;
	env = dbc->env;
	cp = BT_CURSOR_OF(dbc);
	ppage = pp->page;
	child = pp[1].page;
	memset(&big, 0, sizeof(big));

	nrecs = (cp->flags & C_RECNUM) && !(flags & BPI_CHECK_ONLY) ?
	    __bam_page_record_total(dbp, rchild) : 0;
	/* The index may have been stepped back from 0 by the caller. */
	off = (uint16_t)(pp->indx + 1U);
	oldsize = 0;
	if (flags & BPI_REPLACE_OLD) {
		DB_RET(__bam_item_size(dbp, ppage, off, &size));
		oldsize = size + 2U;
	}
	DB_RET(__bam_item_size(dbp, child, split, &size));

	memset(&hdr, 0, sizeof(hdr));
	memset(&data, 0, sizeof(data));
	memset(&bi, 0, sizeof(bi));
	switch (TYPE(child)) {
	case P_IBTREE:
		child_bi = GET_BINTERNAL(dbp, child, split);
		nbytes = size;
		if ((int64_t)P_FREESPACE(dbp, ppage) + oldsize < nbytes + 2)
			return (DB_PAGE_FULL);
		if (flags & BPI_CHECK_ONLY)
			return (0);
		/*
		 * An overflow key names its chain.  A split moves the key up
		 * (the right page's first entry loses it); a rewritten
		 * separator copies the first key of a page that keeps it,
		 * so the chain gains a reference.
		 */
		if (B_TYPE(child_bi->type) == B_OVFLREF && split == 0)
			DB_RET(__db_ovfl_ref_adjust(dbc,
			    ((BOVFLREF *)child_bi->data)->pgno, 1));
		bi.len = B_TYPE(child_bi->type) == B_OVFLREF ?
		    BOVFLREF_SIZE : child_bi->len;
		bi.type = B_TYPE(child_bi->type);
		bi.pgno = PGNO(rchild);
		bi.nrecs = nrecs;
		data.data = child_bi->data;
		data.size = bi.len;
		break;
	case P_LBTREE:
	case P_DUP_LEAF:
		child_bl = GET_BLEAF(dbp, child, split);
		switch (B_TYPE(child_bl->type)) {
		case B_ONPAGE:
			/* The shortest key that still separates the halves. */
			nksize = child_bl->len;
			if (NUM_ENT(lchild) > 0) {
				last = NUM_ENT(lchild) -
				    (TYPE(lchild) == P_DUP_LEAF ? 1U : 2U);
				if (__bam_item_onpage(dbp, lchild, last))
					nksize = __bam_sep_len(dbc,
					    GET_BLEAF(dbp, lchild, last),
					    child_bl);
			}
			nbytes = BINTERNAL_PSIZE(nksize);
			if ((int64_t)P_FREESPACE(dbp, ppage) + oldsize <
			    nbytes + 2)
				return (DB_PAGE_FULL);
			if (flags & BPI_CHECK_ONLY)
				return (0);
			bi.len = (uint16_t)nksize;
			bi.type = B_ONPAGE;
			bi.pgno = PGNO(rchild);
			bi.nrecs = nrecs;
			data.data = child_bl->data;
			data.size = nksize;
			break;
		case B_OVFLREF:
			nbytes = BINTERNAL_PSIZE(BOVFLREF_SIZE);
			if ((int64_t)P_FREESPACE(dbp, ppage) + oldsize <
			    nbytes + 2)
				return (DB_PAGE_FULL);
			if (flags & BPI_CHECK_ONLY)
				return (0);
			/* The parent's key gets a chain of its own. */
			child_bo = GET_BOVFLREF(dbp, child, split);
			big.flags = DB_DBT_MALLOC;
			DB_RET(__db_ovfl_get(dbc, &big, child_bo->tlen,
			    child_bo->pgno, NULL, NULL));
			memset(&bo, 0, sizeof(bo));
			bo.type = B_OVFLREF;
			bo.tlen = big.size;
			ret = __db_ovfl_put(dbc, &big, &bo.pgno);
			__os_ufree(env, big.data);
			if (ret != 0)
				return (ret);
			bi.len = BOVFLREF_SIZE;
			bi.type = B_OVFLREF;
			bi.pgno = PGNO(rchild);
			bi.nrecs = nrecs;
			data.data = &bo;
			data.size = BOVFLREF_SIZE;
			break;
		default:
			return (__db_page_format_error(env, PGNO(child)));
		}
		break;
	case P_RECNO_INTERNAL:
	case P_RECNO_LEAF:
		nbytes = RINTERNAL_SIZE;
		if ((int64_t)P_FREESPACE(dbp, ppage) + oldsize < nbytes + 2)
			return (DB_PAGE_FULL);
		if (flags & BPI_CHECK_ONLY)
			return (0);
		if (flags & BPI_REPLACE_OLD) {
			DB_RET(__bam_item_delete(dbc, ppage, off));
			flags &= ~(uint32_t)BPI_REPLACE_OLD;
		}
		ri.pgno = PGNO(rchild);
		ri.nrecs = nrecs;
		hdr.data = &ri;
		hdr.size = RINTERNAL_SIZE;
		goto place;
	default:
		return (__db_page_format_error(env, PGNO(child)));
	}
	hdr.data = &bi;
	hdr.size = BINTERNAL_HSIZE;

place:	if (flags & BPI_REPLACE_OLD) {
		DB_ASSERT(env, !(flags & BPI_NOLOGGING));
		DB_RET(__bam_internal_replace(dbc, ppage, off, &hdr, &data));
	} else if (flags & BPI_NOLOGGING)
		DB_RET(__db_item_insert_unlogged(dbc, ppage, off, nbytes, &hdr,
		    data.size == 0 ? NULL : &data));
	else
		DB_RET(__db_item_insert(dbc, ppage, off, nbytes, &hdr,
		    data.size == 0 ? NULL : &data));

	/* The left entry no longer counts the records moved right. */
	if ((cp->flags & C_RECNUM) && !(flags & BPI_NO_COUNT)) {
		if (TYPE(ppage) == P_IBTREE) {
			DB_RET(__bam_item_size(dbp, ppage, pp->indx, &size));
			lnrecsp = &GET_BINTERNAL(dbp, ppage, pp->indx)->nrecs;
		} else {
			DB_RET(__bam_item_size(dbp, ppage, pp->indx, &size));
			lnrecsp = &GET_RINTERNAL(dbp, ppage, pp->indx)->nrecs;
		}
		if (DBC_LOGGING(dbc)) {
			lsn = LSN(ppage);
			DB_RET(__bam_cadjust_write(dbp, dbc->txn, &LSN(ppage),
			    0, PGNO(ppage), &lsn, pp->indx, -(int32_t)nrecs,
			    0));
		} else
			LSN_NOT_LOGGED(LSN(ppage));
		*lnrecsp -= nrecs;
	}
	return (0);
}

/*
 * __bam_split_point --
 *	Choose where the page of entry cp splits and copy its items onto the
 *	left and right images.  Sorted loads move one item (the page keeps
 *	filling); otherwise the split passes half the used bytes, avoids a
 *	big key as separator and never parts a duplicate set.
 */
int
__bam_split_point(DBC *dbc, BT_STACK_ENTRY *cp, PAGE *lp, PAGE *rp,
    db_indx_t *splitret)
{
	DB *dbp;
	PAGE *h;
	uint16_t *inp;
	uint32_t adjust, c, half, nbytes, off, size, split, top;

	dbp = dbc->dbp;
	h = cp->page;
	inp = P_INP(dbp, h);
	top = NUM_ENT(h);
	adjust = P_INDX_STEP(h);
	if (top < 2 * adjust)
		return (__db_page_format_error(dbc->env, PGNO(h)));

	if (NEXT_PGNO(h) == PGNO_INVALID && cp->indx >= top - adjust)
		split = top - adjust;
	else if (PREV_PGNO(h) == PGNO_INVALID && cp->indx == 0)
		split = adjust;
	else {
		half = (dbp->page_size - (uint32_t)P_HOFFSET_END(h)) / 2;
		for (nbytes = 0, off = 0; off < top - adjust && nbytes < half;
		    off += adjust) {
			DB_RET(__bam_split_item_size(dbp, h, off, &size));
			nbytes += size;
			if (adjust == 2) {
				DB_RET(__bam_split_item_size(dbp, h, off + 1,
				    &size));
				nbytes += size;
			}
		}
		split = off;
	}

	/* A big key makes a costly separator: look three items aside. */
	if (TYPE(h) == P_IBTREE || TYPE(h) == P_LBTREE || TYPE(h) == P_DUP_LEAF) {
		if (!__bam_item_onpage(dbp, h, split))
			for (c = 1; c <= 3; ++c) {
				off = split + c * adjust;
				if (off < top && __bam_item_onpage(dbp, h, off)) {
					split = off;
					break;
				}
				if (c * adjust < split &&
				    __bam_item_onpage(dbp, h,
				    split - c * adjust)) {
					split -= c * adjust;
					break;
				}
			}
	}

	/*
	 * Duplicates share their key's offset; a set stays on one page (a
	 * set reaching a quarter of a page moves off it, so one is found).
	 */
	if (TYPE(h) == P_LBTREE && inp[split] == inp[split - adjust])
		for (c = 1;; ++c) {
			off = split + c * adjust;
			if (off < top && inp[off] != inp[split]) {
				split = off;
				break;
			}
			if (c * adjust < split) {
				off = split - c * adjust;
				if (inp[off] != inp[split]) {
					split = off + adjust;
					break;
				}
			} else if (off >= top)
				return (__db_page_format_error(dbc->env,
				    PGNO(h)));
		}
	if (split == 0 || split >= top)
		return (__db_page_format_error(dbc->env, PGNO(h)));

	DB_RET(__bam_copy_items(dbp, h, lp, 0, split));
	DB_RET(__bam_copy_items(dbp, h, rp, split, top));
	*splitret = (db_indx_t)split;
	return (0);
}

/*
 * __bam_copy_items --
 *	Copy the items of slots [nxt, stop) of page pp onto the empty page cp.
 *	An internal page's first item there gets an empty key (slot 0 of an
 *	internal page is never compared); duplicate pairs keep sharing one
 *	stored key.
 */
int
__bam_copy_items(DB *dbp, PAGE *pp, PAGE *cp, uint32_t nxt, uint32_t stop)
{
	BINTERNAL *bi, empty;
	uint16_t *cinp, *pinp;
	uint32_t nbytes, off;
	const void *src;

	pinp = P_INP(dbp, pp);
	cinp = P_INP(dbp, cp);
	/* The index array itself must lie on the page (a logged image may not). */
	if (stop > NUM_ENT(pp) || P_OVERHEAD(dbp) +
	    (size_t)NUM_ENT(pp) * sizeof(db_indx_t) > dbp->page_size)
		return (__db_page_format_error(dbp->env, PGNO(pp)));
	for (off = 0; nxt < stop; ++nxt, ++NUM_ENT(cp), ++off) {
		/* A key shared with the pair before, when that pair came too. */
		if (TYPE(pp) == P_LBTREE && off >= 2 && nxt % 2 == 0 &&
		    pinp[nxt] == pinp[nxt - 2]) {
			cinp[off] = cinp[off - 2];
			continue;
		}
		DB_RET(__bam_split_item_size(dbp, pp, nxt, &nbytes));
		src = (uint8_t *)pp + pinp[nxt];
		if (TYPE(pp) == P_IBTREE && off == 0 && nxt != 0) {
			bi = GET_BINTERNAL(dbp, pp, nxt);
			memset(&empty, 0, sizeof(empty));
			empty.type = B_ONPAGE;
			empty.pgno = bi->pgno;
			empty.nrecs = bi->nrecs;
			src = &empty;
			nbytes = BINTERNAL_PSIZE(0);
		}
		if ((int64_t)P_HOFFSET_END(cp) - nbytes <
		    (int64_t)P_OVERHEAD(dbp) + 2 * (off + 1))
			return (__db_page_format_error(dbp->env, PGNO(pp)));
		HOFFSET(cp) = (uint16_t)(P_HOFFSET_END(cp) - nbytes);
		cinp[off] = HOFFSET(cp);
		memcpy((uint8_t *)cp + HOFFSET(cp), src, nbytes);
	}
	return (0);
}
