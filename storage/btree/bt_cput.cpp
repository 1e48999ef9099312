/*
 * btree/bt_cput.cpp --
 *	The update side of the B-tree cursor: the access-method put for
 *	every put code (position, duplicates, split and retry), the delete
 *	that only marks an item deleted, the close that removes a deleted
 *	item once no cursor stands on it any more (and takes an emptied leaf
 *	out of the tree), and the write-lock upgrade.
 *
 *	A delete sets B_DELETED on the data item: every cursor on the item
 *	keeps its position and sees C_DELETED.  The physical removal happens
 *	when the last of them closes (__bamc_close_position).
 */
#include "kdb_int.h"

#define	BT_MPF(dbc)	((dbc)->dbp->cache_file)

int
__bamc_upgrade_lock(DBC *dbc)
{
	BT_CURSOR *cp;
	db_pgno_t pg;
	int pinned, ret;

	cp = BT_CURSOR_OF(dbc);
	if (cp->lock_mode == DB_LOCK_WRITE || !__bamc_std_locking(dbc))
		return (0);
	pinned = cp->page != NULL;
	if (pinned) {
		ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		DB_RET(ret);
	}
	DB_RET(__db_pagelock_get(dbc, LOCK_ISSET(cp->lock) ?
	    DB_PGLOCK_COUPLE : DB_PGLOCK_PLAIN, cp->pgno, DB_LOCK_WRITE, 0,
	    &cp->lock));
	cp->lock_mode = DB_LOCK_WRITE;
	if (pinned) {
		pg = cp->pgno;
		DB_RET(__memp_page_get(BT_MPF(dbc), &pg, dbc->thread_info,
		    dbc->txn, DB_MPOOL_DIRTY, &cp->page));
	}
	return (0);
}

int
__bam_offdup_nonempty(DBC *dbc, db_pgno_t pgno)
{
	PAGE *h;
	int ret;

	DB_RET(__memp_page_get(BT_MPF(dbc), &pgno, dbc->thread_info, dbc->txn,
	    0, &h));
	ret = NUM_ENT(h) != 0 ? DB_KEYEXIST : 0;
	(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, h, dbc->priority);
	return (ret);
}

/* Pin the cursor's page (its lock is held), for writing when dirty. */
static int
__bamc_pin_mode(DBC *dbc, uint32_t flags)
{
	BT_CURSOR *cp;
	db_pgno_t pg;

	cp = BT_CURSOR_OF(dbc);
	if (cp->page != NULL)
		return (flags == 0 ? 0 : __memp_make_dirty(BT_MPF(dbc),
		    &cp->page, dbc->thread_info, dbc->txn, dbc->priority, 0));
	pg = cp->pgno;
	return (__memp_page_get(BT_MPF(dbc), &pg, dbc->thread_info, dbc->txn,
	    flags, &cp->page));
}

/* The slot-0 key of the cursor's page, in the cursor's own key buffer. */
static int
__bamc_page_key(DBC *dbc, DBT *key)
{
	BT_CURSOR *cp;

	cp = BT_CURSOR_OF(dbc);
	memset(key, 0, sizeof(*key));
	return (__db_return_item(dbc, cp->page, 0, key, &dbc->own_key.data,
	    &dbc->own_key.ulen));
}

int
__bamc_restack(DBC *dbc)
{
	BT_CURSOR *cp;
	DBT key;
	int exact, ret;

	cp = BT_CURSOR_OF(dbc);
	DB_RET(__bamc_pin_mode(dbc, 0));
	ret = __bamc_page_key(dbc, &key);
	DB_TRET(__memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
	    dbc->priority));
	cp->page = NULL;
	DB_RET(ret);
	return (__bam_search_key(dbc, PGNO_INVALID, &key, SR_KEYFIRST, 1,
	    NULL, &exact));
}

/* -------------------------------------------------------------------------
 * Put.
 */

/* Whether the data item of the position is a duplicate tree's reference. */
static int
__bamc_dupref_root(DBC *dbc, db_pgno_t *rootp)
{
	return (__bamc_dup_root(dbc, rootp));
}

static int __bamc_put_int(DBC *dbc, DBT *key, DBT *data, uint32_t op,
    db_pgno_t *pgnop, DB_LOCK *alockp);

