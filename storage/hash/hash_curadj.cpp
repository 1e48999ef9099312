/*
 * hash/hash_curadj.cpp --
 *	Keeping the other hash cursors of a file on their items while a
 *	cursor changes a bucket page: a pair or duplicate added or removed
 *	shifts the cursors behind it and marks those on it deleted
 *	(__ham_adjust_cursors, __ham_adjust_at), a pair moved to another
 *	page or slot takes its cursors along (__ham_move_cursors, and the
 *	parking of __ham_park_cursors / __ham_unpark_cursors), an emptied
 *	chain page hands its deleted cursors to the page that replaces it
 *	(__hamc_delpg), and __ham_cursors_on_page lists who stands where.
 *	hash/hash_put.cpp, hash/hash_grow.cpp and hash/hash_dup.cpp call
 *	these at every page change; hash/hash_recover.cpp runs them
 *	backwards when a child transaction aborts (curadj and chgpg
 *	records).  The other files of the hash cursor are listed in
 *	hash/hash_int.h.
 *
 *	Every walk goes over the cursors of all handles of the file under
 *	the environment's handle-list mutex and each handle's own mutex
 *	(__bam_curadj_walk).  The table lock the changing cursor holds keeps
 *	every other operation on the table out meanwhile.
 *
 *	Delete order: cursors deleted in turn at one position (H_DELETED on
 *	a pair slot, H_DUPDEL on a duplicate ordinal) carry increasing
 *	orders, so that an abort that restores one delete restores only the
 *	cursors that delete marked.
 *
 *	Logging: only a child transaction writes curadj and chgpg records,
 *	and only when a cursor of another transaction was adjusted; nothing
 *	else can still hold a cursor on the pages when the child aborts.
 *
 *	A pair moved by a logged removal and insertion (a split, a rewrite
 *	of its data) parks its cursors first at (page 0, NDX_INVALID), where
 *	no adjustment reaches them, and takes them to the new slot after:
 *	two chgpg records, so that an abort, which runs the records
 *	backwards, parks them again before it undoes the insertion and the
 *	removal, and only then puts them back on the old slot.
 */
#include "kdb_int.h"

/* The child transaction whose changes to other cursors are logged. */
static DB_TXN *
__ham_curadj_txn(DBC *dbc)
{
	return (dbc->txn != NULL && dbc->txn->parent != NULL ?
	    dbc->txn : NULL);
}

/* Whether x stands on a pair (or on the place of a deleted one). */
static int
__ham_cursor_placed(const HAM_CURSOR *x)
{
	return (x->pgno != PGNO_INVALID && x->indx != NDX_INVALID &&
	    (x->flags & (H_OK | H_DELETED)) != 0);
}

static void
__ham_stream_clear(HAM_CURSOR *x)
{
	x->stream_start_pgno = PGNO_INVALID;
	x->stream_off = 0;
	x->stream_curr_pgno = PGNO_INVALID;
}

/* -------------------------------------------------------------------------
 * Adjusting after an item was added or removed.
 */
typedef struct {
	DBC	*skip;
	db_pgno_t pgno;
	uint32_t indx, dup;		/* The changed position. */
	uint32_t corder;		/* Its cursor's delete order. */
	int	 cdeleted;		/* Its cursor stands deleted. */
	uint32_t len, op, o;		/* o: the order of a removal. */
	int	 in_dup;
	const DBT *val;			/* Sorted sets: the duplicate. */
	int	 ret;
} HAM_ADJ;

/* The order a removal at the position gives: above every order there. */
static int
__ham_order_one(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	HAM_ADJ *a;
	HAM_CURSOR *x;

	(void)unused;
	a = (HAM_ADJ *)arg;
	if (dbc == a->skip || dbc->dbtype != DB_HASH)
		return (0);
	x = HASH_CURSOR_OF(dbc);
	if (x->pgno != a->pgno || x->indx != a->indx)
		return (0);
	if (a->in_dup ? (x->flags & (H_OK | H_DUPDEL)) ==
	    (H_OK | H_DUPDEL) && x->dup_indx == a->dup :
	    (x->flags & H_DELETED) != 0)
		if (x->delete_order >= a->o)
			a->o = x->delete_order + 1;
	return (0);
}

