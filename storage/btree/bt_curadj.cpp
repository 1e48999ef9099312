/*
 * btree/bt_curadj.cpp --
 *	Cursor adjustment.  A cursor names its position by page and slot, so
 *	whatever moves items between slots or pages (an insert or delete
 *	shifts the slots after it, a split or reverse split moves items to
 *	another page, a duplicate set moves into its own tree) or marks an
 *	item deleted moves every open cursor on those items with them,
 *	through whichever handle of the file it was opened.
 *
 *	Every adjuster visits the cursors of all handles that share the
 *	file's curadj_id: under the environment's handle-list mutex, one
 *	handle at a time under that handle's own mutex, each handle's open
 *	cursors in queue order.  No page latch or lock is taken here: the
 *	callers hold the pages whose items move write-locked, so no other
 *	locker can position a cursor on them meanwhile.  Work that may come
 *	back here, or that creates or closes a cursor, runs with the handle
 *	mutex released.
 *
 *	When a child transaction moves a cursor of another transaction, a
 *	curadj record is written into the child, after the mutexes are
 *	released, so that aborting the child puts that cursor back (the
 *	undo adjusters below, called by the record's recovery).
 */
#include "kdb_int.h"

/* The handle after ldbp in the environment's list, or NULL. */
static DB *
__bam_curadj_next(DB *ldbp)
{
	return (ldbp->dblist_links.prev == NULL ? NULL :
	    ldbp->dblist_links.next);
}

/*
 * A change applied to one cursor: 1 when it moved or marked the cursor.
 * arg carries the adjuster's arguments.
 */
typedef BAM_CURADJ_FN CURADJ_FN;

/*
 * Apply fn to every cursor of every handle of dbp's file.  *foundp, when
 * given, is set when fn changed a cursor of a transaction other than
 * my_txn (my_txn NULL: none is looked for).
 */