/*
 * A put refused the file's allocation lock with its leaf latched waits
 * for it with no page latched and holds it (alock) while it searches
 * again; the lock goes when the put ends.
 */
int
__bamc_put(DBC *dbc, DBT *key, DBT *data, uint32_t op, db_pgno_t *pgnop)
{
	DB_LOCK alock;
	int ret;

	LOCK_INIT(alock);
	ret = __bamc_put_int(dbc, key, data, op, pgnop, &alock);
	dbc->flags &= ~(uint32_t)DBC_SEARCH_LATCHED;
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	return (ret);
}

static int
__bamc_put_int(DBC *dbc, DBT *key, DBT *data, uint32_t op, db_pgno_t *pgnop,
    DB_LOCK *alockp)
{
	BT_CURSOR *cp;
	BTREE *t;
	DB *dbp;
	DBT dbt;
	DBT *split_key;
	PAGE *h;
	db_pgno_t root_pgno, dup_root;
	uint32_t iiop, sop;
	int cmp, exact, own, ret, stack;

	dbp = dbc->dbp;
	t = (BTREE *)dbp->bt_internal;
	cp = BT_CURSOR_OF(dbc);
	root_pgno = cp->root;

split:	ret = stack = 0;
	iiop = op;
	own = 0;
	switch (op) {
	case DB_CURRENT:
		if (cp->flags & C_DELETED)
			return (DB_NOTFOUND);
		/* FALLTHROUGH */
	case DB_AFTER:
	case DB_BEFORE:
		own = 1;
		DB_ERR(__bamc_upgrade_lock(dbc));
		DB_ERR(__bamc_pin_mode(dbc, 0));
		/* Record counts change up to the root: hold the path. */
		if (cp->flags & C_RECNUM) {
			h = cp->page;
			ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, h,
			    dbc->priority);
			cp->page = NULL;
			DB_ERR(ret);
			DB_ERR(__bamc_restack(dbc));
			stack = 1;
			cp->page = cp->csp->page;
		} else {
			__bam_stack_clear(cp);
			DB_ERR(__bam_stack_enter(dbc, cp->page, cp->indx,
			    cp->lock, cp->lock_mode));
		}
		break;
	case DB_KEYFIRST:
	case DB_KEYLAST:
	case DB_NODUPDATA:
	case DB_NOOVERWRITE:
	case DB_OVERWRITE_DUP:
		if (dbc->flags & DBC_OPD) {
			DB_ERR(__bamc_search(dbc,
			    (cp->flags & C_RECNUM) ? cp->root : root_pgno,
			    data, op, &exact));
			stack = 1;
			if (!exact)
				iiop = DB_BEFORE;
			else if (op == DB_OVERWRITE_DUP ||
			    __bamc_is_deleted(dbc, cp->page, cp->indx))
				iiop = DB_CURRENT;
			else {
				ret = __db_dup_sorted_error(dbp, op);
				goto err;
			}
			break;
		}
		sop = op == DB_KEYFIRST || dbp->dup_compare != NULL ?
		    DB_KEYFIRST : DB_KEYLAST;
		DB_ERR(__bamc_search(dbc,
		    (cp->flags & C_RECNUM) ? cp->root : root_pgno,
		    key, sop, &exact));
		stack = 1;
		h = cp->page;
		if (!exact) {
			iiop = DB_KEYFIRST;
			break;
		}
		if (op == DB_NOOVERWRITE &&
		    !__bamc_is_deleted(dbc, h, cp->indx)) {
			if (pgnop != NULL && __bamc_dupref_root(dbc, &dup_root))
				ret = __bam_offdup_nonempty(dbc, dup_root);
			else
				ret = DB_KEYEXIST;
			if (ret != 0)
				goto err;
		}
		if (!F_ISSET(dbp, DB_AM_DUP)) {
			iiop = DB_CURRENT;
			break;
		}
		if (pgnop != NULL && __bamc_dupref_root(dbc, &dup_root)) {
			*pgnop = dup_root;
			goto err;
		}
		if (dbp->dup_compare == NULL) {
			if (op == DB_KEYFIRST)
				iiop = DB_BEFORE;
			else {
				while ((uint32_t)cp->indx + 2 < NUM_ENT(h) &&
				    IS_DUPLICATE(dbc, h, cp->indx, cp->indx + 2))
					cp->indx = (db_indx_t)(cp->indx + 2);
				iiop = DB_AFTER;
			}
			break;
		}
		for (;;) {
			DB_ERR(__bam_compare_item(dbc, data, h, cp->indx + 1U,
			    dbp->dup_compare, &cmp));
			if (cmp < 0) {
				iiop = DB_BEFORE;
				break;
			}
			if (cmp == 0) {
				if (op == DB_OVERWRITE_DUP ||
				    __bamc_is_deleted(dbc, h, cp->indx)) {
					iiop = DB_CURRENT;
					break;
				}
				ret = __db_dup_sorted_error(dbp, op);
				goto err;
			}
			if ((uint32_t)cp->indx + 2 < NUM_ENT(h) &&
			    IS_DUPLICATE(dbc, h, cp->indx, cp->indx + 2))
				cp->indx = (db_indx_t)(cp->indx + 2);
			else {
				iiop = DB_AFTER;
				break;
			}
		}
		break;
	default:
		__db_errx(dbc->env, "%s: Unknown flag: %#x", "__bamc_put",
		    (unsigned)op);
		return (EINVAL);
	}

	ret = __bam_item_put(dbc, key, data, iiop, 0);
	if (ret == DB_PAGE_FULL || ret == DB_ALLOC_WAIT) {
		if (ret == DB_ALLOC_WAIT)
			split_key = NULL;
		else if (own) {
			if ((ret = __bamc_page_key(dbc, &dbt)) != 0)
				goto err;
			split_key = &dbt;
		} else
			split_key = (dbc->flags & DBC_OPD) ? data : key;
		ret = stack ? __bam_stack_release(dbc, STK_CLRDBC | STK_NOLOCK) :
		    __bamc_discard(dbc);
		stack = 0;
		if (ret != 0)
			goto err;
		if (!own) {
			cp->pgno = PGNO_INVALID;
			cp->indx = 0;
		}
		if (split_key == NULL)
			DB_RET(__db_alloc_lock_wait(dbc, alockp));
		else {
			DB_RET(__bam_split_tree(dbc, split_key, &root_pgno));
			/*
			 * The split found the leaf by the latched descent; the
			 * put looks again the same way.  In a tree whose keys
			 * a damaged page put out of order, the optimistic
			 * descent or the last-insert hint may reach another
			 * leaf than the split did, still full, and the put
			 * would split and look again for ever.
			 */
			dbc->flags |= DBC_SEARCH_LATCHED;
		}
		goto split;
	}