/* A duplicate added (insert side) or removed at ordinal a->dup. */
static void
__ham_adjust_dup(HAM_ADJ *a, DBC *dbc, HAM_CURSOR *x, int insert,
    int inplace)
{
	int c;

	if (insert) {
		if (x->dup_indx == a->dup && (x->flags & H_DUPDEL) &&
		    a->cdeleted) {
			/* An abort brings back the duplicate x saw deleted. */
			if (x->delete_order == a->corder)
				x->flags &= ~(uint32_t)H_DUPDEL;
			else if (x->delete_order > a->corder) {
				x->delete_order -= a->corder - 1;
				x->dup_indx += a->len;
			}
		} else if (x->dup_indx == a->dup && (x->flags & H_DUPDEL) &&
		    a->val != NULL && !inplace) {
			/*
			 * In a sorted set the new duplicate goes where the
			 * order puts it against the one x saw deleted; an
			 * equal one takes its place.
			 */
			c = __ham_dup_cmp(dbc->dbp, a->val, &x->cdel);
			if (c == 0)
				x->flags &= ~(uint32_t)H_DUPDEL;
			else if (c < 0)
				x->dup_indx += a->len;
		} else if (x->dup_indx > a->dup ||
		    (!inplace && x->dup_indx == a->dup))
			x->dup_indx += a->len;
		return;
	}
	if (x->dup_indx > a->dup) {
		x->dup_indx -= a->len;
		if (x->dup_indx == a->dup && (x->flags & H_DUPDEL))
			x->delete_order += a->o;
	} else if (!inplace && x->dup_indx == a->dup &&
	    !(x->flags & H_DUPDEL)) {
		/* A sorted set's cursor keeps the bytes it stood on. */
		if (a->val != NULL && a->ret == 0)
			a->ret = __ham_keep_bytes(dbc->env, &x->cdel,
			    &x->cdel_cap, a->val);
		x->flags |= H_DUPDEL;
		x->delete_order = a->o;
	}
}

/* A pair added (insert side) or removed at slot a->indx. */
static void
__ham_adjust_pair(HAM_ADJ *a, HAM_CURSOR *x, int insert)
{
	if (insert) {
		if (x->indx == a->indx && (x->flags & H_DELETED)) {
			if (x->delete_order == a->corder) {
				/* An abort brings back the pair x lost. */
				x->flags &= ~(uint32_t)H_DELETED;
				x->flags |= H_OK;
			} else if (x->delete_order > a->corder) {
				x->delete_order -= a->corder;
				x->indx += 2;
			}
		} else if (x->indx >= a->indx)
			x->indx += 2;
		return;
	}
	if (x->indx > a->indx) {
		x->indx -= 2;
		if (x->indx == a->indx && (x->flags & H_DELETED))
			x->delete_order += a->o;
	} else if (x->indx == a->indx && !(x->flags & H_DELETED)) {
		x->flags &= ~(uint32_t)(H_OK | H_DUPDEL);
		x->flags |= H_DELETED;
		x->delete_order = a->o;
	}
}

static int
__ham_adjust_one(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	HAM_ADJ *a;
	HAM_CURSOR *x;
	int insert, inplace;

	(void)unused;
	a = (HAM_ADJ *)arg;
	if (dbc == a->skip || dbc->dbtype != DB_HASH)
		return (0);
	x = HASH_CURSOR_OF(dbc);
	if (x->pgno != a->pgno || !__ham_cursor_placed(x))
		return (0);
	insert = a->op == HAM_ADJ_INSERT || a->op == HAM_ADJ_GROW;
	inplace = a->op == HAM_ADJ_GROW || a->op == HAM_ADJ_SHRINK;
	if (a->in_dup) {
		/* Only the cursors on the pair's set. */
		if (x->indx != a->indx || !(x->flags & H_OK))
			return (0);
		__ham_stream_clear(x);
		__ham_adjust_dup(a, dbc, x, insert, inplace);
	} else {
		__ham_stream_clear(x);
		__ham_adjust_pair(a, x, insert);
	}
	return (1);
}