int
__bam_curadj_walk(DB *dbp, DB_TXN *my_txn, CURADJ_FN fn, void *arg,
    int *foundp)
{
	DB *ldbp;
	DBC *dbc;
	ENV *env;

	env = dbp->env;
	if (MUTEX_LOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	for (ldbp = __db_dblist_file_first(dbp->env, dbp);
	    ldbp != NULL && ldbp->curadj_id == dbp->curadj_id;
	    ldbp = __bam_curadj_next(ldbp)) {
		if (MUTEX_LOCK(env, ldbp->thread_mutex) != 0) {
			(void)MUTEX_UNLOCK(env, env->mtx_dblist);
			return (DB_RUNRECOVERY);
		}
		for (dbc = ldbp->active_queue.tqh_first; dbc != NULL;
		    dbc = dbc->links.tqe_next)
			if (dbc->internal != NULL &&
			    fn(dbc, BT_CURSOR_OF(dbc), arg) &&
			    foundp != NULL && my_txn != NULL &&
			    dbc->txn != my_txn)
				*foundp = 1;
		if (MUTEX_UNLOCK(env, ldbp->thread_mutex) != 0) {
			(void)MUTEX_UNLOCK(env, env->mtx_dblist);
			return (DB_RUNRECOVERY);
		}
	}
	if (MUTEX_UNLOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	return (0);
}

/* Whether dbc is listed and the only listed cursor of its environment. */
static int
__bam_curadj_alone(const DBC *dbc)
{
	return ((dbc->flags & (DBC_ACTIVE | DBC_UNLISTED)) == DBC_ACTIVE &&
	    __atomic_load_n(&dbc->env->listed_cursors, __ATOMIC_ACQUIRE) == 1);
}

/* The child transaction whose cursor changes may need a curadj record. */
static DB_TXN *
__bam_curadj_txn(DBC *dbc)
{
	return (dbc->txn != NULL && dbc->txn->parent != NULL ?
	    dbc->txn : NULL);
}

/* Write the curadj record when a cursor of another transaction moved. */
static int
__bam_curadj_log(DBC *dbc, DB_TXN *my_txn, int found, uint32_t mode,
    db_pgno_t from_pgno, db_pgno_t to_pgno, db_pgno_t left_pgno,
    uint32_t first_indx, uint32_t from_indx, uint32_t to_indx)
{
	DB_LSN lsn;

	if (!found || my_txn == NULL || !DBC_LOGGING(dbc))
		return (0);
	return (__bam_curadj_write(dbc->dbp, my_txn, &lsn, 0, mode,
	    from_pgno, to_pgno, left_pgno, first_indx, from_indx, to_indx));
}

/*
 * __bam_curadj_adjust --
 *	Run fn over every cursor of dbc's file, then write the curadj record
 *	(mode and the fields after it) when a cursor of another transaction
 *	moved.
 */
static int
__bam_curadj_adjust(DBC *dbc, CURADJ_FN fn, void *arg, uint32_t mode,
    db_pgno_t from_pgno, db_pgno_t to_pgno, db_pgno_t left_pgno,
    uint32_t first_indx, uint32_t from_indx, uint32_t to_indx)
{
	DB_TXN *my_txn;
	int found;

	my_txn = __bam_curadj_txn(dbc);
	found = 0;
	/*
	 * The only listed cursor of the environment is dbc itself, the one
	 * changing the page: it alone may need the change, and no walk of
	 * the handles is needed.  A cursor of another thread that stood on
	 * the page joined its queue before it latched the page, so before
	 * dbc latched it: it is counted.
	 */
	if (__bam_curadj_alone(dbc)) {
		if (dbc->internal != NULL)
			(void)fn(dbc, BT_CURSOR_OF(dbc), arg);
		return (0);
	}
	DB_RET(__bam_curadj_walk(dbc->dbp, my_txn, fn, arg, &found));
	return (__bam_curadj_log(dbc, my_txn, found, mode, from_pgno, to_pgno,
	    left_pgno, first_indx, from_indx, to_indx));
}

/*
 * Whether a cursor is left alone because it reads an older version of the
 * page (a snapshot transaction on a multiversion file).  The buffer pool
 * keeps no per-reader record of the versions it hands out, so every
 * cursor is adjusted.
 */
static int
__bam_curadj_skippable(DBC *dbc, db_pgno_t pgno)
{
	(void)dbc;
	(void)pgno;
	return (0);
}

/* -------------------------------------------------------------------------
 * Marking deleted.
 */
struct __ca_mark {
	DBC *by;	/* The deleting cursor, or NULL: every cursor. */
	db_pgno_t pgno;
	uint32_t indx;
	int set;
	uint32_t count;
};

static DB_TXN *
__bam_ca_root_txn(DB_TXN *txn)
{
	while (txn != NULL && txn->parent != NULL)
		txn = txn->parent;
	return (txn);
}

/*
 * Whether cursor dbc stands on the item that cursor by, holding the
 * page's write lock, deletes.  With page locks, a cursor of another
 * transaction that holds neither a lock nor the page, and reads at full
 * isolation, does not: no lock of its own can share the page with that
 * write lock, so its position is a stale one (an operation waiting for
 * the lock, as a put's search does) that it finds again under the lock.
 * Counted, it would keep the item from ever being removed; marked, it
 * would take a later item at that slot for deleted.
 */
static int
__bam_ca_stands(const DBC *by, DBC *dbc, const BT_CURSOR *cp)
{
	if (by == NULL || dbc == by || !__bamc_std_locking(by) ||
	    !__bamc_std_locking(dbc) ||
	    (dbc->flags & (DBC_READ_COMMITTED | DBC_READ_UNCOMMITTED)) ||
	    LOCK_ISSET(cp->lock) || cp->page != NULL || cp->kept != NULL ||
	    dbc->locker == by->locker)
		return (1);
	return (by->txn != NULL &&
	    __bam_ca_root_txn(dbc->txn) == __bam_ca_root_txn(by->txn));
}

static int
__bam_ca_mark(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ca_mark *a;

	a = (struct __ca_mark *)arg;
	/* Recno cursors keep their deleted state by record number. */
	if (dbc->dbtype == DB_RECNO || cp->pgno != a->pgno || cp->indx != a->indx ||
	    __bam_curadj_skippable(dbc, a->pgno) ||
	    !__bam_ca_stands(a->by, dbc, cp))
		return (0);
	++a->count;
	if (a->set) {
		cp->flags |= C_DELETED;
		cp->stream_start_pgno = PGNO_INVALID;
	} else
		cp->flags &= ~(uint32_t)C_DELETED;
	cp->flags |= C_CHUNK_STALE;
	return (1);
}

/*
 * __bam_cursors_mark_deleted --
 *	Mark (set) or unmark every cursor on page pgno, slot indx deleted;
 *	*countp, when given, receives how many there are.
 */
int
__bam_cursors_mark_deleted(DB *dbp, db_pgno_t pgno, uint32_t indx, int set,
    uint32_t *countp)
{
	struct __ca_mark a;

	a.by = NULL;
	a.pgno = pgno;
	a.indx = indx;
	a.set = set;
	a.count = 0;
	DB_RET(__bam_curadj_walk(dbp, NULL, __bam_ca_mark, &a, NULL));
	if (countp != NULL)
		*countp = a.count;
	return (0);
}

/*
 * __bam_cursors_mark_deleted_by --
 *	Mark every cursor that stands on page pgno, slot indx deleted, as
 *	dbc's delete of that item sees them (__bam_ca_stands); *countp, when
 *	given, receives how many there are.
 */
int
__bam_cursors_mark_deleted_by(DBC *dbc, db_pgno_t pgno, uint32_t indx,
    uint32_t *countp)
{
	struct __ca_mark a;

	a.by = dbc;
	a.pgno = pgno;
	a.indx = indx;
	a.set = 1;
	a.count = 0;
	DB_RET(__bam_curadj_walk(dbc->dbp, NULL, __bam_ca_mark, &a, NULL));
	if (countp != NULL)
		*countp = a.count;
	return (0);
}

/* -------------------------------------------------------------------------
 * Off-page duplicate roots.
 */
struct __ca_root {
	db_pgno_t root;
	int found;
};

static int
__bam_ca_root(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ca_root *a;

	a = (struct __ca_root *)arg;
	if (a->found || cp->root != a->root ||
	    __bam_curadj_skippable(dbc, a->root))
		return (0);
	a->found = 1;
	return (0);
}

/*
 * __ram_cursors_on_root --
 *	*foundp := whether any open cursor of the file walks the tree rooted
 *	at root.
 */
int
__ram_cursors_on_root(DB *dbp, db_pgno_t root, int *foundp)
{
	struct __ca_root a;

	a.root = root;
	a.found = 0;
	DB_RET(__bam_curadj_walk(dbp, NULL, __bam_ca_root, &a, NULL));
	*foundp = a.found;
	return (0);
}

/* -------------------------------------------------------------------------
 * Slot shifts.
 */
struct __ca_shift {
	DBC *my_dbc;
	db_pgno_t pgno;
	uint32_t indx;
	int32_t adjust;
};

static int
__bam_ca_shift(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ca_shift *a;

	a = (struct __ca_shift *)arg;
	if (dbc->dbtype == DB_RECNO || cp->pgno != a->pgno ||
	    cp->indx < a->indx ||
	    (dbc != a->my_dbc && __bam_curadj_skippable(dbc, a->pgno)))
		return (0);
	/* Slot 0 is never shifted down: the item there moves nowhere. */
	DB_ASSERT(dbc->env, cp->indx != 0 || a->adjust > 0);
	cp->indx = (db_indx_t)((uint32_t)cp->indx + (uint32_t)a->adjust);
	return (1);
}

/*
 * __bam_cursors_shift_index --
 *	Cursors on page pgno at slot indx or after move by adjust slots.
 *	Recno cursors keep their record numbers.
 */
int
__bam_cursors_shift_index(DBC *dbc, db_pgno_t pgno, uint32_t indx,
    int32_t adjust)
{
	struct __ca_shift a;

	a.my_dbc = dbc;
	a.pgno = pgno;
	a.indx = indx;
	a.adjust = adjust;
	return (__bam_curadj_adjust(dbc, __bam_ca_shift, &a, CA_SHIFT, pgno, 0,
	    0, (uint32_t)adjust, indx, 0));
}

/* -------------------------------------------------------------------------
 * Duplicate sets moving into their own tree.
 */

/*
 * __bam_cursor_enter_dups --
 *	Give dbc, which stood on an item of the duplicate set starting at
 *	slot first that moved to slot ti of the tree whose leaf is tpgno, a
 *	cursor in that tree; dbc itself stays on the set's reference.
 */
int
__bam_cursor_enter_dups(DB *dbp, DBC *dbc, uint32_t first, db_pgno_t tpgno,
    uint32_t ti)
{
	BT_CURSOR *cp, *orig_cp;
	DBC *dbc_nopd;

	orig_cp = BT_CURSOR_OF(dbc);
	DB_ASSERT(dbp->env, orig_cp->opd == NULL);
	DB_RET(__dbc_open_offpage_dup(dbc, tpgno, NULL, &dbc_nopd));
	cp = BT_CURSOR_OF(dbc_nopd);
	cp->pgno = tpgno;
	cp->indx = (db_indx_t)ti;
	/* Unsorted duplicates live in a recno tree. */
	if (dbp->dup_compare == NULL)
		cp->recno = ti + 1;
	if (orig_cp->flags & C_DELETED) {
		cp->flags |= C_DELETED;
		orig_cp->flags &= ~(uint32_t)C_DELETED;
	}
	orig_cp->opd = dbc_nopd;
	orig_cp->indx = (db_indx_t)first;
	return (0);
}

/* Whether dbc stands on the moved item, without a duplicate cursor yet. */
static int
__bam_ca_on_moved(DBC *dbc, db_pgno_t fpgno, uint32_t fi)
{
	BT_CURSOR *cp;

	if (dbc->internal == NULL || (dbc->flags & DBC_OPD))
		return (0);
	cp = BT_CURSOR_OF(dbc);
	return (cp->pgno == fpgno && cp->indx == fi && cp->opd == NULL &&
	    !__bam_curadj_skippable(dbc, fpgno));
}

/*
 * __bam_cursors_move_to_dups --
 *	The item at slot fi of the duplicate set starting at slot first of
 *	page fpgno moved to slot ti of the new tree whose leaf is tpgno: every
 *	cursor on it gets a cursor in the tree.  Creating a cursor takes the
 *	handle's mutex, so each one is created with it released and the
 *	handle's queue is scanned again from its start.
 */
int
__bam_cursors_move_to_dups(DBC *my_dbc, uint32_t first, db_pgno_t fpgno,
    uint32_t fi, db_pgno_t tpgno, uint32_t ti)
{
	DB *dbp, *ldbp;
	DBC *dbc;
	DB_TXN *my_txn;
	ENV *env;
	int found, ret, t_ret;

	dbp = my_dbc->dbp;
	env = dbp->env;
	my_txn = __bam_curadj_txn(my_dbc);
	found = 0;
	ret = 0;

	if (MUTEX_LOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	for (ldbp = __db_dblist_file_first(dbp->env, dbp);
	    ret == 0 && ldbp != NULL && ldbp->curadj_id == dbp->curadj_id;
	    ldbp = __bam_curadj_next(ldbp)) {
rescan:		if (MUTEX_LOCK(env, ldbp->thread_mutex) != 0) {
			ret = DB_RUNRECOVERY;
			break;
		}
		for (dbc = ldbp->active_queue.tqh_first; dbc != NULL;
		    dbc = dbc->links.tqe_next)
			if (__bam_ca_on_moved(dbc, fpgno, fi))
				break;
		if (MUTEX_UNLOCK(env, ldbp->thread_mutex) != 0) {
			ret = DB_RUNRECOVERY;
			break;
		}
		if (dbc == NULL)
			continue;
		if ((ret = __bam_cursor_enter_dups(dbp, dbc, first, tpgno,
		    ti)) != 0)
			break;
		if (my_txn != NULL && dbc->txn != my_txn)
			found = 1;
		goto rescan;
	}
	DB_TRET(MUTEX_UNLOCK(env, env->mtx_dblist));

	t_ret = __bam_curadj_log(my_dbc, my_txn, found, CA_INTO_DUPS, fpgno,
	    tpgno, 0, first, fi, ti);
	return (ret != 0 ? ret : t_ret);
}

/*
 * __bam_cursors_undo_dup_move --
 *	Recovery's inverse of a move into a duplicate tree: a cursor on the
 *	set's reference whose duplicate cursor is on slot ti closes that
 *	cursor and returns to slot fi.  Closing a cursor can come back here
 *	(its close marks deleted items), so both mutexes are released for it
 *	and the whole walk starts again.
 */
int
__bam_cursors_undo_dup_move(DB *dbp, uint32_t first, db_pgno_t fpgno,
    uint32_t fi, uint32_t ti)
{
	BT_CURSOR *cp;
	DB *ldbp;
	DBC *dbc, *opd;
	ENV *env;
	int ret;

	env = dbp->env;
restart:
	if (MUTEX_LOCK(env, env->mtx_dblist) != 0)
		return (DB_RUNRECOVERY);
	for (ldbp = __db_dblist_file_first(dbp->env, dbp);
	    ldbp != NULL && ldbp->curadj_id == dbp->curadj_id;
	    ldbp = __bam_curadj_next(ldbp)) {
		if (MUTEX_LOCK(env, ldbp->thread_mutex) != 0) {
			(void)MUTEX_UNLOCK(env, env->mtx_dblist);
			return (DB_RUNRECOVERY);
		}
		for (dbc = ldbp->active_queue.tqh_first; dbc != NULL;
		    dbc = dbc->links.tqe_next) {
			if (dbc->internal == NULL || (dbc->flags & DBC_OPD))
				continue;
			cp = BT_CURSOR_OF(dbc);
			if (cp->pgno != fpgno || cp->indx != first ||
			    cp->opd == NULL ||
			    BT_CURSOR_OF(cp->opd)->indx != ti ||
			    __bam_curadj_skippable(dbc, fpgno))
				continue;
			if (MUTEX_UNLOCK(env, ldbp->thread_mutex) != 0 ||
			    MUTEX_UNLOCK(env, env->mtx_dblist) != 0)
				return (DB_RUNRECOVERY);
			opd = cp->opd;
			cp->opd = NULL;
			DB_RET(__dbc_release(opd));
			cp->indx = (db_indx_t)fi;
			goto restart;
		}
		if (MUTEX_UNLOCK(env, ldbp->thread_mutex) != 0) {
			(void)MUTEX_UNLOCK(env, env->mtx_dblist);
			return (DB_RUNRECOVERY);
		}
	}
	ret = MUTEX_UNLOCK(env, env->mtx_dblist) != 0 ? DB_RUNRECOVERY : 0;
	return (ret);
}

/* -------------------------------------------------------------------------
 * Reverse splits and splits.
 */
struct __ca_split {
	db_pgno_t from;		/* The page the cursors are on. */
	db_pgno_t to;		/* Reverse split: their page. */
	db_pgno_t left;		/* Split: the left half, if it moved. */
	db_pgno_t right;	/* Split: the right half. */
	uint32_t split_indx;
	int cleft;
};

static int
__bam_ca_rsplit(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ca_split *a;

	a = (struct __ca_split *)arg;
	if (dbc->dbtype == DB_RECNO || cp->pgno != a->from ||
	    __bam_curadj_skippable(dbc, a->from))
		return (0);
	cp->pgno = a->to;
	return (1);
}

/*
 * __bam_cursors_reverse_split --
 *	Page fpgno's contents moved to tpgno: so do the cursors on it.
 */
int
__bam_cursors_reverse_split(DBC *dbc, db_pgno_t fpgno, db_pgno_t tpgno)
{
	struct __ca_split a;

	memset(&a, 0, sizeof(a));
	a.from = fpgno;
	a.to = tpgno;
	return (__bam_curadj_adjust(dbc, __bam_ca_rsplit, &a, CA_RSPLIT, fpgno,
	    tpgno, 0, 0, 0, 0));
}

static int
__bam_ca_split(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ca_split *a;

	a = (struct __ca_split *)arg;
	if (dbc->dbtype == DB_RECNO || cp->pgno != a->from ||
	    __bam_curadj_skippable(dbc, a->from))
		return (0);
	if (cp->indx >= a->split_indx) {
		cp->pgno = a->right;
		cp->indx = (db_indx_t)(cp->indx - a->split_indx);
		return (1);
	}
	if (!a->cleft)
		return (0);
	cp->pgno = a->left;
	return (1);
}

/*
 * __bam_cursors_split --
 *	Page ppgno split at split_indx: cursors at or after it go to the
 *	right page rpgno, the others to the left page lpgno when the left
 *	half moved there (cleft: a root split).
 */
int
__bam_cursors_split(DBC *dbc, db_pgno_t ppgno, db_pgno_t lpgno,
    db_pgno_t rpgno, uint32_t split_indx, int cleft)
{
	struct __ca_split a;

	memset(&a, 0, sizeof(a));
	a.from = ppgno;
	a.left = lpgno;
	a.right = rpgno;
	a.split_indx = split_indx;
	a.cleft = cleft;
	return (__bam_curadj_adjust(dbc, __bam_ca_split, &a, CA_SPLIT, ppgno,
	    rpgno, cleft ? lpgno : PGNO_INVALID, 0, split_indx, 0));
}

static int
__bam_ca_undo_split(DBC *dbc, BT_CURSOR *cp, void *arg)
{
	struct __ca_split *a;

	a = (struct __ca_split *)arg;
	if (dbc->dbtype == DB_RECNO)
		return (0);
	if (cp->pgno == a->right && !__bam_curadj_skippable(dbc, a->right)) {
		cp->pgno = a->from;
		cp->indx = (db_indx_t)(cp->indx + a->split_indx);
		return (1);
	}
	if (cp->pgno == a->left && a->left != PGNO_INVALID &&
	    !__bam_curadj_skippable(dbc, a->left)) {
		cp->pgno = a->from;
		return (1);
	}
	return (0);
}

/*
 * __bam_cursors_undo_split --
 *	Recovery's inverse of a split of frompgno: cursors on the right page
 *	topgno return with split_indx added to their slot, cursors on the
 *	left page lpgno return as they are.
 */
int
__bam_cursors_undo_split(DB *dbp, db_pgno_t frompgno, db_pgno_t topgno,
    db_pgno_t lpgno, uint32_t split_indx)
{
	struct __ca_split a;

	memset(&a, 0, sizeof(a));
	a.from = frompgno;
	a.right = topgno;
	a.left = lpgno;
	a.split_indx = split_indx;
	return (__bam_curadj_walk(dbp, NULL, __bam_ca_undo_split, &a, NULL));
}