err:	/* The hint for the next insert: the leaf at either end of the tree. */
	h = cp->page;
	if (ret == 0 && h != NULL && TYPE(h) == P_LBTREE &&
	    (op == DB_KEYFIRST || op == DB_KEYLAST) &&
	    !(cp->flags & C_RECNUM) &&
	    (!F_ISSET(dbp, DB_AM_SUBDB) ||
	    (DBC_LOGGING(dbc) && !F_ISSET(dbp, DB_AM_NOT_DURABLE))) &&
	    ((NEXT_PGNO(h) == PGNO_INVALID &&
	    (uint32_t)cp->indx + 2 >= NUM_ENT(h)) ||
	    (PREV_PGNO(h) == PGNO_INVALID && cp->indx == 0))) {
		t->bt_lpgno = cp->pgno;
		if (F_ISSET(dbp, DB_AM_SUBDB))
			t->bt_lpgno_lsn = LSN(h);
	} else
		t->bt_lpgno = PGNO_INVALID;

	if (stack && cp->csp > cp->sp) {
		/* The leaf stays the cursor's position; the path goes. */
		__bam_stack_pop(cp);
		DB_TRET(__bam_stack_release(dbc, 0));
	} else if (!stack)
		__bam_stack_clear(cp);
	cp->flags &= ~(uint32_t)C_DELETED;
	if (cp->opd != NULL)
		BT_CURSOR_OF(cp->opd)->flags &= ~(uint32_t)C_DELETED;
	return (ret);
}

/* -------------------------------------------------------------------------
 * Delete.
 */