/*
 * __ham_adjust_at --
 *	Adjust the cursors of the file on page pgno for an item added or
 *	removed (op, len; in_dup: duplicate dup of the set at key slot
 *	indx, else the pair at indx), as made by a cursor standing there
 *	with delete order corder (deleted: cdeleted).  Every cursor but
 *	skip is adjusted; a child transaction logs the adjustment when a
 *	cursor of another transaction was among them.
 */
int
__ham_adjust_at(DBC *dbc, DBC *skip, db_pgno_t pgno, uint32_t indx,
    uint32_t dup, uint32_t corder, int cdeleted, uint32_t len, uint32_t op,
    int in_dup, const DBT *val, uint32_t *orderp)
{
	DB_LSN lsn;
	DB_TXN *my_txn;
	HAM_ADJ a;
	int found, insert;

	if (op < HAM_ADJ_REMOVE || op > HAM_ADJ_SHRINK)
		return (EINVAL);
	insert = op == HAM_ADJ_INSERT || op == HAM_ADJ_GROW;
	memset(&a, 0, sizeof(a));
	a.skip = skip;
	a.pgno = pgno;
	a.indx = (db_indx_t)indx;
	a.dup = dup;
	a.corder = corder;
	a.cdeleted = cdeleted;
	a.len = len;
	a.op = op;
	a.in_dup = in_dup;
	a.val = val;
	a.o = 1;
	if (!insert)
		DB_RET(__bam_curadj_walk(dbc->dbp, NULL, __ham_order_one, &a,
		    NULL));
	if (orderp != NULL)
		*orderp = insert ? 0 : a.o;
	my_txn = __ham_curadj_txn(dbc);
	found = 0;
	DB_RET(__bam_curadj_walk(dbc->dbp, my_txn, __ham_adjust_one, &a,
	    &found));
	DB_RET(a.ret);
	if (!found || my_txn == NULL || !DBC_LOGGING(dbc))
		return (0);
	return (__ham_curadj_write(dbc->dbp, my_txn, &lsn, 0, pgno,
	    (db_indx_t)indx, len, dup, (int32_t)op, in_dup,
	    insert ? 0 : a.o));
}

/*
 * __ham_adjust_cursors --
 *	The adjustment for a change dbc made at its own position: the other
 *	cursors of the file move; a removal gives dbc its delete order.  At
 *	duplicate level dbc's position in the set is its duplicate ordinal,
 *	and its H_DUPDEL says it stands deleted there.
 */
int
__ham_adjust_cursors(DBC *dbc, uint32_t len, uint32_t op, int dup)
{
	HAM_CURSOR *cp;
	uint32_t order;
	int deleted;

	cp = HASH_CURSOR_OF(dbc);
	deleted = (cp->flags & (dup ? H_DUPDEL : H_DELETED)) != 0;
	DB_RET(__ham_adjust_at(dbc, dbc, cp->pgno, cp->indx, cp->dup_indx,
	    cp->delete_order, deleted, len, op, dup, NULL, &order));
	if (op == HAM_ADJ_REMOVE || op == HAM_ADJ_SHRINK)
		cp->delete_order = order;
	return (0);
}

/* -------------------------------------------------------------------------
 * Cursors that follow a moved pair.
 */
typedef struct {
	DBC	*skip;
	db_pgno_t opgno, npgno;
	uint32_t oindx, nindx;
	DBC	**list;
	uint32_t n, cap;
	int	 ret;
} HAM_MOVE;

static int
__ham_move_one(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	HAM_MOVE *a;
	HAM_CURSOR *x;

	(void)unused;
	a = (HAM_MOVE *)arg;
	if (dbc == a->skip || dbc->dbtype != DB_HASH)
		return (0);
	x = HASH_CURSOR_OF(dbc);
	if (x->pgno != a->opgno || x->indx != a->oindx ||
	    !(x->flags & H_OK) || (x->flags & H_DELETED))
		return (0);
	x->pgno = a->npgno;
	x->indx = (db_indx_t)a->nindx;
	__ham_stream_clear(x);
	return (1);
}

/* Log a cursor move when a child moved a cursor of another transaction. */
static int
__ham_chgpg_log(DBC *dbc, int found, int mode, db_pgno_t opgno,
    db_pgno_t npgno, uint32_t oindx, uint32_t nindx)
{
	DB_LSN lsn;
	DB_TXN *my_txn;

	my_txn = __ham_curadj_txn(dbc);
	if (!found || my_txn == NULL || !DBC_LOGGING(dbc))
		return (0);
	return (__ham_chgpg_write(dbc->dbp, my_txn, &lsn, 0, mode, opgno,
	    npgno, oindx, nindx));
}

/*
 * __ham_move_cursors --
 *	The cursors (other than dbc) on the pair at (opgno, oindx) follow it
 *	to (npgno, nindx); deleted cursors stay behind.
 */
int
__ham_move_cursors(DBC *dbc, db_pgno_t opgno, uint32_t oindx,
    db_pgno_t npgno, uint32_t nindx)
{
	HAM_MOVE a;
	int found;

	memset(&a, 0, sizeof(a));
	a.skip = dbc;
	a.opgno = opgno;
	a.oindx = oindx;
	a.npgno = npgno;
	a.nindx = nindx;
	found = 0;
	DB_RET(__bam_curadj_walk(dbc->dbp, __ham_curadj_txn(dbc),
	    __ham_move_one, &a, &found));
	return (__ham_chgpg_log(dbc, found, DB_HAM_ITEMMOVED, opgno, npgno,
	    oindx, nindx));
}

/*
 * Append dbc to a growing list of cursors, which always ends with a null
 * pointer after its n entries.
 */
static int
__ham_cursor_list_add(ENV *env, DBC ***listp, uint32_t *np, uint32_t *capp,
    DBC *dbc)
{
	if (*np + 1 >= *capp) {
		*capp += 10;
		DB_RET(__os_realloc(env, *capp * sizeof(DBC *), listp));
	}
	(*listp)[(*np)++] = dbc;
	(*listp)[*np] = NULL;
	return (0);
}

static int
__ham_collect_one(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	HAM_MOVE *a;
	HAM_CURSOR *x;

	(void)unused;
	a = (HAM_MOVE *)arg;
	if (dbc->dbtype != DB_HASH || a->ret != 0)
		return (0);
	x = HASH_CURSOR_OF(dbc);
	if (x->pgno != a->opgno || (x->flags & (H_OK | H_DELETED)) == 0 ||
	    (a->oindx != NDX_INVALID && x->indx != a->oindx))
		return (0);
	if ((a->ret = __ham_cursor_list_add(dbc->env, &a->list, &a->n,
	    &a->cap, dbc)) != 0)
		return (0);
	return (1);
}

/*
 * __ham_cursors_on_page --
 *	*listp: the cursors of the file on page pgno at slot indx (any slot
 *	with NDX_INVALID), the calling one included, ended by a null
 *	pointer; NULL when there are none.  The caller frees the list.
 */
int
__ham_cursors_on_page(DB *dbp, db_pgno_t pgno, uint32_t indx, DBC ***listp)
{
	HAM_MOVE a;
	int ret;

	memset(&a, 0, sizeof(a));
	a.opgno = pgno;
	a.oindx = indx;
	ret = __bam_curadj_walk(dbp, NULL, __ham_collect_one, &a, NULL);
	*listp = a.list;
	return (ret != 0 ? ret : a.ret);
}