int
__bamc_mark_deleted(DBC *dbc, uint32_t flags)
{
	BT_CURSOR *cp;
	DB *dbp;
	PAGE *oldh;
	uint32_t indx;
	int ret;

	(void)flags;
	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	if (cp->flags & C_DELETED)
		return (DB_KEYEMPTY);
	if (cp->page != NULL) {
		ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		DB_RET(ret);
	}
	if (cp->flags & C_RECNUM) {
		DB_ERR(__bamc_restack(dbc));
		cp->page = cp->csp->page;
	} else
		DB_ERR(__bamc_acquire(dbc, cp->pgno, DB_LOCK_WRITE));

	oldh = cp->page;
	ret = __memp_make_dirty(BT_MPF(dbc), &cp->page, dbc->thread_info,
	    dbc->txn, dbc->priority, 0);
	if ((cp->flags & C_RECNUM) && cp->csp->page == oldh)
		cp->csp->page = cp->page;
	DB_ERR(ret);
	indx = TYPE(cp->page) == P_LBTREE ? cp->indx + 1U : cp->indx;
	if (indx >= NUM_ENT(cp->page)) {
		ret = __db_page_format_error(dbc->env, cp->pgno);
		goto err;
	}
	if (DBC_LOGGING(dbc))
		DB_ERR(__bam_cdel_write(dbp, dbc->txn, &LSN(cp->page), 0,
		    PGNO(cp->page), &LSN(cp->page), cp->indx));
	else
		LSN_NOT_LOGGED(LSN(cp->page));
	GET_BLEAF(dbp, cp->page, indx)->type |= B_DELETED;

err:	if (cp->flags & C_RECNUM) {
		if (cp->page != NULL) {
			cp->csp->page = cp->page;
			if (ret == 0)
				ret = __bam_stack_adjust_counts(dbc, -1);
			cp->page = NULL;
		}
		DB_TRET(__bam_stack_release(dbc, 0));
	} else if (cp->page != NULL) {
		DB_TRET(__memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page, dbc->priority));
	}
	cp->page = NULL;
	if (ret == 0)
		ret = __bam_cursors_mark_deleted_by(dbc, cp->pgno, cp->indx,
		    NULL);
	return (ret);
}

static int __bamc_remove_item_int(DBC *dbc, DB_LOCK *alockp);

/*
 * __bamc_remove_item --
 *	Remove the cursor's pair (or item) from its pinned page; an emptied
 *	leaf leaves the tree unless it is the root or reverse splits are off.
 *	A removal that frees pages (an overflow chain, the emptied leaf)
 *	holds the file's allocation lock from before its first change: asked
 *	for without waiting while the page is latched, else waited for with
 *	the page given back (the cursor's write lock keeps the page as it
 *	is) and the page taken again.
 */
int
__bamc_remove_item(DBC *dbc)
{
	DB_LOCK alock;
	int ret;

	LOCK_INIT(alock);
	ret = __bamc_remove_item_int(dbc, &alock);
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	return (ret);
}