/*
 * __ham_park_cursors --
 *	Before the pair at (pgno, indx) is removed to be put back elsewhere:
 *	the cursors standing on it (dbc too, not the deleted ones) leave the
 *	page for the parking place until __ham_unpark_cursors.  *listp is
 *	the list of them (NULL: none); free it.
 */
int
__ham_park_cursors(DBC *dbc, db_pgno_t pgno, uint32_t indx, DBC ***listp)
{
	DB_TXN *my_txn;
	HAM_CURSOR *x;
	uint32_t i, n;
	int found;

	int ret;

	if ((ret = __ham_cursors_on_page(dbc->dbp, pgno, indx, listp)) != 0) {
		__os_free(dbc->env, *listp);
		*listp = NULL;
		return (ret);
	}
	if (*listp == NULL)
		return (0);
	my_txn = __ham_curadj_txn(dbc);
	found = 0;
	for (i = n = 0; (*listp)[i] != NULL; ++i) {
		x = HASH_CURSOR_OF((*listp)[i]);
		if (!(x->flags & H_OK) || (x->flags & H_DELETED))
			continue;
		if (my_txn != NULL && (*listp)[i]->txn != my_txn)
			found = 1;
		x->pgno = PGNO_INVALID;
		x->indx = NDX_INVALID;
		__ham_stream_clear(x);
		(*listp)[n++] = (*listp)[i];
	}
	(*listp)[n] = NULL;
	if ((ret = __ham_chgpg_log(dbc, found, DB_HAM_ITEMMOVED, pgno,
	    PGNO_INVALID, indx, NDX_INVALID)) != 0) {
		/* Nothing moved: the cursors go back where they stood. */
		(void)__ham_unpark_cursors(dbc, *listp, pgno, indx,
		    UINT32_MAX, 0);
		*listp = NULL;
	}
	return (ret);
}

/*
 * __ham_unpark_cursors --
 *	The parked cursors of list stand on (pgno, indx) of bucket
 *	(UINT32_MAX: their own); mode 0 is not logged (the put-back of a
 *	failed move), else the chgpg mode.  The list is freed.
 */
int
__ham_unpark_cursors(DBC *dbc, DBC **list, db_pgno_t pgno, uint32_t indx,
    uint32_t bucket, int mode)
{
	DB_TXN *my_txn;
	HAM_CURSOR *x;
	uint32_t i;
	int found;

	if (list == NULL)
		return (0);
	my_txn = __ham_curadj_txn(dbc);
	found = 0;
	for (i = 0; list[i] != NULL; ++i) {
		x = HASH_CURSOR_OF(list[i]);
		if (my_txn != NULL && list[i]->txn != my_txn)
			found = 1;
		x->pgno = pgno;
		x->indx = (db_indx_t)indx;
		if (bucket != UINT32_MAX)
			x->bucket = bucket;
	}
	__os_free(dbc->env, list);
	if (mode == 0)
		return (0);
	return (__ham_chgpg_log(dbc, found, mode, PGNO_INVALID, pgno,
	    NDX_INVALID, indx));
}

/* -------------------------------------------------------------------------
 * A chain page that left its bucket.
 */
typedef struct {
	db_pgno_t removed, to;
	uint32_t indx;			/* The new slot of moved cursors. */
	int	 mode;
	uint32_t o;
} HAM_DELPG;

static int
__ham_delpg_order(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	HAM_DELPG *a;
	HAM_CURSOR *x;

	(void)unused;
	a = (HAM_DELPG *)arg;
	if (dbc->dbtype != DB_HASH)
		return (0);
	x = HASH_CURSOR_OF(dbc);
	if (x->pgno == a->to && x->indx == a->indx &&
	    (x->flags & H_DELETED) && x->delete_order >= a->o)
		a->o = x->delete_order + 1;
	return (0);
}

static int
__ham_delpg_move(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	HAM_DELPG *a;
	HAM_CURSOR *x;

	(void)unused;
	a = (HAM_DELPG *)arg;
	if (dbc->dbtype != DB_HASH)
		return (0);
	x = HASH_CURSOR_OF(dbc);
	if (x->pgno != a->removed || !(x->flags & (H_OK | H_DELETED)))
		return (0);
	x->pgno = a->to;
	__ham_stream_clear(x);
	switch (a->mode) {
	case DB_HAM_DELFIRSTPG:
		/* The page's contents moved whole: slots stay. */
		if (x->indx == 0)
			x->delete_order += a->o;
		break;
	case DB_HAM_DELTAILPG:
		x->indx = (db_indx_t)a->indx;
		x->delete_order += a->o;
		break;
	default:
		x->indx = 0;
		x->delete_order += a->o;
		break;
	}
	return (1);
}

/*
 * __hamc_delpg --
 *	The cursors on page removed (an emptied chain page, or the page
 *	copied onto the bucket's first page) go to page to: at slot indx
 *	for DB_HAM_DELTAILPG, slot 0 for DB_HAM_DELINNERPG, their own slot
 *	for DB_HAM_DELFIRSTPG.  Their delete orders rise above those
 *	already deleted at that slot; *orderp is the rise.
 */
int
__hamc_delpg(DBC *dbc, db_pgno_t removed, db_pgno_t to, uint32_t indx,
    int mode, uint32_t *orderp)
{
	HAM_DELPG a;
	int found;

	a.removed = removed;
	a.to = to;
	a.indx = mode == DB_HAM_DELTAILPG ? indx : 0;
	a.mode = mode;
	a.o = 1;
	DB_RET(__bam_curadj_walk(dbc->dbp, NULL, __ham_delpg_order, &a,
	    NULL));
	found = 0;
	DB_RET(__bam_curadj_walk(dbc->dbp, __ham_curadj_txn(dbc),
	    __ham_delpg_move, &a, &found));
	*orderp = a.o;
	return (__ham_chgpg_log(dbc, found, mode, removed, to, a.indx, a.o));
}

/* -------------------------------------------------------------------------
 * Undoing a cursor move (chgpg, when a child transaction aborts).
 */
static int
__ham_chgpg_undo_one(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	const HAM_CHGPG_ARGS *a;
	HAM_CURSOR *x;

	(void)unused;
	a = (const HAM_CHGPG_ARGS *)arg;
	if (dbc->dbtype != DB_HASH)
		return (0);
	x = HASH_CURSOR_OF(dbc);
	if (!(x->flags & (H_OK | H_DELETED)))
		return (0);
	switch (a->mode) {
	case DB_HAM_ITEMMOVED:
	case DB_HAM_SPLITMOVE:
		if (x->pgno != a->new_pgno || x->indx != a->new_indx ||
		    (a->mode == DB_HAM_ITEMMOVED && (x->flags & H_DELETED)))
			return (0);
		x->pgno = a->old_pgno;
		x->indx = (db_indx_t)a->old_indx;
		/*
		 * A split's move goes back to the old bucket, which only the
		 * key tells once the table has shrunk again.
		 */
		x->bucket = UINT32_MAX;
		break;
	case DB_HAM_DELFIRSTPG:
		if (x->pgno != a->new_pgno)
			return (0);
		if (x->indx == a->old_indx && (x->flags & H_DELETED) &&
		    x->delete_order < a->new_indx)
			return (0);
		x->pgno = a->old_pgno;
		if (x->indx == a->old_indx)
			x->delete_order -= a->new_indx;
		break;
	case DB_HAM_DELINNERPG:
	case DB_HAM_DELTAILPG:
		if (x->pgno != a->new_pgno || x->indx != a->old_indx ||
		    !(x->flags & H_DELETED) || x->delete_order < a->new_indx)
			return (0);
		x->pgno = a->old_pgno;
		x->delete_order -= a->new_indx;
		x->indx = 0;
		break;
	default:
		return (0);
	}
	__ham_stream_clear(x);
	return (1);
}