static int
__bamc_remove_item_int(DBC *dbc, DB_LOCK *alockp)
{
	BT_CURSOR *cp;
	DB *dbp;
	DBT key;
	DB_LOCK next_lock, prev_lock;
	PAGE *h;
	db_pgno_t next_pgno, pgno, prev_pgno;
	int empty_page, exact, remove_page, ret;

	dbp = dbc->dbp;
	cp = BT_CURSOR_OF(dbc);
	LOCK_INIT(next_lock);
	LOCK_INIT(prev_lock);
again:	h = cp->page;
	empty_page = NUM_ENT(h) == (TYPE(h) == P_LBTREE ? 2 : 1);
	remove_page = empty_page &&
	    !(F_ISSET(dbp, DB_AM_REVSPLITOFF) && !(dbc->flags & DBC_OPD)) &&
	    PGNO(h) != cp->root;
	if (remove_page || __bam_item_is_chain(dbp, h, cp->indx) ||
	    (TYPE(h) == P_LBTREE &&
	    __bam_item_is_chain(dbp, h, cp->indx + 1U))) {
		ret = __db_alloc_lock_try(dbc, alockp);
		if (ret == DB_ALLOC_WAIT) {
			ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, h,
			    dbc->priority);
			cp->page = NULL;
			DB_RET(ret);
			DB_RET(__db_alloc_lock_wait(dbc, alockp));
			DB_RET(__bamc_pin_mode(dbc, DB_MPOOL_DIRTY));
			goto again;
		}
		DB_RET(ret);
	}
	if (remove_page)
		DB_RET(__bamc_page_key(dbc, &key));
	DB_RET(__memp_make_dirty(BT_MPF(dbc), &cp->page, dbc->thread_info,
	    dbc->txn, dbc->priority, 0));
	h = cp->page;
	pgno = PGNO(h);
	if (TYPE(h) == P_LBTREE) {
		DB_RET(__bam_item_delete(dbc, h, cp->indx));
		if (!empty_page)
			DB_RET(__bam_cursors_shift_index(dbc, pgno,
			    cp->indx + 1U, -1));
	}
	DB_RET(__bam_item_delete(dbc, h, cp->indx));
	cp->flags &= ~(uint32_t)C_DELETED;
	if (!empty_page)
		DB_RET(__bam_cursors_shift_index(dbc, pgno, cp->indx + 1U, -1));

	if (F_ISSET(dbp, DB_AM_READ_UNCOMMITTED)) {
		DB_RET(__db_pagelock_put(dbc, &cp->lock));
		cp->lock_mode = DB_LOCK_WAS_WRITE;
		DB_RET(__memp_downgrade_shared(BT_MPF(dbc), cp->page));
	}
	if (!remove_page)
		return (0);

	/*
	 * The page goes back to the cache before the siblings' locks are
	 * asked for: a thread that holds one of them may be waiting for
	 * this page, and a wait for a lock with a page pinned is a deadlock
	 * no detector sees.  The search below finds the page again and
	 * leaves it if it is no longer empty.
	 */
	prev_pgno = PREV_PGNO(h);
	next_pgno = NEXT_PGNO(h);
	DB_RET(__bamc_discard(dbc));
	if (__bamc_std_locking(dbc)) {
		if (prev_pgno != PGNO_INVALID)
			DB_RET(__db_pagelock_get(dbc, DB_PGLOCK_PLAIN,
			    prev_pgno, DB_LOCK_WRITE, 0, &prev_lock));
		if (next_pgno != PGNO_INVALID &&
		    (ret = __db_pagelock_get(dbc, DB_PGLOCK_PLAIN, next_pgno,
		    DB_LOCK_WRITE, 0, &next_lock)) != 0) {
			(void)__db_pagelock_put(dbc, &prev_lock);
			return (ret);
		}
	}
	if ((ret = __bam_search_key(dbc, PGNO_INVALID, &key, SR_DEL, 0,
	    NULL, &exact)) == 0)
		ret = __bam_delete_pages(dbc, 0, BTD_UNLINK_LEAF);
	else
		(void)__bam_stack_release(dbc, 0);
	DB_TRET(__db_pagelock_put(dbc, &prev_lock));
	DB_TRET(__db_pagelock_put(dbc, &next_lock));
	return (ret);
}

/* -------------------------------------------------------------------------
 * Close.
 */

/* The number of cursors besides the closing one on c's deleted item. */
static int
__bamc_others_on(DBC *c, uint32_t *countp)
{
	BT_CURSOR *cp;
	int found;

	cp = BT_CURSOR_OF(c);
	if (c->dbtype == DB_BTREE)
		return (__bam_cursors_mark_deleted_by(c, cp->pgno, cp->indx,
		    countp));
	DB_RET(__ram_cursors_on_root(c->dbp, cp->root, &found));
	*countp = (uint32_t)found;
	return (0);
}

int
__bamc_close_position(DBC *dbc, db_pgno_t root_pgno, int *rmroot)
{
	BT_CURSOR *cp, *ocp;
	DB_LOCK alock;
	DBC *dbc_c;
	ENV *env;
	PAGE *h;
	db_pgno_t pg;
	uint32_t count;
	int cdb_lock, ret;

	env = dbc->env;
	cp = BT_CURSOR_OF(dbc);
	dbc_c = NULL;
	LOCK_INIT(alock);
	cdb_lock = 0;
	count = 0;
	ret = 0;

	if (cp->flags & C_DELETED) {
		dbc_c = dbc;
		switch (dbc->dbtype) {
		case DB_BTREE:
			DB_ERR(__bamc_others_on(dbc, &count));
			break;
		case DB_RECNO:
			if (!(dbc->flags & DBC_OPD))
				goto done;
			DB_ERR(__bamc_others_on(dbc, &count));
			break;
		default:
			__db_errx(env, "%s: Unexpected database type: %s",
			    "DbCursor.close", __db_type_name(dbc->dbtype));
			ret = EINVAL;
			goto err;
		}
	} else if (cp->opd != NULL &&
	    (BT_CURSOR_OF(cp->opd)->flags & C_DELETED)) {
		dbc_c = cp->opd;
		DB_ERR(__bamc_pin_mode(dbc, 0));
		if (!__bamc_dup_root(dbc, &root_pgno)) {
			ret = __db_page_format_error(env, cp->pgno);
			goto err;
		}
		ret = __memp_fput(BT_MPF(dbc), dbc->thread_info, cp->page,
		    dbc->priority);
		cp->page = NULL;
		DB_ERR(ret);
		DB_ERR(__bamc_others_on(dbc_c, &count));
	} else
		goto done;
	if (count != 0)
		goto done;

	if (F_ISSET(env, ENV_CDB)) {
		if (dbc->flags & DBC_WRITECURSOR) {
			DB_ERR(__lock_acquire(env, dbc->locker, DB_LOCK_UPGRADE,
			    &dbc->lock_item, DB_LOCK_WRITE, &dbc->mylock));
			cdb_lock = 1;
		}
	} else if (!(dbc->flags & DBC_OPD) && __bamc_std_locking(dbc)) {
		DB_ERR(__db_pagelock_get(dbc, DB_PGLOCK_COUPLE, cp->pgno,
		    DB_LOCK_WRITE, 0, &cp->lock));
		cp->lock_mode = DB_LOCK_WRITE;
	}

	if (dbc_c->dbtype == DB_BTREE) {
		DB_ERR(__bamc_pin_mode(dbc_c, DB_MPOOL_DIRTY));
		DB_ERR(__bamc_remove_item(dbc_c));
	}

	if ((dbc_c->flags & DBC_OPD) && root_pgno != PGNO_INVALID) {
		ocp = BT_CURSOR_OF(dbc_c);
root:		if (ocp->page != NULL && PGNO(ocp->page) == root_pgno)
			h = ocp->page;
		else {
			pg = root_pgno;
			DB_ERR(__memp_page_get(BT_MPF(dbc), &pg,
			    dbc->thread_info, dbc->txn, DB_MPOOL_DIRTY, &h));
		}
		if (NUM_ENT(h) != 0) {
			if (h != ocp->page)
				DB_ERR(__memp_fput(BT_MPF(dbc),
				    dbc->thread_info, h, dbc->priority));
			goto done;
		}
		/*
		 * The emptied tree's root is freed under the file's
		 * allocation lock, asked for without waiting while pages are
		 * latched, else waited for with them given back.
		 */
		if ((ret = __db_alloc_lock_try(dbc, &alock)) == DB_ALLOC_WAIT) {
			ret = h == ocp->page ? 0 : __memp_fput(BT_MPF(dbc),
			    dbc->thread_info, h, dbc->priority);
			DB_TRET(__bamc_discard(dbc_c));
			DB_ERR(ret);
			DB_ERR(__db_alloc_lock_wait(dbc, &alock));
			goto root;
		}
		DB_ERR(ret);
		if (h == ocp->page)
			ocp->page = NULL;
		else if ((ret = __bamc_discard(dbc_c)) != 0) {
			(void)__memp_fput(BT_MPF(dbc), dbc->thread_info, h,
			    dbc->priority);
			goto err;
		}
		DB_ERR(__db_page_free(dbc, h));
		if (cp->opd != NULL) {
			DB_ERR(__bamc_pin_mode(dbc, DB_MPOOL_DIRTY));
			DB_ERR(__bamc_remove_item(dbc));
		} else if (rmroot != NULL)
			*rmroot = 1;
	}

done:
err:	if (cp->opd != NULL)
		DB_TRET(__bamc_discard(cp->opd));
	DB_TRET(__bamc_discard(dbc));
	DB_TRET(__db_alloc_lock_release(dbc, &alock));
	if (cdb_lock)
		DB_TRET(__lock_downgrade(env, &dbc->mylock, DB_LOCK_IWRITE, 0));
	return (ret);
}