/* The cursors whose off-page cursor stands where a set's move put it. */
typedef struct {
	const HAM_CHGPG_ARGS *a;
	DBC	**list;
	uint32_t n, cap;
	int	 ret;
} HAM_OFFDUP_UNDO;

static int
__ham_offdup_undo_one(DBC *dbc, BT_CURSOR *unused, void *arg)
{
	HAM_OFFDUP_UNDO *u;
	HAM_CURSOR *x;

	(void)unused;
	u = (HAM_OFFDUP_UNDO *)arg;
	if (dbc->dbtype != DB_HASH || u->ret != 0)
		return (0);
	x = HASH_CURSOR_OF(dbc);
	if (x->opd == NULL || x->opd->internal == NULL ||
	    x->opd->internal->pgno != u->a->new_pgno ||
	    x->opd->internal->indx != u->a->new_indx)
		return (0);
	if ((u->ret = __ham_cursor_list_add(dbc->env, &u->list, &u->n,
	    &u->cap, dbc)) != 0)
		return (0);
	return (1);
}

/*
 * A set's move into an off-page tree taken back: the cursors found there
 * drop their off-page cursors (closed outside the walk, which holds the
 * handle mutex their close takes) and stand on their duplicate of the
 * set on the page again, which their ordinal still names; one deleted
 * in the tree is deleted there.  The tree's item is not touched: the
 * abort frees the tree.
 */
static int
__ham_offdup_undo(DB *dbp, const HAM_CHGPG_ARGS *argp)
{
	BT_CURSOR *bcp;
	DBC *opd;
	HAM_OFFDUP_UNDO u;
	HAM_CURSOR *x;
	uint32_t i;
	int deleted, ret;

	memset(&u, 0, sizeof(u));
	u.a = argp;
	ret = __bam_curadj_walk(dbp, NULL, __ham_offdup_undo_one, &u, NULL);
	if (ret == 0)
		ret = u.ret;
	for (i = 0; i < u.n; ++i) {
		x = HASH_CURSOR_OF(u.list[i]);
		opd = x->opd;
		bcp = BT_CURSOR_OF(opd);
		deleted = (bcp->flags & C_DELETED) != 0;
		bcp->flags &= ~(uint32_t)C_DELETED;
		x->opd = NULL;
		DB_TRET(__dbc_release(opd));
		if (deleted)
			x->flags |= H_DUPDEL;
		__ham_stream_clear(x);
	}
	__os_free(dbp->env, u.list);
	return (ret);
}

/*
 * __ham_chgpg_undo --
 *	Put back the cursors a chgpg record moved.
 */
int
__ham_chgpg_undo(DB *dbp, const struct __ham_chgpg_args *argp)
{
	if (argp->mode == DB_HAM_TOOFFDUP)
		return (__ham_offdup_undo(dbp, argp));
	return (__bam_curadj_walk(dbp, NULL, __ham_chgpg_undo_one,
	    (void *)argp, NULL));
}

/*
 * __ham_tooffdup_log --
 *	Cursor moved, of another transaction than dbc's child transaction,
 *	was given an off-page cursor at slot indx of the tree at root that
 *	its set moved into: logged, so that the child's abort takes it off.
 */
int
__ham_tooffdup_log(DBC *dbc, DBC *moved, db_pgno_t root, uint32_t indx)
{
	DB_TXN *my_txn;
	HAM_CURSOR *x;

	my_txn = __ham_curadj_txn(dbc);
	x = HASH_CURSOR_OF(moved);
	return (__ham_chgpg_log(dbc, my_txn != NULL && moved->txn != my_txn,
	    DB_HAM_TOOFFDUP, x->pgno, root, x->indx, indx));
}
